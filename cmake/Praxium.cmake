# Helpers shared by every folder.

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(praxium_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# praxium_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable, registered with CTest test by test. Uses the shared test main.
function(praxium_test)
  if(NOT PRAXIUM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} praxium_test_main GTest::gtest GTest::gmock)
  if(PRAXIUM_UNITY_TESTS)
    # The test framework's headers cost more to compile than most tests: read them once per batch.
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # fixtures in anonymous namespaces are right in a test file; a batch only looks otherwise
    target_compile_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # The tests' own code is compiled unoptimised in every build: it is cheap to run and costs more
  # to optimise than anything else in the tree; the code under test keeps the build's flags.
  target_compile_options(${T_NAME} PRIVATE -O0)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  target_compile_definitions(${T_NAME} PRIVATE PRAXIUM_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             PRAXIUM_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# praxium_locale_runs(target [FILTER pattern]): a test program whose results hang on the UI
# language, the locale or numbers runs once more, as a whole or its tests that FILTER names, under
# a German and under an English environment (one process each, so the price is the program's own
# run time). The names carry no "." so the sanitizer run takes them too.
function(praxium_locale_runs target)
  if(NOT PRAXIUM_TESTS OR NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(L "" "FILTER" "" ${ARGN})
  set(filter)
  if(L_FILTER)
    set(filter --gtest_filter=${L_FILTER})
  endif()
  foreach(run "German=de_DE.UTF-8" "English=en_US.UTF-8")
    string(REPLACE "=" ";" run "${run}")
    list(GET run 0 language)
    list(GET run 1 locale)
    add_test(NAME ${target}_in_${language} COMMAND ${target} --gtest_brief=1 ${filter})
    set_tests_properties(${target}_in_${language} PROPERTIES LABELS locale TIMEOUT 600
      ENVIRONMENT "LANG=${locale};LC_ALL=${locale};LANGUAGE=;QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()

# praxium_bench(NAME name SOURCES ... LIBS ...)
function(praxium_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# praxium_resource_module(...): .rc scripts to an embedded resource module and its satellites.
include(Resources)
