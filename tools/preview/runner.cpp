#include "tools/preview/runner.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "tools/preview/font.h"
#include "tools/preview/notes.h"
#include "tools/preview/png_decode.h"
#include "tools/preview/png_io.h"

namespace preview {
namespace {

PngPicture read_picture(const SurfaceDecl &decl, const FileReader &reader) {
    PngPicture png;
    std::string error;
    std::vector<uint8_t> bytes;
    const bool read = reader ? reader(decl.file, &bytes, &error) : read_file_bytes(decl.file, &bytes, &error);
    if (!read) throw SceneError(decl.where, "cannot read PNG file '" + decl.file + "': " + error);
    // The size is refused from the header: decoding a picture far too large
    // would take seconds and hundreds of megabytes first.
    uint32_t width = 0, height = 0;
    if (peek_png_size(bytes.data(), bytes.size(), &width, &height)) {
        const uint64_t surface_width = decl.use == PictureUse::Sheet ? 2 * uint64_t(width) : width;
        if (surface_width > uint64_t(kMaxSide) || height > uint32_t(kMaxSide))
            throw SceneError(decl.where, "the picture in '" + decl.file + "' is " + std::to_string(width) + "x" +
                                             std::to_string(height) + " pixels; surfaces are at most " +
                                             std::to_string(kMaxSide) + " on a side" +
                                             (decl.use == PictureUse::Sheet ? " (a sheet is twice its width)" : ""));
    }
    if (!decode_png(bytes, &png, &error))
        throw SceneError(decl.where, "cannot read PNG file '" + decl.file + "': " + error);
    return png;
}

Rgb grey(uint8_t level) { return {level, level, level}; }

// Rec. 601 weights, rounded.
uint8_t luminance(Rgb c) { return uint8_t((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000); }

// A colour that no pixel of `image` has once in the display format, magenta
// when it is free; nullopt when the picture uses every colour there is.
std::optional<Rgb> unused_colour(const RgbImage &image, const std::vector<bool> &becomes_key, DisplayFormat format) {
    std::unordered_set<uint32_t> used;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (!becomes_key[i]) used.insert(pack(format, image.pixels[i]));
    const uint32_t magenta = pack(format, {255, 0, 255});
    if (used.count(magenta) == 0) return unpack(format, magenta);
    const uint32_t all = pack(format, {255, 255, 255});
    for (uint32_t v = 0; v <= all; ++v)
        if ((v & ~all) == 0 && used.count(v) == 0) return unpack(format, v);
    return std::nullopt;
}

// The surface's picture as the display will hold it: a pattern, or a PNG
// put to the use the scene asks for.  Alpha cannot reach a display surface;
// with a key, the pixels whose alpha is below the threshold become the key
// colour, so that the keyed commands do not draw them.  *key is the key the
// surface gets, chosen here for `key auto`.
RgbImage make_surface_picture(const SurfaceDecl &decl, DisplayFormat format, const FileReader &reader,
                         std::optional<Rgb> *key) {
    *key = decl.key;
    if (decl.file.empty()) {
        RgbImage image = render_pattern(decl.pattern);
        if (decl.auto_key) *key = unused_colour(image, std::vector<bool>(image.pixels.size(), false), format);
        if (decl.auto_key && !*key) throw SceneError(decl.where, "the pattern uses every colour; give the key");
        return image;
    }
    PngPicture png = read_picture(decl, reader);
    const RgbImage &picture = png.image;
    const int32_t w = picture.width, h = picture.height;
    switch (decl.use) {
        case PictureUse::AlphaMask:
        case PictureUse::LuminanceMask: {
            RgbImage mask(w, h);
            for (size_t i = 0; i < mask.pixels.size(); ++i)
                mask.pixels[i] = grey(decl.use == PictureUse::AlphaMask ? png.alpha[i] : luminance(picture.pixels[i]));
            return mask;
        }
        case PictureUse::Picture:
        case PictureUse::Sheet: break;
    }
    RgbImage image(decl.use == PictureUse::Sheet ? 2 * w : w, h);
    std::vector<bool> becomes_key(image.pixels.size(), false);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            image.at(x, y) = picture.pixels[at];
            becomes_key[size_t(y) * size_t(image.width) + size_t(x)] =
                decl.keyed() && png.alpha[at] < decl.alpha_threshold;
            if (decl.use == PictureUse::Sheet) image.at(w + x, y) = grey(png.alpha[at]);
        }
    }
    if (decl.auto_key) {
        *key = unused_colour(image, becomes_key, format);
        if (!*key)
            throw SceneError(decl.where, "the picture in '" + decl.file +
                                             "' uses every colour the display can show; give the key with 'key R G B'");
    }
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (becomes_key[i]) image.pixels[i] = **key;
    return image;
}

// The bytes of `area`'s rows, one after the other.
void copy_area(const refhost::SoftwareSurface &surface, Area area, std::vector<uint8_t> *bytes) {
    const size_t bpp = surface.format().bytes_per_pixel();
    const size_t row_bytes = size_t(area.right - area.left) * bpp;
    bytes->resize(area.empty() ? 0 : row_bytes * size_t(area.bottom - area.top));
    if (area.empty()) return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        std::memcpy(bytes->data() + size_t(y - area.top) * row_bytes, surface.row(y) + size_t(area.left) * bpp,
                    row_bytes);
}

bool area_equals(const refhost::SoftwareSurface &surface, Area area, const std::vector<uint8_t> &bytes) {
    if (area.empty()) return true;
    const size_t bpp = surface.format().bytes_per_pixel();
    const size_t row_bytes = size_t(area.right - area.left) * bpp;
    for (int32_t y = area.top; y < area.bottom; ++y)
        if (std::memcmp(bytes.data() + size_t(y - area.top) * row_bytes, surface.row(y) + size_t(area.left) * bpp,
                        row_bytes) != 0)
            return false;
    return true;
}

// Patterns painted of at least this many pixels are kept in a cache.
constexpr int64_t kCachedPaintPixels = 64 * 64;

// Everything a surface's pixels and key depend on: its line but for the
// surface number, the faults (applied to the host's surface afterwards) and
// the place, in the display's format.
class Recipe {
public:
    explicit Recipe(const char *kind, DisplayFormat format) : text_(kind) { add(display_format_number(format)); }
    Recipe &add(int64_t value) {
        text_ += ' ' + std::to_string(value);
        return *this;
    }
    Recipe &add(Rgb c) { return add(c.r).add(c.g).add(c.b); }
    Recipe &add(const Pattern &p) { return add(int64_t(p.kind)).add(p.width).add(p.height).add(p.cell).add(p.first).add(p.second); }
    Recipe &add(const std::string &text) {
        text_ += ' ' + std::to_string(text.size()) + ':' + text;
        return *this;
    }
    std::string text() const { return text_; }

private:
    std::string text_;
};

std::string surface_recipe(const SurfaceDecl &decl, DisplayFormat format) {
    Recipe recipe("surface", format);
    recipe.add(int64_t(decl.use)).add(decl.auto_key).add(decl.key.has_value());
    if (decl.key) recipe.add(*decl.key);
    recipe.add(decl.alpha_threshold);
    if (decl.file.empty())
        recipe.add(decl.pattern);
    else
        recipe.add(decl.file);
    return recipe.text();
}

std::string paint_recipe(const Pattern &pattern, DisplayFormat format) {
    return Recipe("paint", format).add(pattern).text();
}

void copy_rows(const refhost::SoftwareSurface &surface, std::vector<uint8_t> *bytes) {
    copy_area(surface, Area{0, 0, surface.width(), surface.height()}, bytes);
}

// Rows of a width x height picture in the surface's format, placed with
// their top left at (x, y) and clipped to the surface, as rgb_to_surface
// places a picture.
void paste_rows(const std::vector<uint8_t> &bytes, int32_t width, int32_t height, refhost::SoftwareSurface &surface,
                int32_t x = 0, int32_t y = 0) {
    const size_t bpp = surface.format().bytes_per_pixel();
    const int64_t left = std::max<int64_t>(0, -int64_t(x));
    const int64_t top = std::max<int64_t>(0, -int64_t(y));
    const int64_t right = std::min<int64_t>(width, int64_t(surface.width()) - x);
    const int64_t bottom = std::min<int64_t>(height, int64_t(surface.height()) - y);
    if (left >= right) return;
    for (int64_t row = top; row < bottom; ++row)
        std::memcpy(surface.row(int32_t(y + row)) + size_t(x + left) * bpp,
                    bytes.data() + (size_t(row) * size_t(width) + size_t(left)) * bpp, size_t(right - left) * bpp);
}

}  // namespace

