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
//
// Names:
//   Row/<select|scalar>/<normal|add|sub>/<unmasked|masked>/<2B|3B|4B>/<nokey|key25>/a<opacity>
//       one 640-pixel row; opacity out of 256 (a256 is the script's 255);
//       key25: a quarter of the source pixels, in runs, carry the colour key.
//       items_per_second is pixels per second; bytes_per_second counts
//       destination bytes.  Each call includes restoring the row (memcpy),
//       which RowRestore/<size> measures alone.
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

#include <cstring>
#include <vector>

#include "bench_registry.h"

int main(int argc, char **argv) {
    // The default goes first so that a --benchmark_min_time on the command
    // line, parsed later, wins.
    static char default_min_time[] = "--benchmark_min_time=0.05";
    std::vector<char *> args(argv, argv + argc);
    args.insert(args.begin() + 1, default_min_time);
    int count = static_cast<int>(args.size());

    bench::register_row_benchmarks();
    bench::register_command_benchmarks();

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
