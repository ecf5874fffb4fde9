// Each benchmark source registers its benchmarks from main, so that none
// depends on static initialisation in a library-like object file.
#pragma once

namespace bench {

void register_row_benchmarks();
void register_command_benchmarks();

}  // namespace bench
