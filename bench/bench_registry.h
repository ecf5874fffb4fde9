// Each benchmark source registers its benchmarks from main, so that none
// depends on static initialisation in a library-like object file.
#pragma once

#include <string>

namespace bench {

void register_row_benchmarks();
void register_command_benchmarks();
void register_call_benchmarks();
// The side-by-side cases (side_cases.h), only for --table.
void register_side_benchmarks();
// Runs the registered benchmarks and prints the side-by-side table of
// those that ran; `how` says how the run was made.
int run_with_table(const std::string &how);

}  // namespace bench
