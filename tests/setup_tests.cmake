# The README's set-up: the player's build of the game alone (tests/setup_test.py).
marsbase_unittest_cases(setup_cases ${CMAKE_CURRENT_SOURCE_DIR} setup_test)
foreach(case IN LISTS setup_cases)
    add_test(NAME setup.${case}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v setup_test.${case}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(setup.${case} PROPERTIES
        LABELS e2e TIMEOUT 900 PROCESSORS 2 RESOURCE_LOCK marsbase_build_from_scratch
        ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;MARSBASE_CMAKE=${CMAKE_COMMAND};MARSBASE_SOURCE=${PROJECT_SOURCE_DIR}")
endforeach()
