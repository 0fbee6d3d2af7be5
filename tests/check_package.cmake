# Unpacks the release archive of this version in NORMLIST_TEST_ARCHIVE_DIR
# from the environment (relative to SOURCE_DIR), or else in BUILD_DIR, where
# cpack puts it, and checks that it holds exactly the tool, its man page, the
# README and the licence, that the tool is stripped (its symbol table, read
# with OBJDUMP, llvm-objdump, names no function of it), and that it lists the
# golden files as the command-line tests CLI_TESTS hold it to, run through
# NORMLIST_TEST_LAUNCHER if that is set. A .zip is the Windows build. Without
# an archive named in the environment, it skips where there is none to test.
# cmake -DBUILD_DIR=... -DVERSION=... -DSOURCE_DIR=... -DWORK_DIR=... -DOBJDUMP=... -DCLI_TESTS=...
#       -P check_package.cmake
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
# The command-line tests' golden files, listed by the tool from the archive,
# with what runs it and the same exact comparisons.
execute_process(COMMAND ${CMAKE_COMMAND} -E env NORMLIST_TEST_BINARY=${tool}
        ${CLI_TESTS} --gtest_filter=golden_files.* --gtest_brief=1
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the tool in ${name} does not list the golden files as shown:\n${out}")
endif()
