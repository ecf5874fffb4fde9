// The symbols that libquenrith exports, all with C linkage and undecorated,
// and the integer square root behind GetKyori.
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

#if defined(_WIN32)
#define QUENRITH_EXPORT __declspec(dllexport)
#else
#define QUENRITH_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

QUENRITH_EXPORT const CommandEntry *InquireFunction(void);
// args[0] = x, args[1] = y; returns floor(sqrt(x*x + y*y)), at most 2147483647.
QUENRITH_EXPORT int32_t GetKyori(const int32_t *args);

}  // extern "C"

namespace quenrith {

// The largest r with r * r <= n.
uint32_t isqrt64(uint64_t n);

}  // namespace quenrith
