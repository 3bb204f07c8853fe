# Tests of the headless simulator, and of the checks of the base's invariants
# that the soak and the random-play tests share.

# Each links the library of its unit (marsbase_sim/*/), and the command line's
# only where it runs the program's commands.
marsbase_test(quote_test unit quote_test.cpp LIBS marsbase_sim_text)
marsbase_test(run_hours_test unit run_hours_test.cpp LIBS marsbase_sim_run)
marsbase_test(action_file_test unit action_file_test.cpp LIBS marsbase_sim_run)
marsbase_test(action_applier_test unit action_applier_test.cpp LIBS marsbase_sim_run)
marsbase_test(row_index_test unit row_index_test.cpp LIBS marsbase_sim_run)
marsbase_test(csv_writer_test unit csv_writer_test.cpp LIBS marsbase_sim_run)
marsbase_test(sim_options_test unit sim_options_test.cpp LIBS marsbase_sim_cli)
marsbase_test(run_command_test unit run_command_test.cpp LIBS marsbase_sim_cli)
marsbase_test(output_file_test unit output_file_test.cpp LIBS marsbase_sim_cli)
marsbase_test(ledger_test unit ledger_test.cpp LIBS marsbase_sim_ledger marsbase_sim_cli)
marsbase_test(planner_test unit planner_test.cpp LIBS marsbase_sim_planner)
marsbase_test(plan_command_test unit plan_command_test.cpp LIBS marsbase_sim_cli)
# The planner against the table of best-known plans: one case per horizon and seed set,
# each a whole search on two threads (label planner: not in the sanitizers' tree).
add_executable(planner_best_known_test planner_best_known_test.cpp)
target_link_libraries(planner_best_known_test PRIVATE marsbase_sim_planner GTest::gtest_main
                                                      marsbase_build_flags)
set(MARSBASE_BEST_KNOWN_PLANS ${CMAKE_CURRENT_SOURCE_DIR}/data/best_known_plans.txt)
target_compile_definitions(planner_best_known_test PRIVATE
    MARSBASE_BEST_KNOWN_PLANS="${MARSBASE_BEST_KNOWN_PLANS}")
# Its cases are the table's rows: a new table builds it, and lists them, again.
set_property(SOURCE planner_best_known_test.cpp APPEND PROPERTY OBJECT_DEPENDS
             ${MARSBASE_BEST_KNOWN_PLANS})
gtest_discover_tests(planner_best_known_test NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30
                     PROPERTIES LABELS planner TIMEOUT 600 PROCESSORS 2)
marsbase_test(base_invariants_test unit support/base_invariants_test.cpp
    LIBS marsbase_invariants marsbase_core)

# The simulator's hour allocates nothing (counted with a replaced operator new).
marsbase_test(marsbase_sim_alloc_test unit marsbase_sim_alloc_test.cpp
    LIBS marsbase_sim_cli marsbase_sim_ledger marsbase_sim_charts marsbase_counting_new)

# The rest runs the real programs: only with MARSBASE_BUILD_E2E_TESTS.
if(NOT MARSBASE_BUILD_E2E_TESTS)
    return()
endif()

# The simulator that looks at the invariants after every hour and stops with
# exit code 3 at the first one broken.
add_executable(marsbase-sim-checked support/marsbase_sim_checked.cpp)
target_link_libraries(marsbase-sim-checked PRIVATE marsbase_sim_lib marsbase_invariants
                                                   marsbase_build_flags)

# The simulator's end-to-end tests (tests/e2e, with their harness sim_harness.py):
# the programs they run, and no __pycache__ in the source tree.
set(MARSBASE_SIM_E2E_ENV
    PYTHONDONTWRITEBYTECODE=1
    MARSBASE_SIM=$<TARGET_FILE:marsbase-sim>
    MARSBASE_SIM_CHECKED=$<TARGET_FILE:marsbase-sim-checked>)

# The simulator run as a user runs it, one CTest test per group of cases (each
# class of the file).
marsbase_unittest_cases(sim_e2e_groups ${CMAKE_CURRENT_SOURCE_DIR}/e2e marsbase_sim_e2e_test CLASSES)
foreach(group IN LISTS sim_e2e_groups)
    add_test(NAME marsbase_sim_e2e.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/marsbase_sim_e2e_test.py
                     ${group})
    set_tests_properties(marsbase_sim_e2e.${group} PROPERTIES
        LABELS e2e TIMEOUT 300 ENVIRONMENT "${MARSBASE_SIM_E2E_ENV}")
endforeach()

# The kinds of fault a user's streams, files and bases may bring, one CTest test each
# (each class of the file).
marsbase_unittest_cases(sim_robustness_groups ${CMAKE_CURRENT_SOURCE_DIR}/e2e
                        marsbase_sim_robustness_e2e_test CLASSES)
foreach(group IN LISTS sim_robustness_groups)
    add_test(NAME marsbase_sim_robustness_e2e.${group}
             COMMAND Python3::Interpreter
                     ${CMAKE_CURRENT_SOURCE_DIR}/e2e/marsbase_sim_robustness_e2e_test.py ${group})
    set_tests_properties(marsbase_sim_robustness_e2e.${group} PROPERTIES
        LABELS e2e TIMEOUT 300 ENVIRONMENT "${MARSBASE_SIM_E2E_ENV}")
endforeach()

# The planner as a user runs it: its plan replayed, bad input, an interrupted search.
# The whole file in one test, its cases listed only to check that none is hidden.
marsbase_unittest_cases(plan_cases ${CMAKE_CURRENT_SOURCE_DIR}/e2e marsbase_sim_plan_e2e_test)
add_test(NAME marsbase_sim_plan_e2e
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/marsbase_sim_plan_e2e_test.py)
set_tests_properties(marsbase_sim_plan_e2e PROPERTIES
    LABELS e2e TIMEOUT 300 ENVIRONMENT "${MARSBASE_SIM_E2E_ENV}")

# Soak: the checked simulator on a large, busy base for 1 000 000 hours, the
# invariants checked after every hour (a few seconds). A longer run on request:
#   MARSBASE_SOAK_HOURS=50000000 ctest --test-dir build -R soak --timeout 3600
marsbase_unittest_cases(soak_cases ${CMAKE_CURRENT_SOURCE_DIR}/e2e soak_test)  # checked, as above
add_test(NAME soak.busy_base_invariants_every_hour
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/soak_test.py)
set_tests_properties(soak.busy_base_invariants_every_hour PROPERTIES
    LABELS e2e ENVIRONMENT "${MARSBASE_SIM_E2E_ENV}")
