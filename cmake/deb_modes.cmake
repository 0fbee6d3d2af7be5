# cpack runs this after each generator. The .deb's three ar members carry
# the modes of the files that CPack made them from, so the builder's umask;
# here they become 644 whatever it was. An ar header is text: name (16),
# time (12), uid (6), gid (6), mode (8), size (10), "`\n".
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
find_program(DD dd REQUIRED)
set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/ar-mode-644)
file(WRITE ${mode_file} "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE ${deb} size)
    set(at 8)
    while(at LESS size)
        file(READ ${deb} header OFFSET ${at} LIMIT 60)
        if(NOT header MATCHES "^.[^\n]*`\n$")
            message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
        endif()
        string(SUBSTRING "${header}" 40 8 mode)
        string(SUBSTRING "${header}" 48 10 member_size)
        string(STRIP "${member_size}" member_size)
        if(NOT mode STREQUAL "100644  ")
            math(EXPR mode_at "${at} + 40")
            execute_process(COMMAND ${DD} if=${mode_file} of=${deb} bs=1 seek=${mode_at} count=8 conv=notrunc
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
        endif()
        # Members start at even offsets.
        math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
endforeach()
