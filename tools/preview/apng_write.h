// Animated PNG (APNG) files, which browsers play: a PNG whose image is the
// first frame, with acTL, fcTL and fdAT chunks for the frames after it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/preview/pixels.h"

namespace preview {

// Builds an animation frame by frame, keeping only each frame's compressed
// data, so that a long animation does not hold its pictures.  Every frame
// covers the whole picture and replaces the one before; it loops for ever.
class ApngWriter {
public:
    // `fps`: frames a second, 1 or more; each frame lasts 1/fps seconds.
    explicit ApngWriter(int32_t fps);

    // std::invalid_argument for a frame of another size than the first.
    void add_frame(const RgbImage &frame);
    int32_t frames() const { return int32_t(frames_.size()); }
    // The file; std::logic_error when no frame was added.
    std::vector<uint8_t> finish() const;

private:
    int32_t fps_;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> header_;                // the IHDR chunk's data
    std::vector<std::vector<uint8_t>> frames_;   // each frame's zlib stream
};

}  // namespace preview
