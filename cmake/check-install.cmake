# Installs the build into a staging tree (DESTDIR, prefix /usr) and checks
# that it holds what a Linux desktop program needs, and nothing else:
#   cmake -DBUILD_DIR=... -DSTAGE=... -DPROGRAMS=a|b -DREADME_DOCS=docs/x.png|...
#         -DRUNTIME_DEPS=pkg|pkg -P check-install.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR STAGE PROGRAMS)
    if(NOT ${var})
        message(FATAL_ERROR "check-install: ${var} not given")
    endif()
endforeach()
string(REPLACE "|" ";" programs "${PROGRAMS}")
string(REPLACE "|" ";" readme_docs "${README_DOCS}")
string(REPLACE "|" ";" runtime_deps "${RUNTIME_DEPS}")
set(failures "")
macro(fail text)
    list(APPEND failures "${text}")
endmacro()

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check-install: cmake --install failed (${rc}):\n${out}")
endif()
set(root ${STAGE}/usr)

# Exactly these files.
set(expected
    lib/udev/rules.d/70-corvel-dsp.rules
    share/applications/corvel-dsp.desktop
    share/icons/hicolor/scalable/apps/corvel-dsp.svg
    share/icons/hicolor/48x48/apps/corvel-dsp.png
    share/icons/hicolor/128x128/apps/corvel-dsp.png
    share/icons/hicolor/256x256/apps/corvel-dsp.png
    share/doc/corvel-dsp/README.md)
foreach(program IN LISTS programs)
    list(APPEND expected bin/${program})
endforeach()
foreach(doc IN LISTS readme_docs)
    list(APPEND expected share/doc/corvel-dsp/${doc})
endforeach()
file(GLOB_RECURSE installed RELATIVE ${root} ${root}/*)
file(GLOB_RECURSE outside RELATIVE ${STAGE} ${STAGE}/*)
foreach(f IN LISTS outside)
    if(NOT f MATCHES "^usr/")
        fail("installed outside the prefix: /${f}")
    endif()
endforeach()
foreach(f IN LISTS expected)
    if(NOT f IN_LIST installed)
        fail("missing: /usr/${f}")
    endif()
endforeach()
foreach(f IN LISTS installed)
    if(NOT f IN_LIST expected)
        fail("not expected: /usr/${f}")
    endif()
endforeach()

# The programs run from where they were installed.
if("corvel-dspctl" IN_LIST programs AND EXISTS ${root}/bin/corvel-dspctl)
    execute_process(COMMAND ${root}/bin/corvel-dspctl response --band 1000:1.4:3
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX MATCHALL "\n" newlines "${out}")
    list(LENGTH newlines lines)
    if(NOT rc EQUAL 0 OR NOT lines EQUAL 512)
        fail("installed corvel-dspctl response: exit ${rc}, ${lines} lines ${err}")
    endif()
endif()

# The desktop entry starts an installed program with an installed icon.
if(EXISTS ${root}/share/applications/corvel-dsp.desktop)
    file(STRINGS ${root}/share/applications/corvel-dsp.desktop entry)
    if(NOT "Exec=corvel-dsp" IN_LIST entry OR NOT "Icon=corvel-dsp" IN_LIST entry)
        fail("desktop entry: Exec=corvel-dsp and Icon=corvel-dsp expected")
    endif()
    find_program(validate desktop-file-validate)
    if(validate)
        execute_process(COMMAND ${validate} ${root}/share/applications/corvel-dsp.desktop
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0 OR out MATCHES "(error|warning):")
            fail("desktop-file-validate: ${out}")
        endif()
    endif()
endif()

# packaging/runtime-deps names every package the programs' libraries come
# from, as dpkg-shlibdeps finds them (where dpkg-dev is installed).
find_program(shlibdeps dpkg-shlibdeps)
if(shlibdeps AND runtime_deps)
    set(work ${STAGE}-shlibdeps)
    file(REMOVE_RECURSE ${work})
    file(WRITE ${work}/debian/control
         "Source: corvel-dsp\n\nPackage: corvel-dsp\nArchitecture: any\n")
    set(binaries "")
    foreach(program IN LISTS programs)
        list(APPEND binaries ${root}/bin/${program})
    endforeach()
    execute_process(COMMAND ${shlibdeps} -O ${binaries} WORKING_DIRECTORY ${work}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(REMOVE_RECURSE ${work})
    if(NOT rc EQUAL 0)
        fail("dpkg-shlibdeps failed: ${err}")
    else()
        string(REGEX REPLACE "^.*shlibs:Depends=" "" depends "${out}")
        string(REGEX REPLACE "\\([^)]*\\)" "" depends "${depends}")
        string(REGEX REPLACE "[ \n]" "" depends "${depends}")
        string(REGEX REPLACE "[,|]" ";" depends "${depends}")
        foreach(package IN LISTS depends)
            if(package AND NOT package IN_LIST runtime_deps)
                fail("packaging/runtime-deps lacks ${package} (dpkg-shlibdeps needs it)")
            endif()
        endforeach()
    endif()
endif()

file(REMOVE_RECURSE ${STAGE})
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "check-install:\n  ${text}")
endif()
message(STATUS "check-install: ${STAGE} held the expected files")
