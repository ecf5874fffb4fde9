// The native side of the playground benchmark: the time the playground
// library takes to run a scene again, as the page does when a control moves
// (parse, surfaces, every draw, the picture as RGBA), without a browser,
// and the first hover after each run (the inspector at the screen's centre).
//   playground_redraw SCENE RUNS PNG...
// prints "best MS median MS inspect best MS median MS"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "web/playground.h"

namespace {

std::vector<uint8_t> read_bytes(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: playground_redraw SCENE RUNS PNG...\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    const std::string scene{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int runs = std::max(1, std::atoi(argv[2]));
    playground::Playground page(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
    for (int i = 3; i < argc; ++i) {
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        const std::string added = page.add_image(name, read_bytes(argv[i]));
        if (added.find("\"ok\":true") == std::string::npos) {
            std::fprintf(stderr, "playground_redraw: %s\n", added.c_str());
            return 2;
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> times, hovers;
    for (int i = 0; i <= runs; ++i) {
        auto start = Clock::now();
        const std::string result = page.run(scene);
        const double run_time = since(start);
        if (result.find("\"ok\":true") == std::string::npos) {
            std::fprintf(stderr, "playground_redraw: %s\n", result.c_str());
            return 2;
        }
        start = Clock::now();
        page.inspect(page.width() / 2, page.height() / 2);
        const double hover_time = since(start);
        if (i == 0) continue;  // the first warms up
        times.push_back(run_time);
        hovers.push_back(hover_time);
    }
    std::sort(times.begin(), times.end());
    std::sort(hovers.begin(), hovers.end());
    std::printf("best %.3f median %.3f inspect best %.3f median %.3f\n", times.front(), times[times.size() / 2],
                hovers.front(), hovers[hovers.size() / 2]);
    return 0;
}