std::unique_ptr<refhost::LoadedPlugin> load_plugin(const std::string &path) {
    std::string error;
    std::unique_ptr<refhost::LoadedPlugin> plugin = refhost::LoadedPlugin::open(path, &error);
    if (!plugin) throw ToolError(error + " (the plug-in is chosen with --plugin)");
    if (plugin->binding().set_script_sdk == nullptr)
        throw ToolError("'" + path + "' is not the blend plug-in: it has no SetScriptSDK");
    return plugin;
}

struct SceneRun::Impl {
    Impl(const Scene &s, int32_t capacity) : scene(s), host(capacity) {}

    refhost::SoftwareSurface &target(int32_t number) {
        return number == kScreen ? host.back_buffer() : host.surface(number);
    }

    // A painted pattern in the display's format, from the cache when it has it.
    void paint(const PaintStep &step) {
        refhost::SoftwareSurface &surface = target(step.target);
        const DisplayFormat format = scene.format;
        // Small patterns cost less to make than to look up and keep.
        if (cache == nullptr || int64_t(step.pattern.width) * step.pattern.height < kCachedPaintPixels)
            return rgb_to_surface(render_pattern(step.pattern), surface, format, step.x, step.y);
        const std::string recipe = paint_recipe(step.pattern, format);
        auto found = cache->entries_.find(recipe);
        if (found == cache->entries_.end()) {
            const RgbImage picture = render_pattern(step.pattern);
            refhost::SoftwareSurface converted("paint", picture.width, picture.height, surface.format());
            rgb_to_surface(picture, converted, format);
            found = cache->entries_.emplace(recipe, SurfaceCache::Entry{picture.width, picture.height, {}, std::nullopt})
                        .first;
            copy_rows(converted, &found->second.bytes);
        }
        const SurfaceCache::Entry &entry = found->second;
        paste_rows(entry.bytes, entry.width, entry.height, surface, step.x, step.y);
    }

