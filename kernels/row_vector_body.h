// The vector row routines, written once over a vector type and compiled
// once per instruction set.  Not an ordinary header: a vector translation
// unit includes it inside its anonymous namespace after defining
//   MORVANE_VECTOR_FN  the function attributes of its instruction set, and
//   V                  its vector operations (the list is in row_routines_sse2.cpp),
// so that each level's copy has internal linkage and its own target, and no
// code compiled for a higher level can stand in for another file's.
//
// Byte channels are widened to 16-bit lanes.  With weights w <= 256 and
// channels <= 255 every intermediate fits 16 bits: s*w + d*(256-w) <= 255*256,
// and add and subtract need t = (s*w) >> 8 <= 255, for which the saturating
// byte operations give min(d + t, 255) and max(d - t, 0) exactly.  Add and
// subtract above full strength (unmasked) clamp the weight to 65535, which
// already takes every nonzero channel of up to 8 bits past its largest value;
// any t above 255 saturates, so t = 255 stands for it.  The byte paths take t
// as one multiply-high of s*256 by w, and the opacity blend as
// d + floor((s-d)*w/256) (256d is a whole multiple, so the floor is the
// same); the 5- and 6-bit path takes t from the halves of the 32-bit
// product.  Each form says next to its code why it is exact.  Mask weights: floor(m*a/D) with
// D = 255 for a byte channel of a 4-byte pixel, 256 for a byte of a 3-byte
// pixel (blend_arith.h) and the channel's largest value for 5- and 6-bit
// channels, m*a <= D*256 up to full strength.  Above it the weight is
// m*q + floor(m*r/D) for a = q*D + r, with q clamped to 65535 and the sum
// saturating at 65535 (as above, where 65535 stands for every larger weight).
//
// Loads and stores are unaligned (hosts promise no alignment of rows) and
// stay within the row: the last pixels that do not fill a step go to the
// scalar routine.  Every routine equals the scalar one bit for bit.

using T = V::T;

// How a routine weighs its channels.
enum class Weights {
    Opacity,     // by the opacity, at most 256
    Mask,        // by the mask channels, floor(m * a / D) with a <= 256
    Strong,      // add and subtract by an opacity above 256
    StrongMask,  // add and subtract by the mask channels, opacity above 256
};

constexpr bool is_strong(Weights w) { return w == Weights::Strong || w == Weights::StrongMask; }
constexpr bool is_masked(Weights w) { return w == Weights::Mask || w == Weights::StrongMask; }

// The opacity as the lanes take it: clamped to 65535 for the unmasked
// weights, the remainder r for the strong mask weights.
struct LaneOpacity {
    uint16_t a;
    uint16_t q;  // strong mask weights: the quotient, clamped to 65535
};

template <Weights W>
LaneOpacity lane_opacity(uint32_t opacity, uint32_t divisor) {
    if constexpr (W == Weights::StrongMask) {
        const uint32_t q = opacity / divisor;
        return {static_cast<uint16_t>(opacity % divisor), static_cast<uint16_t>(q < 0xFFFFu ? q : 0xFFFFu)};
    }
    return {static_cast<uint16_t>(opacity < 0xFFFFu ? opacity : 0xFFFFu), 0};
}

// What a call's fixed opacity lets the byte paths (4- and 3-byte pixels)
// skip, chosen once a call.
// - Add and subtract, unmasked, at full strength (a = 256) take
//   t = floor(s*256/256) = s itself, and at a = 2^k below it
//   t = floor(s * 2^k / 256) = s >> (8 - k): a shift of the 16-bit lanes,
//   with the bits shifted in from each lane's high byte masked off.
// - The opacity blend, unmasked, at half strength (a = 128) is
//   floor((s + d) / 2): the rounded-up mean (s + d + 1) >> 1, less 1 where
//   s + d is odd, (s ^ d) & 1.
// - The 4-byte pixels' mask weight floor(m*a/255) (m a byte), for a <= 254,
//   is the multiply-high of m by c = ceil(a * 65536 / 255): m*c/65536
//   exceeds m*a/255 by less than m/65536 < 1/255, and 1/255 is the least
//   distance from m*a/255 up to the next whole number when it is not whole
//   itself (checked for every m and a).  At full strength (a = 256)
//   floor(256m/255) = m + (m == 255) = m + ((m + 1) >> 8).  Above it the
//   remainder r = a % 255 is at most 254.  Any other weight (255, which the
//   frame never passes) takes the product's floor(x / 255) = (x * 0x8081) >> 23.
// - The opacity blend, unmasked, at a level with the byte-pair multiply-add
//   (V::kPairMultiply), at every opacity but 128, by one multiply per 16
//   channels in place of two: the pair forms beside opacity_pairs below.
enum class Fixed {
    General,      // the general forms (4-byte mask weights by the multiplier)
    FullMask,     // 4-byte mask weights at a = 256
    ProductMask,  // 4-byte mask weights by the product
    Whole,        // add and subtract, unmasked, at a = 256
    Shift,        // add and subtract, unmasked, at a power of two below 256
    Half,         // the opacity blend, unmasked, at a = 128
    PairLow,      // the opacity blend, unmasked, a <= 127, by one multiply
    PairHigh,     // the opacity blend, unmasked, 129 <= a <= 256, by one multiply
};

