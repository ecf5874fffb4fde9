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
// byte operations give min(d + t, 255) and max(d - t, 0) exactly.  Mask
// weights: floor(m*a/255) for a byte channel of a 4-byte pixel, floor(m*a/256)
// for a byte of a 3-byte pixel (blend_arith.h), both with m*a <= 255*256.
//
// Loads and stores are unaligned (hosts promise no alignment of rows) and
// stay within the row: the last pixels that do not fill a step go to the
// scalar routine.  Every routine equals the scalar one bit for bit.

using T = V::T;

// floor(x / 255) for every 16-bit x: (x * 0x8081) >> 23.
MORVANE_VECTOR_FN inline T div255(T x) { return V::shr16(V::mulhi16(x, V::set16(0x8081)), 7); }

MORVANE_VECTOR_FN inline T select(T keep, T kept, T drawn) { return V::or_(V::and_(keep, kept), V::andnot(keep, drawn)); }

// One channel per 16-bit lane, weights w <= 256: the opacity blend's result,
// or for add and subtract the weighted source t they combine with d.
template <BlendMode Mode>
MORVANE_VECTOR_FN inline T blend_lanes(T s, T d, T w) {
    if constexpr (Mode == BlendMode::Normal) {
        return V::shr16(V::add16(V::mullo16(s, w), V::mullo16(d, V::sub16(V::set16(256), w))), 8);
    } else {
        return V::shr16(V::mullo16(s, w), 8);
    }
}

// A vector of byte channels.  ByteWeight: the 3-byte pixels' mask weight.
template <BlendMode Mode, bool Masked, bool ByteWeight>
MORVANE_VECTOR_FN inline T blend_bytes(T s, T d, T m, T a) {
    T w_lo = a, w_hi = a;
    if constexpr (Masked) {
        const T p_lo = V::mullo16(V::lo8(m), a), p_hi = V::mullo16(V::hi8(m), a);
        if constexpr (ByteWeight) {
            w_lo = V::shr16(p_lo, 8);
            w_hi = V::shr16(p_hi, 8);
        } else {
            w_lo = div255(p_lo);
            w_hi = div255(p_hi);
        }
    }
    const T r = V::pack16(blend_lanes<Mode>(V::lo8(s), V::lo8(d), w_lo), blend_lanes<Mode>(V::hi8(s), V::hi8(d), w_hi));
    if constexpr (Mode == BlendMode::Normal) return r;
    if constexpr (Mode == BlendMode::Add) return V::adds8(d, r);
    if constexpr (Mode == BlendMode::Sub) return V::subs8(d, r);
}

template <BlendMode Mode, bool Masked>
MORVANE_VECTOR_FN void row_bytes4(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                  std::size_t count) {
    constexpr std::size_t kStep = V::kBytes / 4;
    const T channels = V::set32(p.channel[0] | p.channel[1] | p.channel[2]);
    const T key_mask = V::set32(p.key_mask), key = V::set32(p.key);
    const T a = V::set16(static_cast<uint16_t>(p.opacity));
    const bool has_key = p.has_key;
    std::size_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const std::size_t at = 4 * i;
        const T s = V::load(src + at), d = V::load(dst + at);
        const T m = Masked ? V::load(mask + at) : V::zero();
        // A drawn pixel keeps only its channels; a keyed one keeps every bit.
        T out = V::and_(blend_bytes<Mode, Masked, false>(s, d, m, a), channels);
        if (has_key) out = select(V::eq32(V::and_(s, key_mask), key), d, out);
        V::store(dst + at, out);
    }
    scalar_row_tail(Mode, Masked, PixelSize::Bytes4, p, dst, src, mask, i, count);
}

// 3-byte pixels without a key: every byte is a channel weighted by its own
// mask byte, so the row is a byte stream.  A step is three vectors, a whole
// number of pixels.
template <BlendMode Mode, bool Masked>
MORVANE_VECTOR_FN void row_bytes3(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                  std::size_t count) {
    constexpr std::size_t kStep = V::kBytes;
    const T a = V::set16(static_cast<uint16_t>(p.opacity));
    std::size_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        for (std::size_t v = 0; v < 3; ++v) {
            const std::size_t at = 3 * i + v * V::kBytes;
            const T s = V::load(src + at), d = V::load(dst + at);
            const T m = Masked ? V::load(mask + at) : V::zero();
            V::store(dst + at, blend_bytes<Mode, Masked, true>(s, d, m, a));
        }
    }
    scalar_row_tail(Mode, Masked, PixelSize::Bytes3, p, dst, src, mask, i, count);
}

