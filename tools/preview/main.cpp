// morvane-preview: runs a scene of plug-in commands on the reference host and
// writes what they drew as a PNG.  With no scene, renders the built-in demo.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/apng_write.h"
#include "tools/preview/demo.h"
#include "tools/preview/png_io.h"
#include "tools/preview/report.h"
#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

// Where the plug-in lies relative to the tool's own folder: installed
// (bin/ and lib/ side by side) and in the build tree.
#ifndef MORVANE_PREVIEW_PLUGIN_INSTALLED
#define MORVANE_PREVIEW_PLUGIN_INSTALLED "../lib/libmorvane.so"
#endif
#ifndef MORVANE_PREVIEW_PLUGIN_BUILT
#define MORVANE_PREVIEW_PLUGIN_BUILT "../libmorvane.so"
#endif
// The project's version, from the build.
#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using namespace preview;

// Shared by usage_error and by the failures that main catches.
constexpr int kExitError = 2;

// What the command line asked for. parse_options refuses combinations that contradict each other,
// so later code can rely, for instance, on `each` not coming together with `frames_output` or
// `each_frame`.
struct Options {
    std::string scene;
    std::string output;
    std::string plugin;  // empty: found next to the tool
    // Set only together with a scene; parse_options refuses it for the demo.
    std::optional<DisplayFormat> bits;  // in place of the display line's
    bool each = false;
    std::string frames_output;     // --frames: the animation, as an APNG
    bool each_frame = false;       // every frame as a still
    // Optional rather than 0 by default, because an explicit --frame 0 differs from no choice:
    // run_scene prints its hint about the other frames only in the second case.
    std::optional<int32_t> frame;  // --frame: that frame alone
    bool trace = false;
    bool quiet = false;
    bool print_demo = false;
    bool help = false;
    bool version = false;
};

// The pattern and command names come from the tables pattern_syntax() and command_syntax(), so the
// help follows those by itself. The options are written out by hand and have to be kept in step
// with parse_options.
void print_help() {
    std::cout << "Usage: morvane-preview [options] [SCENE]\n"
                 "\n"
                 "Runs the scene file SCENE against the blend plug-in on a software host and\n"
                 "writes the back buffer as a PNG. Each command's result is printed as\n"
                 "'FILE:LINE: COMMAND ARGS -> RESULT'; a result of -1 is reported, not an error.\n"
                 "A note under a command says when the plug-in took a fall-back or drew nothing,\n"
                 "and why a command returned -1.\n"
                 "With no SCENE, renders the built-in demo (every command in every blend mode on\n"
                 "every display format, one labelled panel each) into one picture.\n"
                 "\n"
                 "Options:\n"
                 "  -o, --output FILE  write the picture to FILE, a name ending in .png (default:\n"
                 "                     the scene's name with .png, or demo.png for the demo, in\n"
                 "                     the current folder)\n"
                 "  --plugin PATH      load the plug-in from PATH (default: libmorvane.so beside\n"
                 "                     the tool, in " MORVANE_PREVIEW_PLUGIN_INSTALLED " or " MORVANE_PREVIEW_PLUGIN_BUILT " from it)\n"
                 "  --bits N           run the scene on an N-bit display (8, 15, 16, 24 or 32)\n"
                 "                     whatever its display line says (scenes only)\n"
                 "  --each             also write the picture after every command, as FILE with\n"
                 "                     -001, -002, ... before its extension (scenes only)\n"
                 "  --frames FILE      write every frame of an animated scene (frames N) to FILE,\n"
                 "                     an animated PNG at the scene's rate that loops for ever\n"
                 "  --each-frame       write every frame as a still, as FILE with -frame-000,\n"
                 "                     -frame-001, ... before its extension\n"
                 "  --frame K          write frame K alone (0 to N - 1); without these three an\n"
                 "                     animated scene writes frame 0\n"
                 "  --trace            print every host operation the plug-in calls, with its\n"
                 "                     arguments, under the command that made it\n"
                 "  -q, --quiet        print nothing but errors: no results, notes or file names\n"
                 "  --print-demo       print the scene of one demo panel (32-bit) and exit\n"
                 "  --version          print the version and exit\n"
                 "  -h, --help         print this help and exit\n"
                 "\n"
                 "Scene lines (docs/scene-language.md has the details):\n"
                 "  display W H BITS                 BITS: 8, 15 (5-5-5), 16 (5-6-5), 24, 32\n"
                 "  surface N file PATH [OPTIONS]    a PNG, relative to the scene's folder\n"
                 "  surface N PATTERN ... [OPTIONS]  a pattern; OPTIONS but 'as' and 'threshold'\n"
                 "      OPTIONS: key R G B | key auto (a colour the picture does not use);\n"
                 "      threshold A (with a key: alpha below A becomes the key, default 128);\n"
                 "      as picture | alpha | luminance (grey masks) | sheet (picture, alpha mask);\n"
                 "      fail access (lost: the engine gives no surface) | fail lock (busy: its\n"
                 "      lock is refused) | fail colorkey (its colour key cannot be read)\n"
                 "  paint screen|N X Y PATTERN ...   PATTERN:";
    for (const PatternSyntax &p : pattern_syntax()) std::cout << ' ' << p.name;
    std::cout << "\n"
                 "  text screen|N X Y R G B TEXT     clear R G B     include PATH\n"
                 "  frames N    fps F                run N frames (1 to 3600) at F a second (30)\n"
                 "  COMMAND ARGS                     a plug-in command, as a script calls it:\n";
    for (const CommandSyntax &c : command_syntax()) {
        std::cout << "      " << c.name;
        for (const char *a : c.arguments) std::cout << ' ' << a;
        std::cout << '\n';
    }
    std::cout << "  Words are separated by spaces, commas or both (MorvaneBlt 0, 10, 10, 0, 128).\n"
                 "  A number of a command or paint line may change with the frame f: A..B (from A\n"
                 "  to B), A..B..A (there and back), A+S%M ((A + S * f) mod M).\n"
                 "  A SURFACE or MASK no surface line declares is passed on; the plug-in gives -1.\n"
                 "\n"
                 "Exit status: 0 on success, 2 on any error (then no picture is written).\n";
}

