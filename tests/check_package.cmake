# Checks the release packages of this version that cpack put in a build
# folder: NORMLIST_TEST_ARCHIVE_DIR from the environment (relative to
# SOURCE_DIR), or else BUILD_DIR, where they are skipped until packed.
#   archive  .tar.gz, or .zip for Windows: exactly the tool, its man page,
#            the README and the licence, in a folder named like it; the same
#            files as `cmake --install --strip` of that build
#   .deb     for Linux, where the packing system had dpkg-deb (WANT_DEB says
#            so of BUILD_DIR): named and described as Debian names them, for
#            the processor of its tool, which is all that it depends on; the
#            tool under /usr with the man page and the changelog gzipped as
#            Debian policy asks and the licence as a machine-readable
#            copyright file
#   both     a stripped tool (its symbol table, read with OBJDUMP,
#            llvm-objdump, names none of its functions) that lists the golden
#            files as the command-line tests CLI_TESTS hold it to, run
#            through NORMLIST_TEST_LAUNCHER if that is set; a line of its own
#            in SHA256SUMS
# cmake -DBUILD_DIR=... -DVERSION=... -DSOURCE_DIR=... -DWORK_DIR=... -DOBJDUMP=... -DREADOBJ=...
#       -DCLI_TESTS=... [-DWANT_DEB=ON] -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    get_filename_component(dir "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
elseif(NOT "$ENV{NORMLIST_TEST_BINARY}" STREQUAL "")
    message("skipped: NORMLIST_TEST_BINARY names a binary built elsewhere; NORMLIST_TEST_ARCHIVE_DIR names no packages of it")
    return()
else()
    set(dir ${BUILD_DIR})