inline uint16_t div255_multiplier(uint32_t a) { return static_cast<uint16_t>((a * 65536u + 254u) / 255u); }

// One channel per 16-bit lane: the opacity blend's result, or for add and
// subtract the weighted source t they combine with d.
template <BlendMode Mode, Weights W>
MORVANE_VECTOR_FN inline T blend_lanes(T s, T d, T w) {
    if constexpr (Mode == BlendMode::Normal) {
        return V::shr16(V::add16(V::mullo16(s, w), V::mullo16(d, V::sub16(V::set16(256), w))), 8);
    } else if constexpr (is_strong(W)) {
        const T past_255 = V::andnot(V::eq16(V::mulhi16(s, w), V::zero()), V::set16(0xFF));
        return V::or_(V::shr16(V::mullo16(s, w), 8), past_255);
    } else {
        return V::shr16(V::mullo16(s, w), 8);
    }
}

// floor(m*a/D) for the low (High false) or high byte mask channels m of a
// vector, or with q above full strength (the weights comment at the top).
// For D = 256 the multiply-high of m * 256 (the byte unpacked as the high
// half) by a is floor(m*a/256) itself; for D = 255, `a` holds what Fixed
// says.
template <Weights W, bool ByteWeight, Fixed F, bool High>
MORVANE_VECTOR_FN inline T byte_mask_weight(T mask, T a, T q) {
    const T m = High ? V::hi8(mask) : V::lo8(mask);
    T w;
    if constexpr (ByteWeight) {
        w = V::mulhi16(High ? V::hi8_x256(mask) : V::lo8_x256(mask), a);
    } else if constexpr (F == Fixed::FullMask) {
        w = V::add16(m, V::shr16(V::add16(m, V::set16(1)), 8));
    } else if constexpr (F == Fixed::ProductMask) {
        w = V::shr16(V::mulhi16(V::mullo16(m, a), V::set16(0x8081)), 7);
    } else {
        w = V::mulhi16(m, a);
    }
    if constexpr (W == Weights::StrongMask) {
        const T past_65535 = V::andnot(V::eq16(V::mulhi16(m, q), V::zero()), V::set16(0xFFFF));
        w = V::or_(V::adds16(V::mullo16(m, q), w), past_65535);
    }
    return w;
}

// The byte lanes' results: for the opacity blend (w <= 256)
//   floor((s*w + d*(256-w)) / 256) = d + floor((s-d)*w / 256),
// where x = (s-d)*128 lies in [-32640, 32640] and y = 2w <= 512, so the
// signed multiply-high floor(x*y / 65536) is that floor exactly: one
// multiply, not two.  For add and subtract t = floor(s*w/256) is the
// unsigned multiply-high of s * 256 by w for every w <= 65535; above 255
// (strong weights only) it saturates, so it is capped before the signed pack.
template <BlendMode Mode, Weights W, bool High>
MORVANE_VECTOR_FN inline T byte_lanes(T s, T d, T w) {
    if constexpr (Mode == BlendMode::Normal) {
        const T sl = High ? V::hi8(s) : V::lo8(s), dl = High ? V::hi8(d) : V::lo8(d);
        return V::add16(dl, V::mulhi_signed16(V::shl16(V::sub16(sl, dl), 7), V::add16(w, w)));
    } else {
        const T t = V::mulhi16(High ? V::hi8_x256(s) : V::lo8_x256(s), w);
        return is_strong(W) ? V::cap255(t) : t;
    }
}

// The opacity blend from byte pairs (s, d): z = 64*(s-d) in [-16320, 16320]
// and y = 4w <= 1024 give t = floor(z*y / 65536) = floor((s-d)*w / 256) as
// above, and the result d + t lies in [0, 255], so adding t's low byte to d
// modulo 256 is exact.  Over Vec (V itself) so that only a level with the
// pair operations compiles it.
template <typename Vec>
MORVANE_VECTOR_FN inline T opacity_pairs(T s, T d, T w_lo, T w_hi) {
    const T low = Vec::set16(0xFF);
    const T t_lo = Vec::mulhi_signed16(Vec::pair_difference64(Vec::pairs_lo8(s, d)), Vec::shl16(w_lo, 2));
    const T t_hi = Vec::mulhi_signed16(Vec::pair_difference64(Vec::pairs_hi8(s, d)), Vec::shl16(w_hi, 2));
    return Vec::add8(d, Vec::pack16(Vec::and_(t_lo, low), Vec::and_(t_hi, low)));
}