// Leaves through std::exit, which does not run the destructors of the callers' local objects. It
// is called only while the command line is being checked, before main loads a scene or the
// plug-in.
[[noreturn]] void usage_error(const std::string &message) {
    std::cerr << "morvane-preview: error: " << message << " (see --help)\n";
    std::exit(kExitError);
}

// Reads the arguments from left to right, then judges combinations once all are known, so options
// may stand before or after the scene. An option given twice keeps its last value, while a second
// scene is an error.
Options parse_options(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option or as the scene. The value may begin with a dash; it is not examined here.
        auto value = [&](const char *what) -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs " + what);
            return argv[++i];
        };
        // Exact names are tried first. What then still starts with a dash is refused as an unknown
        // option, except a lone "-", which passes as the scene's name.
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "-o" || arg == "--output")
            options.output = value("a file name");
        else if (arg == "--plugin")
            options.plugin = value("the path of the plug-in");
        else if (arg == "--bits") {
            const std::string bits = value("the display's bits per pixel");
            int number = 0;
            const auto parsed = std::from_chars(bits.data(), bits.data() + bits.size(), number);
            DisplayFormat format{};
            // from_chars stops at the first character that does not fit the number, so comparing
            // its end refuses "32x". An empty value gives an error code. The last test refuses
            // numbers that are no display format.
            if (parsed.ec != std::errc() || parsed.ptr != bits.data() + bits.size() ||
                !display_format_from_number(number, &format))
                usage_error("--bits takes the display's bits per pixel: 8, 15, 16, 24 or 32, got '" + bits + "'");
            options.bits = format;
        } else if (arg == "--each")
            options.each = true;
        else if (arg == "--frames")
            options.frames_output = value("the name of the animated PNG to write");
        else if (arg == "--each-frame")
            options.each_frame = true;
        else if (arg == "--frame") {
            const std::string number = value("the number of a frame");
            int32_t frame = 0;
            const auto parsed = std::from_chars(number.data(), number.data() + number.size(), frame);
            // from_chars accepts a minus sign, hence the test for negative numbers. The upper
            // limit depends on the scene and is checked in main once that is parsed.
            if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() || frame < 0)
                usage_error("--frame takes the number of a frame, 0 or more, got '" + number + "'");
            options.frame = frame;
        }
        else if (arg == "--trace")
            options.trace = true;
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--print-demo")
            options.print_demo = true;
        else if (arg.size() > 1 && arg[0] == '-')
            usage_error("unknown option '" + arg + "'");
        else if (!options.scene.empty())
            usage_error("more than one scene: '" + options.scene + "' and '" + arg + "'");
        else
            options.scene = arg;
    }
    if (options.each && options.scene.empty()) usage_error("--each needs a scene");
    if (options.bits && options.scene.empty()) usage_error("--bits needs a scene (the demo shows every format)");
    if (options.quiet && options.trace) usage_error("--quiet and --trace contradict each other");
    // True when the whole animation is to be run, into an APNG, into stills or into both. These
    // two may be combined; --frame and --each go with neither.
    const bool all_frames = !options.frames_output.empty() || options.each_frame;
    if ((all_frames || options.frame) && options.scene.empty())
        usage_error(std::string(options.frame ? "--frame" : !options.frames_output.empty() ? "--frames" : "--each-frame") +
                    " needs a scene");
    if (options.frame && all_frames)
        usage_error(std::string("--frame writes one frame; ") + (options.each_frame ? "--each-frame" : "--frames") +
                    " writes them all");
    // run_scene hands over to run_frames before it sets up the picture after each command, so
    // --each would have no effect there.
    if (options.each && all_frames)
        usage_error(std::string("--each writes the steps of one frame; give --frame K with it, not ") +
                    (options.each_frame ? "--each-frame" : "--frames"));
    // With both --frames and --each-frame there are two kinds of output and both names are needed:
    // --frames names the animation, -o the stills.
    if (!options.frames_output.empty() && !options.output.empty() && !options.each_frame)
        usage_error("--frames names the file it writes; -o names a still, which it does not write (with "
                    "--each-frame, -o names the stills)");
    return options;
}

