#include "kernels/row_routines_vector.h"

#include <type_traits>

#include "kernels/simd_target.h"

#if MORVANE_X86 || MORVANE_WASM_SSE2
#include <emmintrin.h>

namespace morvane {
namespace {

#define MORVANE_VECTOR_FN MORVANE_TARGET("sse2")

// The operations row_vector_body.h is written over, for one 128-bit register.
// Unpacking and packing act within each 128-bit lane, so that wider registers
// keep the same meaning per lane.
struct V {
    using T = __m128i;
    static constexpr std::size_t kBytes = 16;

    MORVANE_VECTOR_FN static T load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const T *>(p)); }
    MORVANE_VECTOR_FN static void store(uint8_t *p, T x) { _mm_storeu_si128(reinterpret_cast<T *>(p), x); }
    // A hint to fetch the line holding the byte `ahead` bytes past p into
    // the first-level cache.  A hint never faults, so the address may lie
    // past the row or the surface; it is formed as a number, not by pointer
    // arithmetic, which could leave the object.
    MORVANE_VECTOR_FN MORVANE_ALWAYS_INLINE static void prefetch(const uint8_t *p, std::size_t ahead) {
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(p) + ahead), _MM_HINT_T0);
    }
    // Vector v of a stream of 32-bit words repeating w[0], w[1], w[2].
    MORVANE_VECTOR_FN static T words3(const uint32_t w[3], int v) {
        auto at = [&](int i) { return static_cast<int>(w[(4 * v + i) % 3]); };
        return _mm_setr_epi32(at(0), at(1), at(2), at(3));
    }
    MORVANE_VECTOR_FN static T zero() { return _mm_setzero_si128(); }
    MORVANE_VECTOR_FN static T set16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    MORVANE_VECTOR_FN static T set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }

    MORVANE_VECTOR_FN static T lo8(T x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
    MORVANE_VECTOR_FN static T hi8(T x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
    // The same lanes holding x * 256: the byte as the high half.
    MORVANE_VECTOR_FN static T lo8_x256(T x) { return _mm_unpacklo_epi8(_mm_setzero_si128(), x); }
    MORVANE_VECTOR_FN static T hi8_x256(T x) { return _mm_unpackhi_epi8(_mm_setzero_si128(), x); }
    MORVANE_VECTOR_FN static T pack16(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
    // No byte-pair multiply below SSSE3: the opacity blend takes the
    // channels one per lane instead, and has no one-multiply pair forms
    // (row_vector_body.h).
    static constexpr bool kPairDifference = false;
    static constexpr bool kPairMultiply = false;

    MORVANE_VECTOR_FN static T mullo16(T x, T y) { return _mm_mullo_epi16(x, y); }
    MORVANE_VECTOR_FN static T mulhi16(T x, T y) { return _mm_mulhi_epu16(x, y); }
    MORVANE_VECTOR_FN static T mulhi_signed16(T x, T y) { return _mm_mulhi_epi16(x, y); }
    MORVANE_VECTOR_FN static T add16(T x, T y) { return _mm_add_epi16(x, y); }
    MORVANE_VECTOR_FN static T sub16(T x, T y) { return _mm_sub_epi16(x, y); }
    MORVANE_VECTOR_FN static T min16(T x, T y) { return _mm_min_epi16(x, y); }
    MORVANE_VECTOR_FN static T adds16(T x, T y) { return _mm_adds_epu16(x, y); }
    MORVANE_VECTOR_FN static T subs16(T x, T y) { return _mm_subs_epu16(x, y); }
    // min(x, 255) per unsigned lane.
    MORVANE_VECTOR_FN static T cap255(T x) {
        const T top = _mm_set1_epi16(static_cast<short>(0xFF00));
        return _mm_subs_epu16(_mm_adds_epu16(x, top), top);
    }
    MORVANE_VECTOR_FN static T shr16(T x, int n) { return _mm_srl_epi16(x, _mm_cvtsi32_si128(n)); }
    // A shift count made once, and the shift by it.
    MORVANE_VECTOR_FN static T shift_count(int n) { return _mm_cvtsi32_si128(n); }
    MORVANE_VECTOR_FN static T shr16_by(T x, T count) { return _mm_srl_epi16(x, count); }
    MORVANE_VECTOR_FN static T shl16(T x, int n) { return _mm_sll_epi16(x, _mm_cvtsi32_si128(n)); }
    MORVANE_VECTOR_FN static T adds8(T x, T y) { return _mm_adds_epu8(x, y); }
    MORVANE_VECTOR_FN static T subs8(T x, T y) { return _mm_subs_epu8(x, y); }

    MORVANE_VECTOR_FN static T and_(T x, T y) { return _mm_and_si128(x, y); }
    MORVANE_VECTOR_FN static T or_(T x, T y) { return _mm_or_si128(x, y); }
    MORVANE_VECTOR_FN static T andnot(T x, T y) { return _mm_andnot_si128(x, y); }  // ~x & y
    MORVANE_VECTOR_FN static T xor_(T x, T y) { return _mm_xor_si128(x, y); }
    MORVANE_VECTOR_FN static T avg8(T x, T y) { return _mm_avg_epu8(x, y); }  // (x + y + 1) >> 1 per byte
    // keep ? kept : drawn, for masks of whole bytes.
    MORVANE_VECTOR_FN static T select(T keep, T kept, T drawn) {
        return _mm_or_si128(_mm_and_si128(keep, kept), _mm_andnot_si128(keep, drawn));
    }
    MORVANE_VECTOR_FN static T eq8(T x, T y) { return _mm_cmpeq_epi8(x, y); }
    MORVANE_VECTOR_FN static T eq16(T x, T y) { return _mm_cmpeq_epi16(x, y); }
    MORVANE_VECTOR_FN static T eq32(T x, T y) { return _mm_cmpeq_epi32(x, y); }
    // One bit per byte, the top bit of each.
    MORVANE_VECTOR_FN static uint32_t bytemask(T x) { return static_cast<uint32_t>(_mm_movemask_epi8(x)); }
    // The bytes of the stream x, next from byte N on; of prev, x from N before x.
    template <int N>
    MORVANE_VECTOR_FN static T down(T x, T next) { return _mm_or_si128(_mm_srli_si128(x, N), _mm_slli_si128(next, 16 - N)); }
    template <int N>
    MORVANE_VECTOR_FN static T up(T prev, T x) { return _mm_or_si128(_mm_slli_si128(x, N), _mm_srli_si128(prev, 16 - N)); }
};

#include "kernels/row_vector_body.h"

#undef MORVANE_VECTOR_FN

}  // namespace

RowRoutine sse2_row_routine(BlendMode mode, bool masked, uint32_t opacity, VectorLayout layout) {
    return vector_routine(mode, masked, opacity, layout);
}

}  // namespace morvane

#else

namespace morvane {
RowRoutine sse2_row_routine(BlendMode, bool, uint32_t, VectorLayout) { return nullptr; }
}  // namespace morvane

#endif
