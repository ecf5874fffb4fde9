// The wire format between the host engine and the plug-ins: command table,
// host record and host operation table.  Words are pointer-sized (intptr_t):
// 32 bits on 32-bit hosts, 64 bits on 64-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int32_t (*CommandFunction)(const int32_t *args);

struct CommandEntry {
    const char *name;  // zero-terminated; the table ends with a row of two nulls
    CommandFunction function;
};

// One entry of the host's operation table: the operation is invoked as a
// member function on (object address + adjustment).  This is the layout of a
// non-virtual pointer to member function in the Itanium C++ ABI.
struct HostOperationEntry {
    void *function;
    intptr_t adjustment;
};

}  // extern "C"

namespace morvane {

// Words of the host record that the plug-in reads.
enum HostRecordWord : std::size_t {
    kRecordOperationTable = 0,
    kRecordFirstSurface = 1,
    kRecordSurfaceCount = 2,
    kRecordSurfaceStride = 3,
    kRecordMainObject = 7,
    kRecordWordCount = 13,
};

// Entries of the host operation table that the plug-in calls.
enum class HostOp : int {
    SurfaceAccess = 0,   // surface object: () -> DisplaySurface*
    SurfaceSize = 5,     // surface object: (int32_t *w, int32_t *h)
    Draw = 8,            // surface object: (x, y)
    RectDraw = 9,        // surface object: (x, y, Rect)
    FastDraw = 10,       // surface object: (x, y)
    FastRectDraw = 11,   // surface object: (x, y, Rect)
    DisplayDepth = 42,   // main object: () -> bits per pixel
    BackBuffer = 52,     // main object: () -> DisplaySurface*
};

static_assert(sizeof(HostOperationEntry) == 2 * sizeof(void *), "entry k lies at k * 2 words");
static_assert(sizeof(CommandEntry) == 2 * sizeof(void *), "two pointer-sized fields");

}  // namespace morvane
