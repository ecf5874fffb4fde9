/*
 * Turns RGB pictures of one size into the bytes of an animated PNG. A frame passes through
 * part_of, which cuts out the rectangle that changed since last_, then a compressor, then
 * add_part, which stores the stream and makes the frame the new last_. Both methods recognise the
 * first frame by an empty frames_, so each part must be added before the next is asked for. finish
 * only reads the stored state and wraps it in chunks.
 */
#include "tools/preview/apng_write.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/preview/png_io.h"

namespace preview {
namespace {

#ifndef __EMSCRIPTEN__
uint32_t read_be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
#endif

void put_be32(std::vector<uint8_t> *out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

void put_be16(std::vector<uint8_t> *out, uint32_t value) {
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}

// The standard CRC-32 of PNG chunks, by table.
uint32_t crc32_of(const uint8_t *p, size_t n) {
    // Built on the first call and kept for the later ones.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // The polynomial is in its bit-reversed form, which is why the value shifts right and
            // the low bit is tested.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// IHDR of an 8-bit RGB picture, without interlacing, as the PNG library writes it.
std::vector<uint8_t> rgb_header(int32_t width, int32_t height) {
    std::vector<uint8_t> header;
    put_be32(&header, uint32_t(width));
    put_be32(&header, uint32_t(height));
    // Bit depth 8, colour type 2 (RGB), then the compression, filter and interlace methods, all 0.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    return header;
}

#ifndef __EMSCRIPTEN__
// The PNG library filters and compresses the picture; its IDAT data is the
// frame's stream, whichever chunk of the animation carries it.  The header
// goes to *header when it is wanted.
std::vector<uint8_t> compress(const RgbImage &picture, std::vector<uint8_t> *header) {
    const std::vector<uint8_t> png = encode_png(picture);
    std::vector<uint8_t> stream;
    // Starts behind the 8-byte signature. Length, type and CRC take 12 bytes beside the data, so
    // the condition still holds for IEND, which has no data and ends the file.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = read_be32(&png[at]);
        const uint8_t *type = &png[at + 4];
        const uint8_t *data = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && header != nullptr) header->assign(data, data + length);
        // An encoder may split one zlib stream over several IDAT chunks; joined in order they are
        // that stream again.
        if (std::memcmp(type, "IDAT", 4) == 0) stream.insert(stream.end(), data, data + length);
        at += 12 + size_t(length);
    }
    return stream;
}
#endif

// The smallest rectangle holding every pixel in which the pictures differ;
// empty when they are equal.
void changed_area(const RgbImage &before, const RgbImage &after, int32_t *x, int32_t *y, int32_t *width,
                  int32_t *height) {
    // Both pictures must have the same size, since after.width addresses the rows of both. The
    // rectangle starts inside out so that min and max work from the first hit, and right stays -1
    // when nothing differs. Differences at columns 3 and 7 of row 2 alone give x 3, y 2, width 5,
    // height 1.
    int32_t left = after.width, right = -1, top = after.height, bottom = -1;
    for (int32_t row = 0; row < after.height; ++row) {
        const Rgb *a = &before.pixels[size_t(row) * size_t(after.width)];
        const Rgb *b = &after.pixels[size_t(row) * size_t(after.width)];
        int32_t first = 0;
        while (first < after.width && a[first] == b[first]) ++first;
        if (first == after.width) continue;
        // The scan from the right needs no bounds test: this row differs at `first`, so it stops
        // there at the latest.
        int32_t last = after.width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = row;
    }
    *x = right < 0 ? 0 : left;
    *y = right < 0 ? 0 : top;
    *width = right < 0 ? 0 : right - left + 1;
    *height = right < 0 ? 0 : bottom - top + 1;
}

void put_chunk(std::vector<uint8_t> *out, const char *type, const std::vector<uint8_t> &data) {
    put_be32(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so the start is noted after the
    // length.
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put_be32(out, crc32_of(out->data() + start, out->size() - start));
}

}  // namespace

ApngWriter::ApngWriter(int32_t fps) : fps_(fps) {
    // The rate becomes the 16-bit denominator of each frame's delay in finish, hence the upper
    // limit.
    if (fps < 1 || fps > 65535) throw std::invalid_argument("an animation's rate is 1 to 65535 frames a second");
}

ApngPart ApngWriter::part_of(const RgbImage &frame) const {
    if (!frames_.empty() && (frame.width != width_ || frame.height != height_))
        throw std::invalid_argument("the frames of an animation are all " + std::to_string(width_) + "x" +
                                    std::to_string(height_) + ", not " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height));
    ApngPart part;
    if (frames_.empty()) {
        // The first frame is stored whole at (0, 0), because it is the PNG's own image and must
        // fill the size in IHDR.
        part.picture = frame;
        return part;
    }
    int32_t width = 0, height = 0;
    // Equal pictures come back as x 0, y 0, so the pixel kept below is the top left one.
    changed_area(last_, frame, &part.x, &part.y, &width, &height);
    // A frame equal to the last still takes its turn: one pixel of it.
    if (width == 0) width = height = 1;
    part.picture = RgbImage(width, height);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            part.picture.at(column, row) = frame.at(part.x + column, part.y + row);
    return part;
}

void ApngWriter::add_part(const ApngPart &part, std::vector<uint8_t> stream, const RgbImage &frame) {
    if (frames_.empty()) {
        width_ = frame.width;
        height_ = frame.height;
        // add_frame has already filled the header from the PNG library's output; a caller that
        // compresses for itself has not, so it is made here.
        if (header_.empty()) header_ = rgb_header(width_, height_);
    }
    frames_.push_back({part.x, part.y, part.picture.width, part.picture.height, std::move(stream)});
    last_ = frame;
}

std::vector<uint8_t> ApngWriter::scanlines(const RgbImage &picture) {
    std::vector<uint8_t> out;
    // One filter byte and three colour bytes a pixel: a 2x1 picture takes 7 bytes.
    out.reserve(size_t(picture.height) * (1 + 3 * size_t(picture.width)));
    for (int32_t row = 0; row < picture.height; ++row) {
        out.push_back(0);
        for (int32_t column = 0; column < picture.width; ++column) {
            const Rgb p = picture.at(column, row);
            out.insert(out.end(), {p.r, p.g, p.b});
        }
    }
    return out;
}

#ifndef __EMSCRIPTEN__
void ApngWriter::add_frame(const RgbImage &frame) {
    const ApngPart part = part_of(frame);
    // Only the first part has the size of the animation, so only its IHDR is kept. compress runs
    // before the body of add_part, which therefore finds the header filled.
    add_part(part, compress(part.picture, frames_.empty() ? &header_ : nullptr), frame);
}
#endif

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
    // For three frames the numbers run fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4; the IDAT between
    // the first two has none.
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame &stored = frames_[i];
        std::vector<uint8_t> frame;
        put_be32(&frame, sequence++);
        put_be32(&frame, uint32_t(stored.width));
        put_be32(&frame, uint32_t(stored.height));
        put_be32(&frame, uint32_t(stored.x));
        put_be32(&frame, uint32_t(stored.y));
        put_be16(&frame, 1);  // delay: 1/fps seconds
        put_be16(&frame, uint32_t(fps_));
        frame.push_back(0);  // dispose: none; the next frame builds on it
        frame.push_back(0);  // blend: source; the rectangle replaces what was there
        put_chunk(&out, "fcTL", frame);
        // A viewer that does not know APNG skips the extra chunks and shows this frame as a still.
        if (i == 0) {
            put_chunk(&out, "IDAT", stored.stream);
            continue;
        }
        std::vector<uint8_t> data;
        data.reserve(4 + stored.stream.size());
        put_be32(&data, sequence++);
        data.insert(data.end(), stored.stream.begin(), stored.stream.end());
        put_chunk(&out, "fdAT", data);
    }
    put_chunk(&out, "IEND", {});
    return out;
}

}  // namespace preview
