// Fuzz target for the PNG decoder the tool and the page share: any bytes
// give a picture within the limits, of exactly the size it claims, or false
// with a message; no exception escapes, nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/preview/png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    preview::RgbaPicture picture;
    std::string error;
    if (preview::decode_png_rgba(data, size, &picture, &error)) {
        const bool sized = picture.width >= 1 && picture.height >= 1 &&
                           uint32_t(picture.width) <= preview::kMaxPngSide &&
                           uint32_t(picture.height) <= preview::kMaxPngSide &&
                           picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4;
        if (!sized) {
            std::fprintf(stderr, "png fuzz: a %dx%d picture of %zu bytes\n", picture.width, picture.height,
                         picture.rgba.size());
            std::abort();
        }
    } else if (error.empty()) {
        std::fprintf(stderr, "png fuzz: a failure without a message\n");
        std::abort();
    }
    return 0;
}
