# The man page, CHANGELOG.md and debian/changelog name the version and the
# release date that CMakeLists.txt gives: the man page's .TH and
# CHANGELOG.md's newest release heading both, debian/changelog's newest
# entry the version, which a Debian revision (-1) or a binNMU (+b1), or a
# snapshot's +git suffix, may follow. The README's install line names every
# build dependency of debian/control.
# cmake -DSOURCE_DIR=... -DVERSION=... -DDATE=... -P check_release_files.cmake
string(REPLACE "." "\\." version "${VERSION}")
set(wrong "")
file(STRINGS ${SOURCE_DIR}/man/normlist.1 th REGEX "^\\.TH " LIMIT_COUNT 1)
set(want ".TH NORMLIST 1 ${DATE} \"normlist ${VERSION}\" \"User Commands\"")
if(NOT th STREQUAL want)
    string(APPEND wrong "man/normlist.1 has\n  ${th}\nwant\n  ${want}\n")
endif()
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md heading REGEX "^## \\[[0-9]" LIMIT_COUNT 1)
set(want "## [${VERSION}] - ${DATE}")
if(NOT heading STREQUAL want)
    string(APPEND wrong "CHANGELOG.md's newest release is\n  ${heading}\nwant\n  ${want}\n")
endif()
file(STRINGS ${SOURCE_DIR}/debian/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^normlist \\(${version}([-+][^ )]*)?\\) ")
    string(APPEND wrong "debian/changelog's newest entry is\n  ${entry}\nwant normlist (${VERSION})\n")
endif()

# Build-Depends as dpkg reads it: the names, without versions or profiles.
file(READ ${SOURCE_DIR}/debian/control control)
string(REGEX MATCH "\nBuild-Depends:([^\n]*(\n [^\n]*)*)" _ "${control}")
string(REGEX REPLACE "\\([^)]*\\)|<[^>]*>|[ \n]" "" depends "${CMAKE_MATCH_1}")
string(REPLACE "," ";" depends "${depends}")
list(REMOVE_ITEM depends "" debhelper-compat)
file(STRINGS ${SOURCE_DIR}/README.md install REGEX "apt-get install -y " LIMIT_COUNT 1)
foreach(package IN LISTS depends ITEMS debhelper dpkg-dev)
    if(NOT " ${install} " MATCHES " ${package} ")
        string(APPEND wrong "README.md's install line has no ${package}:\n  ${install}\n")
    endif()
endforeach()
if(wrong)
    message(FATAL_ERROR "${wrong}")
endif()
