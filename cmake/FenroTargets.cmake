# Every .cpp below a folder belongs to that folder's target; CONFIGURE_DEPENDS re-globs on build so
# a new file needs no edit here.
function(fenro_collect_sources out dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# One test executable per source folder. Its name ends in "PackageTests", which is how the program
# recognises a test process (see RuntimeStorage).
function(fenro_add_test_folder name dir)
  fenro_collect_sources(_tests ${dir})
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}PackageTests ${_tests} ${ARGN})
  target_link_libraries(${name}PackageTests PRIVATE FenroTestSupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}PackageTests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 120 ENVIRONMENT "FENRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
