# report_failures(MESSAGE): ends the check with the list `failures`, one a
# line, when it holds any, and otherwise says MESSAGE.
macro(report_failures message)
  if(failures)
    list(JOIN failures "\n" failures)
    message(FATAL_ERROR "${failures}")
  endif()
  message(STATUS "${message}")
endmacro()
