// morvane_preview_bench: what the preview tool spends on a scene of many small
// sprite draws, against what every scene costs whatever it draws.
//
//   build/default/bench/morvane_preview_bench
//
// Names:
//   Preview/load      the scene's pictures read and its surfaces and
//                     1920x1080 back buffer made (SceneRun's constructor)
//   Preview/png       the back buffer after 2000 draws encoded as PNG, as
//                     the tool encodes it
//   Preview/encode/PICTURE/LEVEL/FILTERS
//                     the encoder's choices side by side, on a busy picture
//                     (the 2000 draws spread over a checkered screen) and a
//                     smooth one (the same 2000 at one spot); the counter
//                     "bytes" is the file's size.  kPreviewCompression in
//                     tools/preview/png_io.h is chosen by this table.
//   Preview/run/N     the steps run with notes on, as the tool runs them:
//                     N draws of a 48x48 sprite keyed from its alpha and
//                     masked by it, spread over the display
// The draws cost run/N minus run/1; bench/preview_scale times the whole
// tool the same way, start-up and file writing included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/preview/png_io.h"
#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

namespace {

using namespace preview;

// `draws` sprites spread over the display, or all at one spot; checkered
// as in bench/preview_scale, or black.
Scene sprite_scene(int draws, bool checkered = false, bool spread = true) {
    std::string text =
        "display 1920 1080 32\n"
        "surface 0 file art/bee.png key auto\n"
        "surface 1 file art/bee.png as alpha\n";
    if (checkered) text += "paint screen 0 0 checker 1920 1080 16 96 96 112 160 160 176\n";
    for (int i = 0; i < draws; ++i)
        text += "MorvaneBltA 0 " + std::to_string(spread ? i * 37 % 1872 : 936) + " " +
                std::to_string(spread ? i * 53 % 1032 : 516) + " " + std::to_string(i % 3) + " 128 1\n";
    return parse_scene_text(text, "sprites.scene", DOCS "/scenes");
}

const refhost::PluginBinding &plugin() {
    static const std::unique_ptr<refhost::LoadedPlugin> loaded = load_plugin(PLUGIN);
    return loaded->binding();
}

RunEvents with_notes() {
    RunEvents events;
    events.note = [](const Step &, const std::string &note) { benchmark::DoNotOptimize(note.data()); };
    events.after_command = [](const Step &, const CommandStep &, int32_t result) {
        benchmark::DoNotOptimize(result);
    };
    return events;
}

void load(benchmark::State &state) {
    const Scene scene = sprite_scene(1);
    for (auto _ : state) {
        SceneRun run(scene, plugin());
        benchmark::DoNotOptimize(&run);
    }
}
BENCHMARK(load)->Name("Preview/load")->Unit(benchmark::kMillisecond);

RgbImage picture_after(const Scene &scene) {
    SceneRun run(scene, plugin());
    run.run(with_notes());
    return run.picture();
}

void png(benchmark::State &state) {
    const RgbImage picture = picture_after(sprite_scene(2000));
    for (auto _ : state) benchmark::DoNotOptimize(encode_png(picture).data());
}
BENCHMARK(png)->Name("Preview/png")->Unit(benchmark::kMillisecond);

const char *const kFilterNames[] = {"none", "sub", "up", "paeth", "fast", "all"};

void encode(benchmark::State &state, bool busy, PngCompression compression) {
    static const RgbImage busy_picture = picture_after(sprite_scene(2000, true));
    static const RgbImage smooth_picture = picture_after(sprite_scene(2000, true, false));
    const RgbImage &picture = busy ? busy_picture : smooth_picture;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = encode_png(picture, compression);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(bytes);
}

// Level 9 with every filter was the tool's choice before this table.
const int register_encoders = [] {
    const PngCompression choices[] = {
        {9, PngFilters::All},  {9, PngFilters::Up},   {7, PngFilters::Fast}, {6, PngFilters::All},
        {6, PngFilters::Fast}, {6, PngFilters::Up},   {6, PngFilters::None}, {6, PngFilters::Paeth},
        {5, PngFilters::Fast}, {4, PngFilters::Fast}, {3, PngFilters::Fast}, {1, PngFilters::Fast},
    };
    for (const bool busy : {true, false})
        for (const PngCompression &c : choices) {
            const std::string name = std::string("Preview/encode/") + (busy ? "busy/" : "smooth/") +
                                     std::to_string(c.level) + "/" + kFilterNames[int(c.filters)];
            benchmark::RegisterBenchmark(name.c_str(), encode, busy, c)->Unit(benchmark::kMillisecond);
        }
    return 0;
}();

void steps(benchmark::State &state) {
    const Scene scene = sprite_scene(int(state.range(0)));
    SceneRun run(scene, plugin());
    const RunEvents events = with_notes();
    for (auto _ : state) run.run(events);
}
BENCHMARK(steps)->Name("Preview/run")->Arg(1)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
