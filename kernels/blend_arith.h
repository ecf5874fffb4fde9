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
#pragma once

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
inline uint32_t blend_sub(uint32_t s, uint32_t d, uint32_t w, uint32_t mask, uint64_t whole) {
    const uint64_t t = scaled_source(s, w) & whole;
    return d > t ? static_cast<uint32_t>(d - t) & mask : 0u;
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

}  // namespace morvane::arith
