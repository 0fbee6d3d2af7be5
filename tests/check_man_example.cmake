# The man page's example shows the listing of examples/doors.norm that the
# golden tests hold the tool to.
# cmake -DSOURCE_DIR=... -P check_man_example.cmake
file(READ ${SOURCE_DIR}/man/normlist.1 page)
file(READ ${SOURCE_DIR}/examples/doors.txt want)
string(FIND "${page}" "$ normlist examples/doors.norm\n${want}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "man/normlist.1 does not show `normlist examples/doors.norm` listing\n${want}")
endif()
