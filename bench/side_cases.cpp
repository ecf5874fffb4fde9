/*
 * Builds one frame of drawing for each combination of scene, blend mode, weight source and pixel
 * format, and lists the contenders that draw it. A World holds the host, its surfaces and a saved
 * copy of the first back buffer; contenders() pairs a setup step with a draw step, both working on
 * that World by reference. Setup has to run before drawing, since it picks the vector level and
 * configures the host the commands will use. The floor contender bypasses the commands and runs a
 * bare saturating add over the surfaces' rows.
 */
#include "side_cases.h"

#include "lean_host.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
// Guards the vector rows and the CPU switch in floor_row(); without it only the plain row is
// built.
#define MORVANE_BENCH_X86 1
#endif

namespace bench {
namespace {

using morvane::BlendMode;
using morvane::SimdLevel;

const char *mode_name(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return "opacity";
        case BlendMode::Add: return "add";
        case BlendMode::Sub: return "sub";
    }
    return "?";
}

const char *weight_name(Weight w) {
    switch (w) {
        case Weight::None: return "plain";
        case Weight::Self: return "self";
        case Weight::Mask: return "mask";
    }
    return "?";
}

refhost::PixelFormat host_format(const Format &f) {
    if (f.bits == 24) return refhost::PixelFormat::rgb24();
    if (f.bits == 32) return refhost::PixelFormat::xrgb8888();
    // Both remaining formats have 16 bits, so the red mask tells them apart.
    return f.channel[0] == 0xF800u ? refhost::PixelFormat::rgb565() : refhost::PixelFormat::rgb555();
}

// Expects tightly packed pixels, at least width times height of them. Rows are copied one by one
// because the surface may place them further apart than row_bytes.
void fill_rows(refhost::SoftwareSurface &s, const std::vector<uint8_t> &pixels, std::size_t bytes) {
    const auto row_bytes = static_cast<std::size_t>(s.width()) * bytes;
    for (int32_t y = 0; y < s.height(); ++y) {
        std::memcpy(s.row(y), pixels.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    }
}

// The floor's row: dst = dst +sat (src AND mask), bytewise.  The widest
// vector this CPU has, unaligned loads and stores, the same bytes as a row
// of the kernels touches.
using FloorRow = void (*)(uint8_t *dst, const uint8_t *src, const uint8_t *mask, std::size_t n);

void floor_row_plain(uint8_t *dst, const uint8_t *src, const uint8_t *mask, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The sum is formed in unsigned and can reach 510, so it is clamped before it is narrowed:
        // 200 + 100 is 300 and stores 255, where a plain byte add would wrap to 44.
        const unsigned v = dst[i] + static_cast<unsigned>(mask != nullptr ? src[i] & mask[i] : src[i]);
        dst[i] = static_cast<uint8_t>(v > 255u ? 255u : v);
    }
}

#if defined(MORVANE_BENCH_X86)
// Handles whole blocks of 16 bytes and passes the rest to the plain row, so no load or store
// reaches past n. The mask test sits outside the loops to keep it out of each step.
__attribute__((target("sse2"))) void floor_row_sse2(uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                                     std::size_t n) {
    std::size_t i = 0;
    if (mask != nullptr) {
        for (; i + 16 <= n; i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_adds_epu8(d, _mm_and_si128(s, m)));
        }
    } else {
        for (; i + 16 <= n; i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_adds_epu8(d, s));
        }
    }
    // A null mask has to stay null here: the next row tests the pointer to choose its unmasked
    // path, and null plus i would no longer compare equal to null.
    floor_row_plain(dst + i, src + i, mask != nullptr ? mask + i : nullptr, n - i);
}

// Works in blocks of 32 bytes and leaves the tail to the SSE2 row. For 1020 bytes it does 31
// blocks (992 bytes), the SSE2 row one block of 16, and the plain row the last 12.
__attribute__((target("avx2"))) void floor_row_avx2(uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                                     std::size_t n) {
    std::size_t i = 0;
    if (mask != nullptr) {
        for (; i + 32 <= n; i += 32) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + i));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_adds_epu8(d, _mm256_and_si256(s, m)));
        }
    } else {
        for (; i + 32 <= n; i += 32) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_adds_epu8(d, s));
        }
    }
    // Left dirty, the upper halves slow down every legacy-SSE instruction
    // that follows, the kernels' too, by several times on this kind of
    // machine; GCC inserts no vzeroupper before the tail call below.
    _mm256_zeroupper();
    floor_row_sse2(dst + i, src + i, mask != nullptr ? mask + i : nullptr, n - i);
}
#endif

// The vector rows are compiled for their own instruction sets whatever the build targets, so they
// may run only on a CPU that has them. The scalar level and other processors end at the plain row.
FloorRow floor_row() {
#if defined(MORVANE_BENCH_X86)
    switch (morvane::cpu_simd_level()) {
        case SimdLevel::AVX2: return floor_row_avx2;
        case SimdLevel::SSE2: return floor_row_sse2;
        case SimdLevel::Scalar: break;
    }
#endif
    return floor_row_plain;
}

