# Sets NORMLIST_SOURCE_DATE_EPOCH, the time that the release's files carry
# in place of the time of the build, so that two builds of one commit make
# the same bytes: the environment's SOURCE_DATE_EPOCH if it has one; else
# the time of the commit, which `git archive` writes into cmake/commit_time
# and a clone has as its last commit; else, for a tree that is neither,
# midnight UTC of NORMLIST_RELEASE_DATE. Also sets NORMLIST_RELEASE_YEAR,
# _MONTH, _DAY and _DAYS (since 1970) of that date.

# Days from 1970-01-01 to a date of the Gregorian calendar.
function(normlist_days_since_1970 out year month day)
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${month} + 9")
    else()
        math(EXPR month "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    set(${out} ${days} PARENT_SCOPE)
endfunction()

if(NOT NORMLIST_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "NORMLIST_RELEASE_DATE is \"${NORMLIST_RELEASE_DATE}\", not YYYY-MM-DD")
endif()
# math() reads a leading 0 as decimal, so "08" is 8.
math(EXPR NORMLIST_RELEASE_YEAR "${CMAKE_MATCH_1}")
math(EXPR NORMLIST_RELEASE_MONTH "${CMAKE_MATCH_2}")
math(EXPR NORMLIST_RELEASE_DAY "${CMAKE_MATCH_3}")
normlist_days_since_1970(NORMLIST_RELEASE_DAYS ${NORMLIST_RELEASE_YEAR} ${NORMLIST_RELEASE_MONTH} ${NORMLIST_RELEASE_DAY})

set(NORMLIST_SOURCE_DATE_EPOCH "")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/commit_time exported_time LIMIT_COUNT 1)
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a count of seconds")
    endif()
    set(NORMLIST_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
    set(epoch_from "the environment's SOURCE_DATE_EPOCH")
elseif(exported_time MATCHES "^[0-9]+$")
    set(NORMLIST_SOURCE_DATE_EPOCH ${exported_time})
    set(epoch_from "the commit this tree was exported from")
else()
    # Only a repository of this source tree itself: a release unpacked inside
    # some other repository must not take that one's last commit.
    find_package(Git QUIET)
    if(GIT_EXECUTABLE)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            RESULT_VARIABLE status OUTPUT_VARIABLE git_dirs ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            string(REPLACE "\n" ";" git_dirs "${git_dirs}")
            list(GET git_dirs 0 git_top)
            list(GET git_dirs 1 git_dir)
            file(REAL_PATH ${git_top} git_top)
            file(REAL_PATH ${PROJECT_SOURCE_DIR} source_top)
            if(git_top STREQUAL source_top)
                execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE status OUTPUT_VARIABLE commit_time ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
                if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
                    set(NORMLIST_SOURCE_DATE_EPOCH ${commit_time})
                    set(epoch_from "the last commit")
                    # A new commit or checkout configures again, so that the
                    # time follows HEAD.
                    foreach(moved ${git_dir}/logs/HEAD ${git_dir}/HEAD)
                        if(EXISTS ${moved})
                            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${moved})
                        endif()
                    endforeach()
                endif()
            endif()
        endif()
    endif()
    if(NORMLIST_SOURCE_DATE_EPOCH STREQUAL "")
        math(EXPR NORMLIST_SOURCE_DATE_EPOCH "${NORMLIST_RELEASE_DAYS} * 86400")
        set(epoch_from "the release date, ${NORMLIST_RELEASE_DATE}")
    endif()
endif()
message(STATUS "normlist: release files dated ${NORMLIST_SOURCE_DATE_EPOCH}, from ${epoch_from}")
