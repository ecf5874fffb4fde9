// A PNG of nothing but its signature, header and end: a picture's size as a
// decoder first meets it, with no image data behind it.  Refusing such a
// file for its size shows that the size was judged before any decoding.
#pragma once

#include <cstdint>
#include <vector>

namespace hosttest {

inline std::vector<uint8_t> png_header_only(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto be32 = [&png](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
    };
    const auto chunk = [&](const char *type, const std::vector<uint8_t> &body) {
        be32(uint32_t(body.size()));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = start; i < png.size(); ++i) {
            crc ^= png[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        be32(crc ^ 0xFFFFFFFFu);
    };
    std::vector<uint8_t> header;
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
    chunk("IHDR", header);
    chunk("IEND", {});
    return png;
}

}  // namespace hosttest
