// PNG files in and out, and writing a file so that it appears whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/pixels.h"

namespace preview {

struct PngPicture {
    RgbImage image;
    std::vector<uint8_t> alpha;  // one value per pixel; 255 everywhere for a PNG without alpha
};

// A file's bytes; false with *error set (the system's reason) when it
// cannot be read.
bool read_file_bytes(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);

// Any PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGB plus
// alpha, decoded as png_decode.h says.  False with *error set when the file
// cannot be read or decoded.
bool read_png_file(const std::string &path, PngPicture *picture, std::string *error);
bool decode_png(const std::vector<uint8_t> &bytes, PngPicture *picture, std::string *error);

// The rest is in png_write.cpp and needs the PNG library: native builds only.

// How the encoder compresses: a zlib level (1 to 9) and the row filters it
// may choose among, per row, by the PNG library's heuristic.
enum class PngFilters { None, Sub, Up, Paeth, Fast, All };  // Fast: None, Sub and Up
struct PngCompression {
    int level;
    PngFilters filters;
};

// The tool's choice, by the table of bench/preview_bench.cpp (README.md,
// Performance): on a busy full-screen picture level 9 took several times as
// long for a file no smaller, and trying the Average and Paeth filters on
// every row doubled the time for nothing on busy or smooth pictures.
constexpr PngCompression kPreviewCompression{6, PngFilters::Fast};

// An 8-bit RGB PNG.  The same picture always gives the same bytes: the
// compression is fixed and no time or text chunk is written, so pictures
// can be compared byte for byte.
std::vector<uint8_t> encode_png(const RgbImage &image, const PngCompression &compression = kPreviewCompression);

// Writes a temporary file in the same folder and renames it over `path`, so
// that `path` never holds a partial file.  False with *error set on failure,
// with the temporary file removed.
bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// Whether write_file_atomically can write `path`: its folder exists and a
// file can be made in it (tried with a probe file, removed again).  False
// with *error set.
bool check_writable_folder(const std::string &path, std::string *error);

}  // namespace preview
