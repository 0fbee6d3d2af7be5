# The doors example that the man page shows: examples/doors.norm is the
# builder's worked table, it lists as examples/doors.txt holds, and the man
# page's example shows that very listing.
# cmake -DFIXTURE=... -DTOOL=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_doors_example.cmake
include(${CMAKE_CURRENT_LIST_DIR}/listing_check.cmake)
set(table ${SOURCE_DIR}/examples/doors.norm)
set(listing ${SOURCE_DIR}/examples/doors.txt)

file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${FIXTURE} worked ${WORK_DIR}/worked.norm COMMAND_ERROR_IS_FATAL ANY)
file(READ ${WORK_DIR}/worked.norm made HEX)
file(READ ${table} shipped HEX)
if(NOT shipped STREQUAL made)
    message(FATAL_ERROR "${table} holds ${shipped}; the builder's worked table is ${made}")
endif()

check_listing(${TOOL} ${table} ${listing})

file(READ ${SOURCE_DIR}/man/normlist.1 page)
file(READ ${listing} want)
string(FIND "${page}" "$ normlist examples/doors.norm\n${want}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "man/normlist.1 does not show `normlist examples/doors.norm` listing\n${want}")
endif()
