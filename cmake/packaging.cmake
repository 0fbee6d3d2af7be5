# The release packages, which `cmake --build BUILD --target package` makes in
# the build folder (cmake/pack.cmake):
#   NAME.tar.gz, or NAME.zip for Windows, where NAME is
#       normlist-VERSION-SYSTEM-PROCESSOR: a folder NAME holding what
#       `cmake --install --strip` puts under its prefix
#   normlist_VERSION_ARCH.deb, for Linux on a Debian system: the tool under
#       /usr, with its documentation where and as Debian wants it
#   NAME.buildinfo: the time the files carry and the exact version of every
#       package that went into the build
# Install components keep the files apart: program for every package, docs
# for the archive and a plain install, debian for the .deb only.

set(NORMLIST_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(NORMLIST_PACKAGE_CONTACT "normlist maintainers <normlist@example.org>" CACHE STRING
    "Maintainer of the Debian package: NAME <ADDRESS>")
set(NORMLIST_PACKAGE_SUMMARY "list the entries of a NORM table")
set(NORMLIST_PACKAGE_DESCRIPTION "normlist prints a readable listing of a NORM table, a compact binary file of
ranges of seven-byte entries: one line per entry, in file order, with the
entry number, the trigger code, the action's name and its five arguments.")

find_program(NORMLIST_DPKG_DEB dpkg-deb)
mark_as_advanced(NORMLIST_DPKG_DEB)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NORMLIST_DPKG_DEB)
    set(deb_default ON)
else()
    set(deb_default OFF)
endif()
option(NORMLIST_PACKAGE_DEB "Also make a Debian package (for Linux, on a Debian system)" ${deb_default})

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
    # Debian's name for what the compiler builds for.
    find_program(NORMLIST_DPKG_ARCHITECTURE dpkg-architecture)
    mark_as_advanced(NORMLIST_DPKG_ARCHITECTURE)
    if(NOT NORMLIST_DPKG_ARCHITECTURE)
        message(FATAL_ERROR "the .deb's architecture comes from dpkg-architecture, in Debian's package "
            "dpkg-dev: install that, or configure with -DNORMLIST_PACKAGE_DEB=OFF")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
        OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # It warns where the compiler's name for the system is not Debian's own
    # (x86_64-pc-linux-gnu); the answer is the same.
    execute_process(COMMAND ${NORMLIST_DPKG_ARCHITECTURE} -t ${gnu_type} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE NORMLIST_DEB_ARCH ERROR_VARIABLE arch_errors RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT NORMLIST_DEB_ARCH MATCHES "^[a-z0-9-]+$")
        message(FATAL_ERROR "dpkg-architecture has no Debian architecture for ${gnu_type}:\n${arch_errors}")
    endif()

    set(deb_dir ${PROJECT_BINARY_DIR}/deb)
    file(MAKE_DIRECTORY ${deb_dir})

    # Debian's machine-readable copyright format, made from LICENSE: the
    # copyright line, and the licence text as a paragraph of its own, under
    # Debian's name for this MIT text.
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

    # A package whose version has no Debian revision is native, and its
    # changelog.gz is read as a Debian changelog. Its one entry, for this
    # release, points to CHANGELOG.md, which goes beside it under its own
    # name. (Releases of one day would be entries out of date order.)
    set(weekdays Thu Fri Sat Sun Mon Tue Wed) # 1970-01-01 was a Thursday
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR weekday "${NORMLIST_RELEASE_DAYS} % 7")
    list(GET weekdays ${weekday} weekday)
    math(EXPR month "${NORMLIST_RELEASE_MONTH} - 1")
    list(GET months ${month} month)
    file(CONFIGURE OUTPUT ${deb_dir}/changelog CONTENT "@PROJECT_NAME@ (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@: see CHANGELOG.md.gz beside this file.

 -- @NORMLIST_PACKAGE_CONTACT@  @weekday@, @NORMLIST_RELEASE_DAY@ @month@ @NORMLIST_RELEASE_YEAR@ 00:00:00 +0000
" @ONLY)

    # Debian policy: gzip -9n, no name and no time in the header.
    find_program(NORMLIST_GZIP gzip REQUIRED)
    mark_as_advanced(NORMLIST_GZIP)
    set(deb_gzipped)
    foreach(pair "${PROJECT_SOURCE_DIR}/man/normlist.1;normlist.1" "${deb_dir}/changelog;changelog"
            "${PROJECT_SOURCE_DIR}/CHANGELOG.md;CHANGELOG.md" "${PROJECT_SOURCE_DIR}/README.md;README.md")
        list(GET pair 0 source)
        list(GET pair 1 name)
        add_custom_command(OUTPUT ${deb_dir}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${deb_dir}/${name}.plain
            COMMAND ${NORMLIST_GZIP} -9nf ${deb_dir}/${name}.plain
            COMMAND ${CMAKE_COMMAND} -E rename ${deb_dir}/${name}.plain.gz ${deb_dir}/${name}.gz
            DEPENDS ${source}
            VERBATIM)
        list(APPEND deb_gzipped ${deb_dir}/${name}.gz)
    endforeach()
    add_custom_target(normlist_deb_files ALL DEPENDS ${deb_gzipped})
    list(APPEND packed_files normlist_deb_files)

    install(FILES ${deb_dir}/normlist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz ${deb_dir}/CHANGELOG.md.gz ${deb_dir}/README.md.gz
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

# What the packing script needs to know of this build.
configure_file(${CMAKE_CURRENT_LIST_DIR}/pack_config.cmake.in ${PROJECT_BINARY_DIR}/pack_config.cmake @ONLY)
# A build folder that normlist 1.0.0 packed with CPack keeps its
# CPackConfig.cmake, whose presence reserves the target name.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${PROJECT_BINARY_DIR}/pack_config.cmake -P ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
    COMMENT "Packing normlist ${PROJECT_VERSION} for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}"
    VERBATIM)
add_dependencies(package normlist ${packed_files})
