# Installation and the Debian package.
#
#   cmake --install build --prefix /usr          (DESTDIR=... for a staging tree)
#   cd build && cpack -G DEB                      corvel-dsp_<version>-1_<arch>.deb
#
# The programs install themselves (their folders' CMakeLists); this file adds
# what makes them a desktop program on Linux: the udev rule, the desktop
# entry with its icons and the documentation.

set(CORVEL_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule goes; relative paths are under the install prefix")
set(CORVEL_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/corvel-dsp")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/70-corvel-dsp.rules DESTINATION ${CORVEL_UDEV_RULES_DIR})
install(FILES ${packaging}/corvel-dsp.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${packaging}/icons/corvel-dsp.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
    install(FILES ${packaging}/icons/corvel-dsp-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME corvel-dsp.png)
endforeach()

# The README and the pictures it shows, at the same relative paths, so that
# its links work where it is installed.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CORVEL_DOC_DIR})
# (Square brackets would group list items: the links are matched without.)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "\\(docs/[A-Za-z0-9_./-]+\\)" links "${readme}")
set(readme_docs "")
foreach(link IN LISTS links)
    string(REGEX REPLACE "[()]" "" path "${link}")
    list(APPEND readme_docs ${path})
endforeach()
list(REMOVE_DUPLICATES readme_docs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
foreach(path IN LISTS readme_docs)
    get_filename_component(dir ${path} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${path} DESTINATION ${CORVEL_DOC_DIR}/${dir})
endforeach()

# --- Debian package ---------------------------------------------------------------
file(STRINGS ${packaging}/runtime-deps runtime_lines)
set(runtime_deps "")
foreach(line IN LISTS runtime_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
        list(APPEND runtime_deps ${line})
    endif()
endforeach()

set(CPACK_PACKAGE_NAME corvel-dsp)
set(CPACK_PACKAGE_VENDOR "Corvel Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tuning tool for the VELDORAN-6.8 car amplifier DSP")
set(CORVEL_PACKAGE_MAINTAINER "Corvel DSP Audio maintainers <maintainers@corvel-audio.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${CORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME corvel-dsp)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.corvel-audio.com/")
# The summary above is the first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The desktop tool (corvel-dsp) reads the unit over USB HID, shapes each
speaker's EQ and crossover, sets gains, delays and speaker roles, stores
scenes in the unit's flash, exchanges profile files and updates the firmware.
corvel-dspctl does the same from the command line; corvel-dsp-sim is a
simulated unit on a Unix socket. A udev rule gives the user at the seat
access to the unit.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(CORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CORVEL_DPKG_SHLIBDEPS)
    # The libraries the programs link, with the versions they need.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    list(JOIN runtime_deps ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
include(CPack)

# --- checks -------------------------------------------------------------------------
if(CORVEL_BUILD_TESTS)
    set(installed_programs corvel-dsp corvel-dspctl corvel-dsp-sim)
    # Lists travel to the script joined by "|".
    string(JOIN "|" programs_arg ${installed_programs})
    string(JOIN "|" docs_arg ${readme_docs})
    string(JOIN "|" deps_arg ${runtime_deps})
    add_test(NAME PackagingInstallLayout
             COMMAND ${CMAKE_COMMAND}
                     "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
                     "-DSTAGE=${PROJECT_BINARY_DIR}/install-check"
                     "-DPROGRAMS=${programs_arg}"
                     "-DREADME_DOCS=${docs_arg}"
                     "-DRUNTIME_DEPS=${deps_arg}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/check-install.cmake)
endif()