// The unmasked opacity blend by one multiply-add of byte pairs, for a <= 127
// (PairLow): the pairs (s, d) times the signed weight bytes (a, -a) give
// x = a*(s - d) in [-32385, 32385], each product and their sum within 16
// signed bits, so the multiply-add's saturation never acts; the arithmetic
// shift gives floor(x / 256) in [-127, 126], which the signed pack keeps;
// and d + floor(x / 256) = floor((s*a + d*(256-a)) / 256) lies in [0, 255],
// so the wrapping byte add to d is exact.  For 129 <= a <= 256 (PairHigh)
// the roles swap with b = 256 - a <= 127: s*a + d*(256-a) = 256s + b(d - s),
// so the weights (-b, b) give floor(b*(d - s) / 256), added to s, by the
// same bounds (b = 0, full strength, adds nothing).  The weights come
// packed as one 16-bit lane (byte_lane_constants).  Over Vec as
// opacity_pairs.
template <typename Vec, Fixed F>
MORVANE_VECTOR_FN inline T opacity_pair_form(T s, T d, T weights) {
    const T t_lo = Vec::sra16_8(Vec::pair_madd(Vec::pairs_lo8(s, d), weights));
    const T t_hi = Vec::sra16_8(Vec::pair_madd(Vec::pairs_hi8(s, d), weights));
    return Vec::add8(F == Fixed::PairLow ? d : s, Vec::packs16(t_lo, t_hi));
}

// A vector of byte channels.  ByteWeight: the 3-byte pixels' mask weight.
template <BlendMode Mode, Weights W, bool ByteWeight, Fixed F>
MORVANE_VECTOR_FN inline T blend_bytes(T s, T d, T m, T a, T q) {
    if constexpr (F == Fixed::Whole && Mode == BlendMode::Add) return V::adds8(d, s);
    if constexpr (F == Fixed::Whole && Mode == BlendMode::Sub) return V::subs8(d, s);
    if constexpr (F == Fixed::Shift && Mode != BlendMode::Normal) {
        const T t = V::and_(V::shr16_by(s, q), a);  // a: the bytes' mask, q: the count
        return Mode == BlendMode::Add ? V::adds8(d, t) : V::subs8(d, t);
    }
    if constexpr (F == Fixed::Half && Mode == BlendMode::Normal) return V::subs8(V::avg8(s, d), V::and_(V::xor_(s, d), V::set16(0x0101)));
    if constexpr ((F == Fixed::PairLow || F == Fixed::PairHigh) && Mode == BlendMode::Normal) {
        return opacity_pair_form<V, F>(s, d, a);  // a: the weight bytes
    }
    T w_lo = a, w_hi = a;
    if constexpr (is_masked(W)) {
        w_lo = byte_mask_weight<W, ByteWeight, F, false>(m, a, q);
        w_hi = byte_mask_weight<W, ByteWeight, F, true>(m, a, q);
    }
    if constexpr (Mode == BlendMode::Normal && V::kPairDifference) return opacity_pairs<V>(s, d, w_lo, w_hi);
    const T r = V::pack16(byte_lanes<Mode, W, false>(s, d, w_lo), byte_lanes<Mode, W, true>(s, d, w_hi));
    if constexpr (Mode == BlendMode::Normal) return r;
    if constexpr (Mode == BlendMode::Add) return V::adds8(d, r);
    if constexpr (Mode == BlendMode::Sub) return V::subs8(d, r);
}

// Software prefetch.  At full-screen sizes a row runs below the memory's
// speed because the core keeps too few cache misses in flight; one hint per
// 64-byte line of every stream a walk reads (source, destination, mask),
// kPrefetchAhead bytes before the loads reach it, starts the misses early.
// Reaching past the end of a row or a surface is harmless: a hint never
// faults.  Both numbers were chosen by measurement (bench/morvane_side, each
// choice against none, on an AMD EPYC of the Zen 2 family): at 1920x1080,
// 6 KiB ahead gained 6-47% on the 32-bit rows and the masked 24-bit ones
// (the masked rows most), 4 and 8 KiB less on the masked rows, 1-2 KiB lost
// up to 37%.  Calls whose streams add up to 12 MiB or less (16-bit rows at
// 1920x1080, 24-bit unmasked ones; every smaller call, 32 x 24 tiles
// included) gained at most 9% from the hints and lost up to 16%: they run
// from the caches.
// From 16 MiB (32-bit rows at 1920x1080) the hints gained, so only calls
// whose streams add up to kPrefetchFrom bytes or more (row_routines_vector.h,
// between the two) issue them.  The choice is a walk of its own (with_walk),
// so that the smaller calls' loops carry no trace of it: a branch on it
// inside the loop cost the 16-bit rows 15%.
constexpr std::size_t kPrefetchAhead = 6144;
constexpr std::size_t kLineBytes = 64;

// A masked call whose mask is its source, row for row (the self mask),
// reads its weights from the source's own bytes: one stream less to load
// and to hint.
inline bool mask_is_source(const RowBlock &b) { return b.mask == b.src && b.mask_pitch == b.src_pitch; }

// Calls run(prefetch, self) with whether a call of `pixel_bytes` bytes a
// pixel is large enough for the hints (by its streams: source, destination
// and any mask that is not the source) and whether its mask is its source,
// both as compile-time constants.
template <bool Masked, typename Run>
MORVANE_VECTOR_FN inline void with_walk(const RowBlock &b, std::size_t pixel_bytes, Run run) {
    const bool self = Masked && mask_is_source(b);
    const bool large = uint64_t{b.rows} * b.count * pixel_bytes * (Masked && !self ? 3 : 2) >= kPrefetchFrom;
    auto by_size = [&](auto self_constant) MORVANE_VECTOR_FN {
        large ? run(std::true_type{}, self_constant) : run(std::false_type{}, self_constant);
    };
    if constexpr (Masked) {
        if (self) return by_size(std::true_type{});
    }
    by_size(std::false_type{});
}

