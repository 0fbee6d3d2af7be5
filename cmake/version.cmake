# Sets NORMLIST_VERSION, the version that the packages carry, and
# NORMLIST_SOURCE_DATE_EPOCH, the time that their files carry in place of
# the time of the build, so that two builds of one commit make the same
# bytes.
#
# A tree is a release when the newest heading of CHANGELOG.md is a version:
# a release commit turns "## [Unreleased]" into "## [VERSION] - DATE", and
# the first change after it brings "## [Unreleased]" back. A release carries
# PROJECT_VERSION. Any other tree carries PROJECT_VERSION+gitDATE.TIME.HASH,
# from its commit, which dpkg sorts after the release it follows.
#
# The files are dated by the environment's SOURCE_DATE_EPOCH, or else by the
# commit: the last commit of a clone, or the one a `git archive` tree was
# made from (git writes its time and hash into cmake/commit_time).

set(commit_time "")
set(NORMLIST_COMMIT "")
set(no_commit_because "")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/commit_time exported LIMIT_COUNT 1)
file(REAL_PATH ${PROJECT_SOURCE_DIR} source_top)
if(exported MATCHES "^([0-9]+) ([0-9a-f]+)$")
    set(commit_time ${CMAKE_MATCH_1})
    set(NORMLIST_COMMIT ${CMAKE_MATCH_2})
    set(commit_from "the commit this tree was exported from")
else()
    find_package(Git QUIET)
    if(NOT GIT_EXECUTABLE)
        set(no_commit_because
            "this is no `git archive` tree, and git is not installed to read the commit")
    else()
        # git refuses a repository that another user owns; this one call
        # trusts this tree, and no other, to read its commit.
        execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=${source_top}
                rev-parse --show-toplevel --absolute-git-dir
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE status
            OUTPUT_VARIABLE git_dirs ERROR_VARIABLE git_error OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX REPLACE "\n.*" "" git_error "${git_error}")
        if(NOT status EQUAL 0)
            set(no_commit_because "git found no repository here: ${git_error}")
        else()
            string(REPLACE "\n" ";" git_dirs "${git_dirs}")
            list(GET git_dirs 0 git_top)
            list(GET git_dirs 1 git_dir)
            file(REAL_PATH ${git_top} git_top)
            # A tree unpacked inside some other repository must not take
            # that one's commit.
            if(NOT git_top STREQUAL source_top)
                set(no_commit_because "the repository here is ${git_top}'s, not this tree's")
            else()
                execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=${source_top}
                        log -1 --format=%ct%x20%H
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE status
                    OUTPUT_VARIABLE commit ERROR_VARIABLE git_error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
                if(status EQUAL 0 AND commit MATCHES "^([0-9]+) ([0-9a-f]+)$")
                    set(commit_time ${CMAKE_MATCH_1})
                    set(NORMLIST_COMMIT ${CMAKE_MATCH_2})
                    set(commit_from "the last commit")
                    # A new commit or checkout configures again, so that
                    # the version and the time follow HEAD.
                    foreach(moved ${git_dir}/logs/HEAD ${git_dir}/HEAD)
                        if(EXISTS ${moved})
                            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND
                                PROPERTY CMAKE_CONFIGURE_DEPENDS ${moved})
                        endif()
                    endforeach()
                else()
                    set(no_commit_because "git log failed: ${git_error}")
                endif()
            endif()
        endif()
    endif()
endif()
if(NOT no_commit_because STREQUAL "")
    message(STATUS "normlist: no commit time: ${no_commit_because}")
endif()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR
            "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a count of seconds")
    endif()
    set(NORMLIST_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
    set(epoch_from "the environment's SOURCE_DATE_EPOCH")
elseif(commit_time)
    set(NORMLIST_SOURCE_DATE_EPOCH ${commit_time})
    set(epoch_from ${commit_from})
else()
    string(TIMESTAMP NORMLIST_SOURCE_DATE_EPOCH "%s" UTC)
    set(epoch_from "the time of this configure, so neither a release nor any other build "
        "makes the same bytes; set SOURCE_DATE_EPOCH for that")
endif()
message(STATUS "normlist: release files dated ${NORMLIST_SOURCE_DATE_EPOCH}, from ${epoch_from}")

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest_heading REGEX "^## \\[" LIMIT_COUNT 1)
if(newest_heading MATCHES "^## \\[[0-9]")
    set(NORMLIST_VERSION ${PROJECT_VERSION})
    message(STATUS "normlist: version ${NORMLIST_VERSION}, a release: "
        "CHANGELOG.md's newest heading is a version")
else()
    # string(TIMESTAMP) formats the time that SOURCE_DATE_EPOCH gives.
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(commit_time)
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    else()
        set(ENV{SOURCE_DATE_EPOCH} ${NORMLIST_SOURCE_DATE_EPOCH})
    endif()
    string(TIMESTAMP when "%Y%m%d.%H%M%S" UTC)
    # Left set, even empty, it would reach the compilers, and clang refuses
    # an empty one.
    if(saved_epoch STREQUAL "")
        unset(ENV{SOURCE_DATE_EPOCH})
    else()
        set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    endif()
    set(NORMLIST_VERSION ${PROJECT_VERSION}+git${when})
    if(NORMLIST_COMMIT)
        string(SUBSTRING ${NORMLIST_COMMIT} 0 12 short)
        string(APPEND NORMLIST_VERSION .${short})
    endif()
    message(STATUS "normlist: version ${NORMLIST_VERSION}, not a release: "
        "CHANGELOG.md's newest heading is ${newest_heading}")
endif()

# What .ci/release names and dates a snapshot's Debian changelog entry by.
file(WRITE ${PROJECT_BINARY_DIR}/release.env
    "version=${NORMLIST_VERSION}\ncommit=${NORMLIST_COMMIT}\nepoch=${NORMLIST_SOURCE_DATE_EPOCH}\n")
