// A plain model of the nine blend kernels, written from the channel formulas
// and the frame's rules, not from the kernel code: what each call should
// leave in the back buffer, and what it should ask of the host.  The tests
// compare whole pictures against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "kernels/kernels.h"
#include "kernels/row_routines.h"
#include "kernels/simd_level.h"

namespace ktest {

using morvane::BlendMode;

enum class Weighting { None, SelfMask, MaskSurface };

struct Kernel {
    const char *name;
    BlendMode mode;
    Weighting weighting;
    bool masked() const { return weighting != Weighting::None; }
};

inline constexpr Kernel kKernels[] = {
    {"BlendNormal", BlendMode::Normal, Weighting::None},
    {"BlendAdd", BlendMode::Add, Weighting::None},
    {"BlendSub", BlendMode::Sub, Weighting::None},
    {"BlendNormalSelfMask", BlendMode::Normal, Weighting::SelfMask},
    {"BlendAddSelfMask", BlendMode::Add, Weighting::SelfMask},
    {"BlendSubSelfMask", BlendMode::Sub, Weighting::SelfMask},
    {"BlendNormalMask", BlendMode::Normal, Weighting::MaskSurface},
    {"BlendAddMask", BlendMode::Add, Weighting::MaskSurface},
    {"BlendSubMask", BlendMode::Sub, Weighting::MaskSurface},
};

inline const Kernel &kernel_for(BlendMode mode, Weighting weighting) {
    return kKernels[3 * static_cast<int>(weighting) + static_cast<int>(mode)];
}

// The arguments of any kernel; each family reads the ones it has.
struct Call {
    int32_t source = 0;
    int32_t mask = 1;  // separately masked kernels only
    int32_t x = 0;
    int32_t y = 0;
    Rect source_rect{};
    Rect clip{};
    Rect mask_rect{};  // masked kernels only
    int32_t opacity = 255;
    bool use_color_key = false;
};

int32_t invoke(const Kernel &kernel, const Call &call);
std::string describe(const Kernel &kernel, const Call &call);

// ---- Channel arithmetic, in channel values (weights out of 256). ----

// Normalised opacity a; 0 means the kernel returns before calling the host.
uint64_t normalised_opacity(const Kernel &kernel, int32_t opacity);
// Weight of a mask channel value m.  The 3-byte path weighs out of 256, the
// others out of the channel's largest value.
uint64_t mask_weight(uint64_t m, uint64_t a, uint64_t max, bool byte_path);
uint64_t blend_channel(BlendMode mode, uint64_t s, uint64_t d, uint64_t w, uint64_t max);

// ---- Pixel layouts as the back buffer reports them. ----

struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;  // mask shifted down; 0 for an empty mask
};

struct Layout {
    uint32_t bytes = 0;  // 2, 3 or 4; 0 for depths the kernels do not draw
    Channel channel[3];  // red, green, blue
    bool byte_path = false;
    uint32_t key_mask = 0;  // the bits a colour key compares
    uint32_t used_bits() const { return channel[0].mask | channel[1].mask | channel[2].mask; }
    uint32_t pixel_bits() const { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }
};

Layout layout_of(const refhost::PixelFormat &format);

// The back-buffer formats the drawing tests run over: both 16-bit layouts,
// 3-byte pixels, 8-bit channels in the low bytes and reaching the top byte,
// and 10-bit channels, one of them in bits 22 to 31.
struct NamedFormat {
    const char *name;
    refhost::PixelFormat format;
};
// Test listings show the format's name instead of its bytes.
inline void PrintTo(const NamedFormat &format, std::ostream *os) { *os << format.name; }
std::vector<NamedFormat> drawing_formats();
uint32_t pack(const Layout &layout, uint32_t red, uint32_t green, uint32_t blue);
uint32_t channel_value(const Channel &channel, uint32_t pixel);

