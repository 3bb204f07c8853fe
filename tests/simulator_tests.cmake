# Tests of the headless simulator.
