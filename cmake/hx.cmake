# Helpers shared by every folder.

# hx_library(<name> SOURCES <files...> DEPS <libs...>)
# One static library per subsystem folder; the repository root is the include root.
function(hx_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# hx_add_tests(<exe> <label>)
# Registers a test executable's tests with CTest under <label>: each test case as a test of its
# own, or, with HX_TEST_PER_BINARY (the sanitizer builds, where starting a process costs far more
# than most tests), the whole executable as one test.
function(hx_add_tests exe label)
  if(HX_TEST_PER_BINARY)
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES LABELS ${label})
  else()
    gtest_discover_tests(${exe} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# hx_test(<label> SOURCES <files...> DEPS <libs...>)
# One test executable per subsystem folder, labelled after the folder.
function(hx_test label)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(exe test_${label})
  add_executable(${exe} ${A_SOURCES})
  target_link_libraries(${exe} PRIVATE ${A_DEPS} hx_test_support GTest::gtest GTest::gtest_main)
  hx_add_tests(${exe} ${label})
endfunction()

# hx_bench(<name> SOURCES <files...> DEPS <libs...>)
function(hx_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
