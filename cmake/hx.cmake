# Helpers shared by every folder.

# hx_library(<name> [ONE_UNIT_PER_FILE] SOURCES <files...> DEPS <libs...>)
# One static library per subsystem folder; the repository root is the include root. Its files
# compile in batches (hx_unity_batches) unless ONE_UNIT_PER_FILE says that its files share
# file-local names.
function(hx_library name)
  cmake_parse_arguments(A "ONE_UNIT_PER_FILE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY HX_LIBRARIES ${name})
  if(NOT A_ONE_UNIT_PER_FILE)
    hx_unity_batches(${name})
  endif()
endfunction()

# hx_unity_batches(<target>...)
# A library's or a test executable's files are compiled in batches, one translation unit each: a
# batch reads the engine headers and instantiates their templates once instead of once per file.
# A file's file-local names (anonymous namespace, static, a macro left defined) and includes then
# reach the later files of its batch: two alike overload or merge silently, and a later file may
# use a name or a header it lacks. cmake/batch_names.py (the test tools_batch_names) fails when a
# file-local name meets another file of its batch; rename it or share it through a header.
# cmake/compile_alone.py compiles batched files alone. A file with compile options or definitions
# of its own is compiled alone (CMake leaves it out of the batches). Headers are still checked
# alone (hx_header_check).
set(HX_UNITY_BATCH_SIZE 8 CACHE STRING
  "Source files per translation unit of a library or a test executable (0: all in one)")
function(hx_unity_batches)
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HX_UNITY_BATCH_SIZE})
endfunction()

# hx_add_tests(<exe> <label> [SHARES <n>] [<test property> <value>...])
# Registers a test executable with CTest under <label>, with any further test properties. By
# default it becomes one CTest test per source file of the executable, each running its share of
# the cases (GoogleTest's sharding): a run starts one process per test file instead of one per
# case, which costs more than most cases, and still spreads over the cores. SHARES gives the number
# of shares instead, for an executable whose file holds many long cases, so that each share stays
# far inside its time limit: GoogleTest deals the cases out in turn, case k (counted from 0 in the
# order --gtest_list_tests gives) to share k mod <n>. With HX_TEST_PER_CASE each case is a test of
# its own (ctest -R then picks single cases); with HX_TEST_PER_BINARY (the sanitizer builds) the
# whole executable is one test.
function(hx_add_tests exe label)
  cmake_parse_arguments(A "" "SHARES" "" ${ARGN})
  set(properties ${A_UNPARSED_ARGUMENTS})
  hx_test_time_limits()
  if(HX_TEST_PER_CASE AND NOT HX_TEST_PER_BINARY)
    # The cases are found after the build, outside the folder's test list: each gets the default
    # time limit here, unless the properties given set their own (the later one holds).
    gtest_discover_tests(${exe} PROPERTIES LABELS ${label} TIMEOUT ${HX_TEST_TIMEOUT} ${properties} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  if(HX_TEST_PER_BINARY)
    set(shards 1)
  elseif(A_SHARES)
    set(shards ${A_SHARES})
  else()
    get_target_property(sources ${exe} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources shards)
  endif()
  if(shards LESS_EQUAL 1)
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES LABELS ${label} ${properties})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${exe}/${i} COMMAND ${exe})
    set_tests_properties(${exe}/${i} PROPERTIES LABELS ${label} ${properties}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# hx_test_time_limits(): once the calling folder's file has been read, every test added there
# without a TIMEOUT of its own gets the build's default, HX_TEST_TIMEOUT (tests/CMakeLists.txt), so
# ctest ends it after that long wherever it runs, in the build's root or in the folder. The test
# helpers call it; a folder that adds its tests with add_test alone calls it itself.
function(hx_test_time_limits)
  get_property(asked DIRECTORY PROPERTY HX_TEST_TIME_LIMITS)
  if(NOT asked)
    set_property(DIRECTORY PROPERTY HX_TEST_TIME_LIMITS TRUE)
    cmake_language(DEFER CALL hx_give_test_time_limits)
  endif()
endfunction()

function(hx_give_test_time_limits)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${HX_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# hx_use_sample_package(): every test of the calling folder takes the sample package the suite
# generates once (the sample_package test, a CTest fixture) through HX_SAMPLE_PACKAGE: the tests
# that play it copy it, those that read it mount it, instead of each generating its own.
function(hx_use_sample_package)
  hx_test_time_limits()
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests sample_package)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED sample_package)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT HX_SAMPLE_PACKAGE=${HX_SAMPLE_PACKAGE_DIR})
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
  hx_bench_flags(bench_${name})
endfunction()

# hx_bench_flags(<target>)
# A benchmark's own code is optimised as the engine is, with line tables only: a profiler still
# names every line, and the files compile in about three quarters of the time full debug
# information takes.
function(hx_bench_flags target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-g1>)
endfunction()

# hx_header_check(<name> DIRS <folders...> DEPS <targets...>)
# Compiles every header under the folders in a translation unit of its own (each header includes
# what it uses) and all of them in one more (no two headers declare one name apart), as an object
# library of the default build. The headers see the include paths of every hx_library and of DEPS.
# Adding or removing a header re-runs the glob at the next build.
function(hx_header_check name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(headers)
  foreach(dir ${A_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(SORT headers)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(sources)
  set(all "")
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} id)
    # Written only when the text changes, so a re-run of the glob rebuilds nothing else.
    file(CONFIGURE OUTPUT ${out}/${id}.cpp CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${out}/${id}.cpp)
    string(APPEND all "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out}/all_headers.cpp CONTENT "${all}")
  list(APPEND sources ${out}/all_headers.cpp)
  add_library(${name} OBJECT ${sources})
  get_property(libraries GLOBAL PROPERTY HX_LIBRARIES)
  target_link_libraries(${name} PRIVATE ${libraries} ${A_DEPS})
  # Declarations only: each unit is parsed and checked, and no code is generated
  # (cmake/syntax_only.sh leaves the empty object file the build expects).
  target_compile_options(${name} PRIVATE -O0 -g0)
  set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh)
endfunction()
