# Run by CPack once the package's files are staged, before the package is made from them:
# - takes the compilers' .comment and .note sections out of the programs (the staged ELF
#   files), which carry nothing a user needs, as Debian's own packaging tools do;
# - adds what only a Debian package carries: its changelog and lintian's overrides (copied,
#   since the staging directory is already the package's root).
set(tw_staged_root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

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

file(COPY "${CPACK_TW_CHANGELOG}" DESTINATION "${tw_staged_root}/share/doc/tallywise"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_TW_LINTIAN_OVERRIDES}" DESTINATION "${tw_staged_root}/share/lintian/overrides"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
