# Checks the release packages of this version that `--target package` put in
# a build folder: NORMLIST_TEST_ARCHIVE_DIR from the environment (relative to
# SOURCE_DIR), or else BUILD_DIR, where they are skipped until packed.
#   archive  .tar.gz, or .zip for Windows: exactly the tool, its man page,
#            the README and the licence (and for Windows the manual as
#            text), in a folder named like it; the same files as
#            `cmake --install --strip` of that build
#   .deb     for Linux, where the packing system had dpkg-buildpackage
#            (WANT_DEB says so of BUILD_DIR): named and described as Debian
#            names them, for the processor of its tool, which is the
#            archive's, byte for byte; depending on the C library or, static,
#            naming the source packages it was built using; with the man
#            page, the docs and the examples
#   both     every member owned by root (0/0), folders and programs 755,
#            other files 644; a stripped tool (its symbol table, read with
#            OBJDUMP, llvm-objdump, names none of its functions) that lists
#            the golden files as the command-line tests CLI_TESTS hold it
#            to, run through NORMLIST_TEST_LAUNCHER if that is set; the
#            .buildinfo of the .deb, or of the archive alone where there is
#            one, that lists them with their sums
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
# The version as a regular expression: a snapshot's has "+" and ".".
string(REGEX REPLACE "([.+])" "\\\\\\1" version "${VERSION}")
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
    message("skipped: no release archive in ${dir}; `cmake --build ${dir} --target package` makes it")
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

# A tar's members, as GNU tar lists them (--numeric-owner -tv): each owned
# by root, folders and programs 755, other files 644, whoever packed it.
function(want_tar_members name listing)
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(wrong)
    foreach(line IN LISTS lines)
        if(line MATCHES "^d")
            set(want "drwxr-xr-x 0/0 ")
        elseif(line MATCHES "/bin/[^/]+$")
            set(want "-rwxr-xr-x 0/0 ")
        else()
            set(want "-rw-r--r-- 0/0 ")
        endif()
        string(FIND "${line}" "${want}" at)
        if(NOT at EQUAL 0)
            list(APPEND wrong "${line}")
        endif()
    endforeach()
    if(wrong)
        list(JOIN wrong "\n  " wrong)
        message(FATAL_ERROR "${name} has members of another owner or mode than root's 755 and 644:\n  ${wrong}")
    endif()
endfunction()

