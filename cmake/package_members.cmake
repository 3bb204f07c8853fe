# Run by cpack once it has built the packages (CPACK_POST_BUILD_SCRIPTS,
# cmake/packaging.cmake): each .deb's own three members (debian-binary,
# control.tar.gz, data.tar.gz) get the mode dpkg-deb gives them, 100644.
# CPack writes the modes of the files it made them from, which follow the
# packager's umask, so that a package built under umask 077 differed from
# the usual one in those bytes. dpkg ignores them; a comparison does not.
set(mode "100644  ")  # an ar header's mode field: octal, padded to 8 bytes
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/marsbase-ar-mode")
file(WRITE "${mode_file}" "${mode}")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${deb}" size)
    file(READ "${deb}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${deb}: not an ar archive")
    endif()
    set(at 8)
    while(at LESS size)
        # name 16, date 12, owner 6, group 6, mode 8, size 10, "`\n"
        file(READ "${deb}" header OFFSET ${at} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 member_size)
        string(STRIP "${member_size}" member_size)
        string(SUBSTRING "${header}" 58 2 end)
        if(NOT end STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${deb}: a broken ar header at byte ${at}")
        endif()
        math(EXPR mode_at "${at} + 40")
        execute_process(COMMAND dd "of=${deb}" bs=1 seek=${mode_at} conv=notrunc status=none
                        INPUT_FILE "${mode_file}" RESULT_VARIABLE failed)
        if(NOT failed EQUAL 0)
            message(FATAL_ERROR "${deb}: cannot set the mode of its member at byte ${at}")
        endif()
        math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")  # members start even
    endwhile()
endforeach()
file(REMOVE "${mode_file}")
