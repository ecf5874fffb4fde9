/*
 * Converts between 8-bit RGB and the pixel values of the display formats, for single colours and
 * for whole surfaces. channel_masks is the source of the bit layouts; conversion() turns the masks
 * into shifts, widths and lookup tables once, on first use, and pack, unpack and the surface
 * functions work from those tables. Reading a surface takes the pixel size from the surface but
 * the channel layout from the format argument, so the two must describe the same kind of pixel.
 */
#include "tools/preview/pixels.h"

#include <algorithm>

namespace preview {
namespace {

struct Masks {
    uint32_t r, g, b;
};

// The 8-bit display's palette is 3-3-2: index bits RRRGGGBB.
Masks channel_masks(DisplayFormat format) {
    switch (format) {
        case DisplayFormat::Indexed8: return {0xE0, 0x1C, 0x03};
        case DisplayFormat::Rgb555: return {0x7C00, 0x03E0, 0x001F};
        case DisplayFormat::Rgb565: return {0xF800, 0x07E0, 0x001F};
        case DisplayFormat::Rgb24:
        case DisplayFormat::Xrgb32: return {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return {0, 0, 0};
}

// Gives 32 for an empty mask; the bound on shift keeps the loop from running on or shifting too
// far.
int lowest_bit(uint32_t mask) {
    int shift = 0;
    while (shift < 32 && ((mask >> shift) & 1U) == 0) ++shift;
    return shift;
}

int bit_count(uint32_t mask) {
    int count = 0;
    // Clearing the lowest set bit each time makes the loop run once for each set bit.
    for (; mask != 0; mask &= mask - 1) ++count;
    return count;
}

// Every channel of the formats above has 1 to 8 bits: widened to 8 by
// repeating its bits.
uint8_t unpack_channel(uint32_t pixel, uint32_t mask) {
    // The mask must not be 0, as the width is also the step of the loop below.
    const int bits = bit_count(mask);
    const uint32_t value = (pixel & mask) >> lowest_bit(mask);
    uint32_t wide = 0;
    // Copies go in from the top down, the last one cut off on the right. Five bits 10110 (22) give
    // 22 << 3 = 176 and 22 >> 2 = 5, together 181.
    for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? value << at : value >> -at;
    return uint8_t(wide & 0xFF);
}

// Each format's channels as shifts and widths, with every channel value
// widened once (by unpack_channel) so that a pixel converts by lookups: the
// preview converts whole surfaces on every run.
struct Channel {
    uint32_t shift = 0;
    uint32_t bits = 0;
    uint32_t values = 0;  // mask of the channel's value once shifted down
    uint8_t widened[256] = {};
};
struct Conversion {
    Channel r, g, b;
};

Channel make_channel(uint32_t mask) {
    Channel c;
    c.shift = uint32_t(lowest_bit(mask));
    c.bits = uint32_t(bit_count(mask));
    c.values = mask >> c.shift;
    // The largest value is 255, for an 8-bit channel, so the table of 256 covers it; narrower
    // channels leave the rest at 0.
    for (uint32_t v = 0; v <= c.values; ++v) c.widened[v] = unpack_channel(v << c.shift, mask);
    return c;
}

// The tables are indexed by the enumerator's own value. A new format must therefore be in
// all_display_formats() and have its masks, and the enumerators must keep counting up from 0
// without gaps.
const Conversion &conversion(DisplayFormat format) {
    static const std::vector<Conversion> all = [] {
        std::vector<Conversion> made(all_display_formats().size());
        for (DisplayFormat f : all_display_formats()) {
            const Masks m = channel_masks(f);
            made[size_t(f)] = {make_channel(m.r), make_channel(m.g), make_channel(m.b)};
        }
        return made;
    }();
    return all[size_t(format)];
}

uint32_t pack_with(const Conversion &k, Rgb colour) {
    // The right shift drops the low bits that the format has no room for. In 5-6-5, (255, 128, 8)
    // becomes 31, 32 and 1, packed as 0xFC01.
    return (uint32_t(colour.r) >> (8 - k.r.bits)) << k.r.shift | (uint32_t(colour.g) >> (8 - k.g.bits)) << k.g.shift |
           (uint32_t(colour.b) >> (8 - k.b.bits)) << k.b.shift;
}

Rgb unpack_with(const Conversion &k, uint32_t pixel) {
    // Masking after the shift keeps the table index in range and ignores unused bits, such as the
    // top byte of a 32-bit pixel.
    return {k.r.widened[(pixel >> k.r.shift) & k.r.values], k.g.widened[(pixel >> k.g.shift) & k.g.values],
            k.b.widened[(pixel >> k.b.shift) & k.b.values]};
}

}  // namespace

const std::vector<DisplayFormat> &all_display_formats() {
    static const std::vector<DisplayFormat> formats = {DisplayFormat::Indexed8, DisplayFormat::Rgb555,
                                                       DisplayFormat::Rgb565, DisplayFormat::Rgb24,
                                                       DisplayFormat::Xrgb32};
    return formats;
}

// Searches through display_format_number, so the two directions cannot disagree. When nothing
// matches, *format is left as it was.
bool display_format_from_number(int number, DisplayFormat *format) {
    for (DisplayFormat f : all_display_formats()) {
        if (display_format_number(f) == number) {
            *format = f;
            return true;
        }
    }
    return false;
}

int display_format_number(DisplayFormat format) {
    switch (format) {
        case DisplayFormat::Indexed8: return 8;
        case DisplayFormat::Rgb555: return 15;
        case DisplayFormat::Rgb565: return 16;
        case DisplayFormat::Rgb24: return 24;
        case DisplayFormat::Xrgb32: return 32;
    }
    return 0;
}

std::string display_format_label(DisplayFormat format) {
    switch (format) {
        case DisplayFormat::Indexed8: return "8-bit 3-3-2 palette";
        case DisplayFormat::Rgb555: return "16-bit 5-5-5";
        case DisplayFormat::Rgb565: return "16-bit 5-6-5";
        case DisplayFormat::Rgb24: return "24-bit";
        case DisplayFormat::Xrgb32: return "32-bit";
    }
    return "?";
}

refhost::PixelFormat pixel_format(DisplayFormat format) {
    switch (format) {
        case DisplayFormat::Indexed8: return refhost::PixelFormat::indexed8();
        case DisplayFormat::Rgb555: return refhost::PixelFormat::rgb555();
        case DisplayFormat::Rgb565: return refhost::PixelFormat::rgb565();
        case DisplayFormat::Rgb24: return refhost::PixelFormat::rgb24();
        case DisplayFormat::Xrgb32: return refhost::PixelFormat::xrgb8888();
    }
    return refhost::PixelFormat::xrgb8888();
}

uint32_t pack(DisplayFormat format, Rgb colour) { return pack_with(conversion(format), colour); }

Rgb unpack(DisplayFormat format, uint32_t pixel) { return unpack_with(conversion(format), pixel); }

namespace {

// Whole surfaces are read and written a row at a time, each pixel the
// little-endian word that SoftwareSurface::pixel and set_pixel use; the
// pixel size is a constant of each loop, so that a whole back buffer read
// on every run of a page costs little.
template <size_t Step, typename Store>
void read_rows(const refhost::SoftwareSurface &surface, const Conversion &k, Store store) {
    constexpr size_t value_bytes = Step < 4 ? Step : 4;
    const size_t width = size_t(surface.width());
    for (int32_t y = 0; y < surface.height(); ++y) {
        // The row pointer is fetched afresh for each row, so the loop assumes nothing about the
        // distance between rows. The index given to store has no padding.
        const uint8_t *p = surface.row(y);
        for (size_t x = 0; x < width; ++x, p += Step) {
            uint32_t value = 0;
            for (size_t i = 0; i < value_bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
            store(size_t(y) * width + x, unpack_with(k, value));
        }
    }
}

template <typename Store>
void read_surface(const refhost::SoftwareSurface &surface, DisplayFormat format, Store store) {
    const Conversion &k = conversion(format);
    // Choosing the loop here, once for a surface, keeps the pixel size out of the inner loop.
    switch (surface.format().bytes_per_pixel()) {
        case 1: return read_rows<1>(surface, k, store);
        case 2: return read_rows<2>(surface, k, store);
        case 3: return read_rows<3>(surface, k, store);
        default: return read_rows<4>(surface, k, store);
    }
}

}  // namespace

RgbImage surface_to_rgb(const refhost::SoftwareSurface &surface, DisplayFormat format) {
    RgbImage image(surface.width(), surface.height());
    read_surface(surface, format, [&image](size_t at, Rgb c) { image.pixels[at] = c; });
    return image;
}

void surface_to_rgba(const refhost::SoftwareSurface &surface, DisplayFormat format, std::vector<uint8_t> *rgba) {
    const size_t width = size_t(surface.width());
    // Sized before data() is taken, since resizing may move the buffer that both paths write
    // through.
    rgba->resize(width * size_t(surface.height()) * 4);
    uint8_t *out = rgba->data();
    if (format == DisplayFormat::Xrgb32 || format == DisplayFormat::Rgb24) {
        // Eight bits a channel, blue in the lowest byte: the bytes as they are.
        const size_t step = surface.format().bytes_per_pixel();
        for (int32_t y = 0; y < surface.height(); ++y) {
            const uint8_t *p = surface.row(y);
            uint8_t *o = out + size_t(y) * width * 4;
            for (size_t x = 0; x < width; ++x, p += step, o += 4) {
                // Red is the third byte because its mask is 0xFF0000 in a little-endian word. The
                // tables would change nothing for 8-bit channels, so they are bypassed.
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                o[3] = 255;
            }
        }
        return;
    }
    read_surface(surface, format, [out](size_t at, Rgb c) {
        out[4 * at] = c.r;
        out[4 * at + 1] = c.g;
        out[4 * at + 2] = c.b;
        out[4 * at + 3] = 255;
    });
}

void rgb_to_surface(const RgbImage &image, refhost::SoftwareSurface &surface, DisplayFormat format, int32_t x,
                    int32_t y) {
    // 64-bit bounds: a scene may place an image at any 32-bit position.
    const int64_t left = std::max<int64_t>(0, -int64_t(x));
    // The first image row and column that fall on the surface: at y = -3 the copy starts with row
    // 3. Widening before the minus sign matters, as the lowest 32-bit value has no positive
    // counterpart.
    const int64_t top = std::max<int64_t>(0, -int64_t(y));
    // For a surface 10 wide, an image 5 wide at x = 8 stops after column 2. An image wholly
    // outside leaves right <= left or bottom <= top, and nothing is written.
    const int64_t right = std::min<int64_t>(image.width, int64_t(surface.width()) - x);
    const int64_t bottom = std::min<int64_t>(image.height, int64_t(surface.height()) - y);
    const Conversion &k = conversion(format);
    const size_t step = surface.format().bytes_per_pixel();
    for (int64_t row = top; row < bottom; ++row) {
        uint8_t *p = surface.row(int32_t(y + row)) + size_t(x + left) * step;
        for (int64_t col = left; col < right; ++col, p += step) {
            const uint32_t value = pack_with(k, image.at(int32_t(col), int32_t(row)));
            for (size_t i = 0; i < step; ++i) p[i] = i < 4 ? uint8_t(value >> (8 * i)) : 0;
        }
    }
}

}  // namespace preview
