# cmake --install: the program, its data folder, a launcher that starts the
# program inside that folder, a desktop entry and the icon.
#
#   <prefix>/libexec/vornix-avr/vornix-avr    the program itself
#   <prefix>/bin/vornix-avr                   launcher (cd into the data, exec)
#   <prefix>/bin/vornix-avr-cli               console front end, when built
#   <prefix>/share/vornix-avr/                the data folder
#   <prefix>/share/applications/vornix-avr.desktop
#   <prefix>/share/icons/hicolor/<size>/apps/vornix-avr.png
#   <prefix>/lib/udev/rules.d/60-vornix-avr-usbasp.rules   (VORNIX_UDEV_RULES_DIR)
#   <prefix>/share/mime/packages/vornix-avr.xml  the HEX, S-record and ELF file types

set(VORNIX_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vornix-avr)
set(VORNIX_INSTALL_EXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vornix-avr)

# Everything belongs to the program's package unless it says otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# The programs are installed stripped, without the compiler's notes
# (.comment), and their debugging information goes to
# <prefix>/lib/debug/.build-id/xx/yyyy.debug (component dbgsym), where
# debuggers look for it by the program's build id.
find_program(VORNIX_OBJCOPY NAMES objcopy REQUIRED)
find_program(VORNIX_READELF NAMES readelf REQUIRED)
function(vornix_install_program target destination)
  if(NOT TARGET ${target})
    return()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  if(IS_ABSOLUTE "${destination}")
    set(installed "\$ENV{DESTDIR}${destination}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  endif()
  install(CODE "execute_process(COMMAND \"${VORNIX_OBJCOPY}\" --strip-debug --strip-unneeded
                                        --remove-section=.comment \"${installed}\"
                                COMMAND_ERROR_IS_FATAL ANY)")
  install(CODE "
    execute_process(COMMAND \"${VORNIX_READELF}\" -n \"$<TARGET_FILE:${target}>\"
                    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
      message(FATAL_ERROR \"$<TARGET_FILE:${target}> has no build id\")
    endif()
    set(debug \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}/\${CMAKE_MATCH_2}.debug\")
    get_filename_component(folder \"\${debug}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    execute_process(COMMAND \"${VORNIX_OBJCOPY}\" --only-keep-debug --remove-section=.comment
                            \"$<TARGET_FILE:${target}>\" \"\${debug}\" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD \"\${debug}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    message(STATUS \"Installing: \${debug}\")
  " COMPONENT dbgsym EXCLUDE_FROM_ALL)
endfunction()
vornix_install_program(vornix-avr ${VORNIX_INSTALL_EXEC_DIR})
vornix_install_program(vornix-avr-cli ${CMAKE_INSTALL_BINDIR})
vornix_install_program(vornix-avrdude ${CMAKE_INSTALL_BINDIR})

# The data folder: the files data/CMakeLists.txt lists and the compiled
# catalogs, nothing else a run from the source tree may have left there.
foreach(file IN LISTS VORNIX_DATA_FILES)
  get_filename_component(folder "${file}" DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${file} DESTINATION ${VORNIX_INSTALL_DATA_DIR}/${folder})
endforeach()
foreach(mo IN LISTS VORNIX_CATALOG_FILES)
  file(RELATIVE_PATH file ${CMAKE_SOURCE_DIR}/data ${mo})
  get_filename_component(folder "${file}" DIRECTORY)
  install(FILES ${mo} DESTINATION ${VORNIX_INSTALL_DATA_DIR}/${folder})
endforeach()

# The launcher finds the data and the program relative to itself, so the
# installed tree can be moved as a whole (unless the folders are absolute).
function(vornix_path_from_bin out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${dir}")
    set(${out} "$here/${rel}" PARENT_SCOPE)
  endif()
endfunction()
vornix_path_from_bin(LAUNCHER_DATA_DIR ${VORNIX_INSTALL_DATA_DIR})
vornix_path_from_bin(LAUNCHER_PROGRAM ${VORNIX_INSTALL_EXEC_DIR}/vornix-avr)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vornix-avr.in
               ${CMAKE_BINARY_DIR}/packaging/vornix-avr @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/vornix-avr DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry names the launcher by its full path, which is known only
# when installing (cmake --install --prefix may differ from the configured one).
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(launcher_expr "${CMAKE_INSTALL_BINDIR}/vornix-avr")
else()
  set(launcher_expr "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vornix-avr")
endif()
install(CODE "
  set(VORNIX_LAUNCHER \"${launcher_expr}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/vornix-avr.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/vornix-avr.desktop\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/vornix-avr.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The desktop entry opens Intel HEX, S-record and ELF files; the system's
# type database may not know these types, so they come with the program.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vornix-avr-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vornix-avr.xml)

file(GLOB icon_sizes RELATIVE ${CMAKE_SOURCE_DIR}/packaging/icons ${CMAKE_SOURCE_DIR}/packaging/icons/*)
foreach(size IN LISTS icon_sizes)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${size}/vornix-avr.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# The udev rule that lets a normal user open the USBasp. udev reads
# /usr/lib/udev/rules.d and /etc/udev/rules.d; other prefixes install it for
# packaging, and the user copies it (see Help > Installing Hardware).
set(VORNIX_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Folder of the udev rule, relative to the prefix or absolute")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-vornix-avr-usbasp.rules DESTINATION ${VORNIX_UDEV_RULES_DIR})

# Manual pages, compressed as Debian wants them (no name or time stamp in the
# gzip header, so the same tree gives the same files).
find_program(VORNIX_GZIP gzip REQUIRED)
set(man_pages "")
foreach(page vornix-avr vornix-avr-cli vornix-avrdude)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${VORNIX_GZIP} -9nc ${CMAKE_BINARY_DIR}/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/vornix-avr-cli
              ${CMAKE_SOURCE_DIR}/packaging/bash-completion/vornix-avrdude
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Software-centre metadata; its name is the component id.
set(VORNIX_APPSTREAM_ID example.halvane.vornix_avr)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vornix-avr.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${VORNIX_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VORNIX_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
