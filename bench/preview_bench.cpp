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
//   Preview/parse/N   a scene of N such draws parsed, each with a ramp on X
//                     and one on the opacity over 3600 frames (the most),
//                     every frame's values checked
//   Preview/frame/N   one frame after another of that scene run, each from
//                     the top (surfaces and back buffer as made), with notes
//   Preview/refuse/tool, Preview/refuse/page
//                     a 10000x10000 PNG refused for its size, as a scene's
//                     surface and as a picture dropped on the playground;
//                     the counter "peak_MB" is the most memory allocated at
//                     once while refusing it.
// The draws cost run/N minus run/1; bench/preview_scale times the whole
// tool the same way, start-up and file writing included.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tools/preview/png_io.h"
#include "tools/preview/runner.h"
#include "tools/preview/scene.h"
#include "web/playground.h"

// Every allocation counted, for the refusals' peak memory.
namespace {
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void *counted(size_t size) {
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const size_t live = g_live += malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void uncounted(void *p) {
    if (p == nullptr) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void operator delete(void *p) noexcept { uncounted(p); }
void operator delete[](void *p) noexcept { uncounted(p); }
void operator delete(void *p, size_t) noexcept { uncounted(p); }
void operator delete[](void *p, size_t) noexcept { uncounted(p); }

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
// A black 10000x10000 RGB PNG, compressed as it would be (300 MB of rows
// become a few hundred kilobytes), in a file of its own.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() { std::remove(path.c_str()); }
};

const std::string &huge_png_file() {
    static const TemporaryFile file{[] {
        const uint32_t side = 10000;
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const auto chunk = [&png](const char *type, const std::vector<uint8_t> &body) {
            for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(body.size() >> shift));
            std::vector<uint8_t> typed(type, type + 4);
            typed.insert(typed.end(), body.begin(), body.end());
            png.insert(png.end(), typed.begin(), typed.end());
            const uLong crc = crc32(0, typed.data(), uInt(typed.size()));
            for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
        };
        std::vector<uint8_t> header;
        for (int twice = 0; twice < 2; ++twice)
            for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(side >> shift));
        header.insert(header.end(), {8, 2, 0, 0, 0});
        chunk("IHDR", header);
        std::vector<uint8_t> row(1 + 3 * size_t(side), 0), data(1 << 20);
        z_stream z{};
        deflateInit(&z, 9);
        for (uint32_t y = 0; y < side; ++y) {
            z.next_in = row.data();
            z.avail_in = uInt(row.size());
            const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = data.data();
                z.avail_out = uInt(data.size());
                deflate(&z, flush);
                chunk("IDAT", std::vector<uint8_t>(data.data(), z.next_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
        }
        deflateEnd(&z);
        chunk("IEND", {});
        const std::string name = "/tmp/morvane-preview-bench-huge-" + std::to_string(getpid()) + ".png";
        std::string error;
        if (!write_file_atomically(name, png, &error)) std::abort();
        return name;
    }()};
    return file.path;
}

// Runs `refuse` once an iteration and reports the most memory it held at
// once beyond what was allocated before.
template <typename Refuse>
void measure_refusal(benchmark::State &state, Refuse refuse) {
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = g_live.load();
        g_peak.store(before);
        refuse();
        peak = std::max(peak, g_peak.load() - before);
    }
    state.counters["peak_MB"] = double(peak) / 1e6;
}

void refuse_in_tool(benchmark::State &state) {
    const std::string &file = huge_png_file();
    const Scene scene = parse_scene_text("display 64 64 32\nsurface 0 file " + file + "\n", "huge.scene", "/");
    measure_refusal(state, [&] {
        try {
            SceneRun run(scene, plugin());
            state.SkipWithError("the huge picture was not refused");
        } catch (const SceneError &) {
        }
    });
}
BENCHMARK(refuse_in_tool)->Name("Preview/refuse/tool")->Unit(benchmark::kMillisecond);

void refuse_in_page(benchmark::State &state) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file_bytes(huge_png_file(), &bytes, &error)) std::abort();
    playground::Playground page(plugin());
    measure_refusal(state, [&] {
        if (page.add_image("huge.png", bytes).find("\"ok\":false") == std::string::npos)
            state.SkipWithError("the huge picture was not refused");
    });
}
BENCHMARK(refuse_in_page)->Name("Preview/refuse/page")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
