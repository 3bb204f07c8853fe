// marsbase-sim: the game's simulation without a screen, for balancing the base
// and checking it from outside. The tests' checked build of it is
// tests/support/marsbase_sim_checked.cpp.
#include "marsbase_sim/cli/run_command.h"

int main(int argc, char** argv) { return simulatorMain(argc, argv); }
