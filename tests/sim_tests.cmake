# Tests of the simulation, without a screen.

# Only the core refers to the headless dialogs, and it comes after them on the
# link line: link them whole.
set(MARSBASE_HEADLESS "$<LINK_LIBRARY:WHOLE_ARCHIVE,marsbase_headless>" marsbase_core)

marsbase_test(resource_store_test unit resource_store_test.cpp LIBS ${MARSBASE_HEADLESS})
marsbase_test(colonist_test unit colonist_test.cpp LIBS ${MARSBASE_HEADLESS})
marsbase_test(station_test unit station_test.cpp LIBS ${MARSBASE_HEADLESS})
marsbase_test(module_test unit module_test.cpp LIBS ${MARSBASE_HEADLESS})
marsbase_test(hydroponic_farm_test unit hydroponic_farm_test.cpp LIBS ${MARSBASE_HEADLESS})
marsbase_test(chemical_plant_test unit chemical_plant_test.cpp LIBS ${MARSBASE_HEADLESS})
# Replaces the global operator new and delete: a binary of its own.
marsbase_test(module_allocation_failure_test unit module_allocation_failure_test.cpp
    LIBS ${MARSBASE_HEADLESS})