#if !defined(_WIN32)
// The sprite frame through a lean host holding copies of the world's
// surfaces; the back buffer is put back from the world's first state before
// every frame, outside the timing.
void add_lean_contenders(World &world, const std::vector<SimdLevel> &levels, const LevelSetter &set_level,
                         std::vector<Contender> *out) {
    const Format &f = *world.side_case().format;
    const Scene &s = *world.side_case().scene;
    // One host serves the contenders of all levels. Each lambda holds a copy of the shared
    // pointer, which keeps the host alive after this function returns; the World is captured by
    // reference and must outlive the contenders.
    auto lean = std::make_shared<LeanHost>(s.width, s.height, kTileWidth, kTileHeight, 2,
                                           static_cast<uint32_t>(f.bits), f.channel[0], f.channel[1], f.channel[2]);
    const auto row_bytes = static_cast<std::size_t>(kTileWidth) * f.bytes;
    for (int n = 0; n < 2; ++n) {
        refhost::SoftwareSurface &from = n == 0 ? world.source() : world.mask();
        for (int32_t y = 0; y < kTileHeight; ++y) {
            std::memcpy(lean->surface(n).pixels + y * lean->surface(n).pitch, from.row(y), row_bytes);
        }
    }
    // Only the source gets the key; surface 1 supplies weights.
    lean->surface(0).has_key = true;
    lean->surface(0).key = f.key;
    const Commands commands = world.commands();
    for (SimdLevel level : levels) {
        out->push_back(Contender{
            std::string("lean/") + morvane::simd_level_name(level), Contender::OursLean,
            [&world, lean, commands, set_level, level] {
                const std::vector<uint8_t> &initial = world.initial_back();
                // A single copy restores the whole frame, which relies on the lean back buffer
                // having no gaps between rows, just like the saved pixels.
                std::memcpy(lean->back().pixels, initial.data(), initial.size());
                // The World's own host is configured through the same command, so this host has to
                // be set again before its frames.
                lean->configure(commands.set_script_sdk);
                set_level(level);
            },
            [&world, lean, commands] {
                const CommandFunction command = world.side_case().weight == Weight::None ? commands.blt : commands.blt_a;
                // Source surface, x, y, mode, opacity and weight surface. A self-weighted draw
                // names surface 0 twice.
                int32_t args[6] = {0, 0, 0, static_cast<int32_t>(world.side_case().mode), side_opacity(),
                                   world.side_case().weight == Weight::Self ? 0 : 1};
                world.for_each_draw([&](int32_t x, int32_t y) {
                    args[1] = x;
                    args[2] = y;
                    command(args);
                });
            }});
    }
}
#endif

}  // namespace

namespace {
// World's constructor copies this value into its arguments, while the lean contenders read it at
// every frame. Set it before building a World so that both draw at the same opacity.
int32_t g_side_opacity = kDefaultSideOpacity;
}  // namespace

int32_t side_opacity() { return g_side_opacity; }
void set_side_opacity(int32_t opacity) { g_side_opacity = opacity; }

std::string SideCase::kernel() const { return std::string(mode_name(mode)) + "/" + weight_name(weight); }

std::string SideCase::name() const { return std::string(scene->name) + "/" + kernel() + "/" + format->name; }

int64_t SideCase::pixels() const {
    const Scene &s = *scene;
    if (!s.sprites) return int64_t{s.width} * s.height * s.layers;
    // Sprites cover whole tiles only, so the division drops the remainder: a width of 100 with
    // tiles of 30 would count 90. The 64-bit first factor keeps the product from overflowing 32
    // bits.
    return int64_t{s.width / kTileWidth * kTileWidth} * (s.height / kTileHeight * kTileHeight);
}

// The cases hold pointers into kScenes and kSideFormats rather than copies. The format changes
// fastest, then the weight, the mode and the scene.
std::vector<SideCase> all_side_cases() {
    std::vector<SideCase> out;
    for (const Scene &s : kScenes) {
        for (BlendMode m : {BlendMode::Normal, BlendMode::Add, BlendMode::Sub}) {
            for (Weight w : {Weight::None, Weight::Self, Weight::Mask}) {
                for (const Format &f : kSideFormats) out.push_back(SideCase{&s, m, w, &f});
            }
        }
    }
    return out;
}