# The little-endian number of size bytes at byte offset at of hex.
function(little_endian out hex at size)
    set(value "")
    math(EXPR at "${at}")
    math(EXPR last "${at} + ${size} - 1")
    foreach(byte RANGE ${last} ${at} -1)
        math(EXPR digit "${byte} * 2")
        string(SUBSTRING "${hex}" ${digit} 2 pair)
        string(APPEND value ${pair})
    endforeach()
    math(EXPR value "0x${value}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# A zip keeps the packer's user and group only in Unix extra fields of its
# local and central headers: 0x7875 (version, size and id of the user, of
# the group), 0x7855 (user and group, two bytes each, local only) and
# 0x000d (two times, then user and group). Each one found must say 0/0.
function(want_zip_members name zip)
    file(READ ${zip} hex HEX)
    string(LENGTH "${hex}" size)
    math(EXPR end "${size} / 2 - 22")
    math(EXPR digit "${end} * 2")
    string(SUBSTRING "${hex}" ${digit} 8 signature)
    if(NOT signature STREQUAL "504b0506")
        message(FATAL_ERROR "${name} has no end of central directory where a zip without a comment has it")
    endif()
    math(EXPR at "${end} + 10")
    little_endian(entries "${hex}" ${at} 2)
    math(EXPR at "${end} + 16")
    little_endian(at "${hex}" ${at} 4)
    set(owners)
    foreach(entry RANGE 1 ${entries})
        little_endian(name_size "${hex}" "${at} + 28" 2)
        little_endian(extra_size "${hex}" "${at} + 30" 2)
        little_endian(comment_size "${hex}" "${at} + 32" 2)
        little_endian(local "${hex}" "${at} + 42" 4)
        math(EXPR central_extra "${at} + 46 + ${name_size}")
        little_endian(local_name_size "${hex}" "${local} + 26" 2)
        little_endian(local_extra_size "${hex}" "${local} + 28" 2)
        math(EXPR local_extra "${local} + 30 + ${local_name_size}")
        foreach(pair "${central_extra};${extra_size}" "${local_extra};${local_extra_size}")
            list(GET pair 0 field)
            list(GET pair 1 extra_end)
            math(EXPR extra_end "${field} + ${extra_end}")
            while(field LESS extra_end)
                little_endian(id "${hex}" ${field} 2)
                little_endian(data_size "${hex}" "${field} + 2" 2)
                math(EXPR data "${field} + 4")
                if(id EQUAL 0x7875)
                    little_endian(uid_size "${hex}" "${data} + 1" 1)
                    little_endian(uid "${hex}" "${data} + 2" ${uid_size})
                    little_endian(gid_size "${hex}" "${data} + 2 + ${uid_size}" 1)
                    little_endian(gid "${hex}" "${data} + 3 + ${uid_size}" ${gid_size})
                    list(APPEND owners ${uid}/${gid})
                elseif(id EQUAL 0x7855 AND data_size GREATER_EQUAL 4)
                    little_endian(uid "${hex}" ${data} 2)
                    little_endian(gid "${hex}" "${data} + 2" 2)
                    list(APPEND owners ${uid}/${gid})
                elseif(id EQUAL 0x000d AND data_size GREATER_EQUAL 12)
                    little_endian(uid "${hex}" "${data} + 8" 2)
                    little_endian(gid "${hex}" "${data} + 10" 2)
                    list(APPEND owners ${uid}/${gid})
                endif()
                math(EXPR field "${data} + ${data_size}")
            endwhile()
        endforeach()
        math(EXPR at "${at} + 46 + ${name_size} + ${extra_size} + ${comment_size}")
    endforeach()
    list(REMOVE_ITEM owners 0/0)
    if(owners)
        list(REMOVE_DUPLICATES owners)
        message(FATAL_ERROR "${name} records members of users and groups other than root's: ${owners}")
    endif()
endfunction()

function(want_tool name tool)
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
if(exe)
    list(APPEND files share/doc/normlist/normlist.txt)
endif()
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${WORK_DIR}/archive)
list(TRANSFORM files PREPEND ${top}/ OUTPUT_VARIABLE in_folder)
want_files(${name} ${WORK_DIR}/archive ${in_folder})
set(packed ${WORK_DIR}/archive/${top})
want_same(${name} ${packed}/share/doc/normlist/LICENSE ${SOURCE_DIR}/LICENSE)
want_same(${name} ${packed}/share/doc/normlist/README.md ${SOURCE_DIR}/README.md)
want_same(${name} ${packed}/share/man/man1/normlist.1 ${SOURCE_DIR}/man/normlist.1)
if(exe)
    want_zip_members(${name} ${archive})
    # The manual as Windows' editors read it: plain ASCII, lines ending in
    # CR LF, no overstrike or escape sequence.
    # (file(READ) drops every CR, so the bytes are read as hex.)
    file(READ ${packed}/share/doc/normlist/normlist.txt text)
    file(READ ${packed}/share/doc/normlist/normlist.txt bytes HEX)
    if(NOT text MATCHES "\nNAME\n +normlist - list the entries of a NORM table\n"
            OR NOT bytes MATCHES "^(0d0a|[2-6][0-9a-f]|7[0-9a-e])*$")
        message(FATAL_ERROR "share/doc/normlist/normlist.txt in ${name} is not the manual as plain text with CR LF")
    endif()