    const Scene &scene;
    refhost::ReferenceHost host;
    std::vector<CommandFunction> functions;  // one per step; null for host-side steps
    std::vector<std::optional<Rgb>> keys;     // each surface's colour key
    std::vector<uint8_t> before;              // the reach of the current command, kept between commands
    std::unique_ptr<refhost::SoftwareSurface> before_commands;  // when asked for
    SurfaceCache *cache = nullptr;  // kept for the patterns painted
    refhost::PluginBinding plugin{};
    // Each surface's bytes as made, row after row, for the frames after the
    // first, which start from them again.
    std::vector<std::vector<uint8_t>> surfaces_made;
    bool ran = false;

    // The back buffer (and the surfaces, where a paint or text line writes on
    // one) as they were before some steps of a still scene's run, for
    // run_from_kept; keep_at: where the runs keep them.
    struct Kept {
        std::vector<uint8_t> back;
        std::vector<std::vector<uint8_t>> surfaces;
    };
    std::vector<size_t> keep_asked;  // most wanted first
    std::vector<size_t> keep_at;     // those that fit kKeptBytes, sorted
    std::map<size_t, Kept> kept;
    bool surfaces_written = false;
    static constexpr int64_t kKeptBytes = int64_t(64) << 20;

    // As many of the steps asked for as fit in kKeptBytes.
    void choose_keep_at() {
        const auto bytes_of = [](const refhost::SoftwareSurface &surface) {
            return int64_t(surface.width()) * surface.height() * surface.format().bytes_per_pixel();
        };
        int64_t bytes = bytes_of(host.back_buffer());
        if (surfaces_written)
            for (int32_t i = 0; i < host.surface_count(); ++i) bytes += bytes_of(host.surface(i));
        const size_t room = size_t(kKeptBytes / std::max<int64_t>(1, bytes));
        keep_at.assign(keep_asked.begin(), keep_asked.begin() + std::min(room, keep_asked.size()));
        std::sort(keep_at.begin(), keep_at.end());
        for (auto it = kept.begin(); it != kept.end();)
            it = std::binary_search(keep_at.begin(), keep_at.end(), it->first) ? std::next(it) : kept.erase(it);
    }

