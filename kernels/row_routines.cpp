#include "kernels/row_routines.h"

#include <algorithm>

#include "kernels/blend_arith.h"
#include "kernels/row_routines_vector.h"
#include "kernels/simd_level.h"

namespace morvane {
namespace {

// Pixel access: little-endian words of 2 or 4 bytes, or exactly three bytes
// (never a wider load that could run past the end of a row).
struct Pixel2 {
    static constexpr std::size_t kBytes = 2;
    static constexpr bool kByteWeight = false;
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
    static constexpr bool kByteWeight = true;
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
    static constexpr bool kByteWeight = false;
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

// The walk of every scalar routine: `draw(s, d, m)` gives a drawn pixel's
// new value from its three channel results; a keyed one is not touched at
// all.  The key is copied to locals, not read from the struct: stores through
// dst may alias it, which would make the compiler reload it for every pixel.
template <typename Px, bool Masked, typename Draw>
void for_drawn_pixels(const RowParams &params, const RowBlock &b, Draw draw) {
    const bool has_key = params.has_key;
    const uint32_t key_mask = params.key_mask, key = params.key;
    for (std::size_t r = 0; r < b.rows; ++r) {
        const auto k = static_cast<std::ptrdiff_t>(r);
        uint8_t *dst = b.dst + k * b.dst_pitch;
        const uint8_t *src = b.src + k * b.src_pitch;
        const uint8_t *mask = Masked ? b.mask + k * b.mask_pitch : nullptr;
        for (std::size_t i = 0; i < b.count; ++i) {
            const std::size_t at = i * Px::kBytes;
            const uint32_t s = Px::load(src + at);
            if (has_key && (s & key_mask) == key) continue;
            const uint32_t m = Masked ? Px::load(mask + at) : 0u;
            Px::store(dst + at, draw(s, Px::load(dst + at), m));
        }
    }
}

// In-place channel bits in 64-bit arithmetic, exact for every channel
// layout and opacity.
template <typename Px, BlendMode Mode, bool Masked>
void blend_row_wide(const RowParams &params, const RowBlock &block) {
    const uint32_t a = params.opacity;
    const uint32_t channel[3] = {params.channel[0], params.channel[1], params.channel[2]};
    const uint64_t whole[3] = {arith::whole_steps(channel[0]), arith::whole_steps(channel[1]),
                               arith::whole_steps(channel[2])};
    for_drawn_pixels<Px, Masked>(params, block, [=](uint32_t s, uint32_t d, uint32_t m) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t ch = channel[c];
            const uint32_t w = Masked ? Px::mask_weight(m & ch, ch, c, a) : a;
            out |= blend_channel<Mode>(s & ch, d & ch, w, ch, whole[c]);
        }
        return out;
    });
}

// Channel values for the 32-bit loop, fixed for a call.
struct ValueChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    uint32_t opacity = 0;  // the opacity, clamped where it saturates anyway (blend_arith.h)
    uint32_t cap = 256;    // weights above cap saturate as cap does
};

template <typename Px, BlendMode Mode, bool Masked>
ValueChannel value_channel(uint32_t mask, uint32_t a) {
    ValueChannel v;
    v.mask = mask;
    v.shift = arith::channel_shift(mask);
    v.max = mask >> v.shift;
    v.opacity = a;
    // Only above full strength do weights exceed 256; values_fit_32 then
    // keeps max at 4095 or below, so none of these products overflow.
    if (Mode != BlendMode::Normal && a > 256) {
        v.cap = arith::saturating_weight(v.max);
        const uint32_t divisor = Px::kByteWeight ? 256u : v.max;
        if constexpr (Masked) v.opacity = std::min(a, v.cap * divisor);
        else v.opacity = std::min(a, v.cap);
    }
    return v;
}

// The same results as blend_row_wide, in 32-bit arithmetic over channel
// values; only for calls that values_fit_32 admits.
template <typename Px, BlendMode Mode, bool Masked>
void blend_row_values(const RowParams &params, const RowBlock &block) {
    const ValueChannel ch[3] = {value_channel<Px, Mode, Masked>(params.channel[0], params.opacity),
                                value_channel<Px, Mode, Masked>(params.channel[1], params.opacity),
                                value_channel<Px, Mode, Masked>(params.channel[2], params.opacity)};
    for_drawn_pixels<Px, Masked>(params, block, [=](uint32_t s, uint32_t d, uint32_t m) {
        uint32_t out = 0;
        for (const ValueChannel &c : ch) {
            const uint32_t sv = (s & c.mask) >> c.shift, dv = (d & c.mask) >> c.shift;
            uint32_t w = c.opacity;
            if constexpr (Masked) {
                const uint32_t mv = (m & c.mask) >> c.shift;
                w = Px::kByteWeight ? arith::mask_weight_byte_value(mv, c.opacity)
                                    : arith::mask_weight_value(mv, c.max, c.opacity);
            }
            uint32_t r = 0;
            if constexpr (Mode == BlendMode::Normal) r = arith::normal_value(sv, dv, w);
            if constexpr (Mode == BlendMode::Add) r = arith::add_value(sv, dv, std::min(w, c.cap), c.max);
            if constexpr (Mode == BlendMode::Sub) r = arith::sub_value(sv, dv, std::min(w, c.cap));
            out |= (r << c.shift) & c.mask;
        }
        return out;
    });
}

