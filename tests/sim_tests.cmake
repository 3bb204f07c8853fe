# Tests of the simulation, without a screen.
