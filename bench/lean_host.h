// A host as lean as an engine's: the host record, the operation table and
// surfaces whose operations do nothing but answer.  No log, no protocol
// checks, no fault injection, so that a call's cost through it is the
// plug-in's own.  The reference host stays the host of record for
// everything else; this one only measures.  Portable builds only (the
// Windows surface interface is the platform's).
#pragma once

#if !defined(_WIN32)

#include <cstdint>
#include <vector>

#include "plugin/host_abi.h"
#include "plugin/surface_api.h"

namespace bench {

class LeanHost {
public:
    struct Surface {
        DisplaySurface iface;  // first, so that the interface is the surface
        int32_t width, height, pitch;
        uint32_t bits, r, g, b;
        uint8_t *pixels;
        bool has_key;
        uint32_t key;
    };

    // The back buffer and `count` registry surfaces, all of one format.
    LeanHost(int32_t back_width, int32_t back_height, int32_t surface_width, int32_t surface_height, int count,
             uint32_t bits, uint32_t r, uint32_t g, uint32_t b);
    LeanHost(const LeanHost &) = delete;
    LeanHost &operator=(const LeanHost &) = delete;

    Surface &surface(int n) { return surfaces_[static_cast<std::size_t>(n)]; }
    Surface &back() { return back_; }
    // Hands the record to SetScriptSDK.
    int32_t configure(int32_t (*set_script_sdk)(const intptr_t *args));

private:
    std::vector<uint8_t> memory_;
    Surface back_;
    std::vector<Surface> surfaces_;
    HostOperationEntry operations_[53] = {};
    intptr_t record_[morvane::kRecordWordCount] = {};
};

}  // namespace bench

#endif