// One drawn pixel: the new destination value.
uint32_t blend_pixel(const Kernel &kernel, const Layout &layout, int32_t opacity, uint32_t s, uint32_t m,
                     uint32_t d);
bool keyed(const Layout &layout, std::optional<uint32_t> key, uint32_t s);

// ---- Whole calls. ----

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Picture picture_of(const refhost::SoftwareSurface &surface);
// Overwrites the surface's pixels (a picture of its size).
void write_picture(refhost::SoftwareSurface &surface, const Picture &picture);

// What one back-buffer pixel was drawn from, for failure messages.
struct Origin {
    enum Kind : uint8_t { Untouched, Keyed, Drawn } kind = Untouched;
    uint32_t s = 0;
    uint32_t m = 0;
};

struct Outcome {
    bool calls_host = false;  // false: returns 0 before any host call
    Picture back_buffer;      // expected contents afterwards
    std::vector<Origin> origin;
};

// The unrestricted frame (32-bit wrap-around rectangle arithmetic), of which
// only the pixels that lie inside the back buffer, with their source pixel
// (and mask pixel) inside their surfaces, are drawn.  Surfaces obtained and
// locked without failure are assumed.
Outcome model(const Kernel &kernel, const Call &call, const refhost::PixelFormat &format, const Picture &back_buffer,
              const Picture &source, const Picture &mask, std::optional<uint32_t> key);
// The same from the host's current surfaces (the mask comes from the source
// surface for self-masked kernels and for equal surface numbers).
Outcome model(refhost::ReferenceHost &host, const Kernel &kernel, const Call &call);

// Compares the back buffer with the model, naming the first differing pixels
// with the values they were drawn from.
::testing::AssertionResult matches(const Outcome &expected, const refhost::SoftwareSurface &got);
::testing::AssertionResult matches(const Outcome &expected, const Picture &got);

// ---- Host calls. ----

enum class Stop {
    Complete,       // locked, drew and unlocked
    NullInterface,  // every interface obtained, one of them null
    BackBufferLock,
    SourceLock,
    MaskLock,
};

// The call log of a kernel whose surfaces are s<source> and s<mask>.
std::vector<std::string> expected_log(const Kernel &kernel, const Call &call, Stop stop);

// No surface left locked, no breach of the locking protocol, guards intact.
void expect_settled(refhost::ReferenceHost &host);

// Configures the plug-in with the host's record.
void configure(refhost::ReferenceHost &host);

// ---- Vector levels. ----

// The levels this CPU runs, scalar first.
std::vector<morvane::SimdLevel> available_levels();

// Caps the routine level while alive; puts the level in force before back.
class LevelCap {
public:
    explicit LevelCap(morvane::SimdLevel level) : previous_(morvane::active_simd_level()) {
        morvane::set_simd_level_cap(level);
    }
    ~LevelCap() { morvane::set_simd_level_cap(previous_); }
    LevelCap(const LevelCap &) = delete;
    LevelCap &operator=(const LevelCap &) = delete;

private:
    morvane::SimdLevel previous_;
};

// ---- Reproducible randomness. ----

class Rng;
// Every pixel random, bits outside the channel masks included.
void fill_random(refhost::SoftwareSurface &surface, Rng &rng);

// A back buffer and two registry surfaces of one format: s0 the source (its
// lower half free for a self mask), s1 the mask surface, filled with random
// pixels and the plug-in configured.
struct Scene {
    Scene(const refhost::PixelFormat &format, int32_t width, int32_t height, uint64_t seed, int32_t bb_pitch = 0,
          int32_t source_pitch = 0, int32_t mask_pitch = 0);
    refhost::ReferenceHost host;
    refhost::SoftwareSurface &bb;
    int32_t width;
    int32_t height;
};

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next();
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int32_t between(int32_t lo, int32_t hi);  // inclusive
    bool chance(uint32_t one_in) { return below(one_in) == 0; }

private:
    uint64_t state_;
};

}  // namespace ktest
