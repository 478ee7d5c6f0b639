# The include check behind the layer order, run as a test:
#   cmake -DRAVO_SOURCE_DIR=... -DRAVO_BINARY_DIR=... -DWORK_DIR=... -P LayerCheckTest.cmake
# First a table of single includes against made-up areas, then the real
# declarations: an area of this tree that includes an area it may not use
# fails the check the build runs.
cmake_minimum_required(VERSION 3.25)
include("${RAVO_SOURCE_DIR}/cmake/RavoLayerCheck.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures 0)

# ravo_expect(<area> <allowed areas> <line of source> <"" or text the violation shows>)
function(ravo_expect area allowed line expected)
  set(file "${WORK_DIR}/Case.cpp")
  file(WRITE "${file}" "// case\n${line}\nint x;\n")
  ravo_layer_violations(found "${area}" "${allowed}" "${WORK_DIR}" "${file}")
  if(expected STREQUAL "")
    set(ok FALSE)
    if(found STREQUAL "")
      set(ok TRUE)
    endif()
  else()
    string(FIND "${found}" "${expected}" at)
    set(ok FALSE)
    if(NOT at EQUAL -1)
      set(ok TRUE)
    endif()
  endif()
  if(NOT ok)
    message(SEND_ERROR "${area} with `${line}`: expected [${expected}], found [${found}]")
  endif()
endfunction()

set(store "RavoNotesCore/Store")
set(db "RavoNotesCore/Database")
set(text "RavoNotesCore/Text")
# A public header of a declared dependency, and one reached through it.
ravo_expect(${store} "${store};${db};RavoNotesCore/Support" "#include \"RavoNotesCore/Database/Note.h\"" "")
ravo_expect(${store} "${store};${db};RavoNotesCore/Support" "#include \"RavoNotesCore/Support/Error.h\"" "")
# The area's own headers, internal ones too.
ravo_expect(${store} "${store}" "#include \"RavoNotesCore/Store/internal/Steps.h\"" "")
# Headers of no area.
ravo_expect(${text} "${text}" "#include <string>" "")
ravo_expect(${text} "${text}" "#include \"sqlite3.h\"" "")
ravo_expect(${text} "${text}" "// #include \"RavoNotesCore/Store/NoteStore.h\"" "")
# Upward and sideways includes, in every spelling.
ravo_expect(${db} "${db};RavoNotesCore/Support" "#include \"RavoNotesCore/Store/StoreError.h\""
            "includes RavoNotesCore/Store/StoreError.h, but RavoNotesCore/Database may not use RavoNotesCore/Store")
ravo_expect(${text} "${text}" "  #  include <RavoNotesCore/Store/NoteStore.h>"
            "but RavoNotesCore/Text may not use RavoNotesCore/Store")
ravo_expect(${text} "${text}" "#include \"RavoNotesAutomation/Service/NoteScope.h\""
            "but RavoNotesCore/Text may not use RavoNotesAutomation/Service")
ravo_expect(RavoNotes/Startup "RavoNotes/Startup;RavoNotesCore/Library" "#include \"RavoNotesCore/Store/NoteStore.h\""
            "but RavoNotes/Startup may not use RavoNotesCore/Store")
# Another area's internal headers, even of a dependency.
ravo_expect(${store} "${store};RavoNotesCore/Export" "#include \"RavoNotesCore/Export/internal/Rewriting.h\""
            "a header internal to RavoNotesCore/Export")

# The real declarations, through the check the build runs for an area.
function(ravo_run_area_check out manifest extra)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DRAVO_LAYER_MANIFEST=${manifest}" "-DRAVO_LAYER_EXTRA_FILES=${extra}"
            -P "${RAVO_SOURCE_DIR}/cmake/RavoLayerCheck.cmake"
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  set(${out} "${result}|${error}" PARENT_SCOPE)
endfunction()

set(manifest "${RAVO_BINARY_DIR}/layers/RavoNotesCore_Text.cmake")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "no layer manifest at ${manifest}")
endif()
ravo_run_area_check(clean "${manifest}" "")
if(NOT clean MATCHES "^0\\|")
  message(SEND_ERROR "the Text area as it stands fails its check: ${clean}")
endif()
file(WRITE "${WORK_DIR}/TextReachingUp.cpp" "#include \"RavoNotesCore/Store/NoteStore.h\"\n")
ravo_run_area_check(reaching "${manifest}" "${WORK_DIR}/TextReachingUp.cpp")
if(reaching MATCHES "^0\\|" OR NOT reaching MATCHES "RavoNotesCore/Text may not use RavoNotesCore/Store")
  message(SEND_ERROR "an include of the store from the Text area passed the check: ${reaching}")
endif()