// The hints for the streams' bytes at offset `at` of a row.  Always inlined
// (simd_target.h says why): the 3-byte walks' masked routines are past the
// inliner's budget, and g++ 12 dropped their hints without a word.
template <bool Masked>
MORVANE_VECTOR_FN MORVANE_ALWAYS_INLINE void prefetch_streams(const uint8_t *dst, const uint8_t *src,
                                                              const uint8_t *mask, std::size_t at) {
    V::prefetch(src, at + kPrefetchAhead);
    V::prefetch(dst, at + kPrefetchAhead);
    if constexpr (Masked) V::prefetch(mask, at + kPrefetchAhead);
}

// Each row of a block as (dst, src, mask) at its first pixel; what a
// routine sets up for the call stays outside.  Self: the mask is the
// source, and handed over as the same pointer, so that the compiler reads
// it once.
template <bool Masked, bool Self, typename Row>
MORVANE_VECTOR_FN inline void each_row(const RowBlock &b, Row row) {
    for (std::size_t r = 0; r < b.rows; ++r) {
        const auto k = static_cast<std::ptrdiff_t>(r);
        const uint8_t *src = b.src + k * b.src_pitch;
        row(b.dst + k * b.dst_pitch, src, !Masked ? nullptr : Self ? src : b.mask + k * b.mask_pitch);
    }
}

// Unmasked add and subtract at full strength and at powers of two, and the
// unmasked opacity blend at half strength, have forms of their own.
template <BlendMode Mode, Weights W>
constexpr bool has_whole_form = Mode != BlendMode::Normal && W == Weights::Opacity;
template <BlendMode Mode, Weights W>
constexpr bool has_half_form = Mode == BlendMode::Normal && W == Weights::Opacity;

constexpr bool is_power_of_two(uint32_t a) { return a != 0 && (a & (a - 1)) == 0; }

// Calls run(form) with the form of Fixed this call's opacity allows, as a
// compile-time constant, so that each routine instantiates only the forms
// its mode and weights can take.  Mask255: the mask weight divides by 255
// (4-byte pixels).
template <BlendMode Mode, Weights W, bool Mask255, typename Run>
MORVANE_VECTOR_FN inline void with_byte_form(uint32_t opacity, Run run) {
    using F = Fixed;
    if constexpr (Mask255 && W == Weights::Mask) {
        if (opacity == 256) return run(std::integral_constant<F, F::FullMask>{});
        if (opacity == 255) return run(std::integral_constant<F, F::ProductMask>{});
    }
    if constexpr (has_whole_form<Mode, W>) {
        if (opacity == 256) return run(std::integral_constant<F, F::Whole>{});
        if (is_power_of_two(opacity) && opacity < 256) return run(std::integral_constant<F, F::Shift>{});
    }
    if constexpr (has_half_form<Mode, W>) {
        if (opacity == 128) return run(std::integral_constant<F, F::Half>{});
        if constexpr (V::kPairMultiply) {
            if (opacity < 128) return run(std::integral_constant<F, F::PairLow>{});
            return run(std::integral_constant<F, F::PairHigh>{});
        }
    }
    run(std::integral_constant<F, F::General>{});
}

// The lanes' a and q for a call in form F, as blend_bytes reads them;
// `divisor` is the mask weight's (255 or 256).
template <Weights W, Fixed F>
MORVANE_VECTOR_FN inline void byte_lane_constants(uint32_t opacity, uint32_t divisor, T *a, T *q) {
    if constexpr (F == Fixed::Shift) {
        int shift = 8;
        while ((1u << (8 - shift)) != opacity) --shift;
        *a = V::set16(static_cast<uint16_t>((0xFFu >> shift) * 0x101u));
        *q = V::shift_count(shift);
    } else if constexpr (F == Fixed::PairLow || F == Fixed::PairHigh) {
        // The signed weight bytes of a pair (source byte first, the low one):
        // (a, -a), or (-b, b) with b = 256 - a.
        const uint32_t w = F == Fixed::PairLow ? opacity : 256u - opacity;
        const uint32_t minus = (256u - w) & 0xFFu;
        *a = V::set16(static_cast<uint16_t>(F == Fixed::PairLow ? w | minus << 8 : minus | w << 8));
        *q = V::zero();
    } else {
        const LaneOpacity lanes = lane_opacity<W>(opacity, divisor);
        const bool multiplier = divisor == 255 && is_masked(W) && F == Fixed::General;
        *a = V::set16(multiplier ? div255_multiplier(lanes.a) : lanes.a);
        *q = V::set16(lanes.q);
    }
}

