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

// An animated PNG (APNG) as a viewer shows it: each frame the whole picture
// after that frame's fcTL region was blended in (and the one before
// disposed of as it asked).  A PNG without acTL is one frame of no delay.
struct PngFrame {
    RgbaPicture picture;
    uint16_t delay_numerator = 0;    // seconds: numerator / denominator
    uint16_t delay_denominator = 0;  // 0 in the file reads as 100
};
struct PngAnimation {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t plays = 0;  // 0: for ever
    std::vector<PngFrame> frames;
};

// Animations may hold at most this many pixels over all their frames.
constexpr uint64_t kMaxAnimationPixels = uint64_t(1) << 28;

// False with *error set (and *animation untouched) when the bytes are not a
// PNG or APNG this decoder reads: frames out of the picture, chunks out of
// sequence, a frame count acTL does not give.
bool decode_png_frames(const uint8_t *data, size_t size, PngAnimation *animation, std::string *error);
// The width and height an intact IHDR chunk at the start of the bytes
// gives, read before anything is decompressed, so that a caller can refuse
// a picture too large for its use at once.  False when the bytes do not
// begin with a PNG signature and an intact IHDR chunk (decode_png_rgba then
// says what is wrong).
bool peek_png_size(const uint8_t *data, size_t size, uint32_t *width, uint32_t *height);

}  // namespace preview