// `output` with `suffix` before its extension.
std::string suffixed(const std::string &output, const char *suffix) {
    // Only the last extension is split off: "out/a.b.png" with "-001" becomes "out/a.b-001.png".
    const fs::path path(output);
    return (path.parent_path() / (path.stem().string() + suffix + path.extension().string())).string();
}

std::string numbered(const std::string &output, int number) {
    char suffix[16];
    // Three digits are the least, not the most: 7 gives "-007" and 1000 gives "-1000". The buffer
    // holds the dash and any 32-bit int.
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    return suffixed(output, suffix);
}

// Three digits or as many as the last frame needs, so that the names sort.
std::string frame_file(const std::string &output, int32_t frame, int32_t frames) {
    // `frames` is a count, so the last number is one less: 1000 frames end at 999 and need three
    // digits, 1001 end at 1000 and need four. The width is handed to snprintf through the
    // asterisk.
    const int digits = frames > 1000 ? 4 : 3;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-frame-%0*d", digits, int(frame));
    return suffixed(output, suffix);
}

// Throws ToolError when the file cannot be written, which main turns into a message and the error
// status. The "wrote" line is therefore printed only for a file that is in place.
void write_bytes(const std::vector<uint8_t> &bytes, const std::string &path, const std::string &what, bool quiet) {
    std::string error;
    if (!write_file_atomically(path, bytes, &error)) throw ToolError("cannot write '" + path + "': " + error);
    // The absolute path shows where a name relative to the current folder ended up.
    if (!quiet) std::cout << "wrote " << fs::absolute(path).lexically_normal().string() << " (" << what << ")\n";
}

void write_picture(const RgbImage &picture, const std::string &path, bool quiet) {
    write_bytes(encode_png(picture), path, std::to_string(picture.width) + "x" + std::to_string(picture.height),
                quiet);
}

bool has_png_extension(const std::string &path) {
    std::string extension = fs::path(path).extension().string();
    // tolower is undefined for negative values other than EOF, and a plain char outside ASCII may
    // be negative, so it goes through unsigned char.
    for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The extension includes its dot. A file called just ".png" has none by the rules of
    // std::filesystem and is refused.
    return extension == ".png";
}

// The plug-in of the same installation or build as the tool itself.
std::string default_plugin() {
    std::error_code error;
    // Linux keeps this link pointing at the running program, so the search does not depend on the
    // current folder or on how the tool was started.
    const fs::path tool = fs::read_symlink("/proc/self/exe", error);
    if (error) throw ToolError("cannot find the tool's own folder to look for the plug-in: " + error.message() +
                               " (give the plug-in with --plugin)");
    std::string tried;
    // The order decides when several exist: beside the tool, then the installed layout, then the
    // build tree.
    for (const char *relative : {"libmorvane.so", MORVANE_PREVIEW_PLUGIN_INSTALLED, MORVANE_PREVIEW_PLUGIN_BUILT}) {
        const fs::path candidate = (tool.parent_path() / relative).lexically_normal();
        // With an error code given, is_regular_file returns false instead of throwing, so a
        // candidate that cannot be examined counts as absent and the search goes on.
        if (fs::is_regular_file(candidate, error)) return candidate.string();
        tried += (tried.empty() ? "" : ", ") + candidate.string();
    }
    throw ToolError("cannot find the plug-in; looked for " + tried + " (give its path with --plugin)");
}

