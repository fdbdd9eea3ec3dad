# Interpreter delegates: a native Action<int> fired into an interpreted handler, against the same
# handler called by interpreted code.
csharp_module(NAME interpreter_delegates_bench_module
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interpreter/delegates.cs)
host_bench(NAME interpreter_delegates_bench
           SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interpreter_delegates_bench.cc LIBS interpreter)
add_dependencies(interpreter_delegates_bench interpreter_delegates_bench_module)
target_compile_definitions(interpreter_delegates_bench PRIVATE
  DELEGATES_MODULE="${interpreter_delegates_bench_module_PATH}")
