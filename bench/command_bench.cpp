// Whole commands through the reference host: a 256 x 256 source drawn in the
// middle of a 640 x 480 back buffer, all surfaces in the back buffer's
// format.  Besides the rows this measures what every call pays: the host's
// depth, size and back-buffer operations, the probe's lock, the kernel's
// locks and colour-key query, and the host's call log (cleared every
// iteration so that it does not grow).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "host/reference_host.h"
#include "pixel_data.h"
#include "plugin/exports.h"

namespace bench {
namespace {

constexpr int32_t kBackWidth = 640;
constexpr int32_t kBackHeight = 480;
constexpr int32_t kSourceSide = 256;
constexpr int32_t kX = (kBackWidth - kSourceSide) / 2;
constexpr int32_t kY = (kBackHeight - kSourceSide) / 2;

// Surface numbers in the rig's registry.
enum Surface : int32_t { kPlain = 0, kKeyed = 1, kMask = 2, kTiny = 3 };

refhost::PixelFormat host_format(const Format &f) {
    switch (f.bits) {
        case 16: return refhost::PixelFormat::rgb565();
        case 24: return refhost::PixelFormat::rgb24();
        default: return refhost::PixelFormat::xrgb8888();
    }
}

void fill_rows(refhost::SoftwareSurface &s, const std::vector<uint8_t> &pixels, std::size_t bytes) {
    const auto row_bytes = static_cast<std::size_t>(s.width()) * bytes;
    for (int32_t y = 0; y < s.height(); ++y) {
        std::memcpy(s.row(y), pixels.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    }
}

// A configured host with random surfaces: kPlain (no colour key), kKeyed
// (a quarter of each row in key runs, key set), kMask (grey levels) and a
// 1 x 1 kTiny for the per-call overhead.
struct Rig {
    refhost::ReferenceHost host;
    std::vector<uint8_t> back_pixels;  // the back buffer as every iteration finds it
    std::size_t bytes;

    explicit Rig(const Format &f) : bytes(f.bytes) {
        std::mt19937 rng(kSeed + static_cast<uint32_t>(f.bits));
        const refhost::PixelFormat pf = host_format(f);
        const auto side = static_cast<std::size_t>(kSourceSide);

        host.log().set_recording(false);  // the benchmarks measure the plug-in, not the log
        refhost::SoftwareSurface &back = host.create_back_buffer(kBackWidth, kBackHeight, pf);
        back_pixels = random_pixels(f, static_cast<std::size_t>(kBackWidth) * kBackHeight, rng);
        fill_rows(back, back_pixels, bytes);

        host.add_surface(kSourceSide, kSourceSide, pf);
        fill_rows(host.surface(kPlain), random_pixels(f, side * side, rng), bytes);

        host.add_surface(kSourceSide, kSourceSide, pf);
        std::vector<uint8_t> keyed = random_pixels(f, side * side, rng);
        for (std::size_t y = 0; y < side; ++y) key_quarter(f, keyed.data() + y * side * f.bytes, side, rng);
        fill_rows(host.surface(kKeyed), keyed, bytes);
        host.surface(kKeyed).set_color_key(f.key);

        host.add_surface(kSourceSide, kSourceSide, pf);
        fill_rows(host.surface(kMask), grey_mask_pixels(f, side * side, rng), bytes);

        host.add_surface(1, 1, pf);
        fill_rows(host.surface(kTiny), random_pixels(f, 1, rng), bytes);

        host.configure(SetScriptSDK);
    }

    // Puts back the part of the back buffer that a centred source covers.
    void restore_back_buffer() {
        refhost::SoftwareSurface &back = host.back_buffer();
        const auto row_bytes = static_cast<std::size_t>(kBackWidth) * bytes;
        const auto offset = static_cast<std::size_t>(kX) * bytes;
        const auto span = static_cast<std::size_t>(kSourceSide) * bytes;
        for (int32_t y = kY; y < kY + kSourceSide; ++y) {
            std::memcpy(back.row(y) + offset, back_pixels.data() + static_cast<std::size_t>(y) * row_bytes + offset,
                        span);
        }
    }
};

struct CommandCase {
    const char *name;
    CommandFunction function;
    std::vector<int32_t> args;
    int64_t pixels;  // drawn per call
};

void run_command(benchmark::State &state, const Format &f, const CommandCase &c) {
    Rig rig(f);
    // Add and subtract saturate a back buffer drawn over again and again, so
    // it is put back between calls, outside the timing.  Not worth pausing
    // for a single pixel.
    const bool restore = c.pixels > 1;
    for (auto _ : state) {
        const int32_t result = refhost::call_command(c.function, c.args);
        rig.host.log().clear();
        if (result != 0) {
            state.SkipWithError(("command returned " + std::to_string(result)).c_str());
            break;
        }
        if (restore) {
            state.PauseTiming();
            rig.restore_back_buffer();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.pixels);
}

}  // namespace

void register_command_benchmarks() {
    const int64_t full = int64_t{kSourceSide} * kSourceSide;
    const CommandCase cases[] = {
        {"MorvaneBlt/normal/a128", fMorvaneBlt, {kPlain, kX, kY, 0, 128}, full},
        {"MorvaneBlt/add/a128", fMorvaneBlt, {kPlain, kX, kY, 1, 128}, full},
        {"MorvaneBlt/sub/a128", fMorvaneBlt, {kPlain, kX, kY, 2, 128}, full},
        {"MorvaneBlt/add/a255", fMorvaneBlt, {kPlain, kX, kY, 1, 255}, full},
        {"MorvaneBlt/normal/a128/key25", fMorvaneBlt, {kKeyed, kX, kY, 0, 128}, full},
        {"MorvaneBltA/normal/a128/mask", fMorvaneBltA, {kPlain, kX, kY, 0, 128, kMask}, full},
        {"MorvaneBltA/add/a128/mask", fMorvaneBltA, {kPlain, kX, kY, 1, 128, kMask}, full},
        {"MorvaneBltA/sub/a128/mask", fMorvaneBltA, {kPlain, kX, kY, 2, 128, kMask}, full},
        {"ExBltA/self", fExBltA, {kPlain, kX, kY, kPlain}, full},
        {"ExBltA/mask", fExBltA, {kPlain, kX, kY, kMask}, full},
        // One pixel: the cost of a call with next to no rows.
        {"MorvaneBlt/normal/a128/1x1", fMorvaneBlt, {kTiny, kX, kY, 0, 128}, 1},
        {"MorvaneBltA/normal/a128/1x1", fMorvaneBltA, {kTiny, kX, kY, 0, 128, kMask}, 1},
    };
    for (const CommandCase &c : cases) {
        for (const Format &f : kFormats) {
            const std::string name = std::string("Cmd/") + c.name + "/" + std::to_string(f.bits) + "bpp";
            benchmark::RegisterBenchmark(name.c_str(), run_command, f, c)->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace bench
