# Transport round trip and stream throughput against a plain blocking TCP echo of the same bytes.
find_package(ZLIB REQUIRED)
host_bench(NAME netwire_transport_bench
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/netwire_transport_bench.cc
                   ${PROJECT_SOURCE_DIR}/netwire/tests/frame_peer.cc
           LIBS netwire ZLIB::ZLIB)
