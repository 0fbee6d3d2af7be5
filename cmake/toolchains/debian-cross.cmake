# Any of Debian's cross compilers, named by the GNU triple that the target's
# configure preset sets in NORMLIST_TRIPLE, such as aarch64-linux-gnu: the
# compiler and its tools by that name, and libraries and headers from the
# triple's own root only. The processor is the triple's first field, unless
# the preset names another in NORMLIST_PROCESSOR (as uname -m says there).
if(NOT NORMLIST_TRIPLE)
    message(FATAL_ERROR
        "a cross build names its compiler's triple: -DNORMLIST_TRIPLE=aarch64-linux-gnu, say")
endif()
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NORMLIST_TRIPLE NORMLIST_PROCESSOR)
if(NORMLIST_TRIPLE MATCHES "-mingw32$")
    set(CMAKE_SYSTEM_NAME Windows)
    set(CMAKE_RC_COMPILER ${NORMLIST_TRIPLE}-windres)
else()
    set(CMAKE_SYSTEM_NAME Linux)
endif()
if(NORMLIST_PROCESSOR)
    set(CMAKE_SYSTEM_PROCESSOR ${NORMLIST_PROCESSOR})
else()
    string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${NORMLIST_TRIPLE})
endif()
set(CMAKE_CXX_COMPILER ${NORMLIST_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${NORMLIST_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
