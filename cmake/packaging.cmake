# The release packages, which `cmake --build BUILD --target package` makes in
# the build folder (cmake/pack.cmake):
#   NAME.tar.gz, or NAME.zip for Windows, where NAME is
#       normlist-VERSION-SYSTEM-PROCESSOR: a folder NAME holding what
#       `cmake --install --strip` puts under its prefix
#   normlist_VERSION_ARCH.deb, for Linux on a Debian system, and its
#       normlist_VERSION_ARCH.buildinfo: made by dpkg-buildpackage from
#       debian/, in a copy of it under the build folder, with the tool of
#       this build; the .buildinfo lists the archive as well
#   NAME.buildinfo, without a .deb (for Windows, or with
#       NORMLIST_PACKAGE_DEB off), made the same way where there is
#       dpkg-buildpackage, of the archive alone
#   SHA256SUMS of the packages
# Install components keep the files apart: program for every package, docs
# for the archive and a plain install.

set(NORMLIST_PACKAGE_NAME ${PROJECT_NAME}-${NORMLIST_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})

# dpkg-buildpackage makes the .deb, for Linux, and the .buildinfo, which
# lists the archive as well; a build without a .deb gets a .buildinfo of
# the archive alone.
find_program(NORMLIST_DPKG_BUILDPACKAGE dpkg-buildpackage)
mark_as_advanced(NORMLIST_DPKG_BUILDPACKAGE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NORMLIST_DPKG_BUILDPACKAGE)
    set(deb_default ON)
else()
    set(deb_default OFF)
endif()
option(NORMLIST_PACKAGE_DEB "Also make a Debian package (for Linux, with dpkg-buildpackage)" ${deb_default})
if(NORMLIST_PACKAGE_DEB AND NOT NORMLIST_DPKG_BUILDPACKAGE)
    message(FATAL_ERROR "the .deb is made by dpkg-buildpackage, in Debian's dpkg-dev, with debhelper: "
        "install them, or configure with -DNORMLIST_PACKAGE_DEB=OFF")
endif()

# Windows users get the manual as a text file they can read: groff's plain
# ASCII, without the overstrikes and escape sequences of a terminal, with
# the line ends of Windows.
if(WIN32)
    find_program(NORMLIST_GROFF groff REQUIRED)
    mark_as_advanced(NORMLIST_GROFF)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/normlist.txt
        COMMAND ${CMAKE_COMMAND} -DGROFF=${NORMLIST_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/normlist.1
            -DOUT=${PROJECT_BINARY_DIR}/normlist.txt -P ${CMAKE_CURRENT_LIST_DIR}/man_text.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/normlist.1 ${CMAKE_CURRENT_LIST_DIR}/man_text.cmake
        VERBATIM)
    add_custom_target(normlist_manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/normlist.txt)
    install(FILES ${PROJECT_BINARY_DIR}/normlist.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
    set(packed_files normlist_manual_text)
endif()

set(NORMLIST_DEB_ARCH "")
if(NORMLIST_PACKAGE_DEB)
    # Debian's name for what the compiler builds for. dpkg-architecture warns
    # where the compiler's name for the system is not Debian's own
    # (x86_64-pc-linux-gnu); the answer is the same.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
        OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND dpkg-architecture -t ${gnu_type} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE NORMLIST_DEB_ARCH ERROR_VARIABLE arch_errors RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT NORMLIST_DEB_ARCH MATCHES "^[a-z0-9-]+$")
        message(FATAL_ERROR "dpkg-architecture has no Debian architecture for ${gnu_type}:\n${arch_errors}")
    endif()
endif()

# What the packing script needs to know of this build.
configure_file(${CMAKE_CURRENT_LIST_DIR}/pack_config.cmake.in ${PROJECT_BINARY_DIR}/pack_config.cmake @ONLY)
add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${PROJECT_BINARY_DIR}/pack_config.cmake -P ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
    COMMENT "Packing normlist ${NORMLIST_VERSION} for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}"
    VERBATIM)
add_dependencies(package normlist ${packed_files})
