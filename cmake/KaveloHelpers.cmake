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

# kavelo_unity_batches_of_16(<target>...): compiles the targets in unity batches of at most 16 files when the
# build batches more. Cold builds batch 32 files (the Makefile's BATCHED=1 and the clang presets): a batch
# parses and optimises each header's inline functions and templates once for all its files, and one batch
# of 32 took 15 to 40 % less compile time than the two batches of 16 holding the same files. A target
# whose files repeat a file-local name (two `namespace { ... unite(...) }` helpers) cannot be batched
# beyond the files that happen to share a batch of 16; it stays at 16 until the names are made distinct.
function(kavelo_unity_batches_of_16)
  if(NOT CMAKE_UNITY_BUILD_BATCH_SIZE OR CMAKE_UNITY_BUILD_BATCH_SIZE GREATER 16)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# How CTest runs a GoogleTest program. A process per test case spends far more on starting programs than on
# the tests themselves (some 750 CPU seconds for 2,700 cases, against about 45 for every program run whole),
# so by default each program runs whole, split into KAVELO_TEST_SHARDS shards of its cases (GoogleTest's own
# sharding) that CTest runs side by side. KAVELO_TEST_EACH_CASE=ON registers every case on its own instead,
# for `ctest -R <case>` while working on one.
set(KAVELO_TEST_SHARDS 4 CACHE STRING "Shards each GoogleTest program is split into under CTest")
option(KAVELO_TEST_EACH_CASE "Register every GoogleTest case with CTest as its own test" OFF)

