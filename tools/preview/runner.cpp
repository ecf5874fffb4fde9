#include "tools/preview/runner.h"

#include <algorithm>
#include <cstring>
#include <optional>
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
RgbImage surface_picture(const SurfaceDecl &decl, DisplayFormat format, const FileReader &reader,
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

    const Scene &scene;
    refhost::ReferenceHost host;
    std::vector<CommandFunction> functions;  // one per step; null for host-side steps
    std::vector<std::optional<Rgb>> keys;     // each surface's colour key
    std::vector<uint8_t> before;              // the reach of the current command, kept between commands
    // Each surface's bytes as made, row after row, for the frames after the
    // first, which start from them again.
    std::vector<std::vector<uint8_t>> made;
    bool ran = false;
};

namespace {

Area whole(const refhost::SoftwareSurface &surface) { return {0, 0, surface.width(), surface.height()}; }

void restore(refhost::SoftwareSurface &surface, const std::vector<uint8_t> &bytes) {
    const size_t row_bytes = size_t(surface.width()) * surface.format().bytes_per_pixel();
    for (int32_t y = 0; y < surface.height(); ++y)
        std::memcpy(surface.row(y), bytes.data() + size_t(y) * row_bytes, row_bytes);
}

}  // namespace

SceneRun::SceneRun(const Scene &scene, const refhost::PluginBinding &plugin, const FileReader &reader) {
    // Read every picture before anything else, so that a missing file fails
    // the run before the plug-in is involved.
    std::vector<RgbImage> pictures;
    std::vector<std::optional<Rgb>> keys(scene.surfaces.size());
    for (size_t i = 0; i < scene.surfaces.size(); ++i)
        pictures.push_back(surface_picture(scene.surfaces[i], scene.format, reader, &keys[i]));

    impl_ = std::make_unique<Impl>(scene, std::max<int32_t>(1, int32_t(scene.surfaces.size())));
    refhost::ReferenceHost &host = impl_->host;
    const refhost::PixelFormat format = pixel_format(scene.format);
    host.create_back_buffer(scene.width, scene.height, format).fill(pack(scene.format, {0, 0, 0}));
    for (size_t i = 0; i < scene.surfaces.size(); ++i) {
        const RgbImage &picture = pictures[i];
        const int32_t number = host.add_surface(picture.width, picture.height, format);
        refhost::SoftwareSurface &surface = host.surface(number);
        rgb_to_surface(picture, surface, scene.format);
        if (keys[i]) surface.set_color_key(pack(scene.format, *keys[i]));
        const SurfaceDecl &decl = scene.surfaces[i];
        host.set_null_surface_interface(number, decl.fail_access);
        surface.set_fail_lock(decl.fail_lock);
        surface.set_fail_get_color_key(decl.fail_colorkey);
    }
    impl_->keys = std::move(keys);
    if (scene.animated()) {
        for (size_t i = 0; i < scene.surfaces.size(); ++i) {
            const refhost::SoftwareSurface &surface = host.surface(int32_t(i));
            impl_->made.emplace_back();
            copy_area(surface, whole(surface), &impl_->made.back());
        }
    }

    for (const Step &step : scene.steps) {
        CommandFunction function = nullptr;
        if (const auto *command = std::get_if<CommandStep>(&step.action)) {
            function = plugin.find(command->command->name);
            if (function == nullptr)
                throw SceneError(step.where, std::string("the plug-in has no command ") + command->command->name);
        }
        impl_->functions.push_back(function);
    }

    // SetScriptSDK always returns 0; there is nothing to check.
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
        for (size_t i = 0; i < impl_->made.size(); ++i) restore(host.surface(int32_t(i)), impl_->made[i]);
    }
    impl_->ran = true;
    host.log().set_echo(events.host_call);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        if (const auto *clear = std::get_if<ClearStep>(&step.action)) {
            host.back_buffer().fill(pack(format, clear->colour));
        } else if (const auto *paint = std::get_if<PaintStep>(&step.action)) {
            rgb_to_surface(render_pattern(paint->pattern), impl_->target(paint->target), format, paint->x, paint->y);
        } else if (const auto *text = std::get_if<TextStep>(&step.action)) {
            refhost::SoftwareSurface &surface = impl_->target(text->target);
            const uint32_t pixel = pack(format, text->colour);
            draw_text(text->text, text->x, text->y, [&](int32_t x, int32_t y) {
                if (x >= 0 && y >= 0 && x < surface.width() && y < surface.height()) surface.set_pixel(x, y, pixel);
            });
        } else if (const auto *command = std::get_if<CommandStep>(&step.action)) {
            if (events.before_command) events.before_command(step, *command);
            const Area area = events.note ? reach(*command) : Area{};
            if (events.note) copy_area(host.back_buffer(), area, &impl_->before);
            const int32_t result = refhost::call_command(impl_->functions[i], command->args);
            CommandOutcome outcome{command, result, host.log().lines(), false};
            host.log().clear();
            if (events.note) {
                outcome.back_buffer_changed = !area_equals(host.back_buffer(), area, impl_->before);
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

}  // namespace preview
