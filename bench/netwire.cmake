# Typed-data codec against memcpy of the same bytes, and body compression against raw zlib.
find_package(ZLIB REQUIRED)
host_bench(NAME netwire_codec_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/netwire_codec_bench.cc
           LIBS netwire ZLIB::ZLIB)
