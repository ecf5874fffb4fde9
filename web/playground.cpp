#include "web/playground.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "tools/preview/apng_write.h"
#include "tools/preview/png_decode.h"
#include "tools/preview/png_io.h"
#include "tools/preview/report.h"
#include "tools/preview/runner.h"

// The project's version and the commit it was built from, from the build.
#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif
#ifndef MORVANE_SOURCE
#define MORVANE_SOURCE ""
#endif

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
        out_ += ':';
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
    std::string text() const { return out_; }

private:
    // A comma before every value but the first of its object or array.
    void separate() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    Json &token(const std::string &text) {
        separate();
        out_ += text;
        return *this;
    }
    Json &open(char bracket) {
        separate();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    Json &close(char bracket) {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    // Appended a run at a time: answers for long scenes hold megabytes.
    void quoted(const std::string &text) {
        out_ += '"';
        size_t plain = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c != '"' && c != '\\' && c >= 0x20) continue;
            out_.append(text, plain, i - plain);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += char(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out_ += escaped;
            }
            plain = i + 1;
        }
        out_.append(text, plain, std::string::npos);
        out_ += '"';
    }
    std::string out_;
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
Json &pixel(Json &json, DisplayFormat format, uint32_t value) {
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

// A draw as --trace shows it.
struct Traced {
    std::string command;  // its first line
    int32_t result = 0;
    std::vector<std::string> calls;
    std::vector<std::string> notes;
};

bool same_surface(const SurfaceDecl &a, const SurfaceDecl &b) {
    return a.where.file == b.where.file && a.where.line == b.where.line && a.number == b.number && a.file == b.file &&
           (!a.file.empty() || a.pattern == b.pattern) && a.use == b.use && a.key == b.key &&
           a.auto_key == b.auto_key && a.alpha_threshold == b.alpha_threshold && a.fail_access == b.fail_access &&
           a.fail_lock == b.fail_lock && a.fail_colorkey == b.fail_colorkey;
}

// Whether two steps are the same but for a command's arguments (`args`:
// whether those are the same too).
bool same_but_arguments(const Step &a, const Step &b, bool *args) {
    *args = true;
    if (a.where.file != b.where.file || a.where.line != b.where.line || a.action.index() != b.action.index())
        return false;
    if (const auto *x = std::get_if<CommandStep>(&a.action)) {
        const auto &y = std::get<CommandStep>(b.action);
        *args = x->args == y.args;
        return x->command == y.command;
    }
    if (const auto *x = std::get_if<ClearStep>(&a.action)) return x->colour == std::get<ClearStep>(b.action).colour;
    if (const auto *x = std::get_if<PaintStep>(&a.action)) {
        const auto &y = std::get<PaintStep>(b.action);
        return x->target == y.target && x->x == y.x && x->y == y.y && x->pattern == y.pattern;
    }
    const auto &x = std::get<TextStep>(a.action);
    const auto &y = std::get<TextStep>(b.action);
    return x.target == y.target && x.x == y.x && x.y == y.y && x.colour == y.colour && x.text == y.text;
}

}  // namespace

// What the last run kept for the inspector and the trace: nothing is run
// again to answer them.
struct Playground::Last {
    Scene scene;
    std::unique_ptr<SceneRun> run;  // its host holds the surfaces as the draws left them
    std::map<int, Traced> traces;   // by line of the scene text
    int32_t frame = 0;              // the frame run
    // What printed() needs: the `key auto` lines, and each command's
    // result and notes in the order they ran.
    std::vector<std::string> key_lines;
    struct Drawn {
        int32_t result = 0;
        std::vector<std::string> notes;
    };
    std::vector<Drawn> drawn;
    std::vector<std::string> draws;  // each command's part of the answer's "draws"
    uint64_t serial = 0;  // which run this was, counted from 1
    uint64_t pictures = 0;  // the pictures' generation it ran with
};

