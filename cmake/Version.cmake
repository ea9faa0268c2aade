# The version of this build, in one place: the project version, or, in a git
# clone with a release tag (v1.2.3), what `git describe` says of the commit
# (1.2.3, or 1.2.3+git5.gabc1234 five commits later), read when the build
# is configured. Written in a form Debian takes as a package version, and given
# to the About box, both programs' --version, the package and the metadata.
#
# VORNIX_VERSION can be set on the command line to build a given version.

set(VORNIX_VERSION "" CACHE STRING "Version of the build (empty: from git, else the project version)")
set(version "${VORNIX_VERSION}")
find_package(Git QUIET)
if(version STREQUAL "" AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*"
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE described_status ERROR_QUIET)
    if(described_status EQUAL 0)
      # v1.2.3[-N-gHASH]
      string(REGEX REPLACE "^v" "" described "${described}")
      string(REGEX REPLACE "-([0-9]+)-(g[0-9a-f]+)" "+git\\1.\\2" described "${described}")
      set(version "${described}")
    endif()
  endif()
endif()
if(version STREQUAL "")
  set(version "${PROJECT_VERSION}")
endif()
if(NOT version MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  message(FATAL_ERROR "Version \"${version}\" is not a version Debian takes")
endif()
set(VORNIX_VERSION_STRING "${version}")

# The time of the release: SOURCE_DATE_EPOCH when the builder gives one, else
# the commit's in a clone, else now; the package's files carry it, and its
# date goes into the package's changelog and the metadata.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VORNIX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(VORNIX_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE VORNIX_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE epoch_status ERROR_QUIET)
    if(NOT epoch_status EQUAL 0)
      set(VORNIX_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(VORNIX_SOURCE_DATE_EPOCH STREQUAL "")
    string(TIMESTAMP VORNIX_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT VORNIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH \"${VORNIX_SOURCE_DATE_EPOCH}\" is not a number of seconds")
endif()
# string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH when that is set.
set(given_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${VORNIX_SOURCE_DATE_EPOCH}")
string(TIMESTAMP VORNIX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VORNIX_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(given_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
message(STATUS "Vornix - AVR version ${VORNIX_VERSION_STRING}")

# One generated header; only the few files that show the version include it.
configure_file(${CMAKE_SOURCE_DIR}/cmake/Version.h.in ${CMAKE_BINARY_DIR}/generated/VornixVersion.h @ONLY)
