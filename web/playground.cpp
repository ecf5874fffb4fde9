#include "web/playground.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "tools/preview/png_decode.h"
#include "tools/preview/png_io.h"
#include "tools/preview/report.h"
#include "tools/preview/runner.h"

namespace playground {
namespace {

using namespace preview;

// Just enough JSON writing for the objects and arrays the page reads.
class Json {
public:
    Json &begin() { return open('{'); }
    Json &end() { return close('}'); }
    Json &open_array() { return open('['); }
    Json &close_array() { return close(']'); }
    Json &key(const char *name) {
        separate();
        quoted(name);
        out_ << ':';
        first_ = true;
        return *this;
    }
    Json &string(const std::string &text) {
        separate();
        quoted(text);
        return *this;
    }
    Json &number(int64_t value) { return token(std::to_string(value)); }
    Json &boolean(bool value) { return token(value ? "true" : "false"); }
    Json &null() { return token("null"); }
    // Text that is already JSON, as one value.
    Json &embed(const std::string &json) { return token(json); }
    Json &strings(const std::vector<std::string> &items) {
        open_array();
        for (const std::string &item : items) string(item);
        return close_array();
    }
    Json &numbers(const std::vector<int64_t> &items) {
        open_array();
        for (int64_t item : items) number(item);
        return close_array();
    }
    std::string text() const { return out_.str(); }

private:
    // A comma before every value but the first of its object or array.
    void separate() {
        if (!first_) out_ << ',';
        first_ = false;
    }
    Json &token(const std::string &text) {
        separate();
        out_ << text;
        return *this;
    }
    Json &open(char bracket) {
        separate();
        out_ << bracket;
        first_ = true;
        return *this;
    }
    Json &close(char bracket) {
        out_ << bracket;
        first_ = false;
        return *this;
    }
    void quoted(const std::string &text) {
        out_ << '"';
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out_ << '\\' << char(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out_ << escaped;
            } else {
                out_ << char(c);
            }
        }
        out_ << '"';
    }
    std::ostringstream out_;
    bool first_ = true;
};

std::string failure(const std::string &error) {
    return Json().begin().key("ok").boolean(false).key("error").string(error).end().text();
}

// A name that is one file in the pictures' folder and nothing else.  A
// backslash is a character of the name, as it is in the scene's paths here.
bool plain_file_name(const std::string &name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == 0x7F) return false;
    return true;
}

const char *use_name(PictureUse use) {
    switch (use) {
        case PictureUse::Picture: return "picture";
        case PictureUse::AlphaMask: return "alpha";
        case PictureUse::LuminanceMask: return "luminance";
        case PictureUse::Sheet: return "sheet";
    }
    return "picture";
}

const char *pattern_name(PatternKind kind) {
    for (const PatternSyntax &p : pattern_syntax())
        if (p.kind == kind) return p.name;
    return "";
}

Json &rgb(Json &json, Rgb c) { return json.numbers({c.r, c.g, c.b}); }

// A pixel value and its channels as the display holds them (3-3-2 on 8 bits).
Json &pixel(Json &json, DisplayFormat format, Rgb colour) {
    const uint32_t value = pack(format, colour);
    const refhost::PixelFormat f = pixel_format(format);
    json.begin().key("value").number(value).key("channels");
    if (format == DisplayFormat::Indexed8) return json.numbers({(value >> 5) & 7, (value >> 2) & 7, value & 3}).end();
    const auto channel = [value](uint32_t mask) {
        uint32_t v = value & mask;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            v >>= 1;
        }
        return int64_t(v);
    };
    return json.numbers({channel(f.r_mask), channel(f.g_mask), channel(f.b_mask)}).end();
}

}  // namespace

struct Playground::Last {
    Scene scene;
    RgbImage before;  // the back buffer when the first command is called, made when first inspected
    RgbImage after;
    std::map<int32_t, RgbImage> surfaces;  // as the display holds them, made when first inspected
};

Playground::Playground(refhost::PluginBinding plugin) : plugin_(plugin) {}

Playground::~Playground() = default;

std::string Playground::add_image(const std::string &name, const std::vector<uint8_t> &bytes) {
    if (!plain_file_name(name)) return failure("'" + name + "' is not a plain file name");
    if (bytes.size() > kMaxFileBytes)
        return failure("'" + name + "' is " + std::to_string(bytes.size() >> 20) + " MiB; pictures are at most " +
                       std::to_string(kMaxFileBytes >> 20) + " MiB");
    // Too large a picture is refused from its header, before seconds of
    // decoding into hundreds of megabytes.
    uint32_t width = 0, height = 0;
    if (peek_png_size(bytes.data(), bytes.size(), &width, &height) &&
        (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)))
        return failure("'" + name + "' is " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels; surfaces are at most " + std::to_string(kMaxSide) + " on a side");
    PngPicture png;
    std::string error;
    if (!decode_png(bytes, &png, &error)) return failure("'" + name + "' is not a PNG that can be read: " + error);
    files_[name] = bytes;
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("name").string(name)
        .key("width").number(png.image.width)
        .key("height").number(png.image.height)
        .end()
        .text();
}

