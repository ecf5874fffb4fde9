// Row routines: the per-pixel work of the kernels, a whole row at a time.
//
// The frame (frame.cpp) clips and locks; it hands the call's rows to one
// routine chosen once per call from a flat table keyed by blend mode,
// weighting and pixel size.  A SIMD routine can take a table slot without
// the frame changing; it must match the scalar routine bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane {

enum class BlendMode : int { Normal = 0, Add = 1, Sub = 2 };
enum class PixelSize : int { Bytes2 = 0, Bytes3 = 1, Bytes4 = 2 };

constexpr int64_t bytes_of(PixelSize size) { return static_cast<int64_t>(size) + 2; }

inline constexpr uint32_t kNoColorKey = 0xFFFFFFFFu;

struct RowParams {
    // Normalised opacity out of 256 (256 = full); up to 2^31-1 for add and
    // subtract, at most 256 for the opacity blend.
    uint32_t opacity;
    // Channel masks in pixel position.  The 3-byte path uses 0xFF0000,
    // 0xFF00 and 0xFF over bytes 2, 1, 0.
    uint32_t channel[3];
    // A source pixel is skipped when has_key and (pixel & key_mask) == key
    // (key already ANDed with key_mask).
    bool has_key;
    uint32_t key_mask;
    uint32_t key;
};

// The rows a routine draws in one call: `rows` rows of `count` pixels, the
// first at dst, src and (masked routines) mask, each surface's next row
// its pitch further on (negative for bottom-up surfaces).  The frame hands
// over every row of a call at once, so that what a routine sets up for a
// call's parameters is done once and not once a row: sprites are many
// short rows.  count > 0 and rows > 0; unmasked routines ignore the mask.
struct RowBlock {
    uint8_t *dst;
    const uint8_t *src;
    const uint8_t *mask;
    std::ptrdiff_t dst_pitch, src_pitch, mask_pitch;
    std::size_t count, rows;
};

using RowRoutine = void (*)(const RowParams &params, const RowBlock &block);

// One row through a routine.
inline void draw_row(RowRoutine routine, const RowParams &params, uint8_t *dst, const uint8_t *src,
                     const uint8_t *mask, std::size_t count) {
    routine(params, RowBlock{dst, src, mask, 0, 0, 0, count, 1});
}

// The plain scalar routines, the reference every faster routine is checked against.
RowRoutine scalar_row_routine(BlendMode mode, bool masked, PixelSize size);

// The routine the frame uses for a call with these parameters: the fastest
// available that is exact.  A vector routine may serve only some channel
// layouts (8-bit channels on byte boundaries, say), so the choice sees them.
RowRoutine select_row_routine(BlendMode mode, bool masked, PixelSize size, const RowParams &params);

}  // namespace morvane
