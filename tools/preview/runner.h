// Runs a parsed scene against a loaded plug-in on the reference host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "tools/preview/pixels.h"
#include "tools/preview/scene.h"

namespace preview {

// An error that belongs to no scene line (the plug-in, an output file).
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the plug-in as the engine does; ToolError if it cannot be loaded or
// is not the blend plug-in (it has no SetScriptSDK).
std::unique_ptr<refhost::LoadedPlugin> load_plugin(const std::string &path);

struct RunEvents {
    // Before a command is called (for --trace, so that host calls follow it).
    std::function<void(const Step &, const CommandStep &)> before_command;
    // After it returned.
    std::function<void(const Step &, const CommandStep &, int32_t result)> after_command;
    // Every host operation the plug-in calls, as the reference host logs it.
    std::function<void(const std::string &)> host_call;
    // Once for each note on what the command did (notes.h), just before
    // after_command; when set, every command's effect is examined.
    std::function<void(const Step &, const std::string &note)> note;
};

// Reads the file a surface's `file NAME` names: its bytes, or false with
// *error set.  A page supplies files from memory this way.
using FileReader = std::function<bool(const std::string &name, std::vector<uint8_t> *bytes, std::string *error)>;

class SceneRun {
public:
    // Loads the surfaces' PNG files (through `reader`; from disk when it is
    // empty) and sets up the host; SceneError naming the line of a picture
    // that cannot be read or a command the plug-in does not offer.  Nothing
    // is drawn yet.
    SceneRun(const Scene &scene, const refhost::PluginBinding &plugin, const FileReader &reader = {});
    ~SceneRun();

    // Runs the steps in order, reporting through `events`.
    void run(const RunEvents &events);
    // The back buffer as it is now.
    RgbImage picture() const;
    // The colour key surface `surface` was given (chosen, for `key auto`).
    std::optional<Rgb> colour_key(int32_t surface) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace preview