    void keep(size_t step) {
        Kept &k = kept[step];
        copy_rows(host.back_buffer(), &k.back);
        k.surfaces.resize(surfaces_written ? size_t(host.surface_count()) : 0);
        for (size_t i = 0; i < k.surfaces.size(); ++i) copy_rows(host.surface(int32_t(i)), &k.surfaces[i]);
    }
    void put_back(const Kept &k) {
        refhost::SoftwareSurface &back = host.back_buffer();
        paste_rows(k.back, back.width(), back.height(), back);
        for (size_t i = 0; i < k.surfaces.size(); ++i) {
            refhost::SoftwareSurface &surface = host.surface(int32_t(i));
            paste_rows(k.surfaces[i], surface.width(), surface.height(), surface);
        }
        // before_commands stays: the steps before the first command are
        // the same, so it is what a run from the top would take.
    }

    void run_steps(const std::vector<Step> &steps, size_t from, bool resumed, const RunEvents &events,
                   SceneRun &run);
};

SceneRun::SceneRun(const Scene &scene, const refhost::PluginBinding &plugin, const FileReader &reader,
                   SurfaceCache *cache) {
    // Each surface's entry in the cache, if it has one.
    std::vector<std::string> recipes(scene.surfaces.size());
    std::vector<const SurfaceCache::Entry *> cached(scene.surfaces.size(), nullptr);
    if (cache != nullptr) {
        for (size_t i = 0; i < scene.surfaces.size(); ++i) {
            recipes[i] = surface_recipe(scene.surfaces[i], scene.format);
            const auto found = cache->entries_.find(recipes[i]);
            if (found != cache->entries_.end()) cached[i] = &found->second;
        }
    }
    // Read every picture before anything else, so that a missing file fails
    // the run before the plug-in is involved.
    std::vector<RgbImage> pictures(scene.surfaces.size());
    std::vector<std::optional<Rgb>> keys(scene.surfaces.size());
    for (size_t i = 0; i < scene.surfaces.size(); ++i) {
        if (cached[i] == nullptr)
            pictures[i] = make_surface_picture(scene.surfaces[i], scene.format, reader, &keys[i]);
        else
            keys[i] = cached[i]->key;
    }

    impl_ = std::make_unique<Impl>(scene, std::max<int32_t>(1, int32_t(scene.surfaces.size())));
    refhost::ReferenceHost &host = impl_->host;
    const refhost::PixelFormat format = pixel_format(scene.format);
    host.create_back_buffer(scene.width, scene.height, format).fill(pack(scene.format, {0, 0, 0}));
    std::unordered_map<std::string, SurfaceCache::Entry> made;
    for (size_t i = 0; i < scene.surfaces.size(); ++i) {
        const SurfaceCache::Entry *entry = cached[i];
        const int32_t number = entry != nullptr ? host.add_surface(entry->width, entry->height, format)
                                                : host.add_surface(pictures[i].width, pictures[i].height, format);
        refhost::SoftwareSurface &surface = host.surface(number);
        if (entry != nullptr) {
            paste_rows(entry->bytes, entry->width, entry->height, surface);
        } else {
            rgb_to_surface(pictures[i], surface, scene.format);
            if (cache != nullptr) {
                SurfaceCache::Entry &kept = made[recipes[i]];
                kept = {surface.width(), surface.height(), {}, keys[i]};
                copy_rows(surface, &kept.bytes);
            }
        }
        if (keys[i]) surface.set_color_key(pack(scene.format, *keys[i]));
        const SurfaceDecl &decl = scene.surfaces[i];
        host.set_null_surface_interface(number, decl.fail_access);
        surface.set_fail_lock(decl.fail_lock);
        surface.set_fail_get_color_key(decl.fail_colorkey);
    }
    impl_->keys = std::move(keys);
    if (scene.animated()) {
        for (size_t i = 0; i < scene.surfaces.size(); ++i) {
            impl_->surfaces_made.emplace_back();
            copy_rows(host.surface(int32_t(i)), &impl_->surfaces_made.back());
        }
    }
    if (cache != nullptr) {
        // Only this scene's surfaces and paintings stay.
        for (size_t i = 0; i < scene.surfaces.size(); ++i) {
            const auto found = cache->entries_.find(recipes[i]);
            if (found != cache->entries_.end()) made.insert(cache->entries_.extract(found));
        }
        for (const Step &step : scene.steps) {
            const auto *paint = std::get_if<PaintStep>(&step.action);
            if (paint == nullptr) continue;
            const auto found = cache->entries_.find(paint_recipe(paint->pattern, scene.format));
            if (found != cache->entries_.end()) made.insert(cache->entries_.extract(found));
        }
        cache->entries_ = std::move(made);
        impl_->cache = cache;
    }

    for (const Step &step : scene.steps) {
        CommandFunction function = nullptr;
        if (const auto *command = std::get_if<CommandStep>(&step.action)) {
            function = plugin.find(command->command->name);
            if (function == nullptr)
                throw SceneError(step.where, std::string("the plug-in has no command ") + command->command->name);
        }
        impl_->functions.push_back(function);
        const auto *paint = std::get_if<PaintStep>(&step.action);
        const auto *text = std::get_if<TextStep>(&step.action);
        if ((paint != nullptr && paint->target != kScreen) || (text != nullptr && text->target != kScreen))
            impl_->surfaces_written = true;
    }

    // SetScriptSDK always returns 0; there is nothing to check.
    impl_->plugin = plugin;
    host.configure(plugin);
}