// An animation being saved with the caller's compression.
struct Playground::Saving {
    Scene scene;
    std::unique_ptr<ApngWriter> writer;
    int32_t next = 0;                // the frame apng_next() runs
    std::optional<ApngPart> part;    // the part waiting for its stream
    RgbImage frame;                  // the frame it is part of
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
    cache_.clear();  // surfaces made from the picture this one replaces
    ++pictures_;
    const bool transparent = std::any_of(png.alpha.begin(), png.alpha.end(), [](uint8_t a) { return a < 255; });
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("name").string(name)
        .key("width").number(png.image.width)
        .key("height").number(png.image.height)
        .key("transparent").boolean(transparent)
        .end()
        .text();
}

// Names as the scene writes them: the pictures' folder is the scene's own.
Scene Playground::parse_text(const std::string &text) const { return parse_scene_text(text, kSceneName, "."); }

// A path with folders finds a picture added under its last part, since a
// dropped file comes without the folders a scene names it in.
const std::vector<uint8_t> *Playground::find(const std::string &name) const {
    auto found = files_.find(name);
    if (found == files_.end()) {
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) found = files_.find(name.substr(slash + 1));
    }
    return found == files_.end() ? nullptr : &found->second;
}

// A picture not added reads as a missing file does, with the same message.
bool Playground::read(const std::string &name, std::vector<uint8_t> *bytes, std::string *error) const {
    const std::vector<uint8_t> *found = find(name);
    if (found == nullptr) {
        *error = std::strerror(ENOENT);
        return false;
    }
    *bytes = *found;
    return true;
}

std::string Playground::run(const std::string &scene_text) { return run_scene(scene_text, 0, true); }

std::string Playground::run_frame(const std::string &scene_text, int32_t frame) {
    return run_scene(scene_text, frame, true);
}

std::string Playground::run_brief(const std::string &scene_text, int32_t frame) {
    return run_scene(scene_text, frame, false);
}

// The first step of `scene` that is not as the last run had it, when the
// two differ only in commands' arguments from there on (steps.size() when
// not at all): a still scene, the same display, surfaces and pictures.
std::optional<size_t> Playground::continues(const Scene &scene) const {
    if (!last_ || last_->frame != 0 || scene.animated() || last_->scene.animated() || last_->pictures != pictures_)
        return std::nullopt;
    const Scene &old = last_->scene;
    if (scene.width != old.width || scene.height != old.height || scene.format != old.format ||
        scene.surfaces.size() != old.surfaces.size() || scene.steps.size() != old.steps.size())
        return std::nullopt;
    for (size_t i = 0; i < scene.surfaces.size(); ++i)
        if (!same_surface(scene.surfaces[i], old.surfaces[i])) return std::nullopt;
    size_t first = scene.steps.size();
    for (size_t i = 0; i < scene.steps.size(); ++i) {
        bool args = true;
        if (!same_but_arguments(scene.steps[i], old.steps[i], &args)) return std::nullopt;
        if (!args && first == scene.steps.size()) first = i;
    }
    return first;
}

void Playground::focus(int32_t line) { focus_line_ = line; }

// Where the runs keep the picture, most wanted first: before the focused
// draw, before the last change, and in a long scene at each quarter, so that
// the first edit after another draw is chosen runs from near it.
std::vector<size_t> Playground::keep_points(const Scene &scene, std::optional<size_t> change) const {
    std::vector<size_t> points;
    for (size_t i = 0; i < scene.steps.size(); ++i)
        if (scene.steps[i].where.file == kSceneName && scene.steps[i].where.line == focus_line_) points.push_back(i);
    if (change && *change < scene.steps.size()) points.push_back(*change);
    if (scene.steps.size() >= 1000)
        for (size_t quarter = 3; quarter >= 1; --quarter) points.push_back(scene.steps.size() * quarter / 4);
    return points;
}