else()
    execute_process(COMMAND tar --numeric-owner -tvzf ${archive} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    want_tar_members(${name} "${listing}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${dir} --prefix ${WORK_DIR}/installed --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
want_files("cmake --install --strip" ${WORK_DIR}/installed ${files})
foreach(file IN LISTS files)
    want_same("cmake --install --strip" ${WORK_DIR}/installed/${file} ${packed}/${file})
endforeach()
want_tool(${name} ${packed}/bin/normlist${exe})
set(binaries ${archive})
if(WANT_DEB)
    only_one(deb "Debian package" ${debs})
    get_filename_component(deb_name ${deb} NAME)
    list(APPEND binaries ${deb})
endif()

# What the build was made with: dpkg-genbuildinfo's record, beside the
# packages and naming each with its sum.
set(buildinfo "")
if(WANT_DEB)
    string(REGEX REPLACE "\\.deb$" ".buildinfo" buildinfo ${deb})
    if(NOT EXISTS ${buildinfo})
        message(FATAL_ERROR "no ${buildinfo} beside ${deb}")
    endif()
elseif(EXISTS ${dir}/${top}.buildinfo)
    set(buildinfo ${dir}/${top}.buildinfo)
endif()
if(buildinfo)
    file(READ ${buildinfo} info)
    foreach(want "Format: 1.0" "Source: normlist" "Version: ${version}" "Build-Architecture: [a-z0-9-]+"
            "Installed-Build-Depends:(\n [^\n]+ \\(= [^\n]+\\),)*\n [^\n]+ \\(= [^\n]+\\)")
        if(NOT "\n${info}" MATCHES "\n${want}\n")
            message(FATAL_ERROR "${buildinfo} has no ${want}:\n${info}")
        endif()
    endforeach()
    foreach(package IN LISTS binaries)
        file(SHA256 ${package} sum)
        file(SIZE ${package} size)
        get_filename_component(package ${package} NAME)
        string(FIND "${info}" "\n ${sum} ${size} ${package}\n" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${buildinfo} lists no ${package} with its sha256 ${sum}:\n${info}")
        endif()
    endforeach()
endif()

if(NOT WANT_DEB)
    return()
endif()
set(name ${deb_name})
set(deb_root ${WORK_DIR}/deb)
execute_process(COMMAND dpkg-deb --field ${deb} OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --extract ${deb} ${deb_root} COMMAND_ERROR_IS_FATAL ANY)
set(tool ${deb_root}/usr/bin/normlist)
# The archive's tool, byte for byte.
want_same(${name} ${tool} ${packed}/bin/normlist)

# A tool for the processor that the package's Architecture names: dpkg's
# name for the CPU is LLVM's, but for any 32-bit x86, which LLVM calls i386.
string(REGEX MATCH "\nArchitecture: ([a-z0-9-]+)\n" _ "\n${fields}")
set(arch ${CMAKE_MATCH_1})
execute_process(COMMAND dpkg-architecture -a ${arch} -qDEB_HOST_GNU_CPU OUTPUT_VARIABLE cpu
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^i[3-6]86$" "i386" cpu "${cpu}")
execute_process(COMMAND ${READOBJ} --file-headers --program-headers ${tool} OUTPUT_VARIABLE headers
    COMMAND_ERROR_IS_FATAL ANY)
if(NOT name STREQUAL "normlist_${VERSION}_${arch}.deb" OR NOT headers MATCHES "\nArch: ${cpu}\n")
    message(FATAL_ERROR "${name}, of Architecture ${arch}, holds a tool for\n${headers}")
endif()

foreach(want "Package: normlist" "Version: ${version}" "Section: utils" "Priority: optional"
        "Maintainer: [^\n]+ <[^\n]+@[^\n]+>" "Description: list the entries of a NORM table\n [^\n]+")
    if(NOT "\n${fields}" MATCHES "\n${want}\n")
        message(FATAL_ERROR "${name}'s control has no ${want}:\n${fields}")
    endif()
endforeach()
# A dynamic tool depends on the C library; a static one on nothing, and
# names the source packages of what it carries.
set(want_files usr/bin/normlist usr/share/doc/normlist/CHANGELOG.md.gz usr/share/doc/normlist/README.md.gz
    usr/share/doc/normlist/changelog.gz usr/share/doc/normlist/copyright usr/share/man/man1/normlist.1.gz
    usr/share/doc/normlist/examples/doors.norm usr/share/doc/normlist/examples/doors.txt
    usr/share/doc/normlist/examples/sample.norm usr/share/doc/normlist/examples/sample.txt)
if(headers MATCHES "INTERP")
    if(NOT fields MATCHES "\nDepends: ([^\n]*, )?libc6 \\(>= [0-9.]+\\)")
        message(FATAL_ERROR "${name} holds a dynamic tool but does not depend on libc6:\n${fields}")
    endif()
else()
    if(fields MATCHES "Depends:" OR NOT fields MATCHES "\nBuilt-Using: [a-z0-9.+-]+ \\(= [^)]+\\)(, [a-z0-9.+-]+ \\(= [^)]+\\))*\n")
        message(FATAL_ERROR "${name} holds a static tool but depends on something or names no source it was built using:\n${fields}")
    endif()
    # lintian takes static-pie, position-independent without an
    # interpreter, for a library, unless told.
    list(APPEND want_files usr/share/lintian/overrides/normlist)
endif()
execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb} COMMAND tar --numeric-owner -tvf -
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
want_tar_members(${name} "${listing}")
want_files(${name} ${deb_root} ${want_files})
# The examples that the man page runs.
want_same(${name} ${deb_root}/usr/share/doc/normlist/examples/doors.norm ${SOURCE_DIR}/examples/doors.norm)
want_tool(${name} ${tool})
