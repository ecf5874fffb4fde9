#include "tools/preview/runner.h"

#include <algorithm>

#include "tools/preview/font.h"
#include "tools/preview/png_io.h"

namespace preview {
namespace {

// Alpha cannot reach a display surface; a PNG's transparent pixels become
// the colour key when the surface has one, so that they are not drawn.
RgbImage load_picture(const SurfaceDecl &decl) {
    PngPicture png;
    std::string error;
    if (!read_png_file(decl.file, &png, &error))
        throw SceneError(decl.where, "cannot read PNG file '" + decl.file + "': " + error);
    if (png.image.width > kMaxSide || png.image.height > kMaxSide)
        throw SceneError(decl.where, "the picture in '" + decl.file + "' is " + std::to_string(png.image.width) + "x" +
                                         std::to_string(png.image.height) + " pixels; surfaces are at most " +
                                         std::to_string(kMaxSide) + " on a side");
    if (decl.key)
        for (size_t i = 0; i < png.alpha.size(); ++i)
            if (png.alpha[i] < 128) png.image.pixels[i] = *decl.key;
    return std::move(png.image);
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
};

SceneRun::SceneRun(const Scene &scene, const refhost::PluginBinding &plugin) {
    // Read every picture before anything else, so that a missing file fails
    // the run before the plug-in is involved.
    std::vector<RgbImage> pictures;
    for (const SurfaceDecl &decl : scene.surfaces)
        pictures.push_back(decl.file.empty() ? render_pattern(decl.pattern) : load_picture(decl));

    impl_ = std::make_unique<Impl>(scene, std::max<int32_t>(1, int32_t(scene.surfaces.size())));
    refhost::ReferenceHost &host = impl_->host;
    const refhost::PixelFormat format = pixel_format(scene.format);
    host.create_back_buffer(scene.width, scene.height, format).fill(pack(scene.format, {0, 0, 0}));
    for (size_t i = 0; i < scene.surfaces.size(); ++i) {
        const RgbImage &picture = pictures[i];
        const int32_t number = host.add_surface(picture.width, picture.height, format);
        refhost::SoftwareSurface &surface = host.surface(number);
        rgb_to_surface(picture, surface, scene.format);
        if (scene.surfaces[i].key) surface.set_color_key(pack(scene.format, *scene.surfaces[i].key));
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

void SceneRun::run(const RunEvents &events) {
    refhost::ReferenceHost &host = impl_->host;
    const DisplayFormat format = impl_->scene.format;
    host.log().set_echo(events.host_call);
    for (size_t i = 0; i < impl_->scene.steps.size(); ++i) {
        const Step &step = impl_->scene.steps[i];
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
            const int32_t result = refhost::call_command(impl_->functions[i], command->args);
            host.log().clear();
            if (events.after_command) events.after_command(step, *command, result);
        }
    }
    host.log().set_echo(nullptr);
}

RgbImage SceneRun::picture() const { return surface_to_rgb(impl_->host.back_buffer(), impl_->scene.format); }

}  // namespace preview
