// morvane_preview_bench: what the preview tool spends on a scene of many small
// sprite draws, against what every scene costs whatever it draws.
//
//   build/default/bench/morvane_preview_bench
//
// Names:
//   Preview/load      the scene's pictures read and its surfaces and
//                     1920x1080 back buffer made (SceneRun's constructor)
//   Preview/png       the back buffer after 2000 draws encoded as PNG
//   Preview/run/N     the steps run with notes on, as the tool runs them:
//                     N draws of a 48x48 sprite keyed from its alpha and
//                     masked by it, spread over the display
// The draws cost run/N minus run/1; bench/preview_scale times the whole
// tool the same way, start-up and file writing included.
#include <benchmark/benchmark.h>

#include "tools/preview/png_io.h"
#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

namespace {

using namespace preview;

Scene sprite_scene(int draws) {
    std::string text =
        "display 1920 1080 32\n"
        "surface 0 file art/bee.png key auto\n"
        "surface 1 file art/bee.png as alpha\n";
    for (int i = 0; i < draws; ++i)
        text += "MorvaneBltA 0 " + std::to_string(i * 37 % 1872) + " " + std::to_string(i * 53 % 1032) + " " +
                std::to_string(i % 3) + " 128 1\n";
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

void png(benchmark::State &state) {
    const Scene scene = sprite_scene(2000);
    SceneRun run(scene, plugin());
    run.run(with_notes());
    const RgbImage picture = run.picture();
    for (auto _ : state) benchmark::DoNotOptimize(encode_png(picture).data());
}
BENCHMARK(png)->Name("Preview/png")->Unit(benchmark::kMillisecond);

void steps(benchmark::State &state) {
    const Scene scene = sprite_scene(int(state.range(0)));
    SceneRun run(scene, plugin());
    const RunEvents events = with_notes();
    for (auto _ : state) run.run(events);
}
BENCHMARK(steps)->Name("Preview/run")->Arg(1)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