template <BlendMode Mode, Weights W, Fixed F, bool Prefetch, bool Self>
MORVANE_VECTOR_FN void row_bytes4_by(const RowParams &p, const RowBlock &block) {
    constexpr bool Masked = is_masked(W);
    constexpr std::size_t kStep = V::kBytes / 4;
    const T channels = V::set32(p.channel[0] | p.channel[1] | p.channel[2]);
    const T key_mask = V::set32(p.key_mask), key = V::set32(p.key);
    T a, q;
    byte_lane_constants<W, F>(p.opacity, 255, &a, &q);
    const bool has_key = p.has_key;
    const std::size_t count = block.count;
    each_row<Masked, Self>(block, [&](uint8_t *dst, const uint8_t *src, const uint8_t *mask) MORVANE_VECTOR_FN {
        // A drawn pixel keeps only its channels; a keyed one keeps every bit.
        auto step = [&](std::size_t at) MORVANE_VECTOR_FN {
            const T s = V::load(src + at), d = V::load(dst + at);
            const T m = Masked ? V::load(mask + at) : V::zero();
            T out = V::and_(blend_bytes<Mode, W, false, F>(s, d, m, a, q), channels);
            if (has_key) out = V::select(V::eq32(V::and_(s, key_mask), key), d, out);
            return out;
        };
        std::size_t i = 0;
        // Two vectors a turn, both loaded before either is stored; the
        // hints (large calls) once a line, every turn or every other.
        auto turn = [&](std::size_t at) MORVANE_VECTOR_FN {
            const T o0 = step(at), o1 = step(at + V::kBytes);
            V::store(dst + at, o0);
            V::store(dst + at + V::kBytes, o1);
        };
        constexpr std::size_t kTurnsPerLine = kLineBytes / (2 * V::kBytes);
        for (; i + kTurnsPerLine * 2 * kStep <= count; i += kTurnsPerLine * 2 * kStep) {
            if constexpr (Prefetch) prefetch_streams<Masked && !Self>(dst, src, mask, 4 * i);
            for (std::size_t n = 0; n < kTurnsPerLine; ++n) turn(4 * i + n * 2 * V::kBytes);
        }
        for (; i + 2 * kStep <= count; i += 2 * kStep) turn(4 * i);
        for (; i + kStep <= count; i += kStep) V::store(dst + 4 * i, step(4 * i));
        if (i < count) scalar_row_tail(Mode, Masked, PixelSize::Bytes4, p, dst, src, mask, i, count);
    });
}

template <BlendMode Mode, Weights W>
MORVANE_VECTOR_FN void row_bytes4(const RowParams &p, const RowBlock &block) {
    with_byte_form<Mode, W, true>(p.opacity, [&](auto form) MORVANE_VECTOR_FN {
        with_walk<is_masked(W)>(block, 4, [&](auto prefetch, auto self) MORVANE_VECTOR_FN {
            row_bytes4_by<Mode, W, decltype(form)::value, decltype(prefetch)::value, decltype(self)::value>(p, block);
        });
    });
}

template <BlendMode Mode, Weights W, Fixed F>
MORVANE_VECTOR_FN inline T blend_bytes3_at(const uint8_t *dst, const uint8_t *src, const uint8_t *mask, std::size_t at,
                                           T a, T q) {
    const T m = is_masked(W) ? V::load(mask + at) : V::zero();
    return blend_bytes<Mode, W, true, F>(V::load(src + at), V::load(dst + at), m, a, q);
}

// The keyed pixels of three vectors of pixel bytes as whole-pixel byte masks.
// In two halves: the keyed pixels' first bytes, then those spread over
// their pixels.
MORVANE_VECTOR_FN inline void keyed_starts3(T e0, T e1, T e2, const T first[3], T a[3]) {
    const T z = V::zero();
    a[0] = V::and_(V::and_(V::and_(e0, V::down<1>(e0, e1)), V::down<2>(e0, e1)), first[0]);
    a[1] = V::and_(V::and_(V::and_(e1, V::down<1>(e1, e2)), V::down<2>(e1, e2)), first[1]);
    a[2] = V::and_(V::and_(V::and_(e2, V::down<1>(e2, z)), V::down<2>(e2, z)), first[2]);
}
MORVANE_VECTOR_FN inline void spread3(const T a[3], T k[3]) {
    const T z = V::zero();
    k[0] = V::or_(V::or_(a[0], V::up<1>(z, a[0])), V::up<2>(z, a[0]));
    k[1] = V::or_(V::or_(a[1], V::up<1>(a[0], a[1])), V::up<2>(a[0], a[1]));
    k[2] = V::or_(V::or_(a[2], V::up<1>(a[1], a[2])), V::up<2>(a[1], a[2]));
}
MORVANE_VECTOR_FN inline void keyed_bytes3(T e0, T e1, T e2, const T first[3], T *k0, T *k1, T *k2) {
    T a[3], k[3];
    keyed_starts3(e0, e1, e2, first, a);
    spread3(a, k);
    *k0 = k[0];
    *k1 = k[1];
    *k2 = k[2];
}

