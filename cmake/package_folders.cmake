# Run by cpack once the packages' files are staged, before it archives them
# (CPACK_PRE_BUILD_SCRIPTS, cmake/packaging.cmake): every folder staged is
# rwxr-xr-x, as Debian wants them. install() gives each file its mode, but
# the folders it makes take the packager's umask (077 would make them
# rwx------), and the archives take the modes as staged.
# The modes of the .deb's own three members are set after the build
# (cmake/package_members.cmake).
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(folders "")
foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
        list(APPEND folders "${path}")
    endif()
endforeach()
if(folders)
    file(CHMOD ${folders} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
