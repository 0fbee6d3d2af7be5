# Unpacks the release archive of this version in NORMLIST_TEST_ARCHIVE_DIR
# from the environment (relative to SOURCE_DIR), or else in BUILD_DIR, where
# cpack puts it, and checks that it holds exactly the tool, its man page, the
# README and the licence, and that the tool from it, run through
# NORMLIST_TEST_LAUNCHER if that is set, lists the doors example. A .zip is
# the Windows build. The tool must be stripped: its symbol table (read with
# OBJDUMP, llvm-objdump) names no function of it. Without an archive named in
# the environment, it skips where there is none to test.
# cmake -DBUILD_DIR=... -DVERSION=... -DSOURCE_DIR=... -DWORK_DIR=... -DOBJDUMP=... -P check_package.cmake
if(NOT "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    get_filename_component(archive_dir "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
elseif(NOT "$ENV{NORMLIST_TEST_BINARY}" STREQUAL "")
    message("skipped: NORMLIST_TEST_BINARY names a binary built elsewhere; NORMLIST_TEST_ARCHIVE_DIR names no archive of it")
    return()
else()
    set(archive_dir ${BUILD_DIR})
endif()
file(GLOB archives ${archive_dir}/normlist-${VERSION}-*.tar.gz ${archive_dir}/normlist-${VERSION}-*.zip)
list(LENGTH archives count)
if(count EQUAL 0 AND "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    message("skipped: no release archive in ${archive_dir}; cpack --preset package makes it")
    return()
endif()
if(NOT count EQUAL 1)
    message(FATAL_ERROR "want one release archive of ${VERSION} in ${archive_dir}, found ${count}")
endif()
set(launcher "$ENV{NORMLIST_TEST_LAUNCHER}")
if(launcher MATCHES "/")
    get_filename_component(launcher "${launcher}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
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
execute_process(COMMAND ${OBJDUMP} --syms ${tool} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(symbols MATCHES "[ \t]_?main\n")
    message(FATAL_ERROR "bin/normlist${exe} in ${name} is not stripped")
endif()
execute_process(COMMAND ${launcher} ${tool} ${SOURCE_DIR}/examples/doors.norm
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# execute_process reads "\r\n" as "\n"; the command-line tests hold a
# Windows build to its "\r\n".
file(READ ${SOURCE_DIR}/examples/doors.txt want)
if(NOT status STREQUAL "0" OR NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "${tool} examples/doors.norm: status ${status}, want 0\n"
        "stdout:\n${out}\nwant:\n${want}\nstderr:\n${err}")
endif()