// Names as the scene writes them: the pictures' folder is the scene's own.
Scene Playground::parse_text(const std::string &text) const { return parse_scene_text(text, kSceneName, "."); }

// A picture not added reads as a missing file does, with the same message.
bool Playground::read(const std::string &name, std::vector<uint8_t> *bytes, std::string *error) const {
    const auto found = files_.find(name);
    if (found == files_.end()) {
        *error = std::strerror(ENOENT);
        return false;
    }
    *bytes = found->second;
    return true;
}

std::string Playground::run(const std::string &scene_text) {
    auto last = std::make_unique<Last>();
    std::vector<std::string> lines;
    Json draws;
    draws.open_array();
    try {
        last->scene = parse_text(scene_text);
        const Scene &scene = last->scene;
        SceneRun run(scene, plugin_, reader());
        for (const SurfaceDecl &decl : scene.surfaces) {
            if (!decl.auto_key) continue;
            lines.push_back(key_auto_line(decl, *run.colour_key(decl.number)));
        }
        RunEvents events;
        std::vector<std::string> notes;
        events.note = [&](const Step &, const std::string &note) { notes.push_back(note); };
        events.after_command = [&](const Step &step, const CommandStep &command, int32_t result) {
            const std::string text = command_text(command);
            lines.push_back(result_line(step, command, result));
            for (const std::string &note : notes) lines.push_back(note_line(note));
            draws.begin().key("line").number(step.where.line).key("text").string(text).key("result").number(result);
            draws.key("notes").strings(notes).end();
            notes.clear();
        };
        run.run_frame(frame_, events);
        last->after = run.picture();
    } catch (const SceneError &error) {
        return failure(error.what());
    } catch (const std::exception &error) {
        return failure(std::string("error: ") + error.what());
    }
    draws.close_array();

    const RgbImage &picture = last->after;
    width_ = picture.width;
    height_ = picture.height;
    rgba_.resize(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb c = picture.pixels[i];
        rgba_[4 * i] = c.r;
        rgba_[4 * i + 1] = c.g;
        rgba_[4 * i + 2] = c.b;
        rgba_[4 * i + 3] = 255;
    }
    const int bits = display_format_number(last->scene.format);
    last_ = std::move(last);
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("lines").strings(lines)
        .key("width").number(width_)
        .key("height").number(height_)
        .key("bits").number(bits)
        .key("draws").embed(draws.text())
        .end()
        .text();
}

std::string Playground::run_frame(const std::string &scene_text, int32_t frame) {
    frame_ = frame;
    std::string result = run(scene_text);
    frame_ = 0;
    return result;
}

std::string Playground::frames() const {
    const int32_t count = last_ ? last_->scene.frames : 1;
    const int32_t fps = last_ ? last_->scene.fps : kDefaultFps;
    return Json().begin().key("count").number(count).key("fps").number(fps).end().text();
}

std::string Playground::parse(const std::string &scene_text) const {
    Scene scene;
    try {
        scene = parse_text(scene_text);
    } catch (const std::exception &error) {
        return failure(error.what());
    }
    Json json;
    json.begin().key("ok").boolean(true).key("error").string("");
    json.key("display").begin().key("width").number(scene.width).key("height").number(scene.height);
    json.key("bits").number(display_format_number(scene.format)).end();
    json.key("surfaces").open_array();
    for (const SurfaceDecl &decl : scene.surfaces) {
        json.begin().key("number").number(decl.number).key("line").number(decl.where.line);
        json.key("file");
        if (decl.file.empty())
            json.null();
        else
            json.string(decl.file);
        json.key("pattern");
        if (decl.file.empty())
            json.string(pattern_name(decl.pattern.kind));
        else
            json.null();
        json.key("use").string(use_name(decl.use)).key("key");
        if (decl.key)
            rgb(json, *decl.key);
        else
            json.null();
        json.key("auto").boolean(decl.auto_key).key("threshold").number(decl.alpha_threshold);
        std::vector<std::string> fails;
        if (decl.fail_access) fails.push_back("access");
        if (decl.fail_lock) fails.push_back("lock");
        if (decl.fail_colorkey) fails.push_back("colorkey");
        json.key("fail").strings(fails).end();
    }
    json.close_array().key("steps").open_array();
    for (const Step &step : scene.steps) {
        json.begin().key("line").number(step.where.line).key("file").string(step.where.file).key("kind");
        if (const auto *command = std::get_if<CommandStep>(&step.action)) {
            std::vector<int64_t> args(command->args.begin(), command->args.end());
            json.string("command").key("command").string(command->command->name).key("args").numbers(args);
        } else if (const auto *clear = std::get_if<ClearStep>(&step.action)) {
            json.string("clear").key("colour");
            rgb(json, clear->colour);
        } else {
            json.string(std::holds_alternative<PaintStep>(step.action) ? "paint" : "text");
        }
        json.end();
    }
    return json.close_array().end().text();
}

