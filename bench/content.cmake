# Content sync: 200 files / 50 MB from a loopback http.server, cold and warm, against curl
# fetching the same files in one process plus md5sum of them.
host_bench(NAME content_sync_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/content_sync_bench.cc
           LIBS scripthost)
