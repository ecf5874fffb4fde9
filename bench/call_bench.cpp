// What a call costs apart from its pixels.  A script draws hundreds of small
// sprites a frame, so the fixed cost of a command counts as much as its rows.
//
//   Call/<command>/edge/<bpp>      a draw whose right edge meets the clip
//                                  rectangle's left: every host call and lock
//                                  of a real draw, no pixel
//   Call/<command>/1x1/<bpp>       one pixel
//   Call/<command>/32x24/<bpp>     one 32 x 24 sprite (items: pixels)
//   Call/host/<command>/<bpp>      the same host operations and locks as the
//                                  edge draw, made directly: the host's share
//                                  (the reference host with its log paused)
//   Call/select_row_routine/<bpp>  the routine choice alone, as the frame
//                                  makes it once a call
//   Call/lean/<command>/<shape>/<bpp>
//                                  the edge, 1x1 and 32x24 draws through a host
//                                  whose operations only answer (lean_host.h):
//                                  close to the plug-in's own cost
//
// The edge draw minus the host's share is the plug-in's own cost per call;
// the lean host shows it directly.  Compare a 32 x 24 sprite with the
// peers' per-tile calls in the table's sprite rows (768 pixels / Gpix/s).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_registry.h"
#include "lean_host.h"
#include "plugin/exports.h"
#include "plugin/host_ops.h"
#include "side_cases.h"

namespace bench {
namespace {

// The mask surface's number in a World.
constexpr int32_t kMaskNumber = 1;

const Commands kLinked{SetScriptSDK, fMorvaneBlt, fMorvaneBltA};

// A 640 x 480 screen with 32 x 24 sprite surfaces, as the side-by-side
// sprite cases draw it.
SideCase call_case(const Format &f, bool masked) {
    static constexpr Scene kScreen{"640x480", 640, 480, true};
    return SideCase{&kScreen, morvane::BlendMode::Normal, masked ? Weight::Mask : Weight::None, &f};
}

enum class Shape { Edge, OnePixel, Sprite };

// Places the draw for its shape; returns the pixels it draws.
int32_t shape_args(Shape shape, int32_t *args) {
    switch (shape) {
        case Shape::Edge: args[1] = -kTileWidth; return 0;
        case Shape::OnePixel:
            args[1] = 640 - 1;  // only the sprite's first column and row land on the screen
            args[2] = 480 - 1;
            return 1;
        case Shape::Sprite: return kTileWidth * kTileHeight;
    }
    return 0;
}


void run_call(benchmark::State &state, const Format &f, bool masked, Shape shape) {
    World world(call_case(f, masked), kLinked);
    const CommandFunction command = masked ? fMorvaneBltA : fMorvaneBlt;
    int32_t args[6] = {0, 100, 100, 0, side_opacity(), kMaskNumber};
    const int64_t pixels = shape_args(shape, args);
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(command(args));
        // The host's log grows by a dozen lines a call; cleared now and
        // then, it costs next to nothing per call.
        if (++calls % 1024 == 0) world.host().log().clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
}

// The host calls a keyed MorvaneBlt(A) makes, in its order, without the plug-in's work.
void run_host_share(benchmark::State &state, const Format &f, bool masked) {
    World world(call_case(f, masked), kLinked);
    using namespace morvane;
    int64_t calls = 0;
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        benchmark::DoNotOptimize(host_display_depth());
        intptr_t source_object = 0, mask_object = 0;
        lookup_surface(0, &source_object);
        lookup_surface(kMaskNumber, &mask_object);
        host_surface_size(source_object, &w, &h);
        if (masked) host_surface_size(mask_object, &w, &h);
        DisplaySurface *back = host_back_buffer();
        DDSURFACEDESC desc{};
        dd::lock_whole(back, &desc);
        dd::unlock(back);
        back = host_back_buffer();
        DisplaySurface *source = host_surface_interface(source_object);
        DisplaySurface *mask = masked ? host_surface_interface(mask_object) : nullptr;
        DDCOLORKEY key{};
        dd::get_color_key(source, DDCKEY_SRCBLT, &key);
        DDSURFACEDESC back_desc{}, source_desc{}, mask_desc{};
        dd::lock_whole(back, &back_desc);
        dd::lock_whole(source, &source_desc);
        if (masked) dd::lock_whole(mask, &mask_desc);
        dd::unlock(back);
        dd::unlock(source);
        if (masked) dd::unlock(mask);
        benchmark::DoNotOptimize(back_desc.lpSurface);
        if (++calls % 1024 == 0) world.host().log().clear();
    }
}

void run_select(benchmark::State &state, const Format &f) {
    const morvane::RowParams params = row_params(f, side_opacity(), true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(morvane::select_row_routine(morvane::BlendMode::Normal, false, f.size, params));
    }
}

#if !defined(_WIN32)
void run_lean_call(benchmark::State &state, const Format &f, bool masked, Shape shape) {
    LeanHost host(640, 480, kTileWidth, kTileHeight, 2, static_cast<uint32_t>(f.bits), f.channel[0], f.channel[1],
                  f.channel[2]);
    host.surface(0).has_key = true;
    host.surface(0).key = f.key;
    host.configure(SetScriptSDK);
    const CommandFunction command = masked ? fMorvaneBltA : fMorvaneBlt;
    int32_t args[6] = {0, 100, 100, 0, side_opacity(), kMaskNumber};
    const int64_t pixels = shape_args(shape, args);
    for (auto _ : state) benchmark::DoNotOptimize(command(args));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
}
#endif

}  // namespace

void register_call_benchmarks() {
    const Format *formats[] = {&kSideFormats[0], &kSideFormats[2], &kSideFormats[3]};
    const struct {
        const char *name;
        Shape shape;
    } shapes[] = {{"edge", Shape::Edge}, {"1x1", Shape::OnePixel}, {"32x24", Shape::Sprite}};
    for (bool masked : {false, true}) {
        const std::string command = masked ? "MorvaneBltA/mask" : "MorvaneBlt";
        for (const Format *f : formats) {
            const std::string bpp = std::to_string(f->bits) + "bpp";
            for (const auto &s : shapes) {
                benchmark::RegisterBenchmark(("Call/" + command + "/" + s.name + "/" + bpp).c_str(), run_call, *f,
                                             masked, s.shape);
            }
            benchmark::RegisterBenchmark(("Call/host/" + command + "/" + bpp).c_str(), run_host_share, *f, masked);
            if (!masked) benchmark::RegisterBenchmark(("Call/select_row_routine/" + bpp).c_str(), run_select, *f);
#if !defined(_WIN32)
            for (const auto &s : shapes) {
                benchmark::RegisterBenchmark(("Call/lean/" + command + "/" + s.name + "/" + bpp).c_str(),
                                             run_lean_call, *f, masked, s.shape);
            }
#endif
        }
    }
}

}  // namespace bench
