// morvane_bench: speed of the row routines and of whole commands.
//
// Build and run (the default preset builds it when Google Benchmark is
// installed):
//
//   cmake --preset default && cmake --build --preset default --target morvane_bench
//   build/default/bench/morvane_bench                      # everything, well under a minute
//   build/default/bench/morvane_bench --benchmark_filter='^Row/select/.*/4B/'
//   build/default/bench/morvane_bench --benchmark_filter='^Row/(select|scalar)/add/masked/'
//   build/default/bench/morvane_bench --benchmark_filter='^Cmd/MorvaneBltA/'
//   build/default/bench/morvane_bench --benchmark_list_tests   # all names
//   build/default/bench/morvane_bench --table          # the side-by-side cases and their table
//   build/default/bench/morvane_bench --table --benchmark_filter='^Side/1920x1080/'
//
// Names:
//   Row/<select|scalar>/<normal|add|sub>/<unmasked|masked>/<2B|3B|4B>/<nokey|key25>/a<opacity>
//       one 640-pixel row; opacity out of 256 (a256 is the script's 255);
//       key25: a quarter of the source pixels, in runs, carry the colour key.
//       items_per_second is pixels per second; bytes_per_second counts
//       destination bytes.  Each call includes restoring the row (memcpy),
//       which RowRestore/<size> measures alone.
//   Side/<scene>/<kernel>/<format>/<contender>   (with --table only)
//       side_cases.h: ours at each level, the floor and the peers on the
//       same surfaces; the table follows the run.  bench/run_table makes it
//       with settings for steadier numbers; morvane_side makes it without
//       Google Benchmark.
//   Call/...
//       what a call costs apart from its pixels (call_bench.cpp).
//   Cmd/<command>/<mode>/.../<16|24|32>bpp
//       one command through the reference host, 256 x 256 onto 640 x 480
//       (16 bpp is 5-6-5); items are pixels drawn.  The 1x1 cases show the
//       cost of a call itself.
//
// Each benchmark runs for 0.05 s by default so that the whole set stays
// short; pass --benchmark_min_time=0.5 (or more) and
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for
// steadier numbers.  A CPU governor left on "powersave" skews them.  The
// warning that the library was built as DEBUG comes from the distribution's
// package of Google Benchmark and concerns its own code, not ours.
//
// Comparing two builds: write JSON from each, then join on the name.
//
//   OLD/bench/morvane_bench --benchmark_format=json --benchmark_out=old.json --benchmark_out_format=json
//   NEW/bench/morvane_bench --benchmark_format=json --benchmark_out=new.json --benchmark_out_format=json
//   jq -rn --slurpfile a old.json --slurpfile b new.json '
//     ($a[0].benchmarks | map({(.name): .items_per_second}) | add) as $old
//     | $b[0].benchmarks[] | select($old[.name] != null)
//     | "\(.name)\t\(.items_per_second / $old[.name] * 100 | round)%"'
//
// (The same filter on both runs keeps the lists alike.)  This prints the new
// speed as a percentage of the old one, per benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_registry.h"

int main(int argc, char **argv) {
    // The default goes first so that a --benchmark_min_time on the command
    // line, parsed later, wins.
    static char default_min_time[] = "--benchmark_min_time=0.05";
    std::vector<char *> args(argv, argv + argc);
    args.insert(args.begin() + 1, default_min_time);
    std::string how = "Google Benchmark's time per iteration; made by:";
    for (char *a : args) how += std::string(" ") + a;
    const auto table = std::find_if(args.begin(), args.end(), [](const char *a) { return std::strcmp(a, "--table") == 0; });
    const bool side = table != args.end();
    if (side) {
        args.erase(table);
        bench::register_side_benchmarks();
    } else {
        bench::register_row_benchmarks();
        bench::register_command_benchmarks();
        bench::register_call_benchmarks();
    }
    int count = static_cast<int>(args.size());

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    const int result = side ? bench::run_with_table(how) : (benchmark::RunSpecifiedBenchmarks(), 0);
    benchmark::Shutdown();
    return result;
}
