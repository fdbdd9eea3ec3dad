# Helpers for the tests, fuzz targets and benchmarks that live beside each library.
include(GoogleTest)

add_custom_target(host_tsan_all)

# host_test(NAME name SOURCES a.cc ... LIBS lib ... [LABELS label])
# A GoogleTest program registered with CTest, one CTest entry per test case. The label "tsan"
# also runs the program in the ThreadSanitizer build.
function(host_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                          Threads::Threads)
  # gtest_discover_tests flattens list values, so a test carries one label.
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "HOST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  LABELS ${label})
  if("tsan" IN_LIST T_LABELS)
    add_dependencies(host_tsan_all ${T_NAME})
  endif()
endfunction()

# host_fuzz(NAME name SOURCES a.cc ... LIBS lib ... [CORPUS dir])
# A libFuzzer target; only built with HOST_FUZZ. CTest runs it for HOST_FUZZ_SECONDS.
function(host_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT HOST_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(seeds "")
  if(F_CORPUS)
    set(seeds ${F_CORPUS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${HOST_FUZZ_SECONDS} -timeout=10
                                  -rss_limit_mb=2048 ${corpus} ${seeds})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
  add_dependencies(host_fuzz_all ${F_NAME})
endfunction()

# host_bench(NAME name SOURCES a.cc ... LIBS lib ... [SMOKE_ARGS arg ...])
# A Google Benchmark program; built with HOST_BENCH. CTest runs it once with the smallest setting
# (label "bench", SMOKE_ARGS or a single pass of every benchmark), so a broken benchmark fails
# the run; the smoke run asserts nothing about speed.
add_custom_target(host_bench_all)
function(host_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set(smoke_args --benchmark_min_time=0)
  if(B_SMOKE_ARGS)
    set(smoke_args ${B_SMOKE_ARGS})
  endif()
  add_test(NAME ${B_NAME}_smoke COMMAND ${B_NAME} ${smoke_args})
  set_tests_properties(${B_NAME}_smoke PROPERTIES LABELS bench TIMEOUT 600)
  add_dependencies(host_bench_all ${B_NAME})
endfunction()
