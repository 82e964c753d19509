# The files Debian wants in every package's documentation folder, and lintian's overrides:
# - copyright, in Debian's machine-readable form, made from LICENSE at the root: its
#   "Copyright (c) ..." line names the holders and the text after it is the licence, which
#   Debian calls Expat (its name for this MIT licence). Every install carries it;
# - changelog.Debian.gz, the package's changelog, compressed as Debian wants, and the
#   overrides, each with the reason for it: only the package carries these, added to its
#   staged files by package_staging.cmake.
set(tw_debian ${CMAKE_CURRENT_LIST_DIR}/debian)
set(tw_doc share/doc/tallywise)

set(tw_license ${CMAKE_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tw_license})
file(READ ${tw_license} tw_license_file)
if(NOT tw_license_file MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the licence")
endif()
set(tw_copyright_holders ${CMAKE_MATCH_1})
# The licence as a field's continuation lines: each indented one blank, an empty one as " .".
string(STRIP "${CMAKE_MATCH_2}" tw_license_text)
string(REPLACE "\n\n" "\n.\n" tw_license_text "${tw_license_text}")
string(REPLACE "\n" "\n " tw_license_text " ${tw_license_text}")
configure_file(${tw_debian}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)

set(tw_changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${tw_changelog}
                   COMMAND gzip -9 -n -c ${tw_debian}/changelog > ${tw_changelog}
                   DEPENDS ${tw_debian}/changelog
                   COMMENT "Compressing the package's changelog")
add_custom_target(tallywise-changelog ALL DEPENDS ${tw_changelog})

install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${tw_doc})
set(CPACK_TW_CHANGELOG ${tw_changelog})
# Installed under the package's name, as lintian looks for it.
configure_file(${tw_debian}/lintian-overrides ${CMAKE_BINARY_DIR}/debian/lintian/tallywise COPYONLY)
set(CPACK_TW_LINTIAN_OVERRIDES ${CMAKE_BINARY_DIR}/debian/lintian/tallywise)
