// Fuzz target for the scene language: any text parses into a scene that
// keeps the language's limits (display size, surface count, each command's
// number of arguments), or fails with a SceneError that names the scene;
// nothing else may come out (no other exception, crash or hang).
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

void check(const preview::Scene &scene) {
    using namespace preview;
    if (scene.width < 1 || scene.width > kMaxSide || scene.height < 1 || scene.height > kMaxSide)
        broken("a display of " + std::to_string(scene.width) + "x" + std::to_string(scene.height));
    if (scene.surfaces.size() > size_t(kMaxSurfaces)) broken("more surfaces than the limit");
    for (const Step &step : scene.steps) {
        const auto *command = std::get_if<CommandStep>(&step.action);
        if (command == nullptr) continue;
        const std::string at = " at line " + std::to_string(step.where.line);
        if (command->command == nullptr || command->args.size() != command->command->arguments.size())
            broken("a command with the wrong number of arguments" + at);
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
