# Tests of the simulation, without a screen.
marsbase_test(resource_store_test unit resource_store_test.cpp LIBS marsbase_headless)
