# play_once(<what> <report> [VAR=value...]): runs ${EXE} once with HX_E2E_REPORT=<report> and the
# variables given, fails naming <what> unless it exits 0 having written the report, and leaves
# the report's text in <report>_text in the caller's scope.
function(play_once what report)
  file(REMOVE "${report}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "HX_E2E_REPORT=${report}" "${EXE}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${result}")
  endif()
  if(NOT EXISTS "${report}")
    message(FATAL_ERROR "${what} wrote no report")
  endif()
  file(READ "${report}" text)
  set(${report}_text "${text}" PARENT_SCOPE)
endfunction()
