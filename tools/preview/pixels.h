// Colours as the preview tool sees them (8-bit RGB) and the display formats
// a scene can choose, with the conversions between the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/reference_host.h"

namespace preview {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(Rgb x, Rgb y) { return x.r == y.r && x.g == y.g && x.b == y.b; }
    friend bool operator!=(Rgb x, Rgb y) { return !(x == y); }
};

// The display formats a scene may ask for, named by the number a scene
// writes: 8 (indexed, fixed 3-3-2 palette), 15 (5-5-5 in 16 bits),
// 16 (5-6-5), 24 and 32 (8 bits a channel, top byte unused).
enum class DisplayFormat { Indexed8, Rgb555, Rgb565, Rgb24, Xrgb32 };

// The formats in the order the demo shows them.
const std::vector<DisplayFormat> &all_display_formats();
// From the number a scene writes; false when there is no such format.
bool display_format_from_number(int number, DisplayFormat *format);
int display_format_number(DisplayFormat format);
// "16-bit 5-6-5" and the like, for labels and messages.
std::string display_format_label(DisplayFormat format);
refhost::PixelFormat pixel_format(DisplayFormat format);

// Conversion to a pixel value truncates each channel to the format's bits;
// conversion back widens by repeating the bits, so that 0 and the largest
// value map to 0 and 255 and every pixel value survives a round trip.
uint32_t pack(DisplayFormat format, Rgb colour);
Rgb unpack(DisplayFormat format, uint32_t pixel);

// An 8-bit RGB picture, rows top to bottom.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgb> pixels;

    RgbImage() = default;
    RgbImage(int32_t w, int32_t h, Rgb fill = {}) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    Rgb &at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    Rgb at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

RgbImage surface_to_rgb(const refhost::SoftwareSurface &surface, DisplayFormat format);
// The same as 4 bytes a pixel, R G B and 255, for a canvas.
void surface_to_rgba(const refhost::SoftwareSurface &surface, DisplayFormat format, std::vector<uint8_t> *rgba);
// Copies `image` into `surface` at (x, y), clipped to the surface.
void rgb_to_surface(const RgbImage &image, refhost::SoftwareSurface &surface, DisplayFormat format, int32_t x = 0,
                    int32_t y = 0);

}  // namespace preview
