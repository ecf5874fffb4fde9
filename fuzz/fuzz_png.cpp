// Fuzz target for the PNG decoder the tool and the page share: any bytes
// give a picture within the limits, of exactly the size it claims, or false
// with a message; no exception escapes, nothing crashes or hangs.  Read as
// an animation, every frame is the whole picture and the frames keep to
// their limit.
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
    preview::PngAnimation animation;
    std::string animation_error;
    if (preview::decode_png_frames(data, size, &animation, &animation_error)) {
        uint64_t pixels = 0;
        for (const preview::PngFrame &frame : animation.frames) {
            pixels += uint64_t(frame.picture.width) * uint64_t(frame.picture.height);
            if (frame.picture.width != animation.width || frame.picture.height != animation.height ||
                frame.picture.rgba.size() != size_t(animation.width) * size_t(animation.height) * 4) {
                std::fprintf(stderr, "png fuzz: a frame of %dx%d in a %dx%d animation\n", frame.picture.width,
                             frame.picture.height, animation.width, animation.height);
                std::abort();
            }
        }
        // A still's one frame is the picture itself, and held to its limits.
        if (animation.frames.empty() || (animation.frames.size() > 1 && pixels > preview::kMaxAnimationPixels) ||
            error != "" || animation.width != picture.width || animation.height != picture.height) {
            std::fprintf(stderr, "png fuzz: an animation of %zu frames that the picture does not match\n",
                         animation.frames.size());
            std::abort();
        }
    } else if (animation_error.empty()) {
        std::fprintf(stderr, "png fuzz: an animation's failure without a message\n");
        std::abort();
    }
    return 0;
}