// Notes arrive before their command's result and are printed after it.
RunEvents reporting_events(const Options &options) {
    RunEvents events;
    // The callbacks stay empty then, so code that wraps one of them, as run_scene does, must test
    // it before calling it.
    if (options.quiet) return events;  // no notes either: nothing to spend them on
    // The callbacks outlive this function, so they share ownership of the list; a reference to a
    // local list would dangle.
    auto notes = std::make_shared<std::vector<std::string>>();
    events.note = [notes](const Step &, const std::string &note) { notes->push_back(note); };
    const auto print_notes = [notes] {
        for (const std::string &note : *notes) std::cout << note_line(note) << '\n';
        // Without this, each command would print the notes of the earlier ones again.
        notes->clear();
    };
    // With a trace the command has to appear before its host calls, so it is printed beforehand
    // and the result gets a line of its own. Otherwise a single line, written afterwards, holds
    // both.
    if (options.trace) {
        events.before_command = [](const Step &step, const CommandStep &command) {
            std::cout << trace_command_line(step, command) << '\n';
        };
        events.host_call = [](const std::string &line) { std::cout << trace_host_line(line) << '\n'; };
        events.after_command = [print_notes](const Step &, const CommandStep &, int32_t result) {
            std::cout << trace_result_line(result) << '\n';
            print_notes();
        };
    } else {
        events.after_command = [print_notes](const Step &step, const CommandStep &command, int32_t result) {
            std::cout << result_line(step, command, result) << '\n';
            print_notes();
        };
    }
    return events;
}

// Every frame, into an animated PNG, numbered stills or both.
void run_frames(const Options &options, const Scene &scene, SceneRun &run, const RunEvents &events,
                const std::string &output) {
    std::optional<ApngWriter> animation;
    // Made only when an animation is wanted, since the stills need no writer. The constructor
    // throws for a rate outside its range, before any frame is run.
    if (!options.frames_output.empty()) animation.emplace(scene.fps);
    for (int32_t frame = 0; frame < scene.frames; ++frame) {
        // Frames go in ascending order: add_frame stores each as its difference from the one added
        // before, and the numbered stills follow the same count.
        run.run_frame(frame, events);
        const RgbImage picture = run.picture();
        if (animation) animation->add_frame(picture);
        if (options.each_frame) write_picture(picture, frame_file(output, frame, scene.frames), options.quiet);
    }
    // With --each-frame alone the stills written in the loop are the whole output.
    if (!animation) return;
    // The animation is written only after the last frame has run, so a frame that throws leaves no
    // unfinished animation behind.
    write_bytes(animation->finish(), options.frames_output,
                std::to_string(scene.width) + "x" + std::to_string(scene.height) + ", " +
                    std::to_string(scene.frames) + (scene.frames == 1 ? " frame" : " frames") + " at " +
                    std::to_string(scene.fps) + " a second",
                options.quiet);
}

int run_scene(const Options &options, const Scene &scene, const refhost::PluginBinding &plugin,
              const std::string &output) {
    SceneRun run(scene, plugin);
    // A colour chosen by `key auto` does not stand in the scene file, so it is read from the run
    // and printed before the first command.
    for (const SurfaceDecl &decl : scene.surfaces) {
        if (!decl.auto_key || options.quiet) continue;
        std::cout << key_auto_line(decl, *run.colour_key(decl.number)) << '\n';
    }
    RunEvents events = reporting_events(options);
    if (!options.frames_output.empty() || options.each_frame) {
        run_frames(options, scene, run, events, output);
        return 0;
    }
    int count = 0;
    if (options.each) {
        // The init capture copies the earlier callback before the assignment replaces it; calling
        // events.after_command from inside would make the new callback call itself. The other
        // captures are references, which hold because the run ends before this function returns.
        // `report` is empty under --quiet.
        events.after_command = [&, report = events.after_command](const Step &step, const CommandStep &command,
                                                                  int32_t result) {
            if (report) report(step, command, result);
            // Incremented before use, so the first command's picture is numbered 001.
            write_picture(run.picture(), numbered(output, ++count), options.quiet);
        };
    }
    // main has already checked a given frame against the scene's count; with none given, frame 0
    // is run.
    run.run_frame(options.frame.value_or(0), events);
    // The final picture goes under the plain name, also when --each has written numbered ones.
    write_picture(run.picture(), output, options.quiet);
    // Tells the user that the other frames were left out, but not when a frame was chosen on
    // purpose.
    if (scene.animated() && !options.frame && !options.quiet)
        std::cout << options.scene << ": " << scene.frames << " frames at " << scene.fps
                  << " a second; wrote frame 0 alone (--frames FILE.png writes them all as an animated PNG, "
                     "--each-frame each as a still, --frame K frame K)\n";
    return 0;
}

