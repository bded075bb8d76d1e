# What `make install` (cmake --install) puts where, in three components that
# the Debian packages follow: the shared library (lib), what a program is
# built with (dev: header, static library, the .so link, tarlo.pc, the CMake
# package config, tarlo.3), and the program with tarlo.1 (bin).

# Debian keeps libraries in lib/<multiarch triplet>, also below /usr/local;
# GNUInstallDirs chooses it only when configured for /usr, but
# `make install PREFIX=...` picks the prefix at install time.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarlo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT bin)
install(FILES ${PROJECT_BINARY_DIR}/man/tarlo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT bin_page)

install(TARGETS tarlo_shared EXPORT TarloTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_SKIP)
install(TARGETS tarlo_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_ONLY)
install(TARGETS tarlo_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/tarlo/tarlo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarlo COMPONENT dev)
configure_file(man/tarlo.3 man/tarlo.3 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/tarlo.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT dev_page)

# find_package(Tarlo) gives Tarlo::tarlo, the shared library.
set_target_properties(tarlo_shared PROPERTIES EXPORT_NAME tarlo)
set(TARLO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarlo)
install(EXPORT TarloTargets NAMESPACE Tarlo:: DESTINATION ${TARLO_CMAKE_DIR} COMPONENT dev)
write_basic_package_version_file(TarloConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/TarloConfig.cmake
  ${PROJECT_BINARY_DIR}/TarloConfigVersion.cmake
  DESTINATION ${TARLO_CMAKE_DIR} COMPONENT dev)

# tarlo.pc names the prefix it is installed under, which `make install
# PREFIX=...` and the packages choose at install time: it is written then.
# The first pass fills in all but the prefix, which it keeps as a placeholder.
set(TARLO_PC_PREFIX @TARLO_PC_PREFIX@)
configure_file(packaging/tarlo.pc.in tarlo.pc.in @ONLY)
install(CODE "
  set(TARLO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/tarlo.pc.in\" \"${PROJECT_BINARY_DIR}/pc/tarlo.pc\" @ONLY)"
  COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/pc/tarlo.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
