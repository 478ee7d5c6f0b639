# ravo_glob_library(NAME DIRS dir... DEPS ...): a static library made of every .cpp
# below the given folders. New files are picked up on the next build.
function(ravo_glob_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  # An area that has no sources yet still builds, as an empty library.
  set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp")
  if(NOT EXISTS "${anchor}")
    file(WRITE "${anchor}" "// Keeps the library non-empty.\n")
  endif()
  add_library(${name} STATIC ${sources} "${anchor}")
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  ravo_warnings(${name})
endfunction()

function(ravo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
endfunction()

# Every test program knows the source and build folders, also when run by hand:
# a test property can carry only one environment variable through test discovery.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/ravo_test_environment.cpp" CONTENT [=[
#include <cstdlib>
namespace {
const int ravoTestEnvironment = [] {
  setenv("RAVONOTES_SOURCE_DIR", "@CMAKE_SOURCE_DIR@", 0);
  setenv("RAVONOTES_TEST_BINARY_DIR", "@CMAKE_BINARY_DIR@", 0);
  return 0;
}();
}
]=] @ONLY)

# ravo_test_folder(dir LIBS ...): one GoogleTest program per test folder,
# named after the folder, each test case registered with ctest.
function(ravo_test_folder dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${dir}")
  string(REPLACE "/" "_" name "test_${rel}")
  add_executable(${name} ${sources} "${CMAKE_BINARY_DIR}/ravo_test_environment.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ravo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  ravo_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "RAVONOTES_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
