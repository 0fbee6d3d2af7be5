# What every cross build with one of Debian's cross compilers shares: the
# compiler named by its triple, and libraries and headers taken from the
# triple's own root only. Set cross_system, cross_processor and cross_triple
# before including this.
set(CMAKE_SYSTEM_NAME ${cross_system})
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