// The scene's steps up to its first command run again: what the commands
// found.  Made only for the inspector, so that a redraw converts the back
// buffer once.
const RgbImage &Playground::before_picture() {
    if (last_->before.width != 0) return last_->before;
    Scene copy = last_->scene;
    const auto first = std::find_if(copy.steps.begin(), copy.steps.end(),
                                    [](const Step &step) { return std::holds_alternative<CommandStep>(step.action); });
    copy.steps.erase(first, copy.steps.end());
    try {
        SceneRun run(copy, plugin_, reader());
        run.run({});
        last_->before = run.picture();
    } catch (const std::exception &) {
        last_->before = last_->after;  // its pictures replaced since by ones that cannot be read
    }
    return last_->before;
}

const RgbImage &Playground::surface_picture(int32_t number) {
    auto found = last_->surfaces.find(number);
    if (found != last_->surfaces.end()) return found->second;
    // The surface as the display holds it (keyed pixels and all), copied whole
    // onto a back buffer of its size by the plug-in at full strength, so that
    // it comes from the same code as the run's own surfaces.
    Scene copy = last_->scene;
    const SurfaceDecl &decl = copy.surfaces.at(size_t(number));
    if (decl.file.empty()) {
        copy.width = decl.pattern.width;
        copy.height = decl.pattern.height;
    } else {
        std::vector<uint8_t> bytes;
        PngPicture png;
        std::string error;
        if (!read(decl.file, &bytes, &error) || !decode_png(bytes, &png, &error)) return last_->surfaces[number];
        copy.width = decl.use == PictureUse::Sheet ? 2 * png.image.width : png.image.width;
        copy.height = png.image.height;
    }
    copy.steps = {Step{decl.where, CommandStep{find_command("MorvaneBltFast"), {number, 0, 0, 0, 255}}}};
    try {
        SceneRun run(copy, plugin_, reader());
        run.run({});
        return last_->surfaces[number] = run.picture();
    } catch (const std::exception &) {
        // Its file replaced since the run by one that cannot be read: no reads.
        return last_->surfaces[number];
    }
}

std::string Playground::inspect(int32_t x, int32_t y) {
    if (!last_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return Json().begin().key("inside").boolean(false).end().text();
    const DisplayFormat format = last_->scene.format;
    Json json;
    json.begin().key("inside").boolean(true).key("x").number(x).key("y").number(y).key("before");
    pixel(json, format, before_picture().at(x, y)).key("after");
    pixel(json, format, last_->after.at(x, y)).key("reads").open_array();
    const auto read = [&](int line, const char *role, int32_t surface, int64_t sx, int64_t sy) {
        // A number no surface line declares reads nothing (the command gave -1).
        if (surface < 0 || size_t(surface) >= last_->scene.surfaces.size()) return;
        const RgbImage &image = surface_picture(surface);
        if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) return;
        json.begin().key("line").number(line).key("role").string(role).key("surface").number(surface);
        json.key("x").number(sx).key("y").number(sy).key("pixel");
        pixel(json, format, image.at(int32_t(sx), int32_t(sy))).end();
    };
    for (const Step &step : last_->scene.steps) {
        const auto *command = std::get_if<CommandStep>(&step.action);
        if (command == nullptr) continue;
        const auto arg = [command](const char *name) { return argument(*command, name).value_or(0); };
        const int64_t dx = int64_t(x) - arg("X");
        const int64_t dy = int64_t(y) - arg("Y");
        const bool rect = argument(*command, "WIDTH").has_value();
        if (rect && (dx < 0 || dy < 0 || dx >= arg("WIDTH") || dy >= arg("HEIGHT"))) continue;
        read(step.where.line, "source", arg("SURFACE"), dx + arg("LEFT"), dy + arg("TOP"));
        if (const std::optional<int32_t> mask = argument(*command, "MASK"))
            read(step.where.line, "mask", *mask, dx + arg("MASKLEFT"), dy + arg("MASKTOP"));
    }
    return json.close_array().end().text();
}

}  // namespace playground
