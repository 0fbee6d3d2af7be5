# Makes the release packages of one build folder, as cmake/packaging.cmake
# lists them:  cmake -DCONFIG=BUILD/pack_config.cmake -P pack.cmake
# Each package is made by the tool made for it (GNU tar and gzip, Info-ZIP's
# zip, dpkg-deb) from what `cmake --install --strip` puts in a fresh folder.
# Every entry is owned by root, folders and programs are 755 and other files
# 644, all dated SOURCE_DATE_EPOCH, in sorted order, whoever packs, whatever
# the umask and the file system: a build of one commit with the same tools
# makes the same bytes.
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})

function(run)
    execute_process(COMMAND ${ARGN} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

find_program(TOUCH touch REQUIRED)
find_program(GZIP gzip REQUIRED)
find_program(DPKG_QUERY dpkg-query)
set(work ${BUILD_DIR}/pack)
file(GLOB made ${BUILD_DIR}/normlist-*.tar.gz ${BUILD_DIR}/normlist-*.zip ${BUILD_DIR}/normlist_*.deb
    ${BUILD_DIR}/normlist-*.buildinfo)
file(REMOVE_RECURSE ${work} ${made})
set(made)
set(tools ${CXX} ${STRIP} ${OBJDUMP} ${CMAKE_COMMAND} ${MAKE_PROGRAM} ${GROFF} ${TOUCH})

# Installs the components under root, at prefix, and gives every entry
# the owner-independent modes and the time that the packages carry.
function(stage root prefix)
    foreach(component IN LISTS ARGN)
        run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root}${prefix} --strip --component ${component})
    endforeach()
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
    set(executable ${root})
    set(plain)
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY ${entry} OR entry MATCHES "/bin/[^/]+$")
            list(APPEND executable ${entry})
        else()
            list(APPEND plain ${entry})
        endif()
    endforeach()
    file(CHMOD ${executable} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    file(CHMOD ${plain} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    run(${TOUCH} -h -d @${EPOCH} ${root} ${entries})
endfunction()

# The archive: one folder named like it.
set(archive_root ${work}/archive)
stage(${archive_root} /${NAME} program docs)
if(ZIP)
    find_program(ZIP_PROGRAM zip REQUIRED)
    list(APPEND tools ${ZIP_PROGRAM})
    file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE ${archive_root} ${archive_root}/*)
    list(SORT members)
    set(archive ${BUILD_DIR}/${NAME}.zip)
    # zip stores the names in the order given. -X leaves out the packer's
    # user and group and the extra times; the time kept is local time.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -9 -q ${archive} ${members}
        WORKING_DIRECTORY ${archive_root} COMMAND_ERROR_IS_FATAL ANY)
else()
    find_program(TAR tar REQUIRED)
    list(APPEND tools ${TAR} ${GZIP})
    set(archive ${BUILD_DIR}/${NAME}.tar.gz)
    execute_process(COMMAND ${TAR} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner -cf - ${NAME}
        COMMAND ${GZIP} -9n
        WORKING_DIRECTORY ${archive_root} OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
endif()
list(APPEND made ${archive})

# What went into the tool, from the linker's map: every file it loaded, and
# the archives it took members from.
set(loaded)
set(carried)
if(LINK_MAP)
    file(READ ${LINK_MAP} map)
    string(REGEX MATCHALL "\nLOAD /[^\n]+" lines "${map}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\nLOAD " "" path "${line}")
        list(APPEND loaded ${path})
        if(path MATCHES "\\.o$")
            list(APPEND carried ${path})
        endif()
    endforeach()
    string(REGEX MATCHALL "\n/[^\n(]+\\.a\\(" lines "${map}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n(.*)\\($" "\\1" path "${line}")
        list(APPEND carried ${path})
    endforeach()
    list(REMOVE_DUPLICATES loaded)
    list(REMOVE_DUPLICATES carried)
endif()

# The Debian packages that own files, as "NAME (= VERSION)" of the binary
# packages, or of their source packages with WHAT source; none without dpkg.
function(owners out what)
    set(${out} "" PARENT_SCOPE)
    if(NOT DPKG_QUERY)
        return()
    endif()
    # dpkg knows a file by the path its package put it at, which may go
    # through a link or not, and on a merged /usr may be /bin or /lib.
    set(paths)
    foreach(file IN LISTS ARGN)
        cmake_path(SET file NORMALIZE "${file}")
        file(REAL_PATH ${file} real)
        foreach(path ${file} ${real})
            list(APPEND paths ${path})
            if(path MATCHES "^/usr(/(s?bin|lib[^/]*)/.*)$")
                list(APPEND paths ${CMAKE_MATCH_1})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES paths)
    execute_process(COMMAND ${DPKG_QUERY} --search ${paths} OUTPUT_VARIABLE found ERROR_QUIET)
    string(REGEX MATCHALL "(^|\n)[^ \n:]+(:[a-z0-9-]+)?(, [^ \n:]+(:[a-z0-9-]+)?)*: /" lines "${found}")
    set(packages)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n?(.*): /$" "\\1" line "${line}")
        string(REPLACE ", " ";" line "${line}")
        list(APPEND packages ${line})
    endforeach()
    list(REMOVE_DUPLICATES packages)
    if(NOT packages)
        return()
    endif()
    if(what STREQUAL "source")
        set(format "\${source:Package} (= \${source:Version})\n")
    else()
        set(format "\${Package} (= \${Version})\n")
    endif()
    execute_process(COMMAND ${DPKG_QUERY} --show --showformat=${format} ${packages}
        OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" versions "${versions}")
    string(REPLACE "\n" ";" versions "${versions}")
    list(REMOVE_DUPLICATES versions)
    list(SORT versions)
    set(${out} "${versions}" PARENT_SCOPE)
endfunction()

if(DEB_ARCH)
    find_program(DPKG_DEB dpkg-deb REQUIRED)
    list(APPEND tools ${DPKG_DEB} ${GZIP})
    set(deb_root ${work}/deb)
    stage(${deb_root} /usr program debian)

    # What the tool needs of shared libraries, read from the binary, which
    # may be for another processor than dpkg-shlibdeps knows here: for each
    # library, Debian's package for it at the newest symbol version asked
    # for. A static binary needs none; it names instead, in Built-Using, the
    # source packages of the static libraries and start files it carries,
    # as Debian policy 7.8 asks (Debian 12's lintian does not know the
    # newer Static-Built-Using).
    execute_process(COMMAND ${OBJDUMP} -p ${deb_root}/usr/bin/normlist OUTPUT_VARIABLE headers
        COMMAND_ERROR_IS_FATAL ANY)
    set(relations "")
    if(headers MATCHES "\n +NEEDED ")
        string(REGEX MATCHALL "required from [^:\n]+:(\n +0x[^\n]+)+" needs "${headers}")
        set(packages)
        foreach(need IN LISTS needs)
            string(REGEX MATCH "required from ([^:\n]+):" library "${need}")
            set(library ${CMAKE_MATCH_1})
            if(library STREQUAL "libc.so.6" OR library MATCHES "^ld-")
                set(package libc6)
                set(tag GLIBC_)
            elseif(library STREQUAL "libgcc_s.so.1")
                set(package libgcc-s1)
                set(tag GCC_)
            else()
                message(FATAL_ERROR "no Debian package is known here for ${library}, which the tool needs")
            endif()
            list(APPEND packages ${package})
            string(REGEX MATCHALL "${tag}[0-9.]+" versions "${need}")
            foreach(version IN LISTS versions)
                string(REPLACE "${tag}" "" version ${version})
                if(NOT DEFINED newest_${package} OR version VERSION_GREATER newest_${package})
                    set(newest_${package} ${version})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES packages)
        list(SORT packages)
        set(depends)
        foreach(package IN LISTS packages)
            list(APPEND depends "${package} (>= ${newest_${package}})")
        endforeach()
        list(JOIN depends ", " depends)
        string(APPEND relations "Depends: ${depends}\n")
    else()
        owners(built_using source ${carried})
        if(NOT built_using)
            message(FATAL_ERROR "no Debian package owns what the static tool carries:\n  ${carried}")
        endif()
        list(JOIN built_using ", " built_using)
        string(APPEND relations "Built-Using: ${built_using}\n")
    endif()

    # Installed-Size in KiB, as dpkg-gencontrol counts it: one for each
    # folder, the top one included, and each file's size rounded up.
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${deb_root}/*)
    set(kib 1)
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY ${entry})
            math(EXPR kib "${kib} + 1")
        else()
            file(SIZE ${entry} size)
            math(EXPR kib "${kib} + (${size} + 1023) / 1024")
        endif()
    endforeach()

    # The sums that debsums checks an installed package against.
    set(md5sums "")
    foreach(entry IN LISTS entries)
        if(NOT IS_DIRECTORY ${entry})
            file(MD5 ${entry} sum)
            file(RELATIVE_PATH path ${deb_root} ${entry})
            string(APPEND md5sums "${sum}  ${path}\n")
        endif()
    endforeach()

    string(REPLACE "\n" "\n " description "${DESCRIPTION}")
    file(MAKE_DIRECTORY ${deb_root}/DEBIAN)
    file(WRITE ${deb_root}/DEBIAN/md5sums "${md5sums}")
    file(WRITE ${deb_root}/DEBIAN/control "Package: normlist
Version: ${VERSION}
Architecture: ${DEB_ARCH}
Maintainer: ${MAINTAINER}
Installed-Size: ${kib}
${relations}Section: utils
Priority: optional
Description: ${SUMMARY}
 ${description}
")
    file(CHMOD ${deb_root}/DEBIAN PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    file(CHMOD ${deb_root}/DEBIAN/control ${deb_root}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
        WORLD_READ)
    # One compressor thread: xz's output differs between one thread and
    # several.
    set(deb ${BUILD_DIR}/normlist_${VERSION}_${DEB_ARCH}.deb)
    run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
        ${DPKG_DEB} --root-owner-group -Zxz --threads-max=1 --build ${deb_root} ${deb})
    list(APPEND made ${deb})
endif()

# What the release was built with, as Debian's .buildinfo records it: the
# time its files carry and the exact version of every package that went
# into it, the compiler's programs, every file the linker loaded and every
# header that the tool's sources read (which Ninja keeps), and the tools
# that packed it.
foreach(program cc1plus collect2 as ld)
    execute_process(COMMAND ${CXX} -print-prog-name=${program} OUTPUT_VARIABLE path
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}")
        find_program(path_${program} ${path} NO_CACHE)
        set(path ${path_${program}})
    endif()
    list(APPEND tools ${path})
endforeach()
set(headers)
if(GENERATOR STREQUAL "Ninja")
    execute_process(COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR} -t deps OUTPUT_VARIABLE deps COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*:[^\n]*(\n    [^\n]+)*" objects "${deps}")
    foreach(object IN LISTS objects)
        string(REGEX REPLACE "^\n" "" object "${object}")
        foreach(dir IN LISTS OBJECT_DIRS)
            string(FIND "${object}" "${dir}" at)
            if(at EQUAL 0)
                string(REGEX MATCHALL "\n    /[^\n]+" paths "${object}")
                string(REPLACE "\n    " "" paths "${paths}")
                list(APPEND headers ${paths})
            endif()
        endforeach()
    endforeach()
endif()
owners(used binary ${tools} ${loaded} ${headers})
execute_process(COMMAND ${CXX} -dumpmachine OUTPUT_VARIABLE host OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(binaries)
foreach(file IN LISTS made)
    get_filename_component(name ${file} NAME)
    list(APPEND binaries ${name})
endforeach()
list(JOIN binaries " " binaries)
if(used)
    list(JOIN used ",\n " used)
else()
    set(used "unknown: this system has no dpkg")
endif()
set(buildinfo ${BUILD_DIR}/${NAME}.buildinfo)
file(WRITE ${buildinfo} "Source: normlist
Version: ${VERSION}
Binary: ${binaries}
Host-Type: ${host}
Source-Date-Epoch: ${EPOCH}
Installed-Build-Depends:
 ${used}
")
list(APPEND made ${buildinfo})

file(REMOVE_RECURSE ${work})
foreach(file IN LISTS made)
    message("normlist: packed ${file}")
endforeach()
