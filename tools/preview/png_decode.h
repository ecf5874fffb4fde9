// The preview tool's own PNG decoder: no dependency, so that the same code
// reads pictures in the native tool and in the WebAssembly build.
//
// Every valid PNG (grey, grey with alpha, RGB, RGBA, palette; 1 to 16 bits;
// interlaced or not) becomes 8-bit RGBA holding the stored values:
// - 16-bit channels are rounded to 8 bits, floor((v + 128) / 257);
// - 1-, 2- and 4-bit grey is widened by repeating its bits (so 1 is 255);
// - tRNS makes palette entries, or the one grey or RGB value it names,
//   transparent; palette indices past the palette read as opaque black;
// - gamma and colour-space chunks (gAMA, cHRM, sRGB, iCCP) are ignored: the
//   engine shows the stored values, so the preview does too.
// Anything else (a damaged, truncated or oversized file, chunks out of the
// format's order, an unsupported kind) is refused with a message saying
// what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preview {

// Larger pictures are almost certainly a mistake, and a limit keeps memory
// bounded whatever a file claims: at most 16384 x 16384 x 4 bytes of output.
constexpr uint32_t kMaxPngSide = 16384;

struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
};

// False with *error set (and *picture untouched) when the bytes are not a
// PNG this decoder reads.
bool decode_png_rgba(const uint8_t *data, size_t size, RgbaPicture *picture, std::string *error);

// The width and height an intact IHDR chunk at the start of the bytes
// gives, read before anything is decompressed, so that a caller can refuse
// a picture too large for its use at once.  False when the bytes do not
// begin with a PNG signature and an intact IHDR chunk (decode_png_rgba then
// says what is wrong).
bool peek_png_size(const uint8_t *data, size_t size, uint32_t *width, uint32_t *height);

}  // namespace preview
