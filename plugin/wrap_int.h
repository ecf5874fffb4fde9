// 32-bit wrap-around arithmetic as the host's rectangles use it.  Signed
// overflow is undefined in C++, so the sums go through unsigned values.
#pragma once

#include <cstdint>

namespace morvane {

inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace morvane
