# Bundles the editor page twice into fresh folders and fails unless both
# bundles and the files beside them are the same bytes.
#   cmake -DNODE=... -DMODULES=... -DSOURCE=<EditorPage> -DWORK_DIR=... -P DeterministicBundle.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
foreach(run first second)
  execute_process(COMMAND "${NODE}" "${SOURCE}/build.mjs" "${MODULES}" "${WORK_DIR}/${run}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "bundling the editor page failed (${status})")
  endif()
endforeach()
foreach(name editor.js editor.css index.html export.js export.css export.html)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/first/${name}" "${WORK_DIR}/second/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "two bundles of the editor page differ in ${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
