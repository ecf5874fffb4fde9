// Scenes: the text files the preview tool runs.  One declaration or step a
// line, `#` to the end of the line is a comment; docs/preview.md describes
// the language.  Parsing checks everything that can be checked without
// running the plug-in, so that a scene with a mistake draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "tools/preview/patterns.h"
#include "tools/preview/pixels.h"

namespace preview {

struct Location {
    std::string file;
    int line = 0;  // 0: the file as a whole
};

// what() is "FILE:LINE: error: MESSAGE".
class SceneError : public std::runtime_error {
public:
    SceneError(const Location &where, const std::string &message);
    const Location &where() const { return where_; }
    const std::string &message() const { return message_; }

private:
    Location where_;
    std::string message_;
};

// A plug-in command as a script calls it.
struct CommandSyntax {
    const char *name;
    std::vector<const char *> arguments;  // argument names, for messages
    // Indices of the arguments that are surface numbers; a scene may name
    // one that no surface line declares, as a script may.
    std::vector<int> surface_arguments;
};
const std::vector<CommandSyntax> &command_syntax();
const CommandSyntax *find_command(const std::string &name);

// What a surface makes of its PNG.
enum class PictureUse {
    Picture,        // the colours; alpha only decides which pixels become the key
    AlphaMask,      // grey: the alpha in every channel
    LuminanceMask,  // grey: the colours' luminance, alpha ignored
    Sheet,          // twice as wide: the picture on the left, its alpha mask on the right
};

struct SurfaceDecl {
    Location where;
    int32_t number = 0;
    std::string file;  // path of the PNG, resolved against the scene's folder; empty for a pattern
    Pattern pattern;   // when file is empty
    PictureUse use = PictureUse::Picture;
    std::optional<Rgb> key;  // given with `key R G B`
    bool auto_key = false;   // `key auto`: a colour the picture does not use
    // With a key, a PNG's pixels whose alpha is below this become the key colour.
    int alpha_threshold = 128;
    // Faults a game's surface can have (`fail access|lock|colorkey`): the
    // engine's surface access gives null (a lost surface), Lock is refused
    // (a surface busy elsewhere), GetColorKey is refused.
    bool fail_access = false;
    bool fail_lock = false;
    bool fail_colorkey = false;

    bool keyed() const { return key.has_value() || auto_key; }
};

constexpr int32_t kScreen = -1;  // paint and text target: the back buffer

struct ClearStep {
    Rgb colour;
};
struct PaintStep {
    int32_t target = kScreen;
    int32_t x = 0;
    int32_t y = 0;
    Pattern pattern;
};
struct TextStep {
    int32_t target = kScreen;
    int32_t x = 0;
    int32_t y = 0;
    Rgb colour;
    std::string text;
};
struct CommandStep {
    const CommandSyntax *command = nullptr;
    std::vector<int32_t> args;
};

struct Step {
    Location where;
    std::variant<ClearStep, PaintStep, TextStep, CommandStep> action;
};

struct Scene {
    int32_t width = 0;
    int32_t height = 0;
    DisplayFormat format = DisplayFormat::Xrgb32;
    std::vector<SurfaceDecl> surfaces;  // surface n at index n
    std::vector<Step> steps;            // in the order they run
};

// The command as a scene line: "MorvaneBlt 0 10 10 0 128".
std::string command_text(const CommandStep &step);
// The argument the command's syntax names `name` ("X", "MASK"); nullopt
// when the command takes no such argument.
std::optional<int32_t> argument(const CommandStep &step, const char *name);

// Reads a file a scene names (an `include`, a surface's `file`): its bytes,
// or false with *error set.  A page supplies files from memory this way, or
// none at all.
using FileReader = std::function<bool(const std::string &name, std::vector<uint8_t> *bytes, std::string *error)>;

// Reads and parses a scene; `include` paths, like PNG paths, are relative
// to the folder of the file that names them.  Throws SceneError.
Scene parse_scene_file(const std::string &path);
// Parses `text` as the contents of a file called `name` in `folder`; the
// files it includes are read through `reader`, from disk when it is empty.
Scene parse_scene_text(const std::string &text, const std::string &name, const std::string &folder = ".",
                       const FileReader &reader = {});

// Limits a scene must keep to.
constexpr int32_t kMaxSide = 4096;  // display and surface width and height
constexpr int32_t kMaxSurfaces = 256;
constexpr int32_t kMaxPosition = 65536;  // |x| and |y| of paint and text
constexpr int kMaxIncludeDepth = 8;

}  // namespace preview