SceneRun::~SceneRun() = default;

void SceneRun::run(const RunEvents &events) { run_frame(0, events); }

void SceneRun::run_frame(int32_t frame, const RunEvents &events) {
    refhost::ReferenceHost &host = impl_->host;
    const Scene &scene = impl_->scene;
    const DisplayFormat format = scene.format;
    // A still scene's steps hold its one frame's numbers already.
    std::vector<Step> framed;
    if (scene.animated() || frame != 0) framed = frame_steps(scene, frame);
    const std::vector<Step> &steps = scene.animated() ? framed : scene.steps;
    if (impl_->ran && scene.animated()) {
        host.back_buffer().fill(pack(format, {0, 0, 0}));
        for (size_t i = 0; i < impl_->surfaces_made.size(); ++i) {
            refhost::SoftwareSurface &surface = host.surface(int32_t(i));
            paste_rows(impl_->surfaces_made[i], surface.width(), surface.height(), surface);
        }
        // What the last frame's draws started from is not this one's.
        impl_->before_commands.reset();
    }
    impl_->ran = true;
    impl_->run_steps(steps, 0, false, events, *this);
}

void SceneRun::keep_before(std::vector<size_t> steps) { impl_->keep_asked = std::move(steps); }

std::optional<size_t> SceneRun::kept_at_or_before(size_t step) const {
    auto found = impl_->kept.upper_bound(step);
    if (found == impl_->kept.begin()) return std::nullopt;
    return std::prev(found)->first;
}

void SceneRun::run_from_kept(size_t step, const RunEvents &events) {
    const auto found = impl_->kept.find(step);
    if (impl_->scene.animated() || found == impl_->kept.end())
        throw std::logic_error("run_from_kept: no still scene's state was kept there");
    impl_->put_back(found->second);
    // What was kept after it came from the steps as they were.
    impl_->kept.erase(std::next(found), impl_->kept.end());
    impl_->run_steps(impl_->scene.steps, step, true, events, *this);
}

