# Areas and the layer order.
#
# Each package folder (RavoNotesCore, RavoNotesAutomation, RavoNotes) is made
# of areas, one folder each, and every area is its own static library that
# names the areas it may use:
#
#   ravo_package(RavoNotesCore [TARGET <package target>] LIBS <libraries every area links>)
#   ravo_area(Text DEPS Support)
#   ravo_area(Database DEPS Crypto Model Search Support Text LIBS ravo_sqlite)
#   ravo_package_end()
#
# A dependency is an area of the same package ("Support") or of a package
# declared before ("RavoNotesCore/Store"), and must be declared before the
# area that uses it, so the order has no cycle. An area may include the public
# headers of the areas it uses, directly or through them, and never another
# area's internal/ folder: configure fails on any other include, and the build
# checks an area again whenever one of its files changes (cmake/RavoLayerCheck.cmake).
# ravo_package_end([folder...]) adds the package's target (RavoNotesCore, ...),
# which links all its areas, and fails on a folder of sources that is no
# declared area and not one of the folders it names (a program's main, say).
include("${CMAKE_CURRENT_LIST_DIR}/RavoLayerCheck.cmake")
set(RAVO_LAYER_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RavoLayerCheck.cmake")

macro(ravo_package name)
  cmake_parse_arguments(RAVO_PACKAGE "" "TARGET" "LIBS" ${ARGN})
  set(RAVO_PACKAGE "${name}")
  if(NOT RAVO_PACKAGE_TARGET)
    set(RAVO_PACKAGE_TARGET "${name}")
  endif()
  set(RAVO_PACKAGE_AREAS "")
endmacro()

# The library target of an area: RavoNotesCore/Store -> RavoNotesCore_Store.
function(ravo_area_target out area)
  string(REPLACE "/" "_" target "${area}")
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

function(ravo_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  set(area "${RAVO_PACKAGE}/${name}")
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "ravo_area(${name}): there is no folder ${dir}")
  endif()
  ravo_area_target(target "${area}")

  # What the area may use: itself and everything its dependencies may use.
  set(allowed "${area}")
  set(dep_targets "")
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT dep MATCHES "/")
      set(dep "${RAVO_PACKAGE}/${dep}")
    endif()
    get_property(dep_allowed GLOBAL PROPERTY "RAVO_AREA_ALLOWED_${dep}")
    if(NOT dep_allowed)
      message(FATAL_ERROR "ravo_area(${name}): ${dep} is not declared yet; an area depends only on areas declared "
                          "before it")
    endif()
    list(APPEND allowed ${dep_allowed})
    ravo_area_target(dep_target "${dep}")
    list(APPEND dep_targets "${dep_target}")
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY "RAVO_AREA_ALLOWED_${area}" "${allowed}")

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
  ravo_layer_violations(violations "${area}" "${allowed}" "${CMAKE_SOURCE_DIR}" "${sources};${headers}")
  if(violations)
    ravo_layer_fail("${area}" "${allowed}" "${CMAKE_CURRENT_LIST_FILE}" "${violations}")
  endif()

  # An area without sources yet still builds, as an empty library.
  set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp")
  if(NOT EXISTS "${anchor}")
    file(WRITE "${anchor}" "// Keeps the library non-empty.\n")
  endif()
  add_library(${target} STATIC ${sources} "${anchor}")
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${dep_targets} ${RAVO_PACKAGE_LIBS} ${ARG_LIBS})
  ravo_warnings(${target})

  # The build checks the area again when one of its files changes.
  set(manifest "${CMAKE_BINARY_DIR}/layers/${target}.cmake")
  file(CONFIGURE OUTPUT "${manifest}" CONTENT
"set(RAVO_LAYER_AREA \"${area}\")
set(RAVO_LAYER_ALLOWED \"${allowed}\")
set(RAVO_LAYER_ROOT \"${CMAKE_SOURCE_DIR}\")
set(RAVO_LAYER_DECLARED_IN \"${CMAKE_CURRENT_LIST_FILE}\")
set(RAVO_LAYER_FILES \"${sources};${headers}\")
")
  set(stamp "${CMAKE_BINARY_DIR}/layers/${target}.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DRAVO_LAYER_MANIFEST=${manifest}" -P "${RAVO_LAYER_CHECK_SCRIPT}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${sources} ${headers} "${manifest}" "${RAVO_LAYER_CHECK_SCRIPT}"
    COMMENT "Checking the includes of ${area}"
    VERBATIM)
  add_custom_target(${target}_layers DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_layers)

  list(APPEND RAVO_PACKAGE_AREAS "${target}")
  set(RAVO_PACKAGE_AREAS "${RAVO_PACKAGE_AREAS}" PARENT_SCOPE)
endfunction()

function(ravo_package_end)
  file(GLOB entries LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY "${entry}")
      continue()
    endif()
    file(GLOB_RECURSE code "${entry}/*.cpp" "${entry}/*.h")
    get_filename_component(name "${entry}" NAME)
    ravo_area_target(target "${RAVO_PACKAGE}/${name}")
    if(code AND NOT target IN_LIST RAVO_PACKAGE_AREAS AND NOT name IN_LIST ARGN)
      message(FATAL_ERROR "${RAVO_PACKAGE}/${name} holds sources but is no area: add ravo_area(${name} DEPS ...) "
                          "to ${CMAKE_CURRENT_LIST_FILE}, after the areas it uses.")
    endif()
  endforeach()
  add_library(${RAVO_PACKAGE_TARGET} INTERFACE)
  target_link_libraries(${RAVO_PACKAGE_TARGET} INTERFACE ${RAVO_PACKAGE_AREAS})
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

# ravo_test_folder(dir LIBS ... [LAUNCHER script]): one GoogleTest program per
# test folder, named after the folder, each test case registered with ctest
# (and run through the launcher, when one is named).
function(ravo_test_folder dir)
  cmake_parse_arguments(ARG "" "LAUNCHER" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${dir}")
  string(REPLACE "/" "_" name "test_${rel}")
  add_executable(${name} ${sources} "${CMAKE_BINARY_DIR}/ravo_test_environment.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ravo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  ravo_warnings(${name})
  if(ARG_LAUNCHER)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "RAVONOTES_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
