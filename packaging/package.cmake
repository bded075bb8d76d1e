# The Debian packages (`make package`, or cpack -G DEB in the build
# directory), one for each group of install components:
#   libtarlo1     the shared library (component lib), with a shlibs file so
#                 that programs built against it depend on it; its own
#                 dependencies (libpng16-16, the C++ runtime) are computed
#                 by dpkg-shlibdeps;
#   libtarlo-dev  what programs are built with (dev), depending on
#                 libtarlo1 of the same version;
#   tarlo         the program (bin).
# Each also holds its copyright file and changelog, and its manual page
# gzipped (components *_doc, which only the packages install; `make
# install` installs the pages as they are, components dev_page and bin_page).

# The Debian revision: the packages are not native, and carry their
# changelog as changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TARLO_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(TARLO_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package-files)

# gzip -9n: the best compression, and no name or time stamp in the file.
function(tarlo_gzip source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TARLO_PACKAGE_FILES}/changelog.Debian @ONLY)
tarlo_gzip(${TARLO_PACKAGE_FILES}/changelog.Debian ${TARLO_PACKAGE_FILES}/changelog.Debian.gz)
tarlo_gzip(${PROJECT_BINARY_DIR}/man/tarlo.1 ${TARLO_PACKAGE_FILES}/tarlo.1.gz)
tarlo_gzip(${PROJECT_BINARY_DIR}/man/tarlo.3 ${TARLO_PACKAGE_FILES}/tarlo.3.gz)

function(tarlo_package_doc component package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TARLO_PACKAGE_FILES}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
tarlo_package_doc(lib_doc libtarlo1)
tarlo_package_doc(dev_doc libtarlo-dev)
tarlo_package_doc(bin_doc tarlo)
install(FILES ${TARLO_PACKAGE_FILES}/tarlo.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT dev_doc EXCLUDE_FROM_ALL)
install(FILES ${TARLO_PACKAGE_FILES}/tarlo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT bin_doc EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib lib_doc dev dev_doc bin bin_doc)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
foreach(component lib lib_doc)
  string(TOUPPER ${component} name)
  set(CPACK_COMPONENT_${name}_GROUP runtime)
endforeach()
foreach(component dev dev_doc)
  string(TOUPPER ${component} name)
  set(CPACK_COMPONENT_${name}_GROUP development)
endforeach()
foreach(component bin bin_doc)
  string(TOUPPER ${component} name)
  set(CPACK_COMPONENT_${name}_GROUP program)
endforeach()

set(CPACK_PACKAGE_NAME tarlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarlo developers")
set(CPACK_PACKAGE_CONTACT "Tarlo developers <tarlo@example.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# tarlo.pc is written at install time for the install prefix: the packages
# install to /usr below DESTDIR, so that it names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# `make package` builds what the packages hold before it runs cpack, which
# then need not build everything else, the tests included (cpack builds the
# preinstall target, which otherwise depends on all).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TARLO_ABOUT "It reads NuFX (ShrinkIt) archives, bare or in Binary II, MacBinary
and other envelopes, and Binary II archives, including SQueezed members,
and writes NuFX archives. It expands all six NuFX compression methods.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarlo1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library for the Apple II's NuFX (ShrinkIt) and Binary II archives
libtarlo is the library under the tarlo archiver, with a stable C API.
${TARLO_ABOUT}
.
This package holds the shared library.")
# The shlibs file: programs linked with libtarlo.so.1 depend on libtarlo1
# of this version or later.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs by its trigger, not from maintainer scripts.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ldconfig-trigger.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarlo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# A static link takes libpng too (the pictures are written with it):
# tarlo.pc names it among the private libraries.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarlo1 (= ${TARLO_DEBIAN_VERSION}), libpng-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "library for the Apple II's NuFX and Binary II archives (development)
libtarlo is the library under the tarlo archiver, with a stable C API.
${TARLO_ABOUT}
.
This package holds what programs are built with: the header tarlo/tarlo.h,
the static library, the pkg-config file tarlo.pc, the CMake package Tarlo
and the manual page tarlo(3).")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarlo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "archiver for the Apple II's NuFX (ShrinkIt) and Binary II archives
Tarlo lists, tests, extracts, creates, updates, freshens and deletes
members of NuFX (ShrinkIt) archives, and lists and extracts Binary II
archives, including SQueezed members. It expands all six NuFX compression
methods and writes stored, ShrinkIt LZW/1 and UNIX compress data.
.
It is meant for people who rescue, study and share Apple II software on
today's machines: exact formats, listings that match to the character,
and safe handling of damaged or hostile archives.")
include(CPack)
