# The include check behind the layer order. Every area (one folder such as
# RavoNotesCore/Store) names the areas it may use; a source file of an area may
# include its own headers and the public headers of the areas it may use,
# never another area's internal/ folder.
#
# Used three ways:
#   - included by RavoHelpers.cmake, which checks every area at configure time;
#   - as a script (cmake -DRAVO_LAYER_MANIFEST=<file> -P RavoLayerCheck.cmake)
#     that the build runs again for an area whenever one of its files changes;
#   - by the layer check tests, with made-up files.
# A manifest sets RAVO_LAYER_AREA, RAVO_LAYER_ALLOWED, RAVO_LAYER_ROOT and
# RAVO_LAYER_FILES (absolute paths) and RAVO_LAYER_DECLARED_IN.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The area an include names ("RavoNotesCore/Store" for
# "RavoNotesCore/Store/NoteStore.h"), or "" for an include of no area.
function(ravo_include_area out include)
  set(area "")
  if(include MATCHES "^(RavoNotes[A-Za-z]*/[^/]+)/.")
    set(area "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${area}" PARENT_SCOPE)
endfunction()

# Sets <out> to one line per include of <files> that <area> may not make.
# <allowed> lists the areas <area> may use (its own included or not).
function(ravo_layer_violations out area allowed root files)
  set(found "")
  foreach(file IN LISTS files)
    if(file STREQUAL "")
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]RavoNotes")
    file(RELATIVE_PATH shown "${root}" "${file}")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(include "${CMAKE_MATCH_1}")
      ravo_include_area(target "${include}")
      if(target STREQUAL "" OR target STREQUAL area)
        continue()
      endif()
      if(include MATCHES "^RavoNotes[A-Za-z]*/[^/]+/internal/")
        list(APPEND found "${shown}: includes ${include}, a header internal to ${target}")
      elseif(NOT target IN_LIST allowed)
        list(APPEND found "${shown}: includes ${include}, but ${area} may not use ${target}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Fails with every violation of one area, and what the area may use.
function(ravo_layer_fail area allowed declared_in violations)
  list(JOIN violations "\n  " listed)
  list(REMOVE_ITEM allowed "${area}")
  list(JOIN allowed " " usable)
  if(usable STREQUAL "")
    set(usable "(no other area)")
  endif()
  message(FATAL_ERROR
    "Include against the layer order:\n  ${listed}\n"
    "${area} may use: ${usable}.\n"
    "Move the shared definition down into a lower area, or, if the order allows it, add the area to the DEPS of "
    "${area} in ${declared_in}.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED RAVO_LAYER_MANIFEST)
  include("${RAVO_LAYER_MANIFEST}")
  ravo_layer_violations(violations "${RAVO_LAYER_AREA}" "${RAVO_LAYER_ALLOWED}" "${RAVO_LAYER_ROOT}"
                        "${RAVO_LAYER_FILES};${RAVO_LAYER_EXTRA_FILES}")
  if(violations)
    ravo_layer_fail("${RAVO_LAYER_AREA}" "${RAVO_LAYER_ALLOWED}" "${RAVO_LAYER_DECLARED_IN}" "${violations}")
  endif()
endif()
