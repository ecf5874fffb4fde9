// Fuzz target for the scene language: any text parses into a scene that
// keeps the language's limits (display size, surface count, each command's
// number of arguments, the frame count and rate, every frame's numbers), or
// fails with a SceneError that names the scene; nothing else may come out
// (no other exception, crash or hang).
// There is no file system here: every include is a read error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "tools/preview/scene.h"

namespace {

[[noreturn]] void broken(const std::string &what) {
    std::fprintf(stderr, "scene fuzz: %s\n", what.c_str());
    std::abort();
}

bool no_files(const std::string &, std::vector<uint8_t> *, std::string *error) {
    *error = "no files here";
    return false;
}

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// A step as some frame runs it: what parsing promised of every frame.
void check_step(const preview::Scene &scene, const preview::Step &step) {
    using namespace preview;
    const std::string at = " at line " + std::to_string(step.where.line) + ", frame " + std::to_string(step.where.frame);
    if (const auto *command = std::get_if<CommandStep>(&step.action)) {
        if (command->command == nullptr || command->args.size() != command->command->arguments.size())
            broken("a command with the wrong number of arguments" + at);
    } else if (const auto *paint = std::get_if<PaintStep>(&step.action)) {
        const Pattern &p = paint->pattern;
        const bool target = paint->target == kScreen || within(paint->target, 0, int32_t(scene.surfaces.size()) - 1);
        if (!target || !within(paint->x, -kMaxPosition, kMaxPosition) || !within(paint->y, -kMaxPosition, kMaxPosition) ||
            !within(p.width, 1, kMaxSide) || !within(p.height, 1, kMaxSide))
            broken("a paint line outside the limits" + at);
    } else if (!step.ramps.empty()) {
        broken("a ramp in a line whose numbers cannot change" + at);
    }
}

void check(const preview::Scene &scene) {
    using namespace preview;
    if (scene.width < 1 || scene.width > kMaxSide || scene.height < 1 || scene.height > kMaxSide)
        broken("a display of " + std::to_string(scene.width) + "x" + std::to_string(scene.height));
    if (scene.surfaces.size() > size_t(kMaxSurfaces)) broken("more surfaces than the limit");
    if (!within(scene.frames, 1, kMaxFrames) || !within(scene.fps, 1, kMaxFps))
        broken(std::to_string(scene.frames) + " frames at " + std::to_string(scene.fps) + " a second");
    for (const Step &step : scene.steps) check_step(scene, step);
    // The first, second, middle and last frames: parsing checked them all,
    // so none may throw.
    for (const int32_t frame : {0, 1, scene.frames / 2, scene.frames - 1}) {
        if (frame >= scene.frames) continue;
        for (const Step &step : frame_steps(scene, frame)) check_step(scene, step);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        check(preview::parse_scene_text(text, "fuzz.scene", ".", no_files));
    } catch (const preview::SceneError &e) {
        if (std::string(e.what()).rfind("fuzz.scene", 0) != 0)
            broken(std::string("an error naming no scene: ") + e.what());
    } catch (const std::exception &e) {
        broken(std::string("an exception that is no SceneError: ") + e.what());
    }
    return 0;
}