std::string Playground::run_scene(const std::string &scene_text, int32_t frame, bool printed) {
    std::unique_ptr<Last> fresh;
    Last *last = nullptr;
    std::vector<std::string> lines;
    Json missing;
    missing.open_array();
    try {
        Scene parsed = parse_text(scene_text);
        for (const SurfaceDecl &decl : parsed.surfaces)
            if (!decl.file.empty() && find(decl.file) == nullptr)
                missing.begin().key("line").number(decl.where.line).key("name").string(decl.file).end();
        // An edit of arguments alone runs from the state kept before the
        // focused draw (or the last change) when it lies before the change.
        const std::optional<size_t> change = frame == 0 ? continues(parsed) : std::nullopt;
        const std::optional<size_t> kept = change ? last_->run->kept_at_or_before(*change) : std::nullopt;
        const bool resume = kept.has_value();
        if (resume) {
            last = last_.get();
            last->scene = std::move(parsed);  // the run reads this object
            size_t commands = 0;
            for (size_t i = 0; i < *kept; ++i) commands += std::holds_alternative<CommandStep>(last->scene.steps[i].action);
            last->drawn.resize(commands);
            last->draws.resize(commands);
        } else {
            fresh = std::make_unique<Last>();
            last = fresh.get();
            last->scene = std::move(parsed);
            last->run = std::make_unique<SceneRun>(last->scene, plugin_, reader(), &cache_);
            for (const SurfaceDecl &decl : last->scene.surfaces) {
                if (!decl.auto_key) continue;
                last->key_lines.push_back(key_auto_line(decl, *last->run->colour_key(decl.number)));
            }
        }
        const Scene &scene = last->scene;
        SceneRun &run = *last->run;
        if (!scene.animated()) run.keep_before(keep_points(scene, change));
        RunEvents events;
        events.keep_before_commands = true;
        Traced traced;
        events.before_command = [&](const Step &step, const CommandStep &command) {
            traced.command = trace_command_line(step, command);
            traced.calls.clear();
            traced.notes.clear();
        };
        events.host_call = [&](const std::string &call) { traced.calls.push_back(call); };
        events.note = [&](const Step &, const std::string &note) { traced.notes.push_back(note); };
        events.after_command = [&](const Step &step, const CommandStep &command, int32_t result) {
            const std::vector<std::string> &notes = traced.notes;
            last->drawn.push_back({result, notes});
            // A -1's one note is its reason.
            const bool failed = result == -1;
            Json draw;
            draw.begin().key("line").number(step.where.line);
            // An animated scene's draws keep theirs: the frame's numbers.
            if (printed || scene.animated()) draw.key("text").string(command_text(command));
            draw.key("result").number(result).key("reason").string(failed && !notes.empty() ? notes.front() : "");
            draw.key("notes").strings(failed ? std::vector<std::string>{} : notes).end();
            last->draws.push_back(draw.text());
            traced.result = result;
            if (step.where.file == kSceneName) last->traces[step.where.line] = std::move(traced);
            traced = Traced{};
        };
        if (resume)
            run.run_from_kept(*kept, events);
        else
            run.run_frame(frame, events);
        last->frame = frame;
        last->pictures = pictures_;
    } catch (const std::exception &error) {
        // A run that resumed and failed leaves nothing to resume from.
        if (last != nullptr && fresh == nullptr) last_.reset();
        const bool in_scene = dynamic_cast<const SceneError *>(&error) != nullptr;
        return Json()
            .begin()
            .key("ok").boolean(false)
            .key("error").string(in_scene ? error.what() : std::string("error: ") + error.what())
            .key("missing").embed(missing.close_array().text())
            .end()
            .text();
    }
    if (printed) lines = printed_lines(*last, nullptr);
    std::string draws = "[";
    for (size_t i = 0; i < last->draws.size(); ++i) {
        if (i > 0) draws += ',';
        draws += last->draws[i];
    }
    draws += ']';

    const refhost::SoftwareSurface &back = last->run->back_buffer();
    width_ = back.width();
    height_ = back.height();
    surface_to_rgba(back, last->scene.format, &rgba_);
    const int bits = display_format_number(last->scene.format);
    last->serial = ++runs_;
    if (fresh) last_ = std::move(fresh);
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("missing").embed(missing.close_array().text())
        .key("lines").strings(lines)
        .key("width").number(width_)
        .key("height").number(height_)
        .key("bits").number(bits)
        .key("draws").embed(draws)
        .key("serial").number(int64_t(last_->serial))
        .end()
        .text();
}

