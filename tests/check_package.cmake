# Unpacks the release archive of this version in ARCHIVE_DIR, or in
# NORMLIST_TEST_ARCHIVE_DIR from the environment (relative to SOURCE_DIR),
# and checks that it holds exactly the tool, its man page, the README and the
# licence, and that the tool from it, run through NORMLIST_TEST_LAUNCHER if
# that is set, lists the doors example. A .zip is the Windows build.
# cmake -DARCHIVE_DIR=... -DVERSION=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_package.cmake
if(NOT "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    get_filename_component(ARCHIVE_DIR "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
endif()
set(launcher "$ENV{NORMLIST_TEST_LAUNCHER}")
if(launcher MATCHES "/")
    get_filename_component(launcher "${launcher}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
endif()
file(GLOB archives ${ARCHIVE_DIR}/normlist-${VERSION}-*.tar.gz ${ARCHIVE_DIR}/normlist-${VERSION}-*.zip)
list(LENGTH archives count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "want one release archive of ${VERSION} in ${ARCHIVE_DIR}, found ${count}: run cpack first")
endif()
set(archive ${archives})
get_filename_component(name ${archive} NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${name})
set(exe "")
if(name MATCHES "\\.zip$")
    set(exe .exe)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${WORK_DIR})
set(want
    ${top}/bin/normlist${exe}
    ${top}/share/doc/normlist/LICENSE
    ${top}/share/doc/normlist/README.md
    ${top}/share/man/man1/normlist.1)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT found)
if(NOT found STREQUAL want)
    list(JOIN found "\n  " found)
    list(JOIN want "\n  " want)
    message(FATAL_ERROR "${name} holds\n  ${found}\nwant\n  ${want}")
endif()

function(check_same packed source)
    file(READ ${WORK_DIR}/${top}/${packed} packed_bytes HEX)
    file(READ ${SOURCE_DIR}/${source} source_bytes HEX)
    if(NOT packed_bytes STREQUAL source_bytes)
        message(FATAL_ERROR "${packed} in ${name} differs from ${source}")
    endif()
endfunction()
check_same(share/doc/normlist/LICENSE LICENSE)
check_same(share/doc/normlist/README.md README.md)
check_same(share/man/man1/normlist.1 man/normlist.1)

set(tool ${WORK_DIR}/${top}/bin/normlist${exe})
execute_process(COMMAND ${launcher} ${tool} ${SOURCE_DIR}/examples/doors.norm
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# execute_process reads "\r\n" as "\n"; the command-line tests hold a
# Windows build to its "\r\n".
file(READ ${SOURCE_DIR}/examples/doors.txt want)
if(NOT status STREQUAL "0" OR NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "${tool} examples/doors.norm: status ${status}, want 0\n"
        "stdout:\n${out}\nwant:\n${want}\nstderr:\n${err}")
endif()
