# The Debian packages: `make package` (CPack) builds two, one of each install
# component:
#   game  marsbase_<version>_amd64.deb: the game, its three images, a launcher,
#         a desktop entry with its icon, AppStream metadata and marsbase(6);
#   sim   marsbase-sim_<version>_amd64.deb: the simulator and marsbase-sim(6),
#         with PLplot, which the game does not need.
# Each has its copyright and changelog. The game with its images and the
# simulator are installed by their own CMakeLists (app/, marsbase_sim/), into
# the MARSBASE_INSTALL_*_DIR folders of the top-level CMakeLists.
set(MARSBASE_PACKAGE_PREFIX /usr)              # where the packages install
set(MARSBASE_ICON_SIZES 48 64 128)             # pixels, square
set(MARSBASE_APPSTREAM_ID org.example.marsbase)
set(MARSBASE_PACKAGE_game marsbase)            # package name of each component
set(MARSBASE_PACKAGE_sim marsbase-sim)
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
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/marsbase DESTINATION ${MARSBASE_INSTALL_BIN_DIR}
        COMPONENT game)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/marsbase.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${MARSBASE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT game)
# What lintian reports and the game's package keeps on purpose, with the reasons.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME marsbase COMPONENT game)

# marsbase_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian wants it
# (best compression, no name or time stamp).
function(marsbase_gzip source output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${output}")
    set_property(GLOBAL APPEND PROPERTY MARSBASE_GZIPPED ${output})
endfunction()

# Each package's documentation folder: the copyright (the map and the icon come
# from a NASA/JPL map, whose credit line ships with them) and, as the packages
# are native, changelog.gz rather than changelog.Debian.gz.
marsbase_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(component IN ITEMS game sim)
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MARSBASE_PACKAGE_${component}})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
                  ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()

# The manual pages name the folders the package installs into.
set(MARSBASE_MAN_GAME_DIR ${MARSBASE_PACKAGE_PREFIX}/${MARSBASE_INSTALL_GAME_DIR})
set(MARSBASE_MAN_IMAGE_DIR ${MARSBASE_PACKAGE_PREFIX}/${MARSBASE_INSTALL_IMAGE_DIR})
set(MARSBASE_MAN_PAGES marsbase.6 marsbase-sim.6)
set(MARSBASE_MAN_PAGE_COMPONENTS game sim)
foreach(page component IN ZIP_LISTS MARSBASE_MAN_PAGES MARSBASE_MAN_PAGE_COMPONENTS)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in
                   ${PROJECT_BINARY_DIR}/packaging/man/${page} @ONLY)
    marsbase_gzip(${PROJECT_BINARY_DIR}/packaging/man/${page}
                  ${PROJECT_BINARY_DIR}/packaging/man/${page}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/man/${page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT ${component})
endforeach()
get_property(MARSBASE_GZIPPED GLOBAL PROPERTY MARSBASE_GZIPPED)
add_custom_target(marsbase_package_docs ALL DEPENDS ${MARSBASE_GZIPPED})

# The icon: the planet above the base, drawn from the game's map at each size
# by tools/assets/make_icon (which draws the window's icon too, app/).
foreach(size IN LISTS MARSBASE_ICON_SIZES)
    set(icon ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/marsbase.png)
    add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
        COMMAND make_icon ${MARSBASE_ICON_SOURCE} ${size} ${icon}
        DEPENDS make_icon ${MARSBASE_ICON_SOURCE}
        COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND MARSBASE_ICONS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT game)
endforeach()
add_custom_target(marsbase_icons ALL DEPENDS ${MARSBASE_ICONS})

set(CPACK_GENERATOR DEB)
# The folders are rwxr-xr-x, and each .deb's own members rw-r--r--, whatever
# the packager's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_folders.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_members.cmake)
# Every file in the packages is dated SOURCE_DATE_EPOCH, from the commit when
# the packager has not set it (cmake/package_date.cmake, run by cpack).
find_package(Git QUIET)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_date.cmake)
set(CPACK_MARSBASE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_MARSBASE_GIT "${GIT_EXECUTABLE}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game sim)
set(CPACK_PACKAGE_NAME marsbase)
set(CPACK_PACKAGE_VENDOR "Mars Base developers")
set(CPACK_PACKAGE_CONTACT "Mars Base developers <marsbase@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${MARSBASE_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries, the Allegro 4 runtime (liballegro4.4) and PLplot among them,
# through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Each package's summary is the first line of its description.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME ${MARSBASE_PACKAGE_game})
string(CONCAT CPACK_DEBIAN_GAME_DESCRIPTION
    "real-time simulation of a small base on Mars\n"
    "One simulated hour passes per real second: ten colonists eat, drink and\n"
    "breathe from the base's store of 24 resources, and a tree of modules (farms,\n"
    "recyclers, miners, air processors, chemical plants, storage) does its hourly\n"
    "work on it. The game plays in a window, with its messages on a console\n"
    "beside it.")
# The desktop entry starts the game in a terminal, the console of its messages.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "xterm | x-terminal-emulator")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS ${MARSBASE_PACKAGE_sim})
set(CPACK_DEBIAN_SIM_PACKAGE_NAME ${MARSBASE_PACKAGE_sim})
string(CONCAT CPACK_DEBIAN_SIM_DESCRIPTION
    "Mars Base's simulation without a screen\n"
    "marsbase-sim runs the simulation of the game Mars Base (package marsbase)\n"
    "hour by hour without a screen, for balancing and checking a base: the\n"
    "stocks of its 24 resources as a table, a ledger of where every kilogram\n"
    "goes, a forecast of what runs out, and charts drawn with PLplot.")
# PLplot loads its cairo driver only when a chart is drawn, so no library scan
# finds that one.
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "plplot-driver-cairo")
include(CPack)
