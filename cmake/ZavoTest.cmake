# Test targets share one precompiled header and are built at -O1 in Release:
# most of a test file's compile time is spent parsing and optimising the
# GoogleTest, GoogleMock and JSON templates, not the code under test, which
# keeps the build type's own flags.
#
# A precompiled header is only taken when the consumer was compiled with the
# same code-model flags; CMake gives executables -fPIE and libraries -fPIC, so
# every test target leaves position independence at the compiler's default.

option(ZAVO_TEST_PCH "Compile tests with a shared precompiled header" ON)
# Compile options of the test targets alone, after the build type's: the
# sanitizer builds optimise the code under test, where the tests spend
# their time, and leave the tests themselves unoptimised, where the build
# spends its time.
set(ZAVO_TEST_FLAGS "" CACHE STRING "Compile options of the test targets, after the build type's")
separate_arguments(zavo_test_flags UNIX_COMMAND "${ZAVO_TEST_FLAGS}")

add_library(zavo_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZavoTestPch.cpp)
set_target_properties(zavo_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(zavo_test_pch PRIVATE $<$<CONFIG:Release>:-O1> ${zavo_test_flags})
target_link_libraries(zavo_test_pch PRIVATE GTest::gmock GTest::gtest)
if(ZAVO_TEST_PCH)
  find_package(nlohmann_json REQUIRED)
  target_link_libraries(zavo_test_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(zavo_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    <algorithm> <cstdint> <cstring> <functional> <map> <memory> <set>
    <sstream> <string> <utility> <vector>)
endif()

# How long one test may run before CTest calls it hung. It catches a hang,
# nothing else: under the sanitizers a file takes minutes beside other
# tests, several times that on a loaded machine.
set(ZAVO_TEST_TIMEOUT 1800)

# The seconds the tests of ten seconds or more took in the sanitizer build
# on two busy cores (CTest's own timing, rounded; the web tests that read
# replies through node scaled by the processor time they took once node
# was started once per test process). CTest starts the tests of
# the highest COST first; a build tree without timings of its own would
# start them in the order they are defined, which puts the page tests,
# defined last, at the end, where the last of them runs with the other
# cores idle. The figures only order the tests: a test missing here starts
# after them.
set(ZAVO_TEST_COSTS
  web_PlanTableTest 160 pages_FlowsTest 135 pages_WritesTest 127 pages_FormsTest 120 pages_PlansTest 102 pages_BrowserTest 81
  pages_SessionsTest 72 pages_WordingTest 63 pages_LockTest 55 pages_LabelsTest 54 report_ReportGeneratorTest 54
  pages_ReportTest 50 pages_RowsTest 50 pages_ReadableTest 48 pages_MigrateTest 47 pages_RereadsTest 40
  pages_FollowupsTest 35 pages_LimitsTest 28 web_PreviewAnswersTest 28 pages_LanguageTest 27
  quillon_EngineHeldDevicesTest 27 web_TreeAfterWritesTest 25 pages_SizesTest 25 web_ShownKeysTest 24
  pages_TruthsTest 24 pages_LeftbehindTest 22 web_ShownKeysTest_large 17 pages_AccessTest 17 quillon_EndToEndTest 17
  web_ListChoicesTest 26 pages_OffersTest 13 pages_RefreshTest 12
  selksim_StateFileTest 12 web_TreeRowsTest_large 10)

# zavo_test_costs(): gives the tests of the current folder their COST from
# ZAVO_TEST_COSTS once the folder is read, whichever way each was added.
function(zavo_test_costs)
  get_directory_property(scheduled ZAVO_TEST_COSTS_SCHEDULED)
  if(NOT scheduled)
    set_directory_properties(PROPERTIES ZAVO_TEST_COSTS_SCHEDULED ON)
    cmake_language(DEFER CALL zavo_set_test_costs)
  endif()
endfunction()
function(zavo_set_test_costs)
  get_directory_property(tests TESTS)
  foreach(name IN LISTS tests)
    list(FIND ZAVO_TEST_COSTS ${name} at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET ZAVO_TEST_COSTS ${at} cost)
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# zavo_test_target(target): the flags every test target shares.
function(zavo_test_target target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1> ${zavo_test_flags})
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
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${ZAVO_TEST_TIMEOUT})
  zavo_test_costs()
endfunction()

# zavo_add_unity_tests(target prefix SOURCES files... LIBS targets...): the
# test files compiled into one binary as a unity build: every test file
# instantiates the same test-framework and JSON templates, and a batch of
# files instantiates them once. Each file still runs in a process of its own,
# as the CTest entry <prefix>_<file> that selects the file's suites, since
# the engine and the simulator keep process-wide state. Files compiled
# together share a translation unit: their file-local names must not clash.
# The batch holds every file of a bench in the largest folders too: in
# batches of eight, each batch instantiated the framework's templates anew.
# SUPPORT files (with ONE_BENCH) are compiled into the first batch, before
# the tests, and have no CTest entry.
set(ZAVO_TEST_UNITY_FILES 64 CACHE STRING "Test files compiled together in one unity translation unit")
function(zavo_add_unity_tests target prefix)
  cmake_parse_arguments(T "ONE_BENCH" "" "SOURCES;SUPPORT;LIBS" ${ARGN})
  if(T_SUPPORT AND NOT T_ONE_BENCH)
    message(FATAL_ERROR "${target}: SUPPORT files go with ONE_BENCH")
  endif()
  add_executable(${target} ${T_SUPPORT} ${T_SOURCES})
  if(T_SUPPORT)
    set_source_files_properties(${T_SUPPORT} PROPERTIES UNITY_GROUP bench__0)
  endif()
  zavo_test_target(${target})
  # Files that use one test bench (the first support header they include)
  # are compiled together, in batches; files of different benches never
  # share a translation unit, since benches name their helpers alike. With
  # ONE_BENCH the files name their own helpers apart across the target and
  # are batched whatever bench they use.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(benches)
  foreach(source IN LISTS T_SOURCES)
    set(bench)
    if(NOT T_ONE_BENCH)
      file(STRINGS ${source} bench REGEX "^#include \"tests/.*/support/[A-Za-z]+\\.h\"" LIMIT_COUNT 1)
    endif()
    string(MAKE_C_IDENTIFIER "bench_${bench}" bench)
    if(NOT DEFINED count_${bench})
      set(count_${bench} 0)
      list(APPEND benches ${bench})
    endif()
    math(EXPR batch "${count_${bench}} / ${ZAVO_TEST_UNITY_FILES}")
    math(EXPR count_${bench} "${count_${bench}} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${bench}_${batch})
  endforeach()
  target_link_libraries(${target} PRIVATE ${T_LIBS} zavo_test_support GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(base ${source} NAME_WE)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    # The file's suites, from its TEST, TEST_F and TEST_P lines; a
    # parameterised suite runs under its instantiation's prefix. A test
    # written otherwise would be selected by no entry: refuse it.
    file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+,")
    file(STRINGS ${source} all_lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
    list(LENGTH lines found)
    list(LENGTH all_lines written)
    if(found EQUAL 0 OR NOT found EQUAL written)
      message(FATAL_ERROR "${source}: write each test as TEST, TEST_F or TEST_P(Suite, at the start of a line")
    endif()
    set(filter)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    list(REMOVE_DUPLICATES filter)
    list(JOIN filter ":" filter)
    add_test(NAME ${prefix}_${base} COMMAND ${target} --gtest_brief=1 --gtest_filter=${filter})
    set_tests_properties(${prefix}_${base} PROPERTIES TIMEOUT ${ZAVO_TEST_TIMEOUT})
  endforeach()
  zavo_test_costs()
endfunction()

# zavo_add_folder_tests(folder [ONE_BENCH [OWN_SUPPORT]] LIBS targets...
#                       [SEPARATE names...] [THREADS names...]):
# the test source files in tests/<folder> as one unity binary, <folder>_tests,
# with one CTest entry per file, <folder>_<file>. Files named under SEPARATE
# (without .cpp) get a binary of their own of that name, for tests that need
# their own environment. Files named under THREADS start threads: they are
# compiled together, whatever bench they use, into a second unity binary,
# <folder>_thread_tests, whose entries (<folder>_<file> still) are labelled
# "threads" and which the ThreadSanitizer build builds; the other files stay
# out of that build. With ONE_BENCH the folder's files are compiled together
# whatever bench they use (see zavo_add_unity_tests): GCC spent seconds on
# each further translation unit instantiating the same test-framework, JSON
# and bench templates. The folder's support code is a library,
# <folder>_test_helpers, that other folders' tests link too; with
# OWN_SUPPORT, for a folder whose support only its one binary uses, it is
# compiled in that binary's translation unit.
function(zavo_add_folder_tests folder)
  cmake_parse_arguments(T "ONE_BENCH;OWN_SUPPORT" "" "LIBS;SEPARATE;THREADS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/support/*.cpp)
  string(REPLACE "/" "_" prefix ${folder})
  set(libs ${T_LIBS})
  set(support)
  if(T_OWN_SUPPORT)
    if(NOT T_ONE_BENCH OR T_SEPARATE OR T_THREADS)
      message(FATAL_ERROR "tests/${folder}: OWN_SUPPORT goes with ONE_BENCH and no other binary")
    endif()
    set(support SUPPORT ${helpers})
  elseif(helpers)
    # Support code is compiled once per folder, not once per test binary.
    set(helper_lib ${prefix}_test_helpers)
    add_library(${helper_lib} STATIC ${helpers})
    zavo_test_target(${helper_lib})
    target_include_directories(${helper_lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${helper_lib} PUBLIC ${T_LIBS} zavo_test_support GTest::gmock GTest::gtest)
    list(PREPEND libs ${helper_lib})
  endif()
  set(together)
  set(threaded)
  set(threaded_tests)
  foreach(source IN LISTS sources)
    get_filename_component(base ${source} NAME_WE)
    if(base IN_LIST T_SEPARATE)
      zavo_add_test(NAME ${prefix}_${base} SOURCES ${source} LIBS ${libs})
    elseif(base IN_LIST T_THREADS)
      list(APPEND threaded ${source})
      list(APPEND threaded_tests ${prefix}_${base})
    else()
      list(APPEND together ${source})
    endif()
  endforeach()
  if(together)
    set(one_bench)
    if(T_ONE_BENCH)
      set(one_bench ONE_BENCH)
    endif()
    zavo_add_unity_tests(${prefix}_tests ${prefix} ${one_bench} ${support} SOURCES ${together} LIBS ${libs})
  endif()
  list(LENGTH T_THREADS named)
  list(LENGTH threaded found)
  if(NOT named EQUAL found)
    message(FATAL_ERROR "tests/${folder}: THREADS names ${T_THREADS}, of which ${found} are test files of the folder")
  endif()
  if(threaded)
    zavo_add_unity_tests(${prefix}_thread_tests ${prefix} ONE_BENCH SOURCES ${threaded} LIBS ${libs})
    set_tests_properties(${threaded_tests} PROPERTIES LABELS threads)
    add_dependencies(zavo_thread_tests ${prefix}_thread_tests)
  endif()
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
