# Run by CPack once the package's files are staged: takes the compilers' .comment and .note
# sections out of the programs, which carry nothing a user needs, as Debian's own packaging
# tools do. The programs are the staged files that are ELF objects.
file(GLOB_RECURSE tw_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(tw_file IN LISTS tw_staged)
  if(IS_SYMLINK "${tw_file}")
    continue()
  endif()
  file(READ "${tw_file}" tw_magic LIMIT 4 HEX)
  if(NOT tw_magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_TW_STRIP}" --remove-section=.comment --remove-section=.note
                          "${tw_file}"
                  RESULT_VARIABLE tw_result)
  if(NOT tw_result EQUAL 0)
    message(FATAL_ERROR "could not take the notes out of ${tw_file}")
  endif()
endforeach()