// 3-byte pixels with a key: four pixels in the low 12 bytes of each 128-bit
// lane (V::load_groups), the lane's last 4 bytes written back as they were
// read.  A pixel is keyed when its three bytes equal the key's.
template <BlendMode Mode, bool Masked>
MORVANE_VECTOR_FN void row_bytes3_keyed(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                        std::size_t count) {
    constexpr std::size_t kStep = 4 * (V::kBytes / 16);
    uint8_t pattern[16] = {}, first[16] = {}, spare[16] = {};
    for (int j = 0; j < 12; ++j) pattern[j] = static_cast<uint8_t>(p.key >> (8 * (j % 3)));
    for (int j = 0; j < 12; j += 3) first[j] = 0xFF;
    for (int j = 12; j < 16; ++j) spare[j] = 0xFF;
    const T key = V::each_lane(pattern), first_bytes = V::each_lane(first), spare_bytes = V::each_lane(spare);
    const T a = V::set16(static_cast<uint16_t>(p.opacity));
    std::size_t i = 0;
    // The last lane reads 4 bytes past its pixels: 2 more pixels must follow.
    for (; i + kStep + 2 <= count; i += kStep) {
        const std::size_t at = 3 * i;
        const T s = V::load_groups(src + at), d = V::load_groups(dst + at);
        const T m = Masked ? V::load_groups(mask + at) : V::zero();
        const T equal = V::eq8(s, key);
        const T whole = V::and_(V::and_(equal, V::bytes_down<1>(equal)), V::bytes_down<2>(equal));
        const T at_first = V::and_(whole, first_bytes);
        const T keyed = V::or_(V::or_(at_first, V::bytes_up<1>(at_first)), V::bytes_up<2>(at_first));
        V::store_groups(dst + at, select(V::or_(keyed, spare_bytes), d, blend_bytes<Mode, Masked, true>(s, d, m, a)));
    }
    scalar_row_tail(Mode, Masked, PixelSize::Bytes3, p, dst, src, mask, i, count);
}

// 2-byte pixels with 5- and 6-bit channels, each shifted down to a 16-bit
// lane.  Products stay below 63 * 256.  The mask weight floor(m * a / max)
// divides m * a <= max * 256 by a multiply-high, exact over that whole range
// (channel16 in row_routines.cpp).
template <BlendMode Mode, bool Masked>
MORVANE_VECTOR_FN void row_bits565(const RowParams &p, uint8_t *dst, const uint8_t *src, const uint8_t *mask,
                                   std::size_t count) {
    constexpr std::size_t kStep = V::kBytes / 2;
    Channel16 ch[3];
    for (int c = 0; c < 3; ++c) channel16(p.channel[c], &ch[c]);
    T max[3], magic[3];
    for (int c = 0; c < 3; ++c) {
        max[c] = V::set16(ch[c].max);
        magic[c] = V::set16(ch[c].magic);
    }
    const T key_mask = V::set16(static_cast<uint16_t>(p.key_mask));
    const T key = V::set16(static_cast<uint16_t>(p.key));
    const T a = V::set16(static_cast<uint16_t>(p.opacity));
    const bool has_key = p.has_key;
    std::size_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const std::size_t at = 2 * i;
        const T S = V::load(src + at), D = V::load(dst + at);
        const T M = Masked ? V::load(mask + at) : V::zero();
        T out = V::zero();
        for (int c = 0; c < 3; ++c) {
            const T s = V::and_(V::shr16(S, ch[c].shift), max[c]);
            const T d = V::and_(V::shr16(D, ch[c].shift), max[c]);
            T w = a;
            if constexpr (Masked) {
                const T m = V::and_(V::shr16(M, ch[c].shift), max[c]);
                w = V::shr16(V::mulhi16(V::mullo16(m, a), magic[c]), ch[c].post);
            }
            T r = blend_lanes<Mode>(s, d, w);
            if constexpr (Mode == BlendMode::Add) r = V::min16(V::add16(d, r), max[c]);
            if constexpr (Mode == BlendMode::Sub) r = V::subs16(d, r);
            out = V::or_(out, V::shl16(r, ch[c].shift));
        }
        if (has_key) out = select(V::eq16(V::and_(S, key_mask), key), D, out);
        V::store(dst + at, out);
    }
    scalar_row_tail(Mode, Masked, PixelSize::Bytes2, p, dst, src, mask, i, count);
}

// By layout (VectorLayout minus one), mode, then unmasked / masked.
constexpr RowRoutine kVectorRoutines[kVectorLayouts][3][2] = {
    {{row_bytes4<BlendMode::Normal, false>, row_bytes4<BlendMode::Normal, true>},
     {row_bytes4<BlendMode::Add, false>, row_bytes4<BlendMode::Add, true>},
     {row_bytes4<BlendMode::Sub, false>, row_bytes4<BlendMode::Sub, true>}},
    {{row_bytes3<BlendMode::Normal, false>, row_bytes3<BlendMode::Normal, true>},
     {row_bytes3<BlendMode::Add, false>, row_bytes3<BlendMode::Add, true>},
     {row_bytes3<BlendMode::Sub, false>, row_bytes3<BlendMode::Sub, true>}},
    {{row_bytes3_keyed<BlendMode::Normal, false>, row_bytes3_keyed<BlendMode::Normal, true>},
     {row_bytes3_keyed<BlendMode::Add, false>, row_bytes3_keyed<BlendMode::Add, true>},
     {row_bytes3_keyed<BlendMode::Sub, false>, row_bytes3_keyed<BlendMode::Sub, true>}},
    {{row_bits565<BlendMode::Normal, false>, row_bits565<BlendMode::Normal, true>},
     {row_bits565<BlendMode::Add, false>, row_bits565<BlendMode::Add, true>},
     {row_bits565<BlendMode::Sub, false>, row_bits565<BlendMode::Sub, true>}},
};

RowRoutine vector_routine(BlendMode mode, bool masked, VectorLayout layout) {
    if (layout == VectorLayout::None) return nullptr;
    return kVectorRoutines[static_cast<int>(layout) - 1][static_cast<int>(mode)][masked ? 1 : 0];
}
