// Vector row routines: which calls they serve, and the plain helpers they
// share.  Each level's routines live in their own file (row_routines_sse2.cpp,
// row_routines_avx2.cpp) and are written once in row_vector_body.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/row_routines.h"

namespace morvane {

// The channel layouts the vector routines draw exactly as the scalar ones.
enum class VectorLayout : int {
    None = 0,
    Bytes4 = 1,       // 4-byte pixels, three channels that are whole bytes in any positions
    Bytes3 = 2,       // 3-byte pixels, a stream of byte channels
    Bits565 = 3,      // 2-byte pixels with 5- and 6-bit channels (5-6-5, 5-5-5, any order)
};
inline constexpr int kVectorLayouts = 3;

VectorLayout vector_layout(PixelSize size, const RowParams &params);

// A 5- or 6-bit channel of a 2-byte pixel, as the lanes need it.
struct Channel16 {
    int shift;
    uint16_t max;
    uint16_t magic;  // floor(x / max) = mulhi(x, magic) >> post for x <= max * 256
    int post;
};
// False for any mask that is not 5 or 6 contiguous bits within 16.
bool channel16(uint32_t mask, Channel16 *out);

// The pixels [done, count) of a row, through the scalar routine: a vector
// body leaves its last pixels to it so as never to touch memory past the row.
void scalar_row_tail(BlendMode mode, bool masked, PixelSize size, const RowParams &params, uint8_t *dst,
                     const uint8_t *src, const uint8_t *mask, std::size_t done, std::size_t count);

// The vector routines issue prefetch hints on calls whose streams (source,
// destination and any mask) add up to this many bytes or more
// (row_vector_body.h says why).
inline constexpr uint64_t kPrefetchFrom = uint64_t{14} << 20;

// A level's routine for the layout at this opacity (normalised, as in
// RowParams), or null for VectorLayout::None and on builds that are not x86.
RowRoutine sse2_row_routine(BlendMode mode, bool masked, uint32_t opacity, VectorLayout layout);
RowRoutine avx2_row_routine(BlendMode mode, bool masked, uint32_t opacity, VectorLayout layout);

}  // namespace morvane
