# Every .cpp below a folder belongs to that folder's target; CONFIGURE_DEPENDS re-globs on build so
# a new file needs no edit here.
function(fenro_collect_sources out dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# One test executable per source folder. Its name ends in "PackageTests", which is how the program
# recognises a test process (see RuntimeStorage). SERIAL names a gtest filter of tests that measure
# time and so run with nothing else beside them.
function(fenro_add_test_folder name dir)
  cmake_parse_arguments(_arg "" "SERIAL" "" ${ARGN})
  fenro_collect_sources(_tests ${dir})
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}PackageTests ${_tests} ${_arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name}PackageTests PRIVATE FenroTestSupport GTest::gmock GTest::gtest_main)
  set(_filter "*")
  # Each row's ceiling. A sanitizer's build runs the longest end-to-end rows (two real applications
  # driven pick by pick) several times slower, past two minutes on a loaded machine.
  set(_timeout 120)
  if(FENRO_SANITIZE)
    set(_timeout 360)
  endif()
  if(_arg_SERIAL)
    set(_filter "-${_arg_SERIAL}")
    gtest_discover_tests(${name}PackageTests
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${_arg_SERIAL}"
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES TIMEOUT ${_timeout} RUN_SERIAL TRUE ENVIRONMENT "FENRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
  gtest_discover_tests(${name}PackageTests
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${_filter}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT ${_timeout} ENVIRONMENT "FENRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
