// Runs a parsed scene against a loaded plug-in on the reference host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// The surfaces a run made, as the display holds them, for the next run of a
// scene with the same surface lines: a front end that runs its scene again
// on every change decodes and converts only the surfaces whose lines
// changed.  Holds what the last run used, nothing more.  Clear it when a
// picture file changes.
class SurfaceCache {
public:
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    friend class SceneRun;
    struct Entry {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> bytes;  // its rows, one after the other
        std::optional<Rgb> key;
    };
    // By what each is made of, in the display's format.
    std::unordered_map<std::string, Entry> entries_;
};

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
    // Keep the back buffer as the first command finds it (picture_before_commands).
    bool keep_before_commands = false;
};

// A rectangle of the back buffer, right and bottom exclusive.
struct Area {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

class SceneRun {
public:
    // Loads the surfaces' PNG files (through `reader`; from disk when it is
    // empty) and sets up the host; SceneError naming the line of a picture
    // that cannot be read or a command the plug-in does not offer.  Nothing
    // is drawn yet.  With a cache, surfaces and painted patterns made before
    // for the same lines are taken from it, and it is left holding this
    // scene's.  `scene` and `cache` must outlive the run.
    SceneRun(const Scene &scene, const refhost::PluginBinding &plugin, const FileReader &reader = {},
             SurfaceCache *cache = nullptr);
    ~SceneRun();

    // Runs the steps in order, reporting through `events`: frame 0 of an
    // animated scene.
    void run(const RunEvents &events);
    // Runs frame `frame` (0 to the scene's frames - 1) from the top, as a
    // game redraws: the surfaces as they were made, the back buffer black,
    // then the steps with that frame's numbers, which the events see.
    // std::out_of_range for a frame the scene does not have.
    void run_frame(int32_t frame, const RunEvents &events);
    // A still scene run again from a step on, for a front end whose edits
    // change only later steps: keep_before(steps) has the runs after it keep
    // the back buffer and the surfaces as they are before each of those
    // steps (the first ones, where they do not all fit in 64 MiB);
    // kept_at_or_before(k) is the last step at or before k they were
    // kept before; run_from_kept(that step) puts them back and runs the steps
    // from there as a run from the top runs them, events and all.  The steps
    // before must be what they were when kept (the scene object changed in
    // place, its steps and surfaces the same but for commands' arguments from
    // there on).
    void keep_before(std::vector<size_t> steps);
    std::optional<size_t> kept_at_or_before(size_t step) const;
    void run_from_kept(size_t step, const RunEvents &events);
    // The back buffer as it is now.
    RgbImage picture() const;
    // The back buffer as the first command found it, when run() was asked to
    // keep it; the back buffer itself when no command ran.
    const refhost::SoftwareSurface &before_commands() const;
    // The back buffer and surface `number` as they are now.
    const refhost::SoftwareSurface &back_buffer() const;
    const refhost::SoftwareSurface &surface(int32_t number) const;
    // The colour key surface `surface` was given (chosen, for `key auto`).
    std::optional<Rgb> colour_key(int32_t surface) const;
    // The part of the back buffer `command` can change, whatever its other
    // arguments: a pixel drawn at (x, y) comes from (x - X + LEFT, y - Y +
    // TOP) of its source (LEFT and TOP 0 for the whole-surface forms), in
    // 32-bit wrap-around arithmetic, so it lies where the source would land.
    // Empty when SURFACE names no surface.  What the notes compare costs in
    // proportion to this, not to the display.
    Area reach(const CommandStep &command) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace preview
