// The side-by-side cases: every kernel x format, drawn over a whole screen
// (256 x 128, 640 x 480, 1920 x 1080), twice over a 1920 x 1080 one (a second
// layer over the first, right after it) or as a 1920 x 1080 screen of 32 x 24
// sprites (one call per tile), by the plug-in's commands at each vector level, by
// the floor loop and by the peers' nearest operations, all on the same
// surfaces of one reference host.
//
// Shared by morvane_bench --table (Google Benchmark) and morvane_side (a
// plain timing loop, for builds without Google Benchmark such as the
// Windows cross builds), so both measure exactly the same work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "kernels/simd_level.h"
#include "pixel_data.h"
#include "plugin/host_abi.h"

namespace bench {

struct Scene {
    const char *name;
    int32_t width;
    int32_t height;
    bool sprites;  // drawn as kTileWidth x kTileHeight tiles, one call each
    // Whole-screen draws a frame, each over the last one's result: what a
    // draw leaves in the caches (or, by streaming stores, does not) is what
    // the next one reads.
    int32_t layers = 1;
};

inline constexpr int32_t kTileWidth = 32;
inline constexpr int32_t kTileHeight = 24;
// The opacity every contender draws at: 128 unless morvane_side's
// --opacity says otherwise (some peers have a path of their own for 128).
inline constexpr int32_t kDefaultSideOpacity = 128;
int32_t side_opacity();
void set_side_opacity(int32_t opacity);

// 256 x 128 fits a core's second-level cache with its source and mask at
// 4 bytes a pixel (384 KiB), so it measures the arithmetic, not the memory.
inline constexpr Scene kScenes[] = {
    {"256x128", 256, 128, false},
    {"640x480", 640, 480, false},
    {"1920x1080", 1920, 1080, false},
    {"1920x1080x2", 1920, 1080, false, 2},
    {"sprites32x24", 1920, 1080, true},
};

enum class Weight { None, Self, Mask };

// The four display formats; 5-5-5 beside pixel_data's three.
inline constexpr Format kSideFormats[] = {
    {"565", 16, morvane::PixelSize::Bytes2, 2, {0xF800u, 0x07E0u, 0x001Fu}, 0xF81Fu},
    {"555", 16, morvane::PixelSize::Bytes2, 2, {0x7C00u, 0x03E0u, 0x001Fu}, 0x7C1Fu},
    {"24", 24, morvane::PixelSize::Bytes3, 3, {0xFF0000u, 0x00FF00u, 0x0000FFu}, 0xFF00FFu},
    {"32", 32, morvane::PixelSize::Bytes4, 4, {0xFF0000u, 0x00FF00u, 0x0000FFu}, 0x00FF00FFu},
};

struct SideCase {
    const Scene *scene;
    morvane::BlendMode mode;
    Weight weight;
    const Format *format;

    std::string name() const;       // "1920x1080/opacity/mask/32"
    std::string kernel() const;     // "opacity/mask"
    int64_t pixels() const;         // drawn per frame
    bool is_32bit() const { return format->bits == 32; }
};

// Scenes x kernels x formats, in table order.
std::vector<SideCase> all_side_cases();

// The plug-in as a host sees it: its set-up call and the two commands the
// cases use.  Either linked in or loaded from the shared library.
struct Commands {
    int32_t (*set_script_sdk)(const intptr_t *args) = nullptr;
    CommandFunction blt = nullptr;    // MorvaneBlt
    CommandFunction blt_a = nullptr;  // MorvaneBltA
};

// One case's surfaces on a reference host: the back buffer (the scene),
// the source and the mask surface (the scene's size, or one tile).  The
// source carries a colour key that none of its pixels matches, so the key
// test runs on every pixel and every pixel is drawn, as by the peers.
class World {
public:
    World(const SideCase &c, const Commands &commands);

    const SideCase &side_case() const { return case_; }
    refhost::ReferenceHost &host() { return host_; }
    refhost::SoftwareSurface &back() { return host_.back_buffer(); }
    refhost::SoftwareSurface &source() { return host_.surface(kSource); }
    refhost::SoftwareSurface &mask() { return host_.surface(kMask); }
    // The surface the case weighs by: the source itself or the mask (None: null).
    refhost::SoftwareSurface *weights();

    // One frame by the commands: one call, or one per tile.
    void draw_with_commands();
    // Puts the back buffer back as it was before the first frame.
    void restore();
    // The back buffer's pixels before the first frame, row after row.
    const std::vector<uint8_t> &initial_back() const { return back_pixels_; }
    // Hands this world's host record to the plug-in again (after another
    // host had it).
    void configure();
    // Calls f(x, y) for every tile's top-left corner, or with (0, 0) once
    // for every layer.
    template <typename F>
    void for_each_draw(F &&f) const {
        const Scene &s = *case_.scene;
        if (!s.sprites) {
            for (int32_t n = 0; n < s.layers; ++n) f(0, 0);
            return;
        }
        for (int32_t y = 0; y + kTileHeight <= s.height; y += kTileHeight) {
            for (int32_t x = 0; x + kTileWidth <= s.width; x += kTileWidth) f(x, y);
        }
    }
    int32_t draw_width() const { return case_.scene->sprites ? kTileWidth : case_.scene->width; }
    int32_t draw_height() const { return case_.scene->sprites ? kTileHeight : case_.scene->height; }

private:
    enum : int32_t { kSource = 0, kMask = 1 };
    SideCase case_;
    Commands commands_;
    refhost::ReferenceHost host_;
    std::vector<uint8_t> back_pixels_;
    int32_t args_[6] = {};
    bool failed_ = false;

public:
    // True once a command returned anything but 0.
    bool failed() const { return failed_; }
    const Commands &commands() const { return commands_; }
};

// One way of drawing a case's frame.  `prepare` runs before every timed
// frame (it sets the vector level), `draw` is the timed frame.
struct Contender {
    std::string name;  // "ours/avx2", "floor", "libyuv ARGBInterpolate", ...
    // OursLean: the same commands through a host whose operations only
    // answer (lean_host.h), for the sprite scene on portable builds: the
    // reference host's call log costs more than a sprite's pixels.
    enum Kind { Ours, OursLean, Floor, Peer } kind;
    std::function<void()> prepare;
    std::function<void()> draw;
};

// The vector levels this CPU has, scalar first.
std::vector<morvane::SimdLevel> levels_of_this_cpu();

// "ours/<level>" at each level (capping the level with the given setter
// before every frame), the floor, and every peer that has an operation for
// this case.  The world must outlive the contenders.
using LevelSetter = std::function<void(morvane::SimdLevel)>;
std::vector<Contender> contenders(World &world, const std::vector<morvane::SimdLevel> &levels,
                                  const LevelSetter &set_level, bool with_peers);

// The floor loop over a frame's bytes: every destination byte read and
// written once, every source (and mask) byte read once, with a saturating
// byte add, the simplest vectorised operation on those bytes.
void floor_frame(World &world);

// Peers built into this binary, and those that were not found at build time.
std::vector<std::string> peers_present();
std::vector<std::string> peers_missing();

// The peers' contenders for a case (defined in peers.cpp).
void add_peer_contenders(World &world, std::vector<Contender> *out);

}  // namespace bench
