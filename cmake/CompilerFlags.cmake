# Warnings, Debian's hardening flags and the sanitizer build.
#
#   VORNIX_WERROR     warnings are errors (CI turns it on; a newer compiler's
#                     new warnings should not stop a user's build)
#   VORNIX_HARDENING  the flags dpkg-buildflags gives with hardening=+all
#                     (stack protector, fortified C library, format checks,
#                     read-only relocations, immediate binding)
#   VORNIX_SANITIZE   AddressSanitizer and UndefinedBehaviorSanitizer; any
#                     finding ends the process with a failure
#   VORNIX_DEBUG_INFO debugging information in a Release build, which the
#                     package moves into its -dbgsym package

option(VORNIX_WERROR "Treat compiler warnings as errors" OFF)
option(VORNIX_HARDENING "Compile and link with Debian's hardening flags" ON)
option(VORNIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

option(VORNIX_DEBUG_INFO "Compile Release builds with debugging information" ON)

add_compile_options(-Wall -Wextra)
if(VORNIX_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Release,MinSizeRel>:-g>)
endif()
# The binaries and their debugging information name files relative to the
# source and build folders, not where this build happens to be (the build
# folder, often inside the source folder, is mapped first; the generator
# names sources relative to the build folder, as ../src/... for build/).
file(RELATIVE_PATH source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.
                    -ffile-prefix-map=${source_from_build}=.)
if(VORNIX_WERROR)
  add_compile_options(-Werror)
endif()

if(VORNIX_SANITIZE)
  # The fortified C library functions hide accesses from the sanitizer.
  set(VORNIX_HARDENING OFF)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
  # The instrumentation confuses GCC's flow analysis into warning about
  # library objects that are initialised (std::regex, std::function); the
  # normal build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(VORNIX_HARDENING)
  find_program(VORNIX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT VORNIX_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "VORNIX_HARDENING needs dpkg-buildflags (package dpkg-dev); "
                        "install it or configure with -DVORNIX_HARDENING=OFF")
  endif()
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${VORNIX_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses optimisation and debug information; file
    # prefix maps name the folder dpkg-buildflags ran in.
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
    set(DEB_${kind} ${flags})
  endforeach()
  # _FORTIFY_SOURCE needs optimisation; a Debug build would only warn.
  list(FILTER DEB_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  add_compile_options(${DEB_CPPFLAGS} ${DEB_CXXFLAGS}
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(${DEB_LDFLAGS})
endif()
