// The native side of the playground benchmark: the time the playground
// library takes to run a scene again, as the page does when a control moves
// (parse, surfaces, every draw, the picture as RGBA), without a browser.
//   playground_redraw SCENE RUNS PNG...   prints "best MS median MS"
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
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string result = page.run(scene);
        const auto stop = std::chrono::steady_clock::now();
        if (result.find("\"ok\":true") == std::string::npos) {
            std::fprintf(stderr, "playground_redraw: %s\n", result.c_str());
            return 2;
        }
        if (i > 0) times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());  // the first warms up
    }
    std::sort(times.begin(), times.end());
    std::printf("best %.3f median %.3f\n", times.front(), times[times.size() / 2]);
    return 0;
}
