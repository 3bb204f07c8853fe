# The Debian package: `make package` (CPack) builds marsbase_<version>_amd64.deb
# with the game, marsbase-sim, the three images, a launcher, a desktop entry and
# its icon. The game with its images and the simulator are installed by their
# own CMakeLists (app/, tools/marsbase_sim/), into the MARSBASE_INSTALL_*_DIR
# folders of the top-level CMakeLists.
set(MARSBASE_ICON_SIZES 48 64 128)             # pixels, square

# The launcher finds the game and the images relative to its own folder.
file(RELATIVE_PATH MARSBASE_LAUNCHER_TO_IMAGES /usr/${MARSBASE_INSTALL_BIN_DIR}
     /usr/${MARSBASE_INSTALL_IMAGE_DIR})
file(RELATIVE_PATH MARSBASE_LAUNCHER_TO_GAME /usr/${MARSBASE_INSTALL_BIN_DIR}
     /usr/${MARSBASE_INSTALL_GAME_DIR}/marsbase)
configure_file(${PROJECT_SOURCE_DIR}/packaging/marsbase.in
               ${PROJECT_BINARY_DIR}/packaging/marsbase @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/marsbase DESTINATION ${MARSBASE_INSTALL_BIN_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/marsbase.desktop DESTINATION share/applications)
# The map and the icon come from a NASA/JPL map, whose credit line ships with them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/marsbase)

# The icon: the planet above the base, drawn from the game's map at each size.
find_package(PNG REQUIRED)
add_executable(make_icon ${PROJECT_SOURCE_DIR}/packaging/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)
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
    install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # marsbase_<version>_<architecture>.deb
# The libraries, the Allegro 4 runtime (liballegro4.4) among them, through
# dpkg-shlibdeps. PLplot loads its cairo driver only when marsbase-sim draws a
# chart, so no library scan finds that one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "plplot-driver-cairo")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
