// The row routines alone, one 640-pixel row per call, in memory: every table slot
// (three modes, unmasked and masked, three pixel sizes), with and without a
// colour key, at half and full opacity.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_registry.h"
#include "kernels/row_routines.h"
#include "pixel_data.h"

namespace bench {
namespace {

using morvane::BlendMode;
using morvane::RowRoutine;

constexpr std::size_t kRowPixels = 640;
// Calls go through this many different rows in turn.  Repeating a single
// row lets the branch predictor learn its key and saturation pattern and
// flatters branchy code; 64 rows are too many to learn and, with source,
// destination and mask, still fit in a 1 MiB second-level cache at 4 bytes.
constexpr std::size_t kRows = 64;

struct RowData {
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;  // the state every call starts from
    std::vector<uint8_t> mask;
    double keyed_fraction = 0.0;
};

RowData make_row_data(const Format &f, bool keyed) {
    std::mt19937 rng(kSeed + static_cast<uint32_t>(f.bytes));
    RowData d;
    d.src = random_pixels(f, kRows * kRowPixels, rng);
    d.dst = random_pixels(f, kRows * kRowPixels, rng);
    d.mask = grey_mask_pixels(f, kRows * kRowPixels, rng);
    if (keyed) {
        double sum = 0.0;
        for (std::size_t r = 0; r < kRows; ++r) {
            sum += key_quarter(f, d.src.data() + r * kRowPixels * f.bytes, kRowPixels, rng);
        }
        d.keyed_fraction = sum / kRows;
    }
    return d;
}

// The destination row is put back before every call: add and subtract
// would otherwise saturate it within a few calls and measure clamped
// channels.  The copy is timed too; RowRestore measures it alone.
void run_row(benchmark::State &state, RowRoutine routine, const Format &f, bool masked, bool keyed,
             uint32_t opacity) {
    const RowData data = make_row_data(f, keyed);
    const morvane::RowParams params = row_params(f, opacity, keyed);
    std::vector<uint8_t> dst = data.dst;
    const std::size_t row_bytes = kRowPixels * f.bytes;
    std::size_t r = 0;
    for (auto _ : state) {
        const std::size_t at = r * row_bytes;
        std::memcpy(dst.data() + at, data.dst.data() + at, row_bytes);
        morvane::draw_row(routine, params, dst.data() + at, data.src.data() + at,
                          masked ? data.mask.data() + at : nullptr, kRowPixels);
        benchmark::ClobberMemory();
        r = r + 1 == kRows ? 0 : r + 1;
    }
    const auto pixels = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRowPixels);
    state.SetItemsProcessed(pixels);
    state.SetBytesProcessed(pixels * static_cast<int64_t>(f.bytes));  // destination bytes
    if (keyed) state.counters["keyed"] = data.keyed_fraction;
}

void run_restore(benchmark::State &state, const Format &f) {
    const RowData data = make_row_data(f, false);
    std::vector<uint8_t> dst = data.dst;
    const std::size_t row_bytes = kRowPixels * f.bytes;
    std::size_t r = 0;
    for (auto _ : state) {
        const std::size_t at = r * row_bytes;
        std::memcpy(dst.data() + at, data.dst.data() + at, row_bytes);
        benchmark::ClobberMemory();
        r = r + 1 == kRows ? 0 : r + 1;
    }
    const auto pixels = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRowPixels);
    state.SetItemsProcessed(pixels);
    state.SetBytesProcessed(pixels * static_cast<int64_t>(f.bytes));
}

const char *mode_name(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return "normal";
        case BlendMode::Add: return "add";
        case BlendMode::Sub: return "sub";
    }
    return "?";
}

}  // namespace

void register_row_benchmarks() {
    // select_row_routine is what the frame draws with; scalar_row_routine is
    // the reference it must match.  Where a vector routine serves the slot
    // (today: SSE2 for 4-byte pixels with byte channels), the difference
    // between the two is its gain; elsewhere the two agree.
    struct Chooser {
        const char *name;
        RowRoutine (*choose)(BlendMode, bool, morvane::PixelSize, const morvane::RowParams &);
    };
    const Chooser choosers[] = {{"select", morvane::select_row_routine},
                                {"scalar", [](BlendMode mode, bool masked, morvane::PixelSize size,
                                              const morvane::RowParams &) {
                                     return morvane::scalar_row_routine(mode, masked, size);
                                 }}};
    const BlendMode modes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Sub};
    // 128 of 256 is a half-strength blend; 256 is the script's 255.
    const uint32_t opacities[] = {128, 256};

    for (const Chooser &chooser : choosers) {
        for (BlendMode mode : modes) {
            for (bool masked : {false, true}) {
                for (const Format &f : kFormats) {
                    for (bool keyed : {false, true}) {
                        for (uint32_t opacity : opacities) {
                            const RowRoutine routine =
                                chooser.choose(mode, masked, f.size, row_params(f, opacity, keyed));
                            const std::string name = std::string("Row/") + chooser.name + "/" + mode_name(mode) +
                                                     (masked ? "/masked/" : "/unmasked/") + f.name +
                                                     (keyed ? "/key25" : "/nokey") + "/a" +
                                                     std::to_string(opacity);
                            benchmark::RegisterBenchmark(name.c_str(), run_row, routine, f, masked, keyed,
                                                         opacity);
                        }
                    }
                }
            }
        }
    }
    for (const Format &f : kFormats) {
        benchmark::RegisterBenchmark((std::string("RowRestore/") + f.name).c_str(), run_restore, f);
    }
}

}  // namespace bench
