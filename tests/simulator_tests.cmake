# Tests of the headless simulator, and the checks of the base's invariants that
# the soak and the random-play tests share.
add_library(marsbase_invariants STATIC support/base_invariants.cpp)
target_link_libraries(marsbase_invariants PUBLIC marsbase_core)

# The simulator that looks at the invariants after every hour and stops with
# exit code 3 at the first one broken.
add_executable(marsbase-sim-checked ${PROJECT_SOURCE_DIR}/tools/marsbase_sim/main.cpp)
target_compile_definitions(marsbase-sim-checked PRIVATE MARSBASE_SIM_CHECKED)
target_link_libraries(marsbase-sim-checked PRIVATE marsbase_sim_lib marsbase_invariants)

marsbase_test(marsbase_sim_test unit marsbase_sim_test.cpp LIBS marsbase_sim_lib)
marsbase_test(base_invariants_test unit support/base_invariants_test.cpp
    LIBS marsbase_invariants "$<LINK_LIBRARY:WHOLE_ARCHIVE,marsbase_headless>")
