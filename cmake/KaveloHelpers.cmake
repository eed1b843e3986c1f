# Adds every immediate sub-folder of the current source folder that has a CMakeLists.txt,
# in name order, so that modules, plug-ins, tests and benchmarks join the build by existing.
function(kavelo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kavelo_test(NAME <target> SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
function(kavelo_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    KAVELO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KAVELO_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  # Listing the cases of a large instrumented program on a loaded machine can take longer than the default
  # five seconds; a listing that times out fails every case of the program.
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# kavelo_bench(NAME <target> SOURCES ... LIBS ...): one Google Benchmark binary (run by `make bench`).
function(kavelo_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY KAVELO_BENCHMARKS ${ARG_NAME})
endfunction()
