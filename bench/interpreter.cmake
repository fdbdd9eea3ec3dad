# Interpreter: C# workloads run in-process by the interpreter, by `mono --interpreter` and by
# `mono`, with the allocations of the arithmetic loop counted.
csharp_module(NAME interpreter_workloads SOURCES ${CMAKE_CURRENT_LIST_DIR}/interpreter/workloads.cs)
csharp_module(NAME interpreter_bench_driver KIND exe
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/interpreter/driver.cs
              REFERENCES interpreter_workloads)
host_bench(NAME interpreter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/interpreter_bench.cc
           LIBS interpreter SMOKE_ARGS --rounds 1 --trials 1)
add_dependencies(interpreter_bench interpreter_workloads interpreter_bench_driver cilrun)
target_compile_definitions(interpreter_bench PRIVATE
  WORKLOADS_MODULE="${interpreter_workloads_PATH}"
  DRIVER_PROGRAM="${interpreter_bench_driver_PATH}"
  CILRUN_PROGRAM="$<TARGET_FILE:cilrun>")