void SceneRun::Impl::run_steps(const std::vector<Step> &steps, size_t from, bool resumed, const RunEvents &events,
                               SceneRun &run) {
    const DisplayFormat format = scene.format;
    // The plug-in keeps the host it was last given: another run since (a
    // front end's other scenes) gave it another.
    host.configure(plugin);
    if (!scene.animated()) choose_keep_at();
    host.log().set_echo(events.host_call);
    for (size_t i = from; i < steps.size(); ++i) {
        const Step &step = steps[i];
        // Resumed there, the state kept is this one already.
        if (!scene.animated() && !(resumed && i == from) && std::binary_search(keep_at.begin(), keep_at.end(), i))
            keep(i);
        if (const auto *clear = std::get_if<ClearStep>(&step.action)) {
            host.back_buffer().fill(pack(format, clear->colour));
        } else if (const auto *painted = std::get_if<PaintStep>(&step.action)) {
            paint(*painted);
        } else if (const auto *text = std::get_if<TextStep>(&step.action)) {
            refhost::SoftwareSurface &surface = target(text->target);
            const uint32_t pixel = pack(format, text->colour);
            draw_text(text->text, text->x, text->y, [&](int32_t x, int32_t y) {
                if (x >= 0 && y >= 0 && x < surface.width() && y < surface.height()) surface.set_pixel(x, y, pixel);
            });
        } else if (const auto *command = std::get_if<CommandStep>(&step.action)) {
            if (events.keep_before_commands && !before_commands) {
                const refhost::SoftwareSurface &back = host.back_buffer();
                before_commands =
                    std::make_unique<refhost::SoftwareSurface>("before", back.width(), back.height(), back.format());
                for (int32_t y = 0; y < back.height(); ++y)
                    std::memcpy(before_commands->row(y), back.row(y),
                                size_t(back.width()) * back.format().bytes_per_pixel());
            }
            if (events.before_command) events.before_command(step, *command);
            const Area area = events.note ? run.reach(*command) : Area{};
            if (events.note) copy_area(host.back_buffer(), area, &before);
            const int32_t result = refhost::call_command(functions[i], command->args);
            CommandOutcome outcome{command, result, host.log().lines(), false};
            host.log().clear();
            if (events.note) {
                outcome.back_buffer_changed = !area_equals(host.back_buffer(), area, before);
                for (const std::string &note : explain(outcome, host, format)) events.note(step, note);
            }
            if (events.after_command) events.after_command(step, *command, result);
        }
    }
    host.log().set_echo(nullptr);
}

Area SceneRun::reach(const CommandStep &command) const {
    refhost::ReferenceHost &host = impl_->host;
    const int32_t number = argument(command, "SURFACE").value_or(-1);
    if (number < 0 || number >= host.surface_count()) return {};
    const refhost::SoftwareSurface &source = host.surface(number);
    const refhost::SoftwareSurface &back = host.back_buffer();
    // Both ends of the offset lie within a surface's side of 0, so the
    // wrapped difference is the true one.
    const auto offset = [](int32_t at, int32_t from) {
        return int64_t(int32_t(uint32_t(int64_t(at) - int64_t(from))));
    };
    const int64_t dx = offset(argument(command, "X").value_or(0), argument(command, "LEFT").value_or(0));
    const int64_t dy = offset(argument(command, "Y").value_or(0), argument(command, "TOP").value_or(0));
    Area area;
    area.left = int32_t(std::clamp<int64_t>(dx, 0, back.width()));
    area.right = int32_t(std::clamp<int64_t>(dx + source.width(), 0, back.width()));
    area.top = int32_t(std::clamp<int64_t>(dy, 0, back.height()));
    area.bottom = int32_t(std::clamp<int64_t>(dy + source.height(), 0, back.height()));
    return area;
}

std::optional<Rgb> SceneRun::colour_key(int32_t surface) const { return impl_->keys.at(size_t(surface)); }

RgbImage SceneRun::picture() const { return surface_to_rgb(impl_->host.back_buffer(), impl_->scene.format); }

const refhost::SoftwareSurface &SceneRun::before_commands() const {
    return impl_->before_commands ? *impl_->before_commands : impl_->host.back_buffer();
}

const refhost::SoftwareSurface &SceneRun::back_buffer() const { return impl_->host.back_buffer(); }

const refhost::SoftwareSurface &SceneRun::surface(int32_t number) const { return impl_->host.surface(number); }

}  // namespace preview
