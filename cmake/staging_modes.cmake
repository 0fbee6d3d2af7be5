# cpack runs this after the install into its staging folder and before it
# packs. The folders that the install made carry the builder's umask; the
# packages get 755 whatever it was. (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
# goes through mkdir, which the umask still masks.)
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(path IN LISTS staged)
    if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
        file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
