# Test targets share one precompiled header and are built at -O1 in Release:
# most of a test file's compile time is spent parsing and optimising the
# GoogleTest, GoogleMock and JSON templates, not the code under test, which
# keeps the build type's own flags.
#
# A precompiled header is only taken when the consumer was compiled with the
# same code-model flags; CMake gives executables -fPIE and libraries -fPIC, so
# every test target leaves position independence at the compiler's default.

option(ZAVO_TEST_PCH "Compile tests with a shared precompiled header" ON)

add_library(zavo_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZavoTestPch.cpp)
set_target_properties(zavo_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(zavo_test_pch PRIVATE $<$<CONFIG:Release>:-O1>)
target_link_libraries(zavo_test_pch PRIVATE GTest::gmock GTest::gtest)
if(ZAVO_TEST_PCH)
  find_package(nlohmann_json REQUIRED)
  target_link_libraries(zavo_test_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(zavo_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    <algorithm> <cstdint> <cstring> <functional> <map> <memory> <set>
    <sstream> <string> <utility> <vector>)
endif()

# zavo_test_target(target): the flags every test target shares.
function(zavo_test_target target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(ZAVO_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM zavo_test_pch)
  endif()
endfunction()

# zavo_add_test(NAME name SOURCES files... LIBS targets...)
# One test binary is one CTest entry: the suites inside it run in one process.
function(zavo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  zavo_test_target(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zavo_test_support GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
endfunction()

# zavo_add_folder_tests(folder LIBS targets...): one binary per test source
# file in tests/<folder>, named <folder>_<file>.
function(zavo_add_folder_tests folder)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/support/*.cpp)
  set(libs ${T_LIBS})
  if(helpers)
    # Support code is compiled once per folder, not once per test binary.
    string(REPLACE "/" "_" support ${folder}_test_helpers)
    add_library(${support} STATIC ${helpers})
    zavo_test_target(${support})
    target_include_directories(${support} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${support} PUBLIC ${T_LIBS} zavo_test_support GTest::gmock GTest::gtest)
    list(PREPEND libs ${support})
  endif()
  foreach(source IN LISTS sources)
    get_filename_component(base ${source} NAME_WE)
    string(REPLACE "/" "_" name ${folder}_${base})
    zavo_add_test(NAME ${name} SOURCES ${source} LIBS ${libs})
  endforeach()
endfunction()

# Test binaries that start threads: labelled "threads" and gathered in the
# target zavo_thread_tests, which the ThreadSanitizer build builds alone.
add_custom_target(zavo_thread_tests)
function(zavo_label_thread_tests)
  foreach(name IN LISTS ARGN)
    set_tests_properties(${name} PROPERTIES LABELS threads)
    add_dependencies(zavo_thread_tests ${name})
  endforeach()
endfunction()
