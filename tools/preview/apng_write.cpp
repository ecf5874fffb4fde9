#include "tools/preview/apng_write.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/preview/png_io.h"

namespace preview {
namespace {

uint32_t read_be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void put_be32(std::vector<uint8_t> *out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

void put_be16(std::vector<uint8_t> *out, uint32_t value) {
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}

void put_chunk(std::vector<uint8_t> *out, const char *type, const std::vector<uint8_t> &data) {
    put_be32(out, uint32_t(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out->data() + start, uInt(out->size() - start));
    put_be32(out, uint32_t(crc));
}

}  // namespace

ApngWriter::ApngWriter(int32_t fps) : fps_(fps) {
    if (fps < 1 || fps > 65535) throw std::invalid_argument("an animation's rate is 1 to 65535 frames a second");
}

void ApngWriter::add_frame(const RgbImage &frame) {
    if (!frames_.empty() && (frame.width != width_ || frame.height != height_))
        throw std::invalid_argument("the frames of an animation are all " + std::to_string(width_) + "x" +
                                    std::to_string(height_) + ", not " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height));
    // The PNG library filters and compresses the frame; its IDAT data is
    // the frame's stream, whichever chunk of the animation carries it.
    const std::vector<uint8_t> png = encode_png(frame);
    std::vector<uint8_t> stream;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = read_be32(&png[at]);
        const uint8_t *type = &png[at + 4];
        const uint8_t *data = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && frames_.empty()) header_.assign(data, data + length);
        if (std::memcmp(type, "IDAT", 4) == 0) stream.insert(stream.end(), data, data + length);
        at += 12 + size_t(length);
    }
    if (frames_.empty()) {
        width_ = frame.width;
        height_ = frame.height;
    }
    frames_.push_back(std::move(stream));
}

std::vector<uint8_t> ApngWriter::finish() const {
    if (frames_.empty()) throw std::logic_error("an animation needs at least one frame");
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(&out, "IHDR", header_);
    std::vector<uint8_t> control;
    put_be32(&control, uint32_t(frames_.size()));
    put_be32(&control, 0);  // plays: 0 loops for ever
    put_chunk(&out, "acTL", control);
    // fcTL and fdAT share one sequence; the first frame is the image itself.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        std::vector<uint8_t> frame;
        put_be32(&frame, sequence++);
        put_be32(&frame, uint32_t(width_));
        put_be32(&frame, uint32_t(height_));
        put_be32(&frame, 0);  // x
        put_be32(&frame, 0);  // y
        put_be16(&frame, 1);  // delay: 1/fps seconds
        put_be16(&frame, uint32_t(fps_));
        frame.push_back(0);  // dispose: none; the next frame covers it all
        frame.push_back(0);  // blend: source; it replaces what was there
        put_chunk(&out, "fcTL", frame);
        if (i == 0) {
            put_chunk(&out, "IDAT", frames_[0]);
            continue;
        }
        std::vector<uint8_t> data;
        data.reserve(4 + frames_[i].size());
        put_be32(&data, sequence++);
        data.insert(data.end(), frames_[i].begin(), frames_[i].end());
        put_chunk(&out, "fdAT", data);
    }
    put_chunk(&out, "IEND", {});
    return out;
}

}  // namespace preview
