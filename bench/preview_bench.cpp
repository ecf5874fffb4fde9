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
//   Preview/parse/N   a scene of N such draws parsed, each with a ramp on X
//                     and one on the opacity over 3600 frames (the most),
//                     every frame's values checked
//   Preview/frame/N   one frame after another of that scene run, each from
//                     the top (surfaces and back buffer as made), with notes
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

std::string animated_text(int draws) {
    std::string text =
        "display 1920 1080 32\n"
        "frames 3600\n"
        "surface 0 file art/bee.png key auto\n"
        "surface 1 file art/bee.png as alpha\n";
    for (int i = 0; i < draws; ++i)
        text += "MorvaneBltA 0 " + std::to_string(i * 37 % 1872) + ".." + std::to_string(i * 53 % 1872) + " " +
                std::to_string(i * 53 % 1032) + " " + std::to_string(i % 3) + " 1..255..1 1\n";
    return text;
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

void parse(benchmark::State &state) {
    const std::string text = animated_text(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parse_scene_text(text, "sprites.scene", DOCS "/scenes").frames);
}
BENCHMARK(parse)->Name("Preview/parse")->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void frames(benchmark::State &state) {
    const Scene scene = parse_scene_text(animated_text(int(state.range(0))), "sprites.scene", DOCS "/scenes");
    SceneRun run(scene, plugin());
    const RunEvents events = with_notes();
    int32_t frame = 0;
    for (auto _ : state) {
        run.run_frame(frame, events);
        frame = (frame + 1) % scene.frames;
    }
}
BENCHMARK(frames)->Name("Preview/frame")->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
