// The symbols that libmorvane exports, all with C linkage and undecorated.
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

#if defined(_WIN32)
#define MORVANE_EXPORT __declspec(dllexport)
#else
#define MORVANE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

MORVANE_EXPORT const CommandEntry *InquireFunction(void);
// args[0] holds the address of the host record (one word).
MORVANE_EXPORT int32_t SetScriptSDK(const intptr_t *args);

MORVANE_EXPORT int32_t fMorvaneBlt(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltFast(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltRect(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltFastRect(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltA(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltFastA(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltRectA(const int32_t *args);
MORVANE_EXPORT int32_t fMorvaneBltFastRectA(const int32_t *args);
MORVANE_EXPORT int32_t fExBltA(const int32_t *args);
MORVANE_EXPORT int32_t fExBltFastA(const int32_t *args);
MORVANE_EXPORT int32_t fExBltRectA(const int32_t *args);
MORVANE_EXPORT int32_t fExBltFastRectA(const int32_t *args);

}  // extern "C"
