# The release archive holds what the install puts under its prefix, inside
# a folder named like the archive; Windows users expect a .zip. Packing on a
# Debian system also makes a .deb, which installs under /usr and carries the
# files Debian wants in place of the plain documentation: the man page and
# the changelog gzipped, and the licence as a copyright file. The
# components keep the two apart: program for both, docs for the archive,
# debian for the .deb only, and outside a plain install.

# Debian's names for the processors, as CMake names them after uname -m.
set(processors x86_64 i686 aarch64 armv7l riscv64 s390x)
set(deb_architectures amd64 i386 arm64 armhf riscv64 s390x)
list(FIND processors "${CMAKE_SYSTEM_PROCESSOR}" at)
find_program(NORMLIST_DPKG_DEB dpkg-deb)
mark_as_advanced(NORMLIST_DPKG_DEB)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NORMLIST_DPKG_DEB AND at GREATER_EQUAL 0)
    set(deb_default ON)
else()
    set(deb_default OFF)
endif()
option(NORMLIST_PACKAGE_DEB "Also make a Debian package when packing (on a Debian system, for Linux)" ${deb_default})

string(JOIN - CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
if(NORMLIST_PACKAGE_DEB)
    list(APPEND CPACK_GENERATOR DEB)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# CPack packs a plain install in the order the file system lists the
# staging folder, which differs between machines; the files of a component
# install come sorted. All components go into the one package, and the
# archives keep their folder (cpack_project_config.cmake.in).
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the entries of a NORM table")
set(CPACK_PACKAGE_DESCRIPTION "normlist prints a readable listing of a NORM table, a compact binary file of
ranges of seven-byte entries: one line per entry, in file order, with the
entry number, the trigger code, the action's name and its five arguments.")
set(CPACK_PACKAGE_CONTACT "normlist maintainers <normlist@example.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(NORMLIST_PACKAGE_DEB)
    list(GET deb_architectures ${at} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
endif()
# Its Depends come from the binary (cpack_project_config.cmake.in).
set(NORMLIST_TOOL_FILE ${PROJECT_BINARY_DIR}/normlist${CMAKE_EXECUTABLE_SUFFIX})

# Runs inside cpack, which is a process of its own: the time and the
# components reach it through this file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake.in
    ${PROJECT_BINARY_DIR}/cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staging_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_modes.cmake ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)

if(NORMLIST_PACKAGE_DEB)
    set(deb_dir ${PROJECT_BINARY_DIR}/deb)
    file(MAKE_DIRECTORY ${deb_dir})

    # Debian's machine-readable copyright format, made from LICENSE: the
    # copyright line, and the licence text as a paragraph of its own,
    # under Debian's name for this MIT text.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*[^\n])\n*$")
        message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
    file(CONFIGURE OUTPUT ${deb_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @holder@
License: Expat

License: Expat
 @license_text@
" @ONLY)

    # Debian policy: gzip -9n, no name and no time in the header.
    find_program(NORMLIST_GZIP gzip REQUIRED)
    mark_as_advanced(NORMLIST_GZIP)
    set(deb_gzipped)
    foreach(pair "man/normlist.1;normlist.1" "CHANGELOG.md;changelog" "README.md;README.md")
        list(GET pair 0 source)
        list(GET pair 1 name)
        add_custom_command(OUTPUT ${deb_dir}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${deb_dir}/${name}
            COMMAND ${NORMLIST_GZIP} -9nf ${deb_dir}/${name}
            DEPENDS ${PROJECT_SOURCE_DIR}/${source}
            VERBATIM)
        list(APPEND deb_gzipped ${deb_dir}/${name}.gz)
    endforeach()
    add_custom_target(normlist_deb_files ALL DEPENDS ${deb_gzipped})

    install(FILES ${deb_dir}/normlist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz ${deb_dir}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
    # lintian takes an executable without an interpreter, as static-pie is,
    # for a library.
    if(normlist_static_pie)
        file(CONFIGURE OUTPUT ${deb_dir}/lintian-overrides CONTENT
"# static-pie: position-independent like a library, and needs no other
normlist: shared-library-lacks-prerequisites [usr/bin/normlist]
")
        install(FILES ${deb_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME normlist COMPONENT debian EXCLUDE_FROM_ALL)
    endif()
endif()

include(CPack)
