#include "kernels/row_routines.h"

#include "kernels/blend_arith.h"
#include "kernels/row_routines_sse2.h"
#include "kernels/simd_level.h"

namespace morvane {
namespace {

// Pixel access: little-endian words of 2 or 4 bytes, or exactly three bytes
// (never a wider load that could run past the end of a row).
struct Pixel2 {
    static constexpr std::size_t kBytes = 2;
    static uint32_t load(const uint8_t *p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
    static void store(uint8_t *p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static uint32_t mask_weight(uint32_t m, uint32_t mask, int, uint32_t a) {
        return arith::mask_weight_scaled(m, mask, a);
    }
};

struct Pixel3 {
    static constexpr std::size_t kBytes = 3;
    static uint32_t load(const uint8_t *p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16);
    }
    static void store(uint8_t *p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    // Channel c sits in byte 2 - c (masks 0xFF0000, 0xFF00, 0xFF).
    static uint32_t mask_weight(uint32_t m, uint32_t, int c, uint32_t a) {
        return arith::mask_weight_byte(m >> (8 * (2 - c)), a);
    }
};

struct Pixel4 {
    static constexpr std::size_t kBytes = 4;
    static uint32_t load(const uint8_t *p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    static void store(uint8_t *p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
    static uint32_t mask_weight(uint32_t m, uint32_t mask, int, uint32_t a) {
        return arith::mask_weight_scaled(m, mask, a);
    }
};

template <BlendMode Mode>
uint32_t blend_channel(uint32_t s, uint32_t d, uint32_t w, uint32_t mask, uint64_t whole) {
    if constexpr (Mode == BlendMode::Normal) return arith::blend_normal(s, d, w, mask);
    if constexpr (Mode == BlendMode::Add) return arith::blend_add(s, d, w, mask);
    if constexpr (Mode == BlendMode::Sub) return arith::blend_sub(s, d, w, mask, whole);
}

// The one scalar loop behind all eighteen table slots.  A drawn pixel keeps
// only its three channel results; a keyed one is not touched at all.
template <typename Px, BlendMode Mode, bool Masked>
void blend_row(const RowParams &params, uint8_t *dst, const uint8_t *src, const uint8_t *mask,
               std::size_t count) {
    // Locals, not the struct: stores through dst may alias it, which would
    // make the compiler reload every parameter for every pixel.
    const uint32_t a = params.opacity;
    const uint32_t channel[3] = {params.channel[0], params.channel[1], params.channel[2]};
    const uint64_t whole[3] = {arith::whole_steps(channel[0]), arith::whole_steps(channel[1]),
                               arith::whole_steps(channel[2])};
    const bool has_key = params.has_key;
    const uint32_t key_mask = params.key_mask, key = params.key;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * Px::kBytes;
        const uint32_t s = Px::load(src + at);
        if (has_key && (s & key_mask) == key) continue;
        const uint32_t d = Px::load(dst + at);
        const uint32_t m = Masked ? Px::load(mask + at) : 0u;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t ch = channel[c];
            const uint32_t w = Masked ? Px::mask_weight(m & ch, ch, c, a) : a;
            out |= blend_channel<Mode>(s & ch, d & ch, w, ch, whole[c]);
        }
        Px::store(dst + at, out);
    }
}

template <typename Px>
constexpr RowRoutine kRowsFor[3][2] = {
    {blend_row<Px, BlendMode::Normal, false>, blend_row<Px, BlendMode::Normal, true>},
    {blend_row<Px, BlendMode::Add, false>, blend_row<Px, BlendMode::Add, true>},
    {blend_row<Px, BlendMode::Sub, false>, blend_row<Px, BlendMode::Sub, true>},
};

}  // namespace

RowRoutine scalar_row_routine(BlendMode mode, bool masked, PixelSize size) {
    const int m = static_cast<int>(mode);
    const int w = masked ? 1 : 0;
    switch (size) {
        case PixelSize::Bytes2: return kRowsFor<Pixel2>[m][w];
        case PixelSize::Bytes3: return kRowsFor<Pixel3>[m][w];
        case PixelSize::Bytes4: return kRowsFor<Pixel4>[m][w];
    }
    return nullptr;
}

RowRoutine select_row_routine(BlendMode mode, bool masked, PixelSize size, const RowParams &params) {
    // Vector routines first, where one serves this call; the scalar one is
    // always exact and always available.
    if (active_simd_level() >= SimdLevel::SSE2) {
        if (RowRoutine vector = sse2_row_routine(mode, masked, size, params)) return vector;
    }
    return scalar_row_routine(mode, masked, size);
}

}  // namespace morvane
