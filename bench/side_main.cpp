// morvane_side: the side-by-side table with a plain timing loop, for builds
// without Google Benchmark (the Windows cross builds, run under Wine) and as
// the quickest way to the table anywhere.  morvane_bench --table measures
// the same contenders under Google Benchmark.
//
//   build/default/bench/morvane_side                  # every case, a few minutes
//   build/default/bench/morvane_side --filter=1920x1080/opacity
//   build/default/bench/morvane_side --plugin=build/default/libmorvane.so
//   wine build/win32/bench/morvane_side.exe --plugin=build/win32/morvane.dll
//
// Options:
//   --filter=TEXT   only cases whose name contains TEXT ("sprites32x24/add/mask/565")
//   --min-time=S    draw each contender's frames for at least S seconds (default 0.1)
//   --repeat=N      measure everything N times, keeping each best (default 1)
//   --no-peers      ours and the floor only
//   --opacity=N     draw at opacity N (1 to 255) instead of 128
//   --compare=FILE  add a column: ours over ours in a table printed before,
//                   such as the x86-64 Linux build's beside a Windows one
//   --plugin=PATH   draw with the shared library at PATH, as a host loads it,
//                   instead of the linked-in commands.  Its level is capped
//                   through MORVANE_SIMD, which it reads once, so it is
//                   loaded afresh for every level.
//
// Each contender's speed is that of its fastest frame: the back buffer is
// put back between frames, outside the timing, and on a machine shared with
// other work the fastest frame is the one least disturbed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "host/reference_host.h"
#include "plugin/exports.h"
#include "side_cases.h"
#include "side_table.h"

namespace {

using bench::Contender;
using bench::SideCase;
using morvane::SimdLevel;

struct Options {
    std::string filter;
    double min_time = 0.1;
    int repeat = 1;
    bool peers = true;
    std::string plugin;
    std::string compare;
};

bool starts(const char *arg, const char *prefix, const char **value) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0) return false;
    *value = arg + n;
    return true;
}

bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        const char *v = nullptr;
        if (starts(argv[i], "--filter=", &v)) {
            o->filter = v;
        } else if (starts(argv[i], "--min-time=", &v)) {
            o->min_time = std::atof(v);
        } else if (starts(argv[i], "--repeat=", &v)) {
            o->repeat = std::atoi(v) < 1 ? 1 : std::atoi(v);
        } else if (starts(argv[i], "--compare=", &v)) {
            o->compare = v;
        } else if (starts(argv[i], "--plugin=", &v)) {
            o->plugin = v;
        } else if (starts(argv[i], "--opacity=", &v)) {
            const int opacity = std::atoi(v);
            if (opacity < 1 || opacity > 255) {
                std::cerr << "--opacity takes 1 to 255, not " << v << "\n";
                return false;
            }
            bench::set_side_opacity(opacity);
        } else if (std::strcmp(argv[i], "--no-peers") == 0) {
            o->peers = false;
        } else {
            std::cerr << "unknown option " << argv[i] << " (see the head of bench/side_main.cpp)\n";
            return false;
        }
    }
    return true;
}

// Pixels per second of the fastest frame among those drawn in at least
// `min_time` seconds of wall time, putting the back buffer back included
// (at least three frames).
double measure(bench::World &world, const Contender &c, double min_time) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    double best = 0.0;
    for (int frames = 0; frames < 3 || std::chrono::duration<double>(Clock::now() - start).count() < min_time;
         ++frames) {
        c.prepare();
        world.restore();
        const Clock::time_point t0 = Clock::now();
        c.draw();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (seconds > 0.0 && (best == 0.0 || seconds < best)) best = seconds;
    }
    return best == 0.0 ? 0.0 : static_cast<double>(world.side_case().pixels()) / best;
}

void set_environment(const char *name, const char *value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// Runs the contenders of every selected case on `commands`, recording them.
// False as soon as a command fails.
bool run_cases(const Options &o, const bench::Commands &commands, const std::vector<SimdLevel> &levels,
               const bench::LevelSetter &set_level, bool floor_and_peers, bench::SideTable *table) {
    for (const SideCase &c : bench::all_side_cases()) {
        if (c.name().find(o.filter) == std::string::npos) continue;
        bench::World world(c, commands);
        for (const Contender &k : bench::contenders(world, levels, set_level, floor_and_peers && o.peers)) {
            if (k.kind == Contender::Floor && !floor_and_peers) continue;
            const double speed = measure(world, k, o.min_time);
            if (world.failed()) {
                std::cerr << c.name() << ": a command failed\n";
                return false;
            }
            std::fprintf(stderr, "%-32s %-26s %6.2f Gpix/s\n", c.name().c_str(), k.name.c_str(), speed / 1e9);
            table->add(c, k.name, k.kind, speed);
        }
    }
    return true;
}

std::string describe(int argc, char **argv, int passes) {
    std::string how = "each contender's fastest frame, best of " + std::to_string(passes) + " pass" +
                      (passes == 1 ? "" : "es") + "; made by:";
    for (int i = 0; i < argc; ++i) how += std::string(" ") + argv[i];
    return how;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return 2;
    bench::SideTable table;
    if (!o.compare.empty() && !table.compare_with(o.compare)) {
        std::cerr << "cannot read " << o.compare << "\n";
        return 2;
    }
    const std::vector<SimdLevel> levels = bench::levels_of_this_cpu();

    for (int r = 0; r < o.repeat; ++r) {
        if (o.plugin.empty()) {
            const bench::Commands linked{SetScriptSDK, fMorvaneBlt, fMorvaneBltA};
            const bool ok = run_cases(o, linked, levels, morvane::set_simd_level_cap, true, &table);
            morvane::set_simd_level_cap(levels.back());
            if (!ok) return 1;
            continue;
        }
        for (SimdLevel level : levels) {
            set_environment("MORVANE_SIMD", morvane::simd_level_name(level));
            std::string error;
            const std::unique_ptr<refhost::LoadedPlugin> plugin = refhost::LoadedPlugin::open(o.plugin, &error);
            if (!plugin) {
                std::cerr << error << "\n";
                return 1;
            }
            const refhost::PluginBinding &b = plugin->binding();
            const bench::Commands loaded{b.set_script_sdk, b.find("MorvaneBlt"), b.find("MorvaneBltA")};
            if (loaded.set_script_sdk == nullptr || loaded.blt == nullptr || loaded.blt_a == nullptr) {
                std::cerr << o.plugin << " lacks SetScriptSDK, MorvaneBlt or MorvaneBltA\n";
                return 1;
            }
            // The level is fixed for this load; the floor and the peers run once.
            if (!run_cases(o, loaded, {level}, [](SimdLevel) {}, level == levels.back(), &table)) return 1;
        }
    }
    table.print(std::cout, describe(argc, argv, o.repeat));
    return 0;
}
