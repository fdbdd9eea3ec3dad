# The binary client's extension round trip against the bare transport's, both with the scripted
# loopback game server.
host_bench(NAME netclient_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/netclient_bench.cc
           LIBS netclient_test_peer)