World::World(const SideCase &c, const Commands &commands) : case_(c), commands_(commands) {
    const Format &f = *c.format;
    // The red mask joins the seed because two formats share 16 bits and would otherwise start from
    // the same sequence. Mode and weight stay out, so cases that differ only in those draw the
    // same pixels.
    std::mt19937 rng(kSeed + static_cast<uint32_t>(f.bits) + f.channel[0]);
    const refhost::PixelFormat pf = host_format(f);
    const Scene &s = *c.scene;
    // Building a log line per host call would cost more than a sprite's pixels.
    host_.log().set_recording(false);

    refhost::SoftwareSurface &bb = host_.create_back_buffer(s.width, s.height, pf);
    // Kept after filling the back buffer, because restore() copies from it. The engine is used for
    // back buffer, source and mask in that order; reordering them changes the data.
    back_pixels_ = random_pixels(f, static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), rng);
    fill_rows(bb, back_pixels_, f.bytes);

    const int32_t w = draw_width(), h = draw_height();
    const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    host_.add_surface(w, h, pf);
    fill_rows(source(), random_pixels(f, count, rng), f.bytes);
    // random_pixels() leaves out the key colour, so the key is set but no source pixel matches it.
    source().set_color_key(f.key);
    host_.add_surface(w, h, pf);
    fill_rows(mask(), grey_mask_pixels(f, count, rng), f.bytes);

    configure();
    args_[3] = static_cast<int32_t>(c.mode);
    args_[4] = side_opacity();
    // Unweighted cases also get the mask's number here, but draw with blt instead of blt_a.
    args_[5] = c.weight == Weight::Self ? kSource : kMask;
}

// Gives null for an unweighted case, so callers must test the result.
refhost::SoftwareSurface *World::weights() {
    switch (case_.weight) {
        case Weight::None: return nullptr;
        case Weight::Self: return &source();
        case Weight::Mask: return &mask();
    }
    return nullptr;
}

void World::draw_with_commands() {
    const CommandFunction command = case_.weight == Weight::None ? commands_.blt : commands_.blt_a;
    for_each_draw([&](int32_t x, int32_t y) {
        // The constructor fills slots 3 to 5; the first three are written for every draw.
        args_[0] = kSource;
        args_[1] = x;
        args_[2] = y;
        // One failing draw marks the World as failed, and later successes do not clear it. The
        // rest of the frame is still drawn.
        if (command(args_) != 0) failed_ = true;
    });
    host_.log().clear();
}

void World::configure() { host_.configure(commands_.set_script_sdk); }

// Puts back only the back buffer; source and mask keep their contents.
void World::restore() { fill_rows(back(), back_pixels_, case_.format->bytes); }

std::vector<SimdLevel> levels_of_this_cpu() {
    std::vector<SimdLevel> out;
    // Relies on SimdLevel's values counting up from zero without gaps, with each level including
    // those below it.
    for (int l = 0; l <= static_cast<int>(morvane::cpu_simd_level()); ++l) out.push_back(static_cast<SimdLevel>(l));
    return out;
}

void floor_frame(World &world) {
    // The CPU is asked once, on the first call, and the choice is kept for later frames.
    static const FloorRow row = floor_row();
    const std::size_t bytes = world.side_case().format->bytes;
    const auto row_bytes = static_cast<std::size_t>(world.draw_width()) * bytes;
    const int32_t rows = world.draw_height();
    // Row addresses from each surface's first row and pitch, as the frame
    // computes them.  A self-masked frame reads the source only once, as
    // the kernels do.
    uint8_t *const back = world.back().row(0);
    const std::ptrdiff_t back_pitch = world.back().pitch();
    const uint8_t *const src = world.source().row(0);
    const std::ptrdiff_t src_pitch = world.source().pitch();
    const bool masked = world.side_case().weight == Weight::Mask;
    const uint8_t *const mask = masked ? world.mask().row(0) : nullptr;
    const std::ptrdiff_t mask_pitch = masked ? world.mask().pitch() : 0;
    world.for_each_draw([&](int32_t x, int32_t y) {
        uint8_t *d = back + y * back_pitch + static_cast<std::ptrdiff_t>(x) * static_cast<std::ptrdiff_t>(bytes);
        for (int32_t j = 0; j < rows; ++j) {
            // The length is in bytes, so one routine serves every pixel size. Key, opacity and
            // blend mode play no part.
            row(d + j * back_pitch, src + j * src_pitch, masked ? mask + j * mask_pitch : nullptr, row_bytes);
        }
    });
}

std::vector<Contender> contenders(World &world, const std::vector<SimdLevel> &levels, const LevelSetter &set_level,
                                  bool with_peers) {
    std::vector<Contender> out;
    for (SimdLevel level : levels) {
        out.push_back(Contender{std::string("ours/") + morvane::simd_level_name(level), Contender::Ours,
                                [&world, set_level, level] {
                                    // Another contender may have configured its own host since, so
                                    // the World's host is set again before the level is chosen.
                                    world.configure();
                                    set_level(level);
                                },
                                [&world] { world.draw_with_commands(); }});
    }
#if !defined(_WIN32)
    if (world.side_case().scene->sprites) add_lean_contenders(world, levels, set_level, &out);
#endif
    // Setup is empty because the floor calls no command and chooses its own row routine.
    out.push_back(Contender{"floor", Contender::Floor, [] {}, [&world] { floor_frame(world); }});
    if (with_peers) add_peer_contenders(world, &out);
    return out;
}

}  // namespace bench
