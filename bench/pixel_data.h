// Pixel data shared by the benchmarks: the three pixel formats the kernels
// draw, and reproducible random rows.
//
// Every value comes straight from std::mt19937's output (fixed by the C++
// standard), never from a distribution, so the data is the same with
// every standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/row_routines.h"

namespace bench {

inline constexpr uint32_t kSeed = 0x6D6F7276u;

struct Format {
    const char *name;  // "2B", "3B", "4B"; side by side "565", "555", "24", "32"
    int32_t bits;      // 16, 24, 32
    morvane::PixelSize size;
    std::size_t bytes;
    uint32_t channel[3];  // as the frame puts them in RowParams
    uint32_t key;         // a colour key value: magenta
};

inline constexpr Format kFormats[3] = {
    {"2B", 16, morvane::PixelSize::Bytes2, 2, {0xF800u, 0x07E0u, 0x001Fu}, 0xF81Fu},
    {"3B", 24, morvane::PixelSize::Bytes3, 3, {0xFF0000u, 0x00FF00u, 0x0000FFu}, 0xFF00FFu},
    {"4B", 32, morvane::PixelSize::Bytes4, 4, {0xFF0000u, 0x00FF00u, 0x0000FFu}, 0x00FF00FFu},
};

uint32_t key_mask(const Format &f);
// Parameters as the frame builds them for this format.
morvane::RowParams row_params(const Format &f, uint32_t opacity, bool has_key);

uint32_t load_pixel(const Format &f, const uint8_t *p);
void store_pixel(const Format &f, uint8_t *p, uint32_t v);

// `count` random pixels, none of which matches the format's colour key.
std::vector<uint8_t> random_pixels(const Format &f, std::size_t count, std::mt19937 &rng);
// `count` grey mask pixels (the three channels at one random level each).
std::vector<uint8_t> grey_mask_pixels(const Format &f, std::size_t count, std::mt19937 &rng);
// Turns a quarter of the pixels (rounded) into key pixels, in runs of 1 to
// 16 as transparent sprite areas come, and returns the fraction keyed.  Bits
// outside the channels stay random: the key comparison must ignore them.
double key_quarter(const Format &f, uint8_t *pixels, std::size_t count, std::mt19937 &rng);

}  // namespace bench
