// The distance plug-in: one command, no host, no state.
#include "distance/distance.h"

namespace quenrith {

uint32_t isqrt64(uint64_t n) {
    // Bit-by-bit square root: each step fixes one bit of the root, so the
    // result is exact for every 64-bit n with no floating point involved.
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(root);
}

}  // namespace quenrith

namespace {

const CommandEntry kCommandTable[] = {
    {"GetKyori", GetKyori},
    {nullptr, nullptr},
};

constexpr uint32_t kMaxResult = 2147483647u;

}  // namespace

extern "C" const CommandEntry *InquireFunction(void) { return kCommandTable; }

extern "C" int32_t GetKyori(const int32_t *args) {
    // Squares of 32-bit values are below 2^62 each, so their sum fits in 64
    // unsigned bits; 32-bit arithmetic would wrap for lengths above 46340.
    const int64_t x = args[0];
    const int64_t y = args[1];
    const uint64_t sum = static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y);
    const uint32_t root = quenrith::isqrt64(sum);
    // Both components near +-2^31 give lengths up to about 3.04e9, beyond the
    // result's range: those saturate.
    return static_cast<int32_t>(root > kMaxResult ? kMaxResult : root);
}
