# Runtime benchmarks: bound calls, boxing and UTF-8 conversion against direct C++ work.
host_bench(NAME runtime_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/runtime_bench.cc LIBS runtime)
