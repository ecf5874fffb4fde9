#include "kernels/row_routines_sse2.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane {

#if defined(__SSE2__)
namespace {

// Four pixels a step, each channel byte widened to a 16-bit lane.  With
// weights w <= 256 and bytes <= 255 every intermediate fits 16 bits:
// s*w + d*(256-w) <= 255*256.  Add and subtract then need t = (s*w) >> 8 <= 255,
// so the saturating byte operations give min(d + t, 255) and max(d - t, 0)
// exactly.  Loads and stores are unaligned: hosts promise no alignment of
// rows, and the tail of a row goes to the scalar routine, so nothing past the
// row's last pixel is touched.

// floor(x / 255) for every 16-bit x: (x * 0x8081) >> 23.
inline __m128i div255_epu16(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

template <BlendMode Mode>
inline __m128i blend_lanes(__m128i s, __m128i d, __m128i w) {
    if constexpr (Mode == BlendMode::Normal) {
        const __m128i dw = _mm_sub_epi16(_mm_set1_epi16(256), w);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, w), _mm_mullo_epi16(d, dw)), 8);
    } else {
        return _mm_srli_epi16(_mm_mullo_epi16(s, w), 8);  // t; combined with d as bytes
    }
}

template <BlendMode Mode, bool Masked>
void sse2_row_bytes4(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask, std::size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels = _mm_set1_epi32(static_cast<int>(p.channel[0] | p.channel[1] | p.channel[2]));
    const __m128i key_mask = _mm_set1_epi32(static_cast<int>(p.key_mask));
    const __m128i key = _mm_set1_epi32(static_cast<int>(p.key));
    const __m128i a = _mm_set1_epi16(static_cast<short>(p.opacity));
    const bool has_key = p.has_key;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + 4 * i));
        const __m128i s_lo = _mm_unpacklo_epi8(s, zero), s_hi = _mm_unpackhi_epi8(s, zero);
        const __m128i d_lo = _mm_unpacklo_epi8(d, zero), d_hi = _mm_unpackhi_epi8(d, zero);
        __m128i w_lo = a, w_hi = a;
        if constexpr (Masked) {
            // The byte-channel weight floor(m * a / 255); m * a <= 255 * 256.
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + 4 * i));
            w_lo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(m, zero), a));
            w_hi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(m, zero), a));
        }
        const __m128i r = _mm_packus_epi16(blend_lanes<Mode>(s_lo, d_lo, w_lo), blend_lanes<Mode>(s_hi, d_hi, w_hi));
        __m128i out;
        if constexpr (Mode == BlendMode::Normal) out = r;
        if constexpr (Mode == BlendMode::Add) out = _mm_adds_epu8(d, r);
        if constexpr (Mode == BlendMode::Sub) out = _mm_subs_epu8(d, r);
        // A drawn pixel keeps only its channels; a keyed one keeps every bit.
        out = _mm_and_si128(out, channels);
        if (has_key) {
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(s, key_mask), key);
            out = _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * i), out);
    }
    if (i < count) {
        scalar_row_routine(Mode, Masked, PixelSize::Bytes4)(p, dst + 4 * i, src + 4 * i,
                                                           Masked ? mask + 4 * i : nullptr, count - i);
    }
}

// 2-byte pixels with 5- and 6-bit channels (5-6-5, 5-5-5 and their
// orderings): eight pixels a step, each channel shifted down to a 16-bit
// lane.  Products stay below 63 * 256.  The mask weight floor(m * a / max)
// divides m * a <= max * 256 by a multiply-high: exact over that whole range
// (checked for every value when the constants were chosen).
struct Channel16 {
    int shift;
    uint16_t max;
    uint16_t magic;  // floor(x / max) = mulhi(x, magic) >> post for x <= max * 256
    int post;
};

bool channel16(uint32_t mask, Channel16 *out) {
    if (mask == 0 || mask > 0xFFFFu) return false;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t max = mask >> shift;
    if (max == 31) {
        *out = Channel16{shift, 31, 8457, 2};
    } else if (max == 63) {
        *out = Channel16{shift, 63, 16645, 4};
    } else {
        return false;
    }
    return true;
}

