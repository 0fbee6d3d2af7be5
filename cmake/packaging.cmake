# The release archive, which `cmake --build BUILD --target package` packs in
# the build folder (cmake/pack.cmake) with SHA256SUMS beside it: NAME.tar.gz,
# or NAME.zip for Windows, where NAME is normlist-VERSION-SYSTEM-PROCESSOR,
# a folder NAME holding what `cmake --install --strip` puts under its prefix.
# Install components keep the files apart: program for every package, docs
# for the archive and a plain install. The Debian package is
# dpkg-buildpackage's, from debian/.
set(system ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(NORMLIST_PACKAGE_NAME ${PROJECT_NAME}-${NORMLIST_VERSION}-${system})

# Windows users get the manual as a text file they can read: groff's plain
# ASCII, without the overstrikes and escape sequences of a terminal, with
# the line ends of Windows.
set(packed_files "")
if(WIN32)
    find_program(NORMLIST_GROFF groff REQUIRED)
    mark_as_advanced(NORMLIST_GROFF)
    set(text ${PROJECT_BINARY_DIR}/normlist.txt)
    set(page ${PROJECT_SOURCE_DIR}/man/normlist.1)
    add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${NORMLIST_GROFF} -DPAGE=${page} -DOUT=${text}
            -P ${CMAKE_CURRENT_LIST_DIR}/man_text.cmake
        DEPENDS ${page} ${CMAKE_CURRENT_LIST_DIR}/man_text.cmake
        VERBATIM)
    add_custom_target(normlist_manual_text ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
    set(packed_files normlist_manual_text)
endif()

add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DNAME=${NORMLIST_PACKAGE_NAME} -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -DEPOCH=${NORMLIST_SOURCE_DATE_EPOCH} -DZIP=${WIN32} -P ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
    COMMENT "Packing ${NORMLIST_PACKAGE_NAME}"
    VERBATIM)
add_dependencies(package normlist ${packed_files})
