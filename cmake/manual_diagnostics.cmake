# Puts the error codes' table (DIAGNOSTICS) into the manual page at the line that marks its
# place. cmake -DTEMPLATE=page.in -DDIAGNOSTICS=table -DOUTPUT=page -P manual_diagnostics.cmake
file(READ ${TEMPLATE} page)
file(READ ${DIAGNOSTICS} table)
string(REGEX MATCH "\n\\.\\\\\" The codes and what to do about them:[^\n]*\n" marker "${page}")
if(NOT marker)
  message(FATAL_ERROR "${TEMPLATE} has no line for the error codes")
endif()
string(REPLACE "${marker}" "\n${table}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
