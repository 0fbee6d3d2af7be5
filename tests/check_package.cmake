# Unpacks the release archive and checks that it holds exactly the tool, its
# man page, the README and the licence, and that the tool from it lists the
# doors example.
# cmake -DARCHIVE=... -DTOP=... -DEXE=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/listing_check.cmake)
if(NOT EXISTS ${ARCHIVE})
    message(FATAL_ERROR "${ARCHIVE} is missing: run cpack first")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${WORK_DIR})
set(top ${WORK_DIR}/${TOP})

set(want
    ${TOP}/bin/normlist${EXE}
    ${TOP}/share/doc/normlist/LICENSE
    ${TOP}/share/doc/normlist/README.md
    ${TOP}/share/man/man1/normlist.1)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT found)
if(NOT found STREQUAL want)
    list(JOIN found "\n  " found)
    list(JOIN want "\n  " want)
    message(FATAL_ERROR "${ARCHIVE} holds\n  ${found}\nwant\n  ${want}")
endif()

function(check_same packed source)
    file(READ ${top}/${packed} packed_bytes HEX)
    file(READ ${SOURCE_DIR}/${source} source_bytes HEX)
    if(NOT packed_bytes STREQUAL source_bytes)
        message(FATAL_ERROR "${packed} in ${ARCHIVE} differs from ${source}")
    endif()
endfunction()
check_same(share/doc/normlist/LICENSE LICENSE)
check_same(share/doc/normlist/README.md README.md)
check_same(share/man/man1/normlist.1 man/normlist.1)

check_listing(${top}/bin/normlist${EXE} ${SOURCE_DIR}/examples/doors.norm ${SOURCE_DIR}/examples/doors.txt)