// Whether any pixel of a step (three vectors of V::kBytes pixels) is keyed,
// from the byte comparisons' bit masks b0, b1, b2 (one bit per byte, in
// stream order): pixel p is keyed when bits 3p, 3p+1 and 3p+2 are all set.
// Most steps have none, and they skip building the byte masks.  64-bit
// builds test 64 bits at a time.  32-bit builds, where a 64-bit shift takes
// two registers of seven, test the 48 bits of SSE2 steps in 32-bit words (a
// word's pixel starts lie every third bit from its offset, and a pixel that
// straddles two words takes its last bits from the next) and AVX2 steps in
// the vectors (row_bytes3_by).
MORVANE_VECTOR_FN inline uint32_t all_three(uint32_t w, uint32_t next) {
    return w & (w >> 1 | next << 31) & (w >> 2 | next << 30);
}
MORVANE_VECTOR_FN inline bool any_keyed3(uint32_t b0, uint32_t b1, uint32_t b2) {
    if constexpr (V::kBytes == 16 && sizeof(void *) < 8) {
        // Bits 0-31 and 32-47, pixel starts at 0, 3, ... 45.
        const uint32_t lo = b0 | b1 << 16;
        return (all_three(lo, b2) & 0x49249249u) != 0 || (all_three(b2, 0) & 0x2492u) != 0;
    } else if constexpr (V::kBytes == 16) {
        const uint64_t b = b0 | static_cast<uint64_t>(b1) << 16 | static_cast<uint64_t>(b2) << 32;
        return (b & b >> 1 & b >> 2 & 0x249249249249u) != 0;
    } else {
        // Bits 0-63 and 64-95; pixel 21 straddles the two.
        const uint64_t lo = b0 | static_cast<uint64_t>(b1) << 32;
        const uint64_t lo_all = lo & (lo >> 1 | static_cast<uint64_t>(b2) << 63) &
                                (lo >> 2 | static_cast<uint64_t>(b2) << 62);
        return (lo_all & 0x9249249249249249u) != 0 || (b2 & b2 >> 1 & b2 >> 2 & 0x24924924u) != 0;
    }
}

// A 3-byte step is three vectors, 48 or 96 bytes: one hint per stream for
// each 48, so that every line gets one.
template <bool Masked>
MORVANE_VECTOR_FN MORVANE_ALWAYS_INLINE void prefetch_step3(const uint8_t *dst, const uint8_t *src,
                                                            const uint8_t *mask, std::size_t at) {
    prefetch_streams<Masked>(dst, src, mask, at);
    if constexpr (V::kBytes == 32) prefetch_streams<Masked>(dst, src, mask, at + 48);
}

// 3-byte pixels: every byte is a channel weighted by its own mask byte, so
// the row is a byte stream; a step is three vectors, a whole number of
// pixels.  Only the key needs the grouping: a pixel is keyed when its three
// bytes equal the key's, found by comparing bytes, AND-ing each pixel's
// three results into its first byte and spreading that over the pixel.
template <BlendMode Mode, Weights W, Fixed F, bool Prefetch, bool Self>
MORVANE_VECTOR_FN void row_bytes3_by(const RowParams &p, const RowBlock &block) {
    constexpr bool Masked = is_masked(W);
    constexpr std::size_t kStep = V::kBytes;  // pixels: three vectors
    constexpr std::size_t kV = V::kBytes;
    T a, q;
    byte_lane_constants<W, F>(p.opacity, 256, &a, &q);
    const std::size_t count = block.count;
    // The key's bytes repeat every 3 bytes, so its 32-bit words every 3 words.
    const uint32_t k = p.key;
    const uint32_t key_words[3] = {k | k << 24, k >> 8 | k << 16, k >> 16 | k << 8};
    const uint32_t first_words[3] = {0xFF0000FFu, 0x00FF0000u, 0x0000FF00u};
    const T key0 = V::words3(key_words, 0), key1 = V::words3(key_words, 1), key2 = V::words3(key_words, 2);
    const T first[3] = {V::words3(first_words, 0), V::words3(first_words, 1), V::words3(first_words, 2)};
    const bool has_key = p.has_key;
    each_row<Masked, Self>(block, [&](uint8_t *dst, const uint8_t *src, const uint8_t *mask) MORVANE_VECTOR_FN {
        std::size_t i = 0;
        if (!has_key) {
            for (; i + kStep <= count; i += kStep) {
                if constexpr (Prefetch) prefetch_step3<Masked && !Self>(dst, src, mask, 3 * i);
                for (std::size_t at = 3 * i; at < 3 * i + 3 * kV; at += kV) {
                    V::store(dst + at, blend_bytes3_at<Mode, W, F>(dst, src, mask, at, a, q));
                }
            }
        } else if constexpr (sizeof(void *) < 8) {
            // Eight vector registers and seven general ones: the key is
            // tested before the blend, so that nothing of the test stays live
            // beside it.  AVX2 finds the keyed pixels' first bytes in the
            // vectors and tests one bit mask (96 comparison bits would need
            // 64-bit shifts); SSE2, whose byte moves across a vector cost
            // three operations, tests the comparisons' bit masks.
            for (; i + kStep <= count; i += kStep) {
                const std::size_t at = 3 * i;
                if constexpr (Prefetch) prefetch_step3<Masked && !Self>(dst, src, mask, at);
                const T e0 = V::eq8(V::load(src + at), key0), e1 = V::eq8(V::load(src + at + kV), key1),
                        e2 = V::eq8(V::load(src + at + 2 * kV), key2);
                T starts[3];
                bool keyed;
                if constexpr (V::kBytes == 32) {
                    keyed_starts3(e0, e1, e2, first, starts);
                    keyed = V::bytemask(V::or_(V::or_(starts[0], starts[1]), starts[2])) != 0;
                } else {
                    keyed = any_keyed3(V::bytemask(e0), V::bytemask(e1), V::bytemask(e2));
                    if (keyed) keyed_starts3(e0, e1, e2, first, starts);
                }
                if (!keyed) {
                    for (std::size_t v = at; v < at + 3 * kV; v += kV) {
                        V::store(dst + v, blend_bytes3_at<Mode, W, F>(dst, src, mask, v, a, q));
                    }
                    continue;
                }
                T keep[3];
                spread3(starts, keep);
                for (std::size_t n = 0; n < 3; ++n) {
                    const std::size_t v = at + n * kV;
                    const T o = blend_bytes3_at<Mode, W, F>(dst, src, mask, v, a, q);
                    V::store(dst + v, V::select(keep[n], V::load(dst + v), o));
                }
            }
        } else {
            for (; i + kStep <= count; i += kStep) {
                const std::size_t at = 3 * i;
                if constexpr (Prefetch) prefetch_step3<Masked && !Self>(dst, src, mask, at);
                const T e0 = V::eq8(V::load(src + at), key0), e1 = V::eq8(V::load(src + at + kV), key1),
                        e2 = V::eq8(V::load(src + at + 2 * kV), key2);
                const T o0 = blend_bytes3_at<Mode, W, F>(dst, src, mask, at, a, q);
                const T o1 = blend_bytes3_at<Mode, W, F>(dst, src, mask, at + kV, a, q);
                const T o2 = blend_bytes3_at<Mode, W, F>(dst, src, mask, at + 2 * kV, a, q);
                if (!any_keyed3(V::bytemask(e0), V::bytemask(e1), V::bytemask(e2))) {
                    V::store(dst + at, o0);
                    V::store(dst + at + kV, o1);
                    V::store(dst + at + 2 * kV, o2);
                    continue;
                }
                T k0, k1, k2;
                keyed_bytes3(e0, e1, e2, first, &k0, &k1, &k2);
                V::store(dst + at, V::select(k0, V::load(dst + at), o0));
                V::store(dst + at + kV, V::select(k1, V::load(dst + at + kV), o1));
                V::store(dst + at + 2 * kV, V::select(k2, V::load(dst + at + 2 * kV), o2));
            }
        }
        if (i < count) scalar_row_tail(Mode, Masked, PixelSize::Bytes3, p, dst, src, mask, i, count);
    });
}