int run_demo(const Options &options, const refhost::PluginBinding &plugin, const std::string &output) {
    RunEvents events;
    // Maps a result to the number of commands that returned it. Being sorted, it lists the lowest
    // result first: {-1: 3, 0: 41} is printed as "44 commands, 3 returned -1, 41 returned 0".
    std::map<int32_t, int> results;
    if (options.trace) {
        // A trace already prints each command's result, so nothing is counted in that case.
        events = reporting_events(options);
    } else if (!options.quiet) {
        events.after_command = [&](const Step &, const CommandStep &, int32_t result) { ++results[result]; };
    }
    const auto panel_done = [&](const std::string &name, const Scene &) {
        // The tally is also empty after the legend, which runs no commands, and under --quiet,
        // where no callback counts.
        if (options.trace || results.empty()) return;
        int total = 0;
        for (const auto &r : results) total += r.second;
        std::cout << name << ": " << total << " commands, ";
        if (results.size() == 1) {
            std::cout << "all returned " << results.begin()->first << '\n';
        } else {
            const char *separator = "";
            for (const auto &r : results) {
                std::cout << separator << r.second << " returned " << r.first;
                separator = ", ";
            }
            std::cout << '\n';
        }
        // Both callbacks share this map, so without clearing it a panel's line would include the
        // panels before it.
        results.clear();
    };
    const RgbImage picture = render_demo(plugin, events, panel_done);
    write_picture(picture, output, options.quiet);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const Options options = parse_options(argc, argv);
    // Help, version and the demo's text are answered before any scene, folder or plug-in is looked
    // at, so they work without them.
    if (options.help) {
        print_help();
        return 0;
    }
    if (options.version) {
        std::cout << "morvane-preview " MORVANE_VERSION "\n";
        return 0;
    }
    if (options.print_demo) {
        std::cout << demo_scene_text(DisplayFormat::Xrgb32);
        return 0;
    }
    // Only the stem of the scene's name is used, so "scenes/a.txt" gives "a.png" in the current
    // folder and not beside the scene.
    const std::string output = !options.output.empty() ? options.output
                               : options.scene.empty() ? "demo.png"
                                                       : fs::path(options.scene).stem().string() + ".png";
    if (!has_png_extension(output))
        usage_error("the picture is written as PNG, so its file name must end in .png: '" + output + "'");
    if (!options.frames_output.empty() && !has_png_extension(options.frames_output))
        usage_error("the animation is written as an animated PNG, so its file name must end in .png: '" +
                    options.frames_output + "'");
    try {
        // The scene first: its mistakes are reported even without a plug-in.
        // Then everything else that can fail before the first command.
        std::optional<Scene> scene;
        if (!options.scene.empty()) scene = parse_scene_file(options.scene);
        // Replaces the format after parsing and before the run is built, so the run sees only the
        // chosen one.
        if (scene && options.bits) scene->format = *options.bits;
        // Frames count from 0: of 30 frames, 29 is accepted and 30 refused.
        if (scene && options.frame && *options.frame >= scene->frames)
            throw ToolError("--frame " + std::to_string(*options.frame) + ": the scene has " +
                            (scene->frames == 1 ? std::string("one frame, frame 0")
                                                : std::to_string(scene->frames) + " frames, 0 to " +
                                                      std::to_string(scene->frames - 1)));
        std::string error;
        // --frames alone writes no still, so the still's folder does not matter.
        const bool writes_still = options.frames_output.empty() || options.each_frame;
        // An empty name stands for a file that will not be written and is passed over. Testing the
        // folders here reports a wrong path before any command has run.
        for (const std::string &file : {writes_still ? output : std::string(), options.frames_output})
            if (!file.empty() && !check_writable_folder(file, &error))
                throw ToolError("cannot write '" + file + "': " + error);
        // Has to outlive the run, because run_scene and run_demo take only a reference to its
        // binding; it is released when this block is left.
        const std::unique_ptr<refhost::LoadedPlugin> plugin =
            load_plugin(options.plugin.empty() ? default_plugin() : options.plugin);
        return scene ? run_scene(options, *scene, plugin->binding(), output)
                     : run_demo(options, plugin->binding(), output);
    } catch (const SceneError &error) {
        // Flushed so that the results printed so far come before the error when both streams go to
        // the same place. A scene error is printed as it stands, without the tool's prefix.
        std::cout.flush();
        std::cerr << error.what() << '\n';
    } catch (const std::exception &error) {
        std::cout.flush();
        std::cerr << "morvane-preview: error: " << error.what() << '\n';
    }
    // Reached only from the handlers above, since the try block returns on success.
    return kExitError;
}
