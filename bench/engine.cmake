# Engine frame overhead: one frame of 1,000 updating components and 1,000 live timers.
host_bench(NAME engine_frame_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_frame_bench.cc
           LIBS framework engine)