// What the run `last` printed, and each draw's command line into `texts`.
std::vector<std::string> Playground::printed_lines(const Last &last, std::vector<std::string> *texts) {
    std::vector<std::string> lines = last.key_lines;
    const Scene &scene = last.scene;
    const std::vector<Step> framed = scene.animated() ? frame_steps(scene, last.frame) : std::vector<Step>{};
    size_t next = 0;
    for (const Step &step : scene.animated() ? framed : scene.steps) {
        const auto *command = std::get_if<CommandStep>(&step.action);
        if (command == nullptr || next >= last.drawn.size()) continue;
        const Last::Drawn &drawn = last.drawn[next++];
        lines.push_back(result_line(step, *command, drawn.result));
        for (const std::string &note : drawn.notes) lines.push_back(note_line(note));
        if (texts != nullptr) texts->push_back(command_text(*command));
    }
    return lines;
}

std::string Playground::printed() const {
    std::vector<std::string> lines, texts;
    if (last_) lines = printed_lines(*last_, &texts);
    return Json()
        .begin()
        .key("serial").number(last_ ? int64_t(last_->serial) : 0)
        .key("lines").strings(lines)
        .key("texts").strings(texts)
        .end()
        .text();
}

#ifndef __EMSCRIPTEN__
std::string Playground::apng(const std::string &scene_text) {
    apng_.clear();
    try {
        const Scene scene = parse_text(scene_text);
        // A run of its own: the picture on show, the inspector and the trace
        // keep the last run's.
        SceneRun run(scene, plugin_, reader(), &cache_);
        ApngWriter animation(scene.fps);
        for (int32_t frame = 0; frame < scene.frames; ++frame) {
            run.run_frame(frame, RunEvents{});
            animation.add_frame(run.picture());
        }
        apng_ = animation.finish();
        return Json()
            .begin()
            .key("ok").boolean(true)
            .key("error").string("")
            .key("size").number(int64_t(apng_.size()))
            .key("frames").number(scene.frames)
            .key("fps").number(scene.fps)
            .end()
            .text();
    } catch (const std::exception &error) {
        const bool in_scene = dynamic_cast<const SceneError *>(&error) != nullptr;
        return failure(in_scene ? error.what() : std::string("error: ") + error.what());
    }
}
#endif

std::string Playground::apng_begin(const std::string &scene_text) {
    saving_.reset();
    apng_.clear();
    try {
        auto saving = std::make_unique<Saving>();
        saving->scene = parse_text(scene_text);
        saving->writer = std::make_unique<ApngWriter>(saving->scene.fps);
        saving_ = std::move(saving);
    } catch (const std::exception &error) {
        const bool in_scene = dynamic_cast<const SceneError *>(&error) != nullptr;
        return failure(in_scene ? error.what() : std::string("error: ") + error.what());
    }
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("frames").number(saving_->scene.frames)
        .key("fps").number(saving_->scene.fps)
        .end()
        .text();
}

std::string Playground::apng_next() {
    if (!saving_) return failure("no animation is being saved");
    Saving &saving = *saving_;
    if (saving.part) return failure("frame " + std::to_string(saving.next - 1) + " waits for its compressed data");
    if (saving.next >= saving.scene.frames) return failure("every frame was added");
    try {
        // A run of its own for each frame, as run_frame() makes: runs of the
        // page may come between two frames, and each hands the plug-in its
        // own host.
        SceneRun run(saving.scene, plugin_, reader(), &cache_);
        run.run_frame(saving.next, RunEvents{});
        saving.frame = run.picture();
        saving.part = saving.writer->part_of(saving.frame);
    } catch (const std::exception &error) {
        saving_.reset();
        return failure(std::string("error: ") + error.what());
    }
    apng_ = ApngWriter::scanlines(saving.part->picture);
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("frame").number(saving.next++)
        .key("size").number(int64_t(apng_.size()))
        .end()
        .text();
}

