# Read by cpack before it builds the packages (CPACK_PROJECT_CONFIG_FILE, set
# in cmake/packaging.cmake): the date of every file in them. CPack's DEB
# generator dates the archives' members from SOURCE_DATE_EPOCH; when the
# packager has not set it (Debian's builders do), it is set here from the
# commit, never from the clock, so that a commit packaged twice gives the same
# bytes: the last commit's date in a git checkout, else the date of the newest
# entry of packaging/changelog (a source tarball).
#
# CPack passes on CPACK_MARSBASE_SOURCE_DIR and CPACK_MARSBASE_GIT (git, or
# empty) from the configuration.

# marsbase_changelog_epoch(FILE OUT): the seconds since 1970-01-01 00:00 UTC
# of the first trailer line (" -- NAME <MAIL>  Tue, 22 Dec 2026 15:00:00 +0000")
# of the Debian changelog FILE.
function(marsbase_changelog_epoch file out)
    file(STRINGS ${file} trailers REGEX "^ -- ")
    list(GET trailers 0 trailer)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    if(NOT trailer MATCHES
       ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
        message(FATAL_ERROR "${file}: no date in the trailer line \"${trailer}\"")
    endif()
    set(day ${CMAKE_MATCH_1})
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    set(year ${CMAKE_MATCH_3})
    math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
    math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
    set(sign ${CMAKE_MATCH_7})
    # Days since 1970-01-01 of the civil date (the proleptic Gregorian
    # calendar), with the year starting in March so that the leap day comes last.
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${month} + 9")
    else()
        math(EXPR month "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era
         "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    # The local time less its offset from UTC.
    math(EXPR epoch "${days} * 86400 + ${clock} - (${sign}${offset})")
    set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "")
    if(CPACK_MARSBASE_GIT AND EXISTS ${CPACK_MARSBASE_SOURCE_DIR}/.git)
        execute_process(COMMAND ${CPACK_MARSBASE_GIT} log -1 --format=%ct
                        WORKING_DIRECTORY ${CPACK_MARSBASE_SOURCE_DIR}
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(failed OR NOT epoch MATCHES "^[0-9]+$")
            set(epoch "")
        endif()
    endif()
    if(epoch STREQUAL "")
        marsbase_changelog_epoch(${CPACK_MARSBASE_SOURCE_DIR}/packaging/changelog epoch)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
