# Helpers shared by every folder.

# hx_library(<name> SOURCES <files...> DEPS <libs...>)
# One static library per subsystem folder; the repository root is the include root.
function(hx_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY HX_LIBRARIES ${name})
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
  # Declarations only: no optimiser and no debug information to spend time on.
  target_compile_options(${name} PRIVATE -O0 -g0)
endfunction()