// 32-bit builds multiply and divide 64-bit numbers through library calls;
// 64-bit builds do it natively, and there the in-place loop, with fewer
// shifts, is the faster one.
constexpr bool kWordsOf32Bits = sizeof(void *) < 8;

// The one scalar routine behind all eighteen table slots: in 32-bit builds
// the 32-bit loop where the call's products fit, the 64-bit one otherwise.
template <typename Px, BlendMode Mode, bool Masked>
void blend_row(const RowParams &params, const RowBlock &block) {
    const uint32_t c0 = params.channel[0], c1 = params.channel[1], c2 = params.channel[2];
    auto max_of = [](uint32_t c) { return c >> arith::channel_shift(c); };
    const uint32_t widest = std::max({max_of(c0), max_of(c1), max_of(c2)});
    if (kWordsOf32Bits && arith::values_fit_32(Masked, params.opacity, widest)) {
        blend_row_values<Px, Mode, Masked>(params, block);
    } else {
        blend_row_wide<Px, Mode, Masked>(params, block);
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

void scalar_row_tail(BlendMode mode, bool masked, PixelSize size, const RowParams &params, uint8_t *dst,
                     const uint8_t *src, const uint8_t *mask, std::size_t done, std::size_t count) {
    if (done >= count) return;
    const auto at = static_cast<std::size_t>(bytes_of(size)) * done;
    draw_row(scalar_row_routine(mode, masked, size), params, dst + at, src + at, masked ? mask + at : nullptr,
             count - done);
}

bool channel16(uint32_t mask, Channel16 *out) {
    if (mask == 0 || mask > 0xFFFFu) return false;
    const int shift = arith::channel_shift(mask);
    const uint32_t max = mask >> shift;
    // Magic numbers checked for every x <= max * 256 when they were chosen.
    if (max == 31) {
        *out = Channel16{shift, 31, 8457, 2};
    } else if (max == 63) {
        *out = Channel16{shift, 63, 16645, 4};
    } else {
        return false;
    }
    return true;
}

namespace {

// Three channels that do not overlap, each accepted by `fits`.
template <typename Fits>
bool distinct_channels(const RowParams &p, Fits fits) {
    uint32_t seen = 0;
    for (uint32_t c : p.channel) {
        if (!fits(c) || (seen & c) != 0) return false;
        seen |= c;
    }
    return true;
}

}  // namespace

VectorLayout vector_layout(PixelSize size, const RowParams &p) {
    switch (size) {
        case PixelSize::Bytes4: {
            const bool bytes = distinct_channels(
                p, [](uint32_t c) { return c == 0xFFu || c == 0xFF00u || c == 0xFF0000u || c == 0xFF000000u; });
            return bytes ? VectorLayout::Bytes4 : VectorLayout::None;
        }
        case PixelSize::Bytes3: {
            const bool standard = p.channel[0] == 0xFF0000u && p.channel[1] == 0xFF00u && p.channel[2] == 0xFFu &&
                                  (!p.has_key || p.key_mask == 0xFFFFFFu);
            return standard ? VectorLayout::Bytes3 : VectorLayout::None;
        }
        case PixelSize::Bytes2: {
            const bool five_six = distinct_channels(p, [](uint32_t c) {
                Channel16 unused;
                return channel16(c, &unused);
            });
            // The lanes compare 16 bits: a key with higher bits never matches.
            const bool key_fits = !p.has_key || (p.key_mask | p.key) <= 0xFFFFu;
            return five_six && key_fits ? VectorLayout::Bits565 : VectorLayout::None;
        }
    }
    return VectorLayout::None;
}

RowRoutine select_row_routine(BlendMode mode, bool masked, PixelSize size, const RowParams &params) {
    // The best level first where one of its routines serves this call; the
    // scalar one is always exact and always available.
    const SimdLevel level = active_simd_level();
    const VectorLayout layout = level > SimdLevel::Scalar ? vector_layout(size, params) : VectorLayout::None;
    RowRoutine vector = nullptr;
    if (level >= SimdLevel::AVX2) vector = avx2_row_routine(mode, masked, params.opacity, layout);
    if (vector == nullptr && level >= SimdLevel::SSE2) vector = sse2_row_routine(mode, masked, params.opacity, layout);
    return vector != nullptr ? vector : scalar_row_routine(mode, masked, size);
}

}  // namespace morvane
