// The page's side of the preview library: scenes run as morvane-preview runs
// them, on pictures handed over as bytes, with results as JSON text so that
// the page needs no binding code beyond strings and one pixel buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "tools/preview/runner.h"
#include "tools/preview/pixels.h"
#include "tools/preview/scene.h"

namespace playground {

// The name scenes run under, so that printed lines read "playground.scene:4: ...".
constexpr const char *kSceneName = "playground.scene";
// Larger files are refused before decoding.
constexpr size_t kMaxFileBytes = 64u << 20;

class Playground {
public:
    // Pictures are kept in memory, by name, for `file NAME` lines.
    explicit Playground(refhost::PluginBinding plugin);
    ~Playground();

    // A PNG under a file name, as if dropped.  JSON {ok, error, name, width,
    // height, transparent} (transparent: some pixel has alpha below 255); a
    // bad file leaves every picture as it was.
    std::string add_image(const std::string &name, const std::vector<uint8_t> &bytes);
    // Runs a scene.  JSON {ok, error, missing: [{line, name}], lines, width,
    // height, bits, draws: [{line, text, result, reason, notes}], serial}
    // (serial: which run this is, counted from 1); lines are
    // what morvane-preview prints but for its last line, which names the
    // written file; reason says why a draw returned -1.  missing lists every
    // picture the scene names that was not added (then ok is false and error
    // names the first).  A `file` path with folders finds a picture added
    // under its last part.  On an error the previous picture stays.
    // Surfaces whose lines did not change since the last run are not made
    // again.
    std::string run(const std::string &scene_text);
    // Runs frame `frame` of an animated scene as run() runs its frame 0:
    // the same JSON, with that frame's numbers in the lines and draws, and
    // its picture in rgba().  A frame the scene lacks is an error.
    std::string run_frame(const std::string &scene_text, int32_t frame);
    // As run_frame(), but the answer leaves out what is printed: "lines" is
    // empty and, in a still scene, the draws have no "text" (an animated
    // scene's keep it: it holds the frame's numbers).  printed() gives them,
    // for a page that shows them only when asked: in a long scene they are
    // most of the answer and of its cost.
    std::string run_brief(const std::string &scene_text, int32_t frame);
    // The last run's printed lines and each draw's command line, as run()
    // gives them in "lines" and the draws' "text": JSON {serial, lines, texts}.
    std::string printed() const;
    // The draw on line `line` of the scene text is the one being edited: the
    // runs keep the picture as it is before it, so that a run whose scene
    // differs from the last one's only in the arguments of that draw or later
    // ones starts there (as a run from the top would draw; the answer is the
    // same).  0: none.
    void focus(int32_t line);
#ifndef __EMSCRIPTEN__
    // Every frame of a scene as an animated PNG that loops for ever, as
    // morvane-preview --frames writes it; the file in apng_bytes().  JSON
    // {ok, error, size, frames, fps}.  What the last run kept (the picture,
    // the inspector, the trace) stays.  Native builds only: the PNG library
    // compresses the frames.
    std::string apng(const std::string &scene_text);
#endif
    // The same animation, compressed by the caller (the page, by the
    // browser's zlib, which a WebAssembly build does not link): the same
    // frames, stored as the tool stores them, only each part's zlib stream
    // made elsewhere.  apng_begin() parses the scene: JSON {ok, error,
    // frames, fps}.  apng_next() runs the next frame: JSON {ok, error,
    // frame, size}, the scanlines of the part to store in apng_bytes(), to
    // be compressed into one zlib stream and given to apng_add(): JSON {ok,
    // error}.  After the last frame apng_end() leaves the file in
    // apng_bytes(): JSON {ok, error, size}.  Each runs on its own surfaces;
    // what the last run kept stays.
    std::string apng_begin(const std::string &scene_text);
    std::string apng_next();
    std::string apng_add(const std::vector<uint8_t> &stream);
    std::string apng_end();
    const std::vector<uint8_t> &apng_bytes() const { return apng_; }
    // The last scene run: JSON {count, fps}, its frames and their rate;
    // {count: 1, fps: 30} for a scene without frames, or before any run.
    std::string frames() const;
    // The scene as data, for the page's controls: JSON {ok, error, display,
    // surfaces, steps}.
    std::string parse(const std::string &scene_text) const;
    // What the last run did at (x, y) of the back buffer: JSON {inside,
    // before, after, reads: [{line, role, surface, x, y, value, channels}]}.
    std::string inspect(int32_t x, int32_t y);
    // The draw on line `line` of the last run's scene as --trace prints it:
    // JSON {ok, error, lines}.
    std::string trace(int32_t line) const;
    // JSON {version, source}: the project's version and the commit it was
    // built from (empty when unknown).
    static std::string version();

    // The last picture, 4 bytes a pixel (alpha 255).
    const std::vector<uint8_t> &rgba() const { return rgba_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
private:
    struct Last;
    std::string run_scene(const std::string &scene_text, int32_t frame, bool printed);
    std::optional<size_t> continues(const preview::Scene &scene) const;
    std::vector<size_t> keep_points(const preview::Scene &scene, std::optional<size_t> change) const;
    static std::vector<std::string> printed_lines(const Last &last, std::vector<std::string> *texts);
    struct Saving;
    preview::Scene parse_text(const std::string &text) const;

    const std::vector<uint8_t> *find(const std::string &name) const;
    bool read(const std::string &name, std::vector<uint8_t> *bytes, std::string *error) const;
    preview::FileReader reader() const {
        return [this](const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
            return read(name, bytes, error);
        };
    }

    refhost::PluginBinding plugin_;
    std::map<std::string, std::vector<uint8_t>> files_;
    preview::SurfaceCache cache_;
    std::vector<uint8_t> rgba_;
    std::vector<uint8_t> apng_;
    std::unique_ptr<Saving> saving_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<Last> last_;
    uint64_t runs_ = 0;      // runs that drew
    uint64_t pictures_ = 0;  // pictures added so far
    int32_t focus_line_ = 0;
};

}  // namespace playground
