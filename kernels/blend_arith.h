// Per-channel blend arithmetic, written once for every pixel size.
//
// Channels are worked on in place: `s`, `d` and `m` are pixel & channel mask,
// still at the channel's bit position (the 3-byte path packs its bytes into
// one word with masks 0xFF0000, 0xFF00, 0xFF).  Weights are out of 256:
// w = 256 applies the source channel whole, w = 0 not at all, and every
// result truncates.  With s = value << k and mask = max << k the in-place
// forms equal the channel-value formulas shifted by k:
//
//   opacity blend  floor((s*w + d*(256-w)) / 256)          w <= 256
//   add            min(d + floor(s*w/256), max)            any w < 2^31
//   subtract       max(d - floor(s*w/256), 0)              any w < 2^31
//
// Products are 64-bit, so a channel reaching bit 31 times any weight below
// 2^31 never overflows, and add and subtract stay exact (saturating, never
// wrapping) for every opacity a script can pass.
//
// The value forms at the end do the same in 32 bits over channel values
// v = bits >> shift, for the calls whose products fit (see their comment):
// 32-bit code then needs no 64-bit multiply or division per channel.
#pragma once

#include <algorithm>
#include <cstdint>

namespace morvane::arith {

inline uint32_t blend_normal(uint32_t s, uint32_t d, uint32_t w, uint32_t mask) {
    const uint64_t p = static_cast<uint64_t>(s) * w + static_cast<uint64_t>(d) * (256u - w);
    return static_cast<uint32_t>(p >> 8) & mask;
}

// floor(s*w/256) at the channel's position, with the bits that fall below
// the channel's lowest bit still attached.
inline uint64_t scaled_source(uint32_t s, uint32_t w) { return (static_cast<uint64_t>(s) * w) >> 8; }

inline uint32_t blend_add(uint32_t s, uint32_t d, uint32_t w, uint32_t mask) {
    // A sum above the mask only through the fraction bits is already max.
    const uint64_t sum = scaled_source(s, w) + d;
    return sum > mask ? mask : static_cast<uint32_t>(sum) & mask;
}

// The bits of a scaled source that are whole channel steps: everything from
// the channel's lowest bit up, so that subtracting never borrows a fraction.
inline uint64_t whole_steps(uint32_t mask) {
    const uint64_t lowest_bit = static_cast<uint64_t>(mask & (~mask + 1u));
    return lowest_bit == 0 ? 0 : ~(lowest_bit - 1);
}

// `whole` is whole_steps(mask), fixed for a call.  All of t, however large,
// is taken off.
// Without a branch: which side wins is as random as the pixels.
inline uint32_t blend_sub(uint32_t s, uint32_t d, uint32_t w, uint32_t mask, uint64_t whole) {
    const uint64_t t = scaled_source(s, w) & whole;
    const uint32_t keep = 0u - static_cast<uint32_t>(d > t);
    return static_cast<uint32_t>(d - t) & mask & keep;
}

// Mask weight for 2- and 4-byte pixels: floor(m*a/max), so that a mask
// channel at its largest value gives the full weight a.  A zero mask
// weighs nothing (and its channel is 0 anyway).
inline uint32_t mask_weight_scaled(uint32_t m, uint32_t mask, uint32_t a) {
    if (mask == 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(m) * a / mask);
}

// Mask weight for 3-byte pixels: floor(m*a/256) over the byte value, so a
// full byte weighs a - 1 at most (255, not 256, at full opacity).
inline uint32_t mask_weight_byte(uint32_t byte_value, uint32_t a) {
    return static_cast<uint32_t>((static_cast<uint64_t>(byte_value) * a) >> 8);
}

// ---- Channel values in 32 bits. ----

// The position of a channel's lowest bit (0 for an empty mask), once per call.
inline int channel_shift(uint32_t mask) {
    if (mask == 0) return 0;
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(mask);
#else
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    return shift;
#endif
}

//
// A channel mask is max << shift.  With m = mv << shift the scaled weight
// floor(m*a/mask) is floor(mv*a/max), and the in-place results above are the
// value results below shifted back (the bits below the channel's lowest bit
// that the in-place forms carry are cleared by the channel mask, and only
// decide a saturation that the value form reaches too).
//
// Saturating early keeps add and subtract products small: a weight of
// cap = 256 * (max + 1) already takes any nonzero channel to t = s*w/256 >
// max, so add gives max and subtract 0 for it and for every larger weight,
// and the weight may be clamped to cap.  Likewise an opacity above cap * D,
// where D divides the mask weight (max, or 256 for a byte), gives every
// nonzero mask value a weight above cap.  The products then stay below 2^32
// when (the widest channel's max):
//   opacity <= 256                        max < 2^24   (m*a, s*w <= max*256)
//   add, subtract, unmasked               max <= 4095  (s*cap)
//   add, subtract, masked                 max <= 255   (m * cap * D)
inline constexpr bool values_fit_32(bool masked, uint32_t opacity, uint32_t widest_max) {
    if (widest_max >= (1u << 24)) return false;
    if (opacity <= 256) return true;
    return widest_max <= (masked ? 255u : 4095u);
}

inline constexpr uint32_t saturating_weight(uint32_t max) { return 256u * (max + 1u); }

inline uint32_t normal_value(uint32_t s, uint32_t d, uint32_t w) { return (s * w + d * (256u - w)) >> 8; }

// w <= saturating_weight(max).
inline uint32_t add_value(uint32_t s, uint32_t d, uint32_t w, uint32_t max) {
    return std::min(d + ((s * w) >> 8), max);
}

// w <= saturating_weight(max).
inline uint32_t sub_value(uint32_t s, uint32_t d, uint32_t w) {
    const uint32_t t = (s * w) >> 8;
    return (d - t) & (0u - static_cast<uint32_t>(d > t));
}

inline uint32_t mask_weight_value(uint32_t mv, uint32_t max, uint32_t a) { return max == 0 ? 0u : mv * a / max; }

inline uint32_t mask_weight_byte_value(uint32_t byte_value, uint32_t a) { return (byte_value * a) >> 8; }

}  // namespace morvane::arith
