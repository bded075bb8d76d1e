# The Debian package (`make package`, or cpack -G DEB in the build
# directory): the program, its manual page and the copyright file, with the
# library dependencies that dpkg-shlibdeps computes from the binary.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package_only EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarlo developers")
set(CPACK_PACKAGE_CONTACT "The Tarlo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archiver for the Apple II's NuFX (ShrinkIt) and Binary II archives")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarlo lists, tests, extracts, creates, updates, freshens and deletes
members of NuFX (ShrinkIt) archives, and lists and extracts Binary II
archives, including SQueezed members. It expands all six NuFX compression
methods and writes stored, ShrinkIt LZW/1 and UNIX compress data.
.
It is meant for people who rescue, study and share Apple II software on
today's machines: exact formats, listings that match to the character,
and safe handling of damaged or hostile archives.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package holds what `make install` installs and the copyright file.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};tarlo;Unspecified;/"
  "${PROJECT_BINARY_DIR};tarlo;package_only;/")
include(CPack)