template <BlendMode Mode, Weights W>
MORVANE_VECTOR_FN void row_bytes3(const RowParams &p, const RowBlock &block) {
    with_byte_form<Mode, W, false>(p.opacity, [&](auto form) MORVANE_VECTOR_FN {
        with_walk<is_masked(W)>(block, 3, [&](auto prefetch, auto self) MORVANE_VECTOR_FN {
            row_bytes3_by<Mode, W, decltype(form)::value, decltype(prefetch)::value, decltype(self)::value>(p, block);
        });
    });
}

// The walk of the 2-byte routines: `draw(S, D, M)` gives a step's drawn
// pixels from its source, destination and (masked) mask vectors; keyed
// pixels keep their destination.
template <BlendMode Mode, bool Masked, bool Prefetch, bool Self, typename Draw>
MORVANE_VECTOR_FN inline void each_step16_by(const RowParams &p, const RowBlock &block, Draw draw) {
    constexpr std::size_t kStep = V::kBytes / 2;
    const T key_mask = V::set16(static_cast<uint16_t>(p.key_mask));
    const T key = V::set16(static_cast<uint16_t>(p.key));
    const bool has_key = p.has_key;
    const std::size_t count = block.count;
    each_row<Masked, Self>(block, [&](uint8_t *dst, const uint8_t *src, const uint8_t *mask) MORVANE_VECTOR_FN {
        auto one = [&](std::size_t at) MORVANE_VECTOR_FN {
            const T S = V::load(src + at), D = V::load(dst + at);
            T out = draw(S, D, Masked ? V::load(mask + at) : V::zero());
            if (has_key) out = V::select(V::eq16(V::and_(S, key_mask), key), D, out);
            V::store(dst + at, out);
        };
        // The hints (large calls) once a line: every second or fourth step.
        constexpr std::size_t kStepsPerLine = kLineBytes / V::kBytes;
        std::size_t i = 0;
        for (; i + kStepsPerLine * kStep <= count; i += kStepsPerLine * kStep) {
            if constexpr (Prefetch) prefetch_streams<Masked && !Self>(dst, src, mask, 2 * i);
            for (std::size_t n = 0; n < kStepsPerLine; ++n) one(2 * i + n * V::kBytes);
        }
        for (; i + kStep <= count; i += kStep) one(2 * i);
        if (i < count) scalar_row_tail(Mode, Masked, PixelSize::Bytes2, p, dst, src, mask, i, count);
    });
}
template <BlendMode Mode, bool Masked, typename Draw>
MORVANE_VECTOR_FN inline void each_step16(const RowParams &p, const RowBlock &block, Draw draw) {
    with_walk<Masked>(block, 2, [&](auto prefetch, auto self) MORVANE_VECTOR_FN {
        each_step16_by<Mode, Masked, decltype(prefetch)::value, decltype(self)::value>(p, block, draw);
    });
}

