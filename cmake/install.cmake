# Where `cmake --install` and the Debian package put the program. The program looks for its
# command interpreter beside itself or in ../libexec/tallywise/ from its bin/ directory, so
# these folders are fixed rather than taken from GNUInstallDirs.
install(TARGETS tallywise RUNTIME DESTINATION bin)
# The host's own command interpreter, where the host has one.
if(TARGET tallywise-command)
  install(TARGETS tallywise-command RUNTIME DESTINATION libexec/tallywise)
endif()

# The manual page carries the project's version and the error codes' table, and is installed
# compressed, as Debian wants.
set(tw_manual ${CMAKE_BINARY_DIR}/man/tallywise.1)
configure_file(${CMAKE_SOURCE_DIR}/man/tallywise.1.in ${tw_manual}.in @ONLY)
add_custom_command(OUTPUT ${tw_manual}
                   COMMAND tw_write_tables manual > ${tw_manual}.diagnostics
                   COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${tw_manual}.in
                           -DDIAGNOSTICS=${tw_manual}.diagnostics -DOUTPUT=${tw_manual}
                           -P ${CMAKE_SOURCE_DIR}/cmake/manual_diagnostics.cmake
                   DEPENDS tw_write_tables ${tw_manual}.in
                           ${CMAKE_SOURCE_DIR}/cmake/manual_diagnostics.cmake
                   COMMENT "Writing the manual page's error codes")
add_custom_command(OUTPUT ${tw_manual}.gz
                   COMMAND gzip -9 -n -c ${tw_manual} > ${tw_manual}.gz
                   DEPENDS ${tw_manual}
                   COMMENT "Compressing the manual page")
add_custom_target(tallywise-manual ALL DEPENDS ${tw_manual}.gz)
install(FILES ${tw_manual}.gz DESTINATION share/man/man1)

# The Debian package: `cpack -G DEB` in a release build.
set(CPACK_PACKAGE_NAME tallywise)
set(CPACK_PACKAGE_VENDOR "Tallywise")
set(CPACK_PACKAGE_CONTACT
    "Tallywise developers <developers@tallywise.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checkbook balancer on a PC-style colour text screen")
# One line of the extended description per piece, as Debian's control file wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tallywise balances a checkbook on an 80x25 colour text screen drawn in the\n"
       "terminal. The user types a starting balance and up to 60 signed amounts a pass;\n"
       "Tallywise lists every entry with the running balance after it, shows the final\n"
       "balance in green or red and on request prints a hard copy on one of three\n"
       "printers, which can be devices, files or print commands such as lp.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The Debian files of the package: its changelog, its copyright and lintian's overrides.
include(${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_TW_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
