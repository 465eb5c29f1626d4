# zavo_add_test(NAME name SOURCES files... LIBS targets...)
# One test binary is one CTest entry: the suites inside it run in one process.
function(zavo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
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
  foreach(source IN LISTS sources)
    get_filename_component(base ${source} NAME_WE)
    zavo_add_test(NAME ${folder}_${base} SOURCES ${source} ${helpers} LIBS ${T_LIBS})
  endforeach()
endfunction()
