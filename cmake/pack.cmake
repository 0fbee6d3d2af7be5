# Packs the release archive of one build folder, as cmake/packaging.cmake
# names it:  cmake -DNAME=... -DBUILD_DIR=... -DEPOCH=... -DZIP=... -P pack.cmake
# GNU tar and gzip, or Info-ZIP's zip, pack what `cmake --install --strip`
# puts in a fresh folder: every entry owned by root, folders and programs
# 755 and other files 644, all dated EPOCH, in sorted order, whoever packs,
# whatever the umask and the file system. A build of one commit with the
# same tools makes the same bytes.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

find_program(TOUCH touch REQUIRED)
set(root ${BUILD_DIR}/pack)
file(GLOB made ${BUILD_DIR}/normlist-*.tar.gz ${BUILD_DIR}/normlist-*.zip ${BUILD_DIR}/SHA256SUMS)
file(REMOVE_RECURSE ${root} ${made})

foreach(component program docs)
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root}/${NAME} --strip
        --component ${component})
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

if(ZIP)
    find_program(ZIP_PROGRAM zip REQUIRED)
    file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    list(SORT members)
    set(archive ${NAME}.zip)
    # zip stores the names in the order given. -X leaves out the packer's
    # user and group and the extra times; the time kept is local time.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -9 -q
            ${BUILD_DIR}/${archive} ${members}
        WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
else()
    find_program(TAR tar REQUIRED)
    find_program(GZIP gzip REQUIRED)
    set(archive ${NAME}.tar.gz)
    execute_process(
        COMMAND ${TAR} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner -cf - ${NAME}
        COMMAND ${GZIP} -9n
        WORKING_DIRECTORY ${root} OUTPUT_FILE ${BUILD_DIR}/${archive} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(REMOVE_RECURSE ${root})

# The archive's sum, in sha256sum's format.
file(SHA256 ${BUILD_DIR}/${archive} sum)
file(WRITE ${BUILD_DIR}/SHA256SUMS "${sum}  ${archive}\n")
message("normlist: packed ${BUILD_DIR}/${archive}")
