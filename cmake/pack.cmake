# Makes the release packages of one build folder, as cmake/packaging.cmake
# lists them:  cmake -DCONFIG=BUILD/pack_config.cmake -P pack.cmake
# The archive is packed by GNU tar and gzip, or Info-ZIP's zip, from what
# `cmake --install --strip` puts in a fresh folder: every entry owned by
# root, folders and programs 755 and other files 644, all dated
# SOURCE_DATE_EPOCH, in sorted order, whoever packs, whatever the umask and
# the file system. The .deb is dpkg-buildpackage's. A build of one commit
# with the same tools makes the same bytes.
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})

function(run)
    execute_process(COMMAND ${ARGN} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

find_program(TOUCH touch REQUIRED)
set(work ${BUILD_DIR}/pack)
file(GLOB made ${BUILD_DIR}/normlist-*.tar.gz ${BUILD_DIR}/normlist-*.zip ${BUILD_DIR}/normlist_*.deb
    ${BUILD_DIR}/normlist*.buildinfo ${BUILD_DIR}/SHA256SUMS)
file(REMOVE_RECURSE ${work} ${made})
set(made)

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
    file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE ${archive_root} ${archive_root}/*)
    list(SORT members)
    set(archive ${BUILD_DIR}/${NAME}.zip)
    # zip stores the names in the order given. -X leaves out the packer's
    # user and group and the extra times; the time kept is local time.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -9 -q ${archive} ${members}
        WORKING_DIRECTORY ${archive_root} COMMAND_ERROR_IS_FATAL ANY)
else()
    find_program(TAR tar REQUIRED)
    find_program(GZIP gzip REQUIRED)
    set(archive ${BUILD_DIR}/${NAME}.tar.gz)
    execute_process(COMMAND ${TAR} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner -cf - ${NAME}
        COMMAND ${GZIP} -9n
        WORKING_DIRECTORY ${archive_root} OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
endif()
list(APPEND made ${archive})

# The .deb, from debian/ in a copy under the build folder, since
# dpkg-buildpackage writes into its tree and into the tree's parent. A tree
# that is not a release gets a first entry of its version in the copy's
# debian/changelog, from which dpkg-buildpackage takes the version; the
# checkout itself is only read. Without a .deb, for Windows say, the build
# profile pkg.normlist.archive leaves it out, and the .buildinfo lists the
# archive alone.
if(DPKG_BUILDPACKAGE)
    set(tree ${work}/debian-build/normlist)
    file(MAKE_DIRECTORY ${tree})
    file(COPY ${SOURCE_DIR}/debian ${SOURCE_DIR}/man ${SOURCE_DIR}/examples ${SOURCE_DIR}/README.md
        ${SOURCE_DIR}/CHANGELOG.md DESTINATION ${tree})
    # dpkg-deb dates with SOURCE_DATE_EPOCH only what is newer; a file that
    # the checkout has kept since before the commit would keep its own time.
    file(GLOB_RECURSE copied ${tree}/*)
    run(${TOUCH} -d @${EPOCH} ${copied})
    if(NOT VERSION STREQUAL RELEASE_VERSION)
        file(READ ${tree}/debian/changelog entries)
        if(NOT entries MATCHES "\n -- ([^\n]+)  ")
            message(FATAL_ERROR "debian/changelog's first entry has no trailer line")
        endif()
        set(maintainer "${CMAKE_MATCH_1}")
        # string(TIMESTAMP) formats the time that SOURCE_DATE_EPOCH gives.
        set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
        string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
        if(COMMIT)
            set(what "commit ${COMMIT}")
        else()
            set(what "a tree of no known commit")
        endif()
        file(WRITE ${tree}/debian/changelog "normlist (${VERSION}) UNRELEASED; urgency=medium

  * Not a release: built from ${what}.

 -- ${maintainer}  ${date}

${entries}")
    endif()
    # The tests, where this build has them and can run them here; the
    # package's test dependencies are marked <!nocheck>.
    set(profiles "")
    set(env SOURCE_DATE_EPOCH=${EPOCH} NORMLIST_BUILD_DIR=${BUILD_DIR} NORMLIST_CXX=${CXX}
        NORMLIST_ARCHIVE=${archive})
    if(NOT TESTS OR CROSSCOMPILING)
        set(profiles nocheck)
        list(APPEND env "DEB_BUILD_OPTIONS=nocheck $ENV{DEB_BUILD_OPTIONS}")
    endif()
    set(options -b -us -uc --jobs=1)
    if(NOT DEB)
        list(APPEND profiles pkg.normlist.archive)
        set(packed ${NAME}.buildinfo)
        list(APPEND options --buildinfo-file=../${NAME}.buildinfo)
    else()
        set(packed normlist_${VERSION}_${DEB_ARCH}.deb normlist_${VERSION}_${DEB_ARCH}.buildinfo)
        list(APPEND options --host-arch=${DEB_ARCH})
    endif()
    if(profiles)
        list(JOIN profiles "," profiles)
        list(APPEND options --build-profiles=${profiles})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${DPKG_BUILDPACKAGE} ${options}
        WORKING_DIRECTORY ${tree} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    file(WRITE ${BUILD_DIR}/dpkg-buildpackage.log "${log}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildpackage failed (${BUILD_DIR}/dpkg-buildpackage.log):\n${log}")
    endif()
    foreach(file IN LISTS packed)
        file(RENAME ${tree}/../${file} ${BUILD_DIR}/${file})
        list(APPEND made ${BUILD_DIR}/${file})
    endforeach()
endif()

# The sums of the packages, in sha256sum's format.
set(sums "")
foreach(file IN LISTS made)
    if(NOT file MATCHES "\\.buildinfo$")
        file(SHA256 ${file} sum)
        get_filename_component(name ${file} NAME)
        string(APPEND sums "${sum}  ${name}\n")
    endif()
endforeach()
file(WRITE ${BUILD_DIR}/SHA256SUMS "${sums}")

file(REMOVE_RECURSE ${work})
foreach(file IN LISTS made)
    message("normlist: packed ${file}")
endforeach()
