// The page's side of the preview library: scenes run as morvane-preview runs
// them, on pictures handed over as bytes, with results as JSON text so that
// the page needs no binding code beyond strings and one pixel buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
    // height}; a bad file leaves every picture as it was.
    std::string add_image(const std::string &name, const std::vector<uint8_t> &bytes);
    // Runs a scene.  JSON {ok, error, lines, width, height, bits, draws:
    // [{line, text, result, notes}]}; lines are what morvane-preview prints
    // but for its last line, which names the written file.  On an error the
    // previous picture stays.
    std::string run(const std::string &scene_text);
    // Runs frame `frame` of an animated scene as run() runs its frame 0:
    // the same JSON, with that frame's numbers in the lines and draws, and
    // its picture in rgba().  A frame the scene lacks is an error.
    std::string run_frame(const std::string &scene_text, int32_t frame);
    // The last scene run: JSON {count, fps}, its frames and their rate;
    // {count: 1, fps: 30} for a scene without frames, or before any run.
    std::string frames() const;
    // The scene as data, for the page's controls: JSON {ok, error, display,
    // surfaces, steps}.
    std::string parse(const std::string &scene_text) const;
    // What the last run did at (x, y) of the back buffer: JSON {inside,
    // before, after, reads: [{line, role, surface, x, y, value, channels}]}.
    std::string inspect(int32_t x, int32_t y);

    // The last picture, 4 bytes a pixel (alpha 255).
    const std::vector<uint8_t> &rgba() const { return rgba_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
private:
    struct Last;
    preview::Scene parse_text(const std::string &text) const;
    const preview::RgbImage &surface_picture(int32_t number);
    const preview::RgbImage &before_picture();

    bool read(const std::string &name, std::vector<uint8_t> *bytes, std::string *error) const;
    preview::FileReader reader() const {
        return [this](const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
            return read(name, bytes, error);
        };
    }

    refhost::PluginBinding plugin_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::vector<uint8_t> rgba_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<Last> last_;
    int32_t frame_ = 0;  // the frame run() runs
};

}  // namespace playground
