# Script host: start-up from the first tick to the sample module's entry object's awake, and the
# cost of one engine message forwarded into a module, against native baselines.
get_target_property(scripthost_bench_module scripthost_fixture CSHARP_MODULE_PATH)
host_bench(NAME scripthost_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scripthost_bench.cc
           LIBS scripthost sample_module)
add_dependencies(scripthost_bench scripthost_fixture)
target_compile_definitions(scripthost_bench PRIVATE SCRIPT_MODULE="${scripthost_bench_module}")
