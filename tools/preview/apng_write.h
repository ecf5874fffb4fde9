// Animated PNG (APNG) files, which browsers play: a PNG whose image is the
// first frame, with acTL, fcTL and fdAT chunks for the frames after it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/preview/pixels.h"

namespace preview {

// The part of a frame an animation stores: where it goes and its picture.
struct ApngPart {
    int32_t x = 0, y = 0;
    RgbImage picture;
};

// Builds an animation frame by frame, keeping only each frame's compressed
// data (and the last picture), so that a long animation does not hold its
// pictures.  After the first, a frame stores only the rectangle in which it
// differs from the one before, which it replaces there; a frame equal to the
// one before stores one pixel.  It loops for ever.
class ApngWriter {
public:
    // `fps`: frames a second, 1 or more; each frame lasts 1/fps seconds.
    explicit ApngWriter(int32_t fps);

#ifndef __EMSCRIPTEN__
    // std::invalid_argument for a frame of another size than the first.
    // Compressed by the PNG library (native builds).
    void add_frame(const RgbImage &frame);
#endif
    // The same in two steps, for a caller that compresses the part itself
    // (the playground, with the browser's zlib): the part of `frame` to
    // store, then that part's zlib stream of its scanlines() added with the
    // frame.  std::invalid_argument for a frame of another size than the
    // first.
    ApngPart part_of(const RgbImage &frame) const;
    void add_part(const ApngPart &part, std::vector<uint8_t> stream, const RgbImage &frame);
    // A picture's PNG scanlines, unfiltered (filter type 0 on every row),
    // which a zlib stream of a frame holds.
    static std::vector<uint8_t> scanlines(const RgbImage &picture);
    int32_t frames() const { return int32_t(frames_.size()); }
    // The file; std::logic_error when no frame was added.
    std::vector<uint8_t> finish() const;

private:
    struct Frame {
        int32_t x = 0, y = 0, width = 0, height = 0;  // the rectangle stored
        std::vector<uint8_t> stream;                  // its zlib stream
    };

    int32_t fps_;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> header_;  // the IHDR chunk's data
    std::vector<Frame> frames_;
    RgbImage last_;
};

}  // namespace preview
