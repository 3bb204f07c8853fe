# The README's set-up: the player's build of the game alone (tests/setup_test.py).
foreach(case IN ITEMS
        Setup.test_the_game_group_and_the_test_group_part_the_list_between_them
        Setup.test_the_game_preset_builds_the_game_without_the_test_groups_packages)
    add_test(NAME setup.${case}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v setup_test.${case}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(setup.${case} PROPERTIES
        LABELS e2e TIMEOUT 900 PROCESSORS 2 RESOURCE_LOCK marsbase_build_from_scratch
        ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;MARSBASE_CMAKE=${CMAKE_COMMAND};MARSBASE_SOURCE=${PROJECT_SOURCE_DIR}")
endforeach()
