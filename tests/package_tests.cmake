# The Debian package: built with CPack, checked with lintian, unpacked with
# dpkg-deb, its launcher run under Xvfb (from a desktop's menu too, under openbox),
# its desktop entry, AppStream metadata
# and manual pages checked; and `cmake --install` into a DESTDIR, which must
# put the same files in the same places (tests/package_test.py). The whole file
# in one test, its cases listed only to check that none is hidden.
marsbase_unittest_cases(package_cases ${CMAKE_CURRENT_SOURCE_DIR} package_test)
add_test(NAME e2e.package
         COMMAND ${Python3_EXECUTABLE} -m unittest -v package_test
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
# Two processors, as every run of the game under Xvfb (tests/CMakeLists.txt).
set_tests_properties(e2e.package PROPERTIES
    LABELS e2e
    TIMEOUT 300
    PROCESSORS 2
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;MARSBASE_CPACK=${CMAKE_CPACK_COMMAND};MARSBASE_CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake;MARSBASE_CMAKE=${CMAKE_COMMAND};MARSBASE_BUILD_DIR=${PROJECT_BINARY_DIR};MARSBASE_VERSION=${PROJECT_VERSION};MARSBASE_SOURCE=${PROJECT_SOURCE_DIR};MARSBASE_ASSETS=${PROJECT_SOURCE_DIR}/assets;MARSBASE_RENDER_TEXT=$<TARGET_FILE:render_text>;MARSBASE_DESKTOP_PROBE=$<TARGET_FILE:desktop_probe>")

# The packages built twice from this source, in two folders of their own, and
# compared byte for byte (tests/reproducible_package_test.py): two whole
# builds, so it has a label of its own, out of the quick loop, and runs alone
# among the tests that build the project from scratch. The dates' script alone
# is quick.
set(MARSBASE_REPRO_JOBS 4)
set(MARSBASE_REPRO_ENV
    PYTHONDONTWRITEBYTECODE=1 MARSBASE_CMAKE=${CMAKE_COMMAND} MARSBASE_CPACK=${CMAKE_CPACK_COMMAND}
    MARSBASE_SOURCE=${PROJECT_SOURCE_DIR} MARSBASE_VERSION=${PROJECT_VERSION}
    MARSBASE_JOBS=${MARSBASE_REPRO_JOBS})
add_test(NAME reproducible.package
         COMMAND ${Python3_EXECUTABLE} -m unittest -v reproducible_package_test.ReproduciblePackages
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(reproducible.package PROPERTIES
    LABELS reproducible
    TIMEOUT 1800
    PROCESSORS ${MARSBASE_REPRO_JOBS}
    RESOURCE_LOCK marsbase_build_from_scratch
    ENVIRONMENT "${MARSBASE_REPRO_ENV}")
add_test(NAME package.date
         COMMAND ${Python3_EXECUTABLE} -m unittest -v reproducible_package_test.PackageDate
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(package.date PROPERTIES
    LABELS e2e TIMEOUT 120 ENVIRONMENT "${MARSBASE_REPRO_ENV}")
