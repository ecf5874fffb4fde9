// Scenes: the text files the preview tool runs.  One declaration or step a
// line, `#` to the end of the line is a comment; docs/scene-language.md
// describes the language.  Parsing checks everything that can be checked
// without running the plug-in (every frame's numbers too), so that a scene
// with a mistake draws nothing.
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
    // The frame a step of an animated scene runs in, for the lines printed
    // about it; -1 for a scene of one frame.
    int32_t frame = -1;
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

// A number that changes with the frame f of a scene of N frames:
//   A..B      A + floor((B - A) * f / (N - 1))           (A when N is 1)
//   A..B..A   with g = min(f, N - 1 - f), A + floor((B - A) * 2g / (N - 1))
//   A+S%M     (A + S * f) mod M, from 0 to M - 1
// in 64-bit integers, rounded towards minus infinity.
struct Ramp {
    enum class Kind { Line, ThereAndBack, Step };
    Kind kind = Kind::Line;
    int64_t from = 0;     // A
    int64_t to = 0;       // B
    int64_t step = 0;     // S
    int64_t modulus = 1;  // M, at least 1

    // The value at `frame`; false when the arithmetic leaves 64 bits.
    bool value_at(int32_t frame, int32_t frames, int64_t *value) const;
    // As a scene writes it: "1..255", "0..96..0", "0+-48%192".
    std::string text() const;
};

// Which number of a paint line a ramp stands for, in the order they are
// written; a pattern without a cell has no kPaintCell.
enum PaintNumber : int {
    kPaintTarget,
    kPaintX,
    kPaintY,
    kPaintWidth,
    kPaintHeight,
    kPaintCell,
    kPaintFirstRed,  // then green and blue
    kPaintSecondRed = kPaintFirstRed + 3,
    kPaintNumbers = kPaintSecondRed + 3,
};

// A ramp in place of one of a step's numbers.
struct RampedNumber {
    int slot = 0;  // a command's argument index, or a PaintNumber
    Ramp ramp;
    int64_t min = 0, max = 0;  // what every frame's value must lie in
    std::string what;          // "argument 2 (X) of MorvaneBlt", for messages
};

struct Step {
    Location where;
    // With frame 0's numbers; frame_steps() gives another frame's.
    std::variant<ClearStep, PaintStep, TextStep, CommandStep> action;
    std::vector<RampedNumber> ramps = {};  // only in commands and paint lines
};

constexpr int32_t kMaxFrames = 3600;
constexpr int32_t kMaxFps = 120;
constexpr int32_t kDefaultFps = 30;

struct Scene {
    int32_t width = 0;
    int32_t height = 0;
    DisplayFormat format = DisplayFormat::Xrgb32;
    std::vector<SurfaceDecl> surfaces;  // surface n at index n
    std::vector<Step> steps;            // in the order they run
    // `frames N` and `fps F`: each frame runs the steps from the top.
    int32_t frames = 1;
    int32_t fps = kDefaultFps;

    bool animated() const { return frames > 1; }
};

// The steps of frame `frame` (0 to scene.frames - 1): the scene's steps with
// each ramp's value for that frame in place.  Parsing checked every frame's
// values, so this cannot fail; std::out_of_range for a frame past the end.
std::vector<Step> frame_steps(const Scene &scene, int32_t frame);
// One step's numbers at `frame` of `frames`.
Step step_at_frame(const Step &step, int32_t frame, int32_t frames);

// The command as a scene line: "MorvaneBlt 0 10 10 0 128" (the numbers it
// holds: frame_steps() puts a frame's in place of the ramps).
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