endif()
file(GLOB archives ${dir}/normlist-${VERSION}-*.tar.gz ${dir}/normlist-${VERSION}-*.zip)
file(GLOB debs ${dir}/normlist_*.deb)
# Packages made elsewhere have a .deb where their build could make one.
if(NOT "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    set(WANT_DEB OFF)
    if(debs)
        set(WANT_DEB ON)
    endif()
endif()
if(NOT archives AND "$ENV{NORMLIST_TEST_ARCHIVE_DIR}" STREQUAL "")
    message("skipped: no release archive in ${dir}; cpack --preset package makes it")
    return()
endif()

function(only_one out what)
    list(LENGTH ARGN count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "want one ${what} of ${VERSION} in ${dir}, found ${count}")
    endif()
    set(${out} ${ARGN} PARENT_SCOPE)
endfunction()

function(want_files name root)
    set(want ${ARGN})
    list(SORT want)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    list(SORT found)
    if(NOT found STREQUAL want)
        list(JOIN found "\n  " found)
        list(JOIN want "\n  " want)
        message(FATAL_ERROR "${name} holds\n  ${found}\nwant\n  ${want}")
    endif()
endfunction()

function(want_same name packed source)
    file(READ ${packed} packed_bytes HEX)
    file(READ ${source} source_bytes HEX)
    if(NOT packed_bytes STREQUAL source_bytes)
        message(FATAL_ERROR "${packed} from ${name} differs from ${source}")
    endif()
endfunction()

set(sums "")
if(EXISTS ${dir}/SHA256SUMS)
    file(STRINGS ${dir}/SHA256SUMS sums)
endif()
function(want_tool name tool)
    file(SHA256 ${dir}/${name} sum)
    if(NOT "${sum}  ${name}" IN_LIST sums)
        list(JOIN sums "\n  " sums)
        message(FATAL_ERROR "${dir}/SHA256SUMS has no line\n  ${sum}  ${name}\nbut\n  ${sums}")
    endif()
    execute_process(COMMAND ${OBJDUMP} --syms ${tool} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    if(symbols MATCHES "[ \t]_?main\n")
        message(FATAL_ERROR "the tool in ${name} is not stripped")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env NORMLIST_TEST_BINARY=${tool}
            ${CLI_TESTS} --gtest_filter=golden_files.* --gtest_brief=1
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "the tool in ${name} does not list the golden files as shown:\n${out}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})

# The archive, and the install that the README gives, which is the same.
only_one(archive "release archive" ${archives})
get_filename_component(name ${archive} NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${name})
set(exe "")
if(name MATCHES "\\.zip$")
    set(exe .exe)
endif()
set(files bin/normlist${exe} share/doc/normlist/LICENSE share/doc/normlist/README.md share/man/man1/normlist.1)
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${WORK_DIR}/archive)
list(TRANSFORM files PREPEND ${top}/ OUTPUT_VARIABLE in_folder)
want_files(${name} ${WORK_DIR}/archive ${in_folder})
set(packed ${WORK_DIR}/archive/${top})
want_same(${name} ${packed}/share/doc/normlist/LICENSE ${SOURCE_DIR}/LICENSE)
want_same(${name} ${packed}/share/doc/normlist/README.md ${SOURCE_DIR}/README.md)
want_same(${name} ${packed}/share/man/man1/normlist.1 ${SOURCE_DIR}/man/normlist.1)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${dir} --prefix ${WORK_DIR}/installed --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
want_files("cmake --install --strip" ${WORK_DIR}/installed ${files})
foreach(file IN LISTS files)
    want_same("cmake --install --strip" ${WORK_DIR}/installed/${file} ${packed}/${file})
endforeach()
want_tool(${name} ${packed}/bin/normlist${exe})

if(NOT WANT_DEB)
    return()
endif()
only_one(deb "Debian package" ${debs})
get_filename_component(name ${deb} NAME)
set(deb_root ${WORK_DIR}/deb)
execute_process(COMMAND dpkg-deb --field ${deb} OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --extract ${deb} ${deb_root} COMMAND_ERROR_IS_FATAL ANY)
set(tool ${deb_root}/usr/bin/normlist)

# Debian's name for the processor, and what LLVM calls it.
set(architectures amd64 x86_64 i386 i386 arm64 aarch64 armhf arm riscv64 riscv64 s390x s390x)
string(REGEX MATCH "\nArchitecture: ([a-z0-9]+)\n" _ "\n${fields}")
set(arch ${CMAKE_MATCH_1})
list(FIND architectures "${arch}" at)
math(EXPR at "${at} + 1")
list(GET architectures ${at} llvm_arch)
execute_process(COMMAND ${READOBJ} --file-headers --program-headers ${tool} OUTPUT_VARIABLE headers
    COMMAND_ERROR_IS_FATAL ANY)
if(NOT name STREQUAL "normlist_${VERSION}_${arch}.deb" OR NOT headers MATCHES "\nArch: ${llvm_arch}\n")
    message(FATAL_ERROR "${name}, of Architecture ${arch}, holds a tool for\n${headers}")
endif()

foreach(want "Package: normlist" "Version: ${VERSION}" "Section: utils" "Priority: optional"
        "Maintainer: [^\n]+ <[^\n]+@[^\n]+>" "Description: list the entries of a NORM table\n [^\n]+")
    if(NOT "\n${fields}" MATCHES "\n${want}\n")
        message(FATAL_ERROR "${name}'s control has no ${want}:\n${fields}")
    endif()
endforeach()
# A static tool needs nothing; a dynamic one the C library.
set(want_files usr/bin/normlist usr/share/doc/normlist/README.md.gz usr/share/doc/normlist/changelog.gz
    usr/share/doc/normlist/copyright usr/share/man/man1/normlist.1.gz)
if(headers MATCHES "INTERP")
    if(NOT fields MATCHES "\nDepends: ([^\n]*, )?libc6 \\(>= [0-9.]+\\)")
        message(FATAL_ERROR "${name} holds a dynamic tool but does not depend on libc6:\n${fields}")
    endif()
else()
    if(fields MATCHES "Depends:")
        message(FATAL_ERROR "${name} holds a static tool but depends on something:\n${fields}")
    endif()
endif()
# lintian takes static-pie, position-independent without an interpreter, for
# a library, unless told.
if(NOT headers MATCHES "INTERP" AND headers MATCHES "Type: SharedObject")
    list(APPEND want_files usr/share/lintian/overrides/normlist)
endif()
want_files(${name} ${deb_root} ${want_files})

function(want_gzipped packed source)
    execute_process(COMMAND gzip -dc ${deb_root}/${packed} OUTPUT_FILE ${WORK_DIR}/unpacked COMMAND_ERROR_IS_FATAL ANY)
    want_same(${name} ${WORK_DIR}/unpacked ${SOURCE_DIR}/${source})
    # gzip -9n: best compression (XFL 2) and no time (MTIME 0).
    file(READ ${deb_root}/${packed} header LIMIT 10 HEX)
    if(NOT header MATCHES "^1f8b08..0000000002")
        message(FATAL_ERROR "${packed} in ${name} is not gzip -9n: header ${header}")
    endif()
endfunction()
want_gzipped(usr/share/man/man1/normlist.1.gz man/normlist.1)
want_gzipped(usr/share/doc/normlist/changelog.gz CHANGELOG.md)
want_gzipped(usr/share/doc/normlist/README.md.gz README.md)
file(STRINGS ${deb_root}/usr/share/doc/normlist/copyright copyright LIMIT_COUNT 1)
if(NOT copyright STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    message(FATAL_ERROR "${name}'s copyright file is not in Debian's machine-readable format")
endif()
want_tool(${name} ${tool})
