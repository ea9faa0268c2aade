# The Debian package, made by CPack's DEB generator from the install rules:
#
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
#
# Its dependencies are read from the binaries by dpkg-shlibdeps; the tools
# the tests compare against (avrdude, srecord, the AVR toolchain) are not
# among them. Help, Donate and the About box's links open through xdg-open,
# which the package recommends; the Bengali catalog is drawn in the Lohit
# font, which it suggests. The programs' debugging information goes into a
# package of its own, vornix-avr-dbgsym (cmake/Install.cmake splits it off).

set(VORNIX_PACKAGE_MAINTAINER "Halvane <vornix-avr@halvane.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornix-avr)
set(CPACK_PACKAGE_VENDOR Halvane)
set(CPACK_PACKAGE_VERSION ${VORNIX_VERSION_STRING})
set(CPACK_PACKAGE_CONTACT ${VORNIX_PACKAGE_MAINTAINER})
# The desktop entry names the launcher by the prefix of the installed system,
# not by CPack's staging folder: CPack installs to /usr below DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package per install component: the program, and its debugging
# information. The install rules strip the programs themselves.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program dbgsym)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vornix-avr)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME vornix-avr-dbgsym)
# The first line of each description is its summary (no summary of the
# whole project is set, so CPack adds none).
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "program AVR microcontrollers through a USBasp
Vornix - AVR is a desktop program that reads, writes, verifies and erases
AVR microcontrollers through a USBasp USB programmer: pick a chip, load an
Intel HEX file, write it, read it back, and edit the fuse and lock bytes
bit by bit or through a clock dialog, with warnings before a fuse write
that would end ISP programming. A serial terminal and an accelerometer
viewer work through firmware extensions of the programmer.
.
The console front end vornix-avr-cli does the same for scripts and
production lines.")
set(CPACK_DEBIAN_DBGSYM_DESCRIPTION "debug symbols for vornix-avr
The debugging information of the programs vornix-avr and vornix-avr-cli,
found by their build ids.")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "vornix-avr (= ${VORNIX_VERSION_STRING})")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SHLIBDEPS OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.halvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "fonts-lohit-beng-bengali")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Copyright and changelog, where Debian looks for them.
set(VORNIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vornix-avr)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${VORNIX_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${VORNIX_DOC_DIR})
# The debug package carries the same copyright and changelog.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vornix-avr-dbgsym COMPONENT dbgsym EXCLUDE_FROM_ALL)

# Lintian's tags that stay, each with the reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vornix-avr)

# Reproducible packages: every file of the package carries the time of the
# release, SOURCE_DATE_EPOCH when the builder gives one, else the commit's
# time. CPack reads it from its environment when it writes the archives.
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
