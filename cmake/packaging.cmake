# The Debian package: `make package` (CPack) builds marsbase_<version>_amd64.deb
# with the game, marsbase-sim, the three images, a launcher, a desktop entry
# with its icon, AppStream metadata, the manual pages and the package's
# copyright and changelog. The game with its images and the simulator are
# installed by their own CMakeLists (app/, marsbase_sim/), into the
# MARSBASE_INSTALL_*_DIR folders of the top-level CMakeLists.
set(MARSBASE_PACKAGE_PREFIX /usr)              # where the package installs
set(MARSBASE_ICON_SIZES 48 64 128)             # pixels, square
set(MARSBASE_APPSTREAM_ID org.example.marsbase)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# The launcher finds the game and the images relative to its own folder, so it
# works below any prefix, and in an unpacked package.
foreach(dir IN ITEMS BIN GAME IMAGE)
    if(IS_ABSOLUTE "${MARSBASE_INSTALL_${dir}_DIR}")
        message(FATAL_ERROR "The install folders must be relative to the prefix: "
                            "${MARSBASE_INSTALL_${dir}_DIR}")
    endif()
endforeach()
file(RELATIVE_PATH MARSBASE_LAUNCHER_TO_IMAGES /${MARSBASE_INSTALL_BIN_DIR}
     /${MARSBASE_INSTALL_IMAGE_DIR})
file(RELATIVE_PATH MARSBASE_LAUNCHER_TO_GAME /${MARSBASE_INSTALL_BIN_DIR}
     /${MARSBASE_INSTALL_GAME_DIR}/marsbase)
configure_file(${PROJECT_SOURCE_DIR}/packaging/marsbase.in
               ${PROJECT_BINARY_DIR}/packaging/marsbase @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/marsbase DESTINATION ${MARSBASE_INSTALL_BIN_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/marsbase.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${MARSBASE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# What lintian reports and the package keeps on purpose, with the reasons.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME marsbase)
# The map and the icon come from a NASA/JPL map, whose credit line ships with them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# marsbase_gzip(SOURCE OUTPUT DESTINATION): OUTPUT is SOURCE compressed as
# Debian wants it (best compression, no name or time stamp), installed into
# DESTINATION.
function(marsbase_gzip source output destination)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${output}")
    install(FILES ${output} DESTINATION ${destination})
    set_property(GLOBAL APPEND PROPERTY MARSBASE_GZIPPED ${output})
endfunction()

# Native package: the changelog is changelog.gz, not changelog.Debian.gz.
marsbase_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog
              ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${CMAKE_INSTALL_DOCDIR})

# The manual pages name the folders the package installs into.
set(MARSBASE_MAN_GAME_DIR ${MARSBASE_PACKAGE_PREFIX}/${MARSBASE_INSTALL_GAME_DIR})
set(MARSBASE_MAN_IMAGE_DIR ${MARSBASE_PACKAGE_PREFIX}/${MARSBASE_INSTALL_IMAGE_DIR})
foreach(page marsbase.6 marsbase-sim.6)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in
                   ${PROJECT_BINARY_DIR}/packaging/man/${page} @ONLY)
    marsbase_gzip(${PROJECT_BINARY_DIR}/packaging/man/${page}
                  ${PROJECT_BINARY_DIR}/packaging/man/${page}.gz ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
get_property(MARSBASE_GZIPPED GLOBAL PROPERTY MARSBASE_GZIPPED)
add_custom_target(marsbase_package_docs ALL DEPENDS ${MARSBASE_GZIPPED})

# The icon: the planet above the base, drawn from the game's map at each size
# by tools/assets/make_icon.
set(MARSBASE_ICON_SOURCE ${PROJECT_SOURCE_DIR}/assets/mars-equirectangular-512x256.png)
foreach(size IN LISTS MARSBASE_ICON_SIZES)
    set(icon ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/marsbase.png)
    add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
        COMMAND make_icon ${MARSBASE_ICON_SOURCE} ${size} ${icon}
        DEPENDS make_icon ${MARSBASE_ICON_SOURCE}
        COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND MARSBASE_ICONS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(marsbase_icons ALL DEPENDS ${MARSBASE_ICONS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marsbase)
set(CPACK_PACKAGE_VENDOR "Mars Base developers")
set(CPACK_PACKAGE_CONTACT "Mars Base developers <marsbase@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time simulation of a small base on Mars")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "One simulated hour passes per real second: ten colonists eat, drink and\n"
    "breathe from the base's store of 24 resources, and a tree of modules (farms,\n"
    "recyclers, miners, air processors, chemical plants, storage) does its hourly\n"
    "work on it. Includes marsbase-sim, the same simulation without a screen.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_PACKAGING_INSTALL_PREFIX ${MARSBASE_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # marsbase_<version>_<architecture>.deb
# The libraries, the Allegro 4 runtime (liballegro4.4) among them, through
# dpkg-shlibdeps. PLplot loads its cairo driver only when marsbase-sim draws a
# chart, so no library scan finds that one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "plplot-driver-cairo")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