template <BlendMode Mode, bool Masked>
void sse2_row_bytes2(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask, std::size_t count) {
    Channel16 ch[3];
    for (int c = 0; c < 3; ++c) channel16(p.channel[c], &ch[c]);
    __m128i shift[3], max[3], magic[3], post[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = _mm_cvtsi32_si128(ch[c].shift);
        max[c] = _mm_set1_epi16(static_cast<short>(ch[c].max));
        magic[c] = _mm_set1_epi16(static_cast<short>(ch[c].magic));
        post[c] = _mm_cvtsi32_si128(ch[c].post);
    }
    const __m128i key_mask = _mm_set1_epi16(static_cast<short>(p.key_mask));
    const __m128i key = _mm_set1_epi16(static_cast<short>(p.key));
    const __m128i a = _mm_set1_epi16(static_cast<short>(p.opacity));
    const __m128i full = _mm_set1_epi16(256);
    const bool has_key = p.has_key;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + 2 * i));
        __m128i M = _mm_setzero_si128();
        if constexpr (Masked) M = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + 2 * i));
        __m128i out = _mm_setzero_si128();
        for (int c = 0; c < 3; ++c) {
            const __m128i s = _mm_and_si128(_mm_srl_epi16(S, shift[c]), max[c]);
            const __m128i d = _mm_and_si128(_mm_srl_epi16(D, shift[c]), max[c]);
            __m128i w = a;
            if constexpr (Masked) {
                const __m128i m = _mm_and_si128(_mm_srl_epi16(M, shift[c]), max[c]);
                w = _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(m, a), magic[c]), post[c]);
            }
            __m128i r;
            if constexpr (Mode == BlendMode::Normal) {
                r = _mm_srli_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(s, w), _mm_mullo_epi16(d, _mm_sub_epi16(full, w))), 8);
            } else {
                const __m128i t = _mm_srli_epi16(_mm_mullo_epi16(s, w), 8);
                if constexpr (Mode == BlendMode::Add) r = _mm_min_epi16(_mm_add_epi16(d, t), max[c]);
                if constexpr (Mode == BlendMode::Sub) r = _mm_subs_epu16(d, t);
            }
            out = _mm_or_si128(out, _mm_sll_epi16(r, shift[c]));
        }
        if (has_key) {
            const __m128i keyed = _mm_cmpeq_epi16(_mm_and_si128(S, key_mask), key);
            out = _mm_or_si128(_mm_and_si128(keyed, D), _mm_andnot_si128(keyed, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), out);
    }
    if (i < count) {
        scalar_row_routine(Mode, Masked, PixelSize::Bytes2)(p, dst + 2 * i, src + 2 * i,
                                                           Masked ? mask + 2 * i : nullptr, count - i);
    }
}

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

bool five_six_bit_channels(const RowParams &p) {
    return distinct_channels(p, [](uint32_t c) {
        Channel16 unused;
        return channel16(c, &unused);
    });
}

// By mode, then unmasked / masked.
constexpr RowRoutine kBytes2[3][2] = {
    {sse2_row_bytes2<BlendMode::Normal, false>, sse2_row_bytes2<BlendMode::Normal, true>},
    {sse2_row_bytes2<BlendMode::Add, false>, sse2_row_bytes2<BlendMode::Add, true>},
    {sse2_row_bytes2<BlendMode::Sub, false>, sse2_row_bytes2<BlendMode::Sub, true>},
};

bool byte_channels(const RowParams &p) {
    return distinct_channels(p, [](uint32_t c) { return c == 0xFFu || c == 0xFF00u || c == 0xFF0000u || c == 0xFF000000u; });
}

constexpr RowRoutine kBytes4[3][2] = {
    {sse2_row_bytes4<BlendMode::Normal, false>, sse2_row_bytes4<BlendMode::Normal, true>},
    {sse2_row_bytes4<BlendMode::Add, false>, sse2_row_bytes4<BlendMode::Add, true>},
    {sse2_row_bytes4<BlendMode::Sub, false>, sse2_row_bytes4<BlendMode::Sub, true>},
};

}  // namespace

RowRoutine sse2_row_routine(BlendMode mode, bool masked, PixelSize size, const RowParams &params) {
    if (params.opacity > 256) return nullptr;
    const int m = static_cast<int>(mode);
    const int w = masked ? 1 : 0;
    if (size == PixelSize::Bytes4 && byte_channels(params)) return kBytes4[m][w];
    if (size == PixelSize::Bytes2 && five_six_bit_channels(params)) return kBytes2[m][w];
    return nullptr;
}

#else

RowRoutine sse2_row_routine(BlendMode, bool, PixelSize, const RowParams &) { return nullptr; }

#endif

}  // namespace morvane
