/*
 * Turns pixel values into packed little-endian bytes and back, and fills buffers with random data
 * for a given format. The generators take values from the caller's engine, so the order of calls
 * is part of the result: the same seed with the calls swapped gives other pixels.
 */
#include "pixel_data.h"

namespace bench {

uint32_t key_mask(const Format &f) { return f.channel[0] | f.channel[1] | f.channel[2]; }

morvane::RowParams row_params(const Format &f, uint32_t opacity, bool has_key) {
    morvane::RowParams p{};
    p.opacity = opacity;
    for (int c = 0; c < 3; ++c) p.channel[c] = f.channel[c];
    p.has_key = has_key;
    p.key_mask = key_mask(f);
    // Key bits outside the channels are dropped, or a pixel masked with key_mask could not equal
    // the key.
    p.key = f.key & p.key_mask;
    return p;
}

uint32_t load_pixel(const Format &f, const uint8_t *p) {
    uint32_t v = 0;
    for (std::size_t b = 0; b < f.bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
    return v;
}

void store_pixel(const Format &f, uint8_t *p, uint32_t v) {
    for (std::size_t b = 0; b < f.bytes; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

std::vector<uint8_t> random_pixels(const Format &f, std::size_t count, std::mt19937 &rng) {
    std::vector<uint8_t> out(count * f.bytes);
    const uint32_t km = key_mask(f);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        // The test looks at channel bits only. In "4B", 0x12FF00FF is drawn again although it
        // differs from the key in its top byte.
        do {
            v = static_cast<uint32_t>(rng());
        } while ((v & km) == (f.key & km));
        store_pixel(f, out.data() + i * f.bytes, v);
    }
    return out;
}

std::vector<uint8_t> grey_mask_pixels(const Format &f, std::size_t count, std::mt19937 &rng) {
    std::vector<uint8_t> out(count * f.bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t level = rng() & 0xFFu;
        uint32_t v = 0;
        // The final AND cuts off what the division leaves below the channel: 0xF800 at level 128
        // gives 0x7C7C, then 0x7800.
        for (uint32_t ch : f.channel) v |= static_cast<uint32_t>((ch * level / 255u)) & ch;
        store_pixel(f, out.data() + i * f.bytes, v);
    }
    return out;
}

double key_quarter(const Format &f, uint8_t *pixels, std::size_t count, std::mt19937 &rng) {
    std::vector<bool> keyed(count, false);
    // Rounds to the nearest quarter: 640 gives 160, 5 gives 1, 1 gives 0. A count of 0 also gives
    // 0, which skips the loop and its modulo by count.
    const std::size_t target = (count + 2) / 4;
    std::size_t marked = 0;
    while (marked < target) {
        const std::size_t start = rng() % count;
        const std::size_t length = 1 + rng() % 16;
        for (std::size_t i = start; i < start + length && i < count && marked < target; ++i) {
            // Runs may overlap, so a pixel counts once.
            if (!keyed[i]) {
                keyed[i] = true;
                ++marked;
            }
        }
    }
    const uint32_t km = key_mask(f);
    for (std::size_t i = 0; i < count; ++i) {
        if (!keyed[i]) continue;
        const uint32_t noise = static_cast<uint32_t>(rng()) & ~km;
        store_pixel(f, pixels + i * f.bytes, (f.key & km) | noise);
    }
    return count == 0 ? 0.0 : static_cast<double>(marked) / static_cast<double>(count);
}

}  // namespace bench
