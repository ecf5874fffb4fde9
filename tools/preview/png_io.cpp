/*
 * Reads a whole file into memory and turns PNG bytes into separate colour and alpha arrays.
 * read_png_file chains the two steps, and the first to fail sets *error and stops the chain. The
 * PNG format itself is handled by decode_png_rgba.
 */
#include "tools/preview/png_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/preview/png_decode.h"

namespace preview {

bool read_file_bytes(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    // fclose may change errno, so the reason for a failed read is kept first.
    const int saved = errno;
    std::fclose(file);
    if (failed) *error = std::strerror(saved);
    return !failed;
}

bool read_png_file(const std::string &path, PngPicture *picture, std::string *error) {
    std::vector<uint8_t> bytes;
    return read_file_bytes(path, &bytes, error) && decode_png(bytes, picture, error);
}

bool decode_png(const std::vector<uint8_t> &bytes, PngPicture *picture, std::string *error) {
    RgbaPicture rgba;
    // Returning here leaves *picture as it was.
    if (!decode_png_rgba(bytes.data(), bytes.size(), &rgba, error)) return false;
    picture->image = RgbImage(rgba.width, rgba.height);
    picture->alpha.assign(picture->image.pixels.size(), 255);
    for (size_t i = 0; i < picture->alpha.size(); ++i) {
        // Four bytes a pixel: pixel 5 starts at byte 20, its alpha is byte 23.
        const uint8_t *p = &rgba.rgba[4 * i];
        picture->image.pixels[i] = {p[0], p[1], p[2]};
        picture->alpha[i] = p[3];
    }
    return true;
}

}  // namespace preview
