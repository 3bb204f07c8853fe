#ifndef MARSBASE_MARSBASE_SIM_CLI_FILE_ROWS_H
#define MARSBASE_MARSBASE_SIM_CLI_FILE_ROWS_H

#include <vector>

#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/output_files/output_files.h"

// The files that `options` names, one row each for the output files: every
// output option given (its OutputRole for a role, "-" on standard output where
// the option takes it so) and every file read, each labelled as messages name
// it ("--csv 'out.csv'"). The outputs come in the order of their roles.
std::vector<FileRow> fileRows(const SimOptions& options);

#endif