# kavelo_register_gtest(<target> [ENVIRONMENT <var=value>...]): registers a GoogleTest program with CTest
# as above; ENVIRONMENT is set for every one of its tests.
function(kavelo_register_gtest target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  if(KAVELO_TEST_EACH_CASE)
    # Listing the cases of a large instrumented program on a loaded machine can take longer than the default
    # five seconds; a listing that times out fails every case of the program.
    if(ARG_ENVIRONMENT)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    else()
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
    return()
  endif()
  math(EXPR last_shard "${KAVELO_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME ${target}.shard${shard} COMMAND ${target})
    set(environment GTEST_TOTAL_SHARDS=${KAVELO_TEST_SHARDS} GTEST_SHARD_INDEX=${shard} ${ARG_ENVIRONMENT})
    set_tests_properties(${target}.shard${shard} PROPERTIES ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# Headers nearly every test file includes, parsed once into a precompiled header that every test program
# reuses, rather than once per file or unity batch. With clang (the sanitize preset) that takes 5 to 15 % off
# a test program's cold compile; GCC 12 at -O2 compiled the same batches no faster with it, so it is off by
# default. Clang accepts the header in a program that defines more macros than it was built with, so one
# header serves every program; only a definition that differs would refuse it.
option(KAVELO_TEST_PCH "Precompile the headers common to the test programs" OFF)
set(KAVELO_TEST_PRECOMPILED_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <expected> <filesystem> <functional> <map> <memory>
  <optional> <span> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>)

# The same for the program's own libraries and executables: the standard, fmt, JSON and logging headers that
# nearly every file of src/ and tools/ includes, precompiled once into a header that every such target
# without Qt reuses (the desktop shell precompiles its Qt headers itself). Like the tests' header, it pays
# with clang (the sanitize and fuzz presets) and not with GCC at -O2, which compiled the same batches 0 to
# 3 % faster with it; off by default.
option(KAVELO_PCH "Precompile the headers common to the program's libraries" OFF)
set(KAVELO_PRECOMPILED_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected> <filesystem> <functional>
  <limits> <map> <memory> <optional> <span> <string> <string_view> <unordered_map> <unordered_set>
  <utility> <variant> <vector> <fmt/format.h> <nlohmann/json.hpp> <spdlog/spdlog.h>)

# kavelo_use_precompiled_header(<folder>): every library and executable defined under the folder (and its
# sub-folders) that has no precompiled header of its own and links no Qt reuses the program's header.
function(kavelo_use_precompiled_header folder)
  if(NOT KAVELO_PCH)
    return()
  endif()
  if(NOT TARGET kavelo_pch)
    add_library(kavelo_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
    target_precompile_headers(kavelo_pch PRIVATE ${KAVELO_PRECOMPILED_HEADERS})
    target_link_libraries(kavelo_pch PRIVATE fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json)
  endif()
  set(folders ${folder})
  while(folders)
    list(POP_FRONT folders current)
    get_property(children DIRECTORY ${current} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY ${current} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR own OR reused OR target STREQUAL "kavelo_pch")
        continue()
      endif()
      kavelo_link_closure(${target} closure)
      if(closure MATCHES "(^|;)Qt6::")
        continue()
      endif()
      target_precompile_headers(${target} REUSE_FROM kavelo_pch)
    endforeach()
  endwhile()
endfunction()

# The definitions every test program compiles with.
function(kavelo_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    KAVELO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KAVELO_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
endfunction()

# The target that owns the shared precompiled header, made with the first test program.
function(kavelo_test_precompiled_header)
  if(TARGET kavelo_test_pch)
    return()
  endif()
  add_library(kavelo_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/precompiled.cpp)
  target_precompile_headers(kavelo_test_pch PRIVATE ${KAVELO_TEST_PRECOMPILED_HEADERS})
  target_link_libraries(kavelo_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  kavelo_test_definitions(kavelo_test_pch)
endfunction()

# kavelo_test(NAME <target> SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
function(kavelo_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  if(KAVELO_TEST_PCH)
    kavelo_test_precompiled_header()
    target_precompile_headers(${ARG_NAME} REUSE_FROM kavelo_test_pch)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kavelo_test_definitions(${ARG_NAME})
  kavelo_register_gtest(${ARG_NAME})
endfunction()

# kavelo_plugin_test(<name> [FONT_ASSETS] [LIBS <libs>...]): the test program plugin_<name>_tests of the
# plug-in in src/plugins/<name>, made of every source under the calling tests/plugins/<name> folder. It links
# the plug-in with its private headers (a plug-in's tests reach its model, geometry and render files) and
# the shared test support; LIBS adds what else the tests use. FONT_ASSETS reads the build's generated atlases
# (the program's asset base) like a download, and builds them first.
function(kavelo_plugin_test name)
  cmake_parse_arguments(ARG "FONT_ASSETS" "" "LIBS" ${ARGN})
  set(plugin quillmere_plugin_${name})
  if(TARGET ${plugin}_internals)
    set(plugin ${plugin}_internals)
  endif()
  set(target plugin_${name}_tests)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kavelo_test(NAME ${target} SOURCES ${sources} LIBS ${plugin} kavelo_test_support ${ARG_LIBS})
  if(ARG_FONT_ASSETS)
    target_compile_definitions(${target} PRIVATE KAVELO_ASSET_BASE_DIR="${PROJECT_BINARY_DIR}")
    add_dependencies(${target} font_assets)
  endif()
endfunction()

# kavelo_bench(NAME <target> SOURCES ... LIBS ...): one Google Benchmark binary (run by `make bench`).
function(kavelo_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY KAVELO_BENCHMARKS ${ARG_NAME})
endfunction()

# quillmere_add_plugin(<name> [PUBLIC <libs>...] [PRIVATE <libs>...]): the library of the element plug-in in
# src/plugins/<name> (target quillmere_plugin_<name>). Every source under its src/ belongs to it, so files
# are added without editing a list; include/ is what other modules see, src/ its private headers. Every
# plug-in links the core, the renderer, the GPU layer, the scene's tables and the utilities, and JSON
# privately; a plug-in built on another names that one under PUBLIC or PRIVATE. The built-in plug-in table
# links every target made here. quillmere_plugin_<name>_internals adds the private headers to the library,
# for the plug-in's own tests and benchmarks only: another plug-in or module links the library itself.
function(quillmere_add_plugin name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  set(target quillmere_plugin_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} ${sources})
  target_include_directories(${target} PUBLIC include PRIVATE src)
  target_link_libraries(${target}
    PUBLIC quillmere_scene quillmere_renderer quillmere_core quillmere_gpu quillmere_utils ${ARG_PUBLIC}
    PRIVATE nlohmann_json::nlohmann_json fmt::fmt ${ARG_PRIVATE})
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target}_internals INTERFACE ${target})
  set_property(GLOBAL APPEND PROPERTY QUILLMERE_PLUGINS ${target})
endfunction()
