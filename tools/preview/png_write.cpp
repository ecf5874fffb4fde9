// The native half of png_io.h: encoding with the PNG library, and files
// written whole or not at all.
#include "tools/preview/png_io.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace preview {
namespace {

static_assert(sizeof(Rgb) == 3, "rows of Rgb are handed to the PNG library as packed RGB bytes");

// The library calls this for each piece of output; the io pointer is the vector that encode_png
// registers with png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

int library_filters(PngFilters filters) {
    switch (filters) {
        case PngFilters::None: return PNG_FILTER_NONE;
        case PngFilters::Sub: return PNG_FILTER_SUB;
        case PngFilters::Up: return PNG_FILTER_UP;
        case PngFilters::Paeth: return PNG_FILTER_PAETH;
        case PngFilters::Fast: return PNG_FAST_FILTERS;
        // Leaves the switch for the return below, which also covers a value outside the enum.
        case PngFilters::All: break;
    }
    return PNG_ALL_FILTERS;
}

}  // namespace

std::vector<uint8_t> encode_png(const RgbImage &image, const PngCompression &compression) {
    // Everything the error path touches is set up before setjmp and only
    // reached through pointers afterwards.
    std::vector<uint8_t> out;
    // Pointers into the image's own pixels, not copies: at width 100, row 2 starts at pixel 200.
    // The const_cast only satisfies the library's pointer type.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        rows[size_t(y)] =
            reinterpret_cast<png_bytep>(const_cast<Rgb *>(&image.pixels[size_t(y) * size_t(image.width)]));

    // With no error handlers given, the library reports an error by jumping to the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("out of memory for the PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("out of memory for the PNG encoder");
    }
    // setjmp returns 0 at first and the code goes on; a library error in any later call comes back
    // here with a nonzero value. png and info are not changed in between, so both are still valid
    // to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level and filters have to be set before the first row is compressed.
    png_set_compression_level(png, compression.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, library_filters(compression.filters));
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool write_file_atomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // For "out/a.png" in process 42 this is "out/.a.png.tmp-42". Staying in the target's folder
    // keeps both names on one file system, which rename needs.
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(getpid()));
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int saved = errno;
    // fclose writes out what is still buffered, so a full disk may show only here. It runs even
    // after a short write, but then the earlier errno is kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // Reached only once all bytes are written and the file is closed; until then the target keeps
    // its old content.
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        *error = std::strerror(saved);
    }
    return ok;
}

bool check_writable_folder(const std::string &path, std::string *error) {
    namespace fs = std::filesystem;
    // Empty for a bare file name, which puts the probe in the current directory.
    const fs::path folder = fs::path(path).parent_path();
    std::string probe = (folder / ".morvane-preview-probe-XXXXXX").string();
    // mkstemp replaces the X's in place, so probe then holds the real name that is removed below.
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    close(fd);
    std::remove(probe.c_str());
    return true;
}

}  // namespace preview
