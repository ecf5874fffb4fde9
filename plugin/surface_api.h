// The DirectDraw surface interface as the plug-in uses it.
//
// Windows builds take the platform's own ddraw.h.  Every other platform gets
// the minimal COM-style stand-in below, laid out field for field like the
// platform's structures so that a host written against either agrees with us.
// Everything that differs between the two lives in this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ddraw.h>

using DisplaySurface = IDirectDrawSurface;
using Rect = RECT;

#else

extern "C" {

struct DDCOLORKEY {
    uint32_t dwColorSpaceLowValue;
    uint32_t dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFourCC;
    uint32_t dwRGBBitCount;
    uint32_t dwRBitMask;
    uint32_t dwGBitMask;
    uint32_t dwBBitMask;
    uint32_t dwRGBAlphaBitMask;
};

struct DDSCAPS {
    uint32_t dwCaps;
};

struct DDSURFACEDESC {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwHeight;
    uint32_t dwWidth;
    int32_t lPitch;  // signed: a bottom-up surface has a negative pitch
    uint32_t dwBackBufferCount;
    uint32_t dwRefreshRate;
    uint32_t dwAlphaBitDepth;
    uint32_t dwReserved;
    void *lpSurface;  // top-left pixel
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
};

struct DisplaySurface;

struct DisplaySurfaceMethods {
    int32_t (*GetColorKey)(DisplaySurface *self, uint32_t flags, DDCOLORKEY *key);
    int32_t (*Lock)(DisplaySurface *self, Rect *rect, DDSURFACEDESC *desc, uint32_t flags, void *event);
    int32_t (*Unlock)(DisplaySurface *self, void *rect);
};

struct DisplaySurface {
    const DisplaySurfaceMethods *methods;
};

}  // extern "C"

constexpr uint32_t DDCKEY_SRCBLT = 8;
constexpr uint32_t DDLOCK_WAIT = 1;

// Hosts outside this repository build the same structure from the published
// offsets; pin them so that a change here cannot slip through.
static_assert(offsetof(DDSURFACEDESC, lPitch) == 16, "lPitch offset");
static_assert(offsetof(DDSURFACEDESC, lpSurface) == (sizeof(void *) == 4 ? 36 : 40), "lpSurface offset");
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == (sizeof(void *) == 4 ? 72 : 80), "pixel format offset");
static_assert(sizeof(DDSURFACEDESC) == (sizeof(void *) == 4 ? 108 : 120), "DDSURFACEDESC size");
static_assert(sizeof(Rect) == 16, "Rect is four 32-bit integers");

#endif

namespace morvane::dd {

// All three report success as 0; anything else is failure.
inline int32_t get_color_key(DisplaySurface *surface, uint32_t flags, DDCOLORKEY *key) {
#if defined(_WIN32)
    return static_cast<int32_t>(surface->GetColorKey(flags, key));
#else
    return surface->methods->GetColorKey(surface, flags, key);
#endif
}

// The description as Lock expects it: every byte zero, padding included (an
// object of static storage is zero-initialised before its initialiser
// runs), but its size.
constexpr DDSURFACEDESC empty_description() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof(DDSURFACEDESC);
    return d;
}
inline constexpr DDSURFACEDESC kEmptyDescription = empty_description();

// Locks the whole surface, waiting while it is busy.  The description is
// cleared as above first.  Copied from a constant, the clear is a few
// vector moves; a memset of this size becomes a string instruction that is
// slow to start, several times a call.
inline int32_t lock_whole(DisplaySurface *surface, DDSURFACEDESC *desc) {
    std::memcpy(desc, &kEmptyDescription, sizeof(DDSURFACEDESC));
#if defined(_WIN32)
    return static_cast<int32_t>(surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr));
#else
    return surface->methods->Lock(surface, nullptr, desc, DDLOCK_WAIT, nullptr);
#endif
}

inline void unlock(DisplaySurface *surface) {
#if defined(_WIN32)
    surface->Unlock(nullptr);
#else
    surface->methods->Unlock(surface, nullptr);
#endif
}

}  // namespace morvane::dd