std::string Playground::apng_add(const std::vector<uint8_t> &stream) {
    if (!saving_ || !saving_->part) return failure("no frame waits for its compressed data");
    saving_->writer->add_part(*saving_->part, stream, saving_->frame);
    saving_->part.reset();
    return Json().begin().key("ok").boolean(true).key("error").string("").end().text();
}

std::string Playground::apng_end() {
    if (!saving_ || saving_->part || saving_->next < saving_->scene.frames)
        return failure("the animation is not complete");
    apng_ = saving_->writer->finish();
    saving_.reset();
    return Json()
        .begin()
        .key("ok").boolean(true)
        .key("error").string("")
        .key("size").number(int64_t(apng_.size()))
        .end()
        .text();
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
    json.key("frames").number(scene.frames).key("fps").number(scene.fps);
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
            // The arguments written as ramps, as the scene writes them.
            json.key("ramps").open_array();
            for (const RampedNumber &ramped : step.ramps)
                json.begin().key("arg").number(ramped.slot).key("text").string(ramped.ramp.text()).end();
            json.close_array();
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

std::string Playground::inspect(int32_t x, int32_t y) {
    if (!last_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return Json().begin().key("inside").boolean(false).end().text();
    const DisplayFormat format = last_->scene.format;
    Json json;
    json.begin().key("inside").boolean(true).key("x").number(x).key("y").number(y).key("before");
    pixel(json, format, last_->run->before_commands().pixel(x, y)).key("after");
    pixel(json, format, last_->run->back_buffer().pixel(x, y)).key("reads").open_array();
    const auto read = [&](int line, const char *role, int32_t surface, int64_t sx, int64_t sy) {
        // A number no surface line declares reads nothing (the command gave -1).
        if (surface < 0 || size_t(surface) >= last_->scene.surfaces.size()) return;
        const refhost::SoftwareSurface &image = last_->run->surface(surface);
        if (sx < 0 || sy < 0 || sx >= image.width() || sy >= image.height()) return;
        json.begin().key("line").number(line).key("role").string(role).key("surface").number(surface);
        json.key("x").number(sx).key("y").number(sy).key("pixel");
        pixel(json, format, image.pixel(int32_t(sx), int32_t(sy))).end();
    };
    // The numbers of the frame on show, for an animated scene.
    const Scene &scene = last_->scene;
    const std::vector<Step> framed = scene.animated() ? frame_steps(scene, last_->frame) : std::vector<Step>{};
    for (const Step &step : scene.animated() ? framed : scene.steps) {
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


std::string Playground::trace(int32_t line) const {
    const Traced *traced = nullptr;
    if (last_) {
        const auto found = last_->traces.find(line);
        if (found != last_->traces.end()) traced = &found->second;
    }
    if (traced == nullptr)
        return Json()
            .begin()
            .key("ok").boolean(false)
            .key("error").string("line " + std::to_string(line) + " of the last scene run calls no command")
            .key("lines").strings({})
            .end()
            .text();
    const Traced &t = *traced;
    std::vector<std::string> lines{t.command};
    for (const std::string &call : t.calls) lines.push_back(trace_host_line(call));
    lines.push_back(trace_result_line(t.result));
    for (const std::string &note : t.notes) lines.push_back(note_line(note));
    return Json().begin().key("ok").boolean(true).key("error").string("").key("lines").strings(lines).end().text();
}

std::string Playground::version() {
    return Json().begin().key("version").string(MORVANE_VERSION).key("source").string(MORVANE_SOURCE).end().text();
}

}  // namespace playground
