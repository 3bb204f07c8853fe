# Tests of the simulation, without a screen.

marsbase_test(resource_store_test unit resource_store_test.cpp LIBS marsbase_core)
marsbase_test(colonist_test unit colonist_test.cpp LIBS marsbase_core)
marsbase_test(station_test unit station_test.cpp LIBS marsbase_core)
marsbase_test(module_test unit module_test.cpp LIBS marsbase_core)
marsbase_test(production_rule_test unit production_rule_test.cpp LIBS marsbase_core)
marsbase_test(module_tree_test unit module_tree_test.cpp LIBS marsbase_core)
marsbase_test(hydroponic_farm_test unit hydroponic_farm_test.cpp LIBS marsbase_core)
marsbase_test(random_source_test unit random_source_test.cpp LIBS marsbase_core)
marsbase_test(chemical_plant_test unit chemical_plant_test.cpp LIBS marsbase_core)
# Replaces the global operator new and delete: a binary of its own.
marsbase_test(module_allocation_failure_test unit module_allocation_failure_test.cpp
    LIBS marsbase_core marsbase_counting_new)
