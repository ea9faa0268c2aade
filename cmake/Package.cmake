# The Debian package, made by CPack's DEB generator from the install rules:
#
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
#
# Its dependencies are read from the binaries by dpkg-shlibdeps; the tools
# the tests compare against (avrdude, srecord, the AVR toolchain) are not
# among them. The Bengali catalog is drawn in the Lohit font, which the
# package recommends.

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
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program AVR microcontrollers through a USBasp")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vornix - AVR is a desktop program that reads, writes, verifies and erases
AVR microcontrollers through a USBasp USB programmer: pick a chip, load an
Intel HEX file, write it, read it back, and edit the fuse and lock bytes
bit by bit or through a clock dialog, with warnings before a fuse write
that would end ISP programming. A serial terminal and an accelerometer
viewer work through firmware extensions of the programmer.
.
The console front end vornix-avr-cli does the same for scripts and
production lines.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.halvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lohit-beng-bengali")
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

include(CPack)
