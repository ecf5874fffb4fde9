/*
 * Builds the AVX2 copy of the row blending routines and hands out a pointer to the one that fits a
 * call. V wraps the 256-bit intrinsics under the names the shared body is written over, and
 * including that body inside the anonymous namespace turns them into a private set of routines.
 * The exported function forwards its arguments to the body's table lookup. On builds that are not
 * x86 it returns null instead.
 */
#include "kernels/row_routines_vector.h"

#include <type_traits>

#include "kernels/simd_target.h"

#if MORVANE_X86
#include <immintrin.h>

namespace morvane {
namespace {

// Must be defined before the shared body is included, since every function there carries it.
#define MORVANE_VECTOR_FN MORVANE_TARGET("avx2")

// The operations of row_routines_sse2.cpp on 256-bit registers, two 128-bit
// lanes that each behave as the SSE2 register does.
struct V {
    using T = __m256i;
    static constexpr std::size_t kBytes = 32;

    MORVANE_VECTOR_FN static T load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const T *>(p)); }
    MORVANE_VECTOR_FN static void store(uint8_t *p, T x) { _mm256_storeu_si256(reinterpret_cast<T *>(p), x); }
    MORVANE_VECTOR_FN MORVANE_ALWAYS_INLINE static void prefetch(const uint8_t *p, std::size_t ahead) {
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(p) + ahead), _MM_HINT_T0);
    }
    // Word i of vector v is stream word 8v + i, so v = 1 starts at word 8 and reads w[2], w[0],
    // w[1] and so on.
    MORVANE_VECTOR_FN static T words3(const uint32_t w[3], int v) {
        auto at = [&](int i) { return static_cast<int>(w[(8 * v + i) % 3]); };
        return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
    }
    MORVANE_VECTOR_FN static T zero() { return _mm256_setzero_si256(); }
    MORVANE_VECTOR_FN static T set16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    MORVANE_VECTOR_FN static T set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }

    // Takes bytes 0-7 and 16-23, and hi8 takes 8-15 and 24-31. pack16 works per lane too, so
    // packing the two results restores the original byte order.
    MORVANE_VECTOR_FN static T lo8(T x) { return _mm256_unpacklo_epi8(x, _mm256_setzero_si256()); }
    MORVANE_VECTOR_FN static T hi8(T x) { return _mm256_unpackhi_epi8(x, _mm256_setzero_si256()); }
    MORVANE_VECTOR_FN static T lo8_x256(T x) { return _mm256_unpacklo_epi8(_mm256_setzero_si256(), x); }
    MORVANE_VECTOR_FN static T hi8_x256(T x) { return _mm256_unpackhi_epi8(_mm256_setzero_si256(), x); }
    MORVANE_VECTOR_FN static T pack16(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    // Byte pairs (x, y) as 16-bit lanes; each pair's unsigned bytes times
    // the signed bytes (u, v) of a weight lane, x*u + y*v (saturating, which
    // no caller reaches); 64 * (x - y) of each pair.
    static constexpr bool kPairDifference = true;
    MORVANE_VECTOR_FN static T pairs_lo8(T x, T y) { return _mm256_unpacklo_epi8(x, y); }
    MORVANE_VECTOR_FN static T pairs_hi8(T x, T y) { return _mm256_unpackhi_epi8(x, y); }
    MORVANE_VECTOR_FN static T pair_madd(T p, T weights) { return _mm256_maddubs_epi16(p, weights); }
    MORVANE_VECTOR_FN static T pair_difference64(T p) {
        // The low byte 0x40 weighs x and the high byte 0xC0, signed, weighs y: x = 200, y = 50
        // gives 12800 - 3200 = 9600 = 64 * 150.
        return pair_madd(p, _mm256_set1_epi16(static_cast<short>(0xC040)));  // bytes 64, -64
    }
    // The unmasked opacity blend's one-multiply pair forms, over these and:
    // an arithmetic shift of signed lanes; a signed saturating pack to bytes.
    static constexpr bool kPairMultiply = true;
    // Rounds towards minus infinity, as the pair forms need: -300 becomes -2, not -1.
    MORVANE_VECTOR_FN static T sra16_8(T x) { return _mm256_srai_epi16(x, 8); }
    MORVANE_VECTOR_FN static T packs16(T lo, T hi) { return _mm256_packs_epi16(lo, hi); }

    MORVANE_VECTOR_FN static T mullo16(T x, T y) { return _mm256_mullo_epi16(x, y); }
    MORVANE_VECTOR_FN static T mulhi16(T x, T y) { return _mm256_mulhi_epu16(x, y); }
    MORVANE_VECTOR_FN static T mulhi_signed16(T x, T y) { return _mm256_mulhi_epi16(x, y); }
    MORVANE_VECTOR_FN static T add16(T x, T y) { return _mm256_add_epi16(x, y); }
    MORVANE_VECTOR_FN static T sub16(T x, T y) { return _mm256_sub_epi16(x, y); }
    // Compares signed lanes, so both operands must stay below 32768; cap255 compares unsigned
    // ones.
    MORVANE_VECTOR_FN static T min16(T x, T y) { return _mm256_min_epi16(x, y); }
    MORVANE_VECTOR_FN static T adds16(T x, T y) { return _mm256_adds_epu16(x, y); }
    MORVANE_VECTOR_FN static T subs16(T x, T y) { return _mm256_subs_epu16(x, y); }
    MORVANE_VECTOR_FN static T cap255(T x) { return _mm256_min_epu16(x, _mm256_set1_epi16(0xFF)); }
    MORVANE_VECTOR_FN static T shr16(T x, int n) { return _mm256_srl_epi16(x, _mm_cvtsi32_si128(n)); }
    // The shift reads its count from the low 64 bits, so the word above n must be zero.
    MORVANE_VECTOR_FN static T shift_count(int n) { return _mm256_setr_epi32(n, 0, 0, 0, 0, 0, 0, 0); }
    MORVANE_VECTOR_FN static T shr16_by(T x, T count) { return _mm256_srl_epi16(x, _mm256_castsi256_si128(count)); }
    MORVANE_VECTOR_FN static T shl16(T x, int n) { return _mm256_sll_epi16(x, _mm_cvtsi32_si128(n)); }
    // Wraps modulo 256, which lets the pair forms add a negative difference by its low byte: 200 +
    // 206 (-50) gives 150.
    MORVANE_VECTOR_FN static T add8(T x, T y) { return _mm256_add_epi8(x, y); }
    MORVANE_VECTOR_FN static T adds8(T x, T y) { return _mm256_adds_epu8(x, y); }
    MORVANE_VECTOR_FN static T subs8(T x, T y) { return _mm256_subs_epu8(x, y); }

    MORVANE_VECTOR_FN static T and_(T x, T y) { return _mm256_and_si256(x, y); }
    MORVANE_VECTOR_FN static T or_(T x, T y) { return _mm256_or_si256(x, y); }
    MORVANE_VECTOR_FN static T andnot(T x, T y) { return _mm256_andnot_si256(x, y); }  // ~x & y
    MORVANE_VECTOR_FN static T xor_(T x, T y) { return _mm256_xor_si256(x, y); }
    MORVANE_VECTOR_FN static T avg8(T x, T y) { return _mm256_avg_epu8(x, y); }
    // The blend takes its second operand where the top bit of a mask byte is set, hence drawn
    // comes first.
    MORVANE_VECTOR_FN static T select(T keep, T kept, T drawn) { return _mm256_blendv_epi8(drawn, kept, keep); }
    MORVANE_VECTOR_FN static T eq8(T x, T y) { return _mm256_cmpeq_epi8(x, y); }
    MORVANE_VECTOR_FN static T eq16(T x, T y) { return _mm256_cmpeq_epi16(x, y); }
    MORVANE_VECTOR_FN static T eq32(T x, T y) { return _mm256_cmpeq_epi32(x, y); }
    // Unsigned, so that byte 31's bit is not sign-extended when any_keyed3 widens the mask to 64
    // bits.
    MORVANE_VECTOR_FN static uint32_t bytemask(T x) { return static_cast<uint32_t>(_mm256_movemask_epi8(x)); }
    // Across the lanes: the middle 32 bytes of (x high lane, next low lane)
    // and of (prev high lane, x low lane) put the neighbours in place.
    template <int N>
    MORVANE_VECTOR_FN static T down(T x, T next) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, next, 0x21), x, N); }
    // With N = 1, byte 0 comes from prev's byte 31 and byte 16 from x's byte 15.
    template <int N>
    MORVANE_VECTOR_FN static T up(T prev, T x) { return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(prev, x, 0x21), 16 - N); }
};

#include "kernels/row_vector_body.h"

#undef MORVANE_VECTOR_FN

}  // namespace

// The choice rests on the arguments alone, not on the processor, so the caller must know AVX2 is
// present before running the result. Null comes back for VectorLayout::None and for the opacity
// blend above 256, whose table entries are empty.
RowRoutine avx2_row_routine(BlendMode mode, bool masked, uint32_t opacity, VectorLayout layout) {
    return vector_routine(mode, masked, opacity, layout);
}

}  // namespace morvane

#else

namespace morvane {
RowRoutine avx2_row_routine(BlendMode, bool, uint32_t, VectorLayout) { return nullptr; }
}  // namespace morvane

#endif