// 2-byte pixels with 5- and 6-bit channels, each shifted down to a 16-bit
// lane.  Products stay below 63 * 256.  The mask weight floor(m * a / max)
// divides m * a <= max * 256 by a multiply-high, exact over that whole range
// (channel16 in row_routines.cpp).
template <BlendMode Mode, Weights W>
MORVANE_VECTOR_FN void row_bits565_lanes(const RowParams &p, const RowBlock &block) {
    constexpr bool Masked = is_masked(W);
    Channel16 ch[3];
    for (int c = 0; c < 3; ++c) channel16(p.channel[c], &ch[c]);
    T max[3], magic[3], a[3], q[3];
    for (int c = 0; c < 3; ++c) {
        max[c] = V::set16(ch[c].max);
        magic[c] = V::set16(ch[c].magic);
        const LaneOpacity lanes = lane_opacity<W>(p.opacity, ch[c].max);
        a[c] = V::set16(lanes.a);
        q[c] = V::set16(lanes.q);
    }
    each_step16<Mode, Masked>(p, block, [&](T S, T D, T M) MORVANE_VECTOR_FN {
        T out = V::zero();
        for (int c = 0; c < 3; ++c) {
            const T s = V::and_(V::shr16(S, ch[c].shift), max[c]);
            const T d = V::and_(V::shr16(D, ch[c].shift), max[c]);
            T w = a[c];
            if constexpr (Masked) {
                const T m = V::and_(V::shr16(M, ch[c].shift), max[c]);
                w = V::shr16(V::mulhi16(V::mullo16(m, a[c]), magic[c]), ch[c].post);
                if constexpr (W == Weights::StrongMask) {
                    const T past_65535 = V::andnot(V::eq16(V::mulhi16(m, q[c]), V::zero()), V::set16(0xFFFF));
                    w = V::or_(V::adds16(V::mullo16(m, q[c]), w), past_65535);
                }
            }
            T r = blend_lanes<Mode, W>(s, d, w);
            if constexpr (Mode == BlendMode::Add) r = V::min16(V::add16(d, r), max[c]);
            if constexpr (Mode == BlendMode::Sub) r = V::subs16(d, r);
            out = V::or_(out, V::shl16(r, ch[c].shift));
        }
        return out;
    });
}

// The unmasked opacity blend at half strength, floor((s + d) / 2) in every
// channel at once: (s & d) + ((s ^ d) >> 1) with each channel's lowest bit
// of s ^ d left out before the shift, so that no bit crosses into the
// channel below; the sum never carries out of its channel.  Bits outside
// the channels drop out, as in every drawn pixel.
MORVANE_VECTOR_FN void row_bits565_half(const RowParams &p, const RowBlock &block) {
    const uint32_t channels = p.channel[0] | p.channel[1] | p.channel[2];
    uint32_t lowest = 0;
    for (uint32_t c : p.channel) lowest |= c & (~c + 1);
    const T keep = V::set16(static_cast<uint16_t>(channels));
    const T shifted = V::set16(static_cast<uint16_t>(channels & ~lowest));
    each_step16<BlendMode::Normal, false>(p, block, [&](T S, T D, T) MORVANE_VECTOR_FN {
        return V::add16(V::and_(V::and_(S, D), keep), V::shr16(V::and_(V::xor_(S, D), shifted), 1));
    });
}

template <BlendMode Mode, Weights W>
MORVANE_VECTOR_FN void row_bits565(const RowParams &p, const RowBlock &block) {
    if constexpr (has_half_form<Mode, W>) {
        if (p.opacity == 128) return row_bits565_half(p, block);
    }
    row_bits565_lanes<Mode, W>(p, block);
}

// By layout (VectorLayout minus one), mode, then weights.  The opacity blend
// never weighs above 256.
#define MORVANE_VECTOR_MODE(row, mode) \
    {row<mode, Weights::Opacity>, row<mode, Weights::Mask>, row<mode, Weights::Strong>, row<mode, Weights::StrongMask>}
#define MORVANE_VECTOR_ROWS(row)                                                                      \
    {{row<BlendMode::Normal, Weights::Opacity>, row<BlendMode::Normal, Weights::Mask>, nullptr, nullptr}, \
     MORVANE_VECTOR_MODE(row, BlendMode::Add), MORVANE_VECTOR_MODE(row, BlendMode::Sub)}
constexpr RowRoutine kVectorRoutines[kVectorLayouts][3][4] = {
    MORVANE_VECTOR_ROWS(row_bytes4),
    MORVANE_VECTOR_ROWS(row_bytes3),
    MORVANE_VECTOR_ROWS(row_bits565),
};
#undef MORVANE_VECTOR_ROWS
#undef MORVANE_VECTOR_MODE

RowRoutine vector_routine(BlendMode mode, bool masked, uint32_t opacity, VectorLayout layout) {
    if (layout == VectorLayout::None) return nullptr;
    Weights w = masked ? Weights::Mask : Weights::Opacity;
    if (opacity > 256) w = masked ? Weights::StrongMask : Weights::Strong;
    return kVectorRoutines[static_cast<int>(layout) - 1][static_cast<int>(mode)][static_cast<int>(w)];
}
