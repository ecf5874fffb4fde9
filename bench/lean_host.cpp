/*
 * Builds a host in plain memory and points its operation table and surface method table at the
 * small functions here. The constructor lays out the pixels, then the surfaces, then the table and
 * the record that refers to them; configure passes that record on. Each callback recovers its
 * Surface from the pointer it is given, so locks and size queries read the same fields the
 * constructor filled. Locks keep no state.
 */
#include "lean_host.h"

#if !defined(_WIN32)

#include <cstring>

namespace bench {
namespace {

using Surface = LeanHost::Surface;

// Valid because iface is the first member of Surface, so both have the same address.
Surface *of(DisplaySurface *s) { return reinterpret_cast<Surface *>(s); }

int32_t get_color_key(DisplaySurface *self, uint32_t, DDCOLORKEY *key) {
    // A nonzero result means no key, and *key is left untouched.
    if (!of(self)->has_key) return 1;
    key->dwColorSpaceLowValue = key->dwColorSpaceHighValue = of(self)->key;
    return 0;
}

// The rectangle is ignored: lpSurface is the surface's first pixel whatever area is asked for.
int32_t lock(DisplaySurface *self, Rect *, DDSURFACEDESC *desc, uint32_t, void *) {
    const Surface &s = *of(self);
    desc->dwWidth = static_cast<uint32_t>(s.width);
    desc->dwHeight = static_cast<uint32_t>(s.height);
    desc->lPitch = s.pitch;
    desc->lpSurface = s.pixels;
    desc->ddpfPixelFormat.dwRGBBitCount = s.bits;
    desc->ddpfPixelFormat.dwRBitMask = s.r;
    desc->ddpfPixelFormat.dwGBitMask = s.g;
    desc->ddpfPixelFormat.dwBBitMask = s.b;
    return 0;
}

int32_t unlock(DisplaySurface *, void *) { return 0; }

const DisplaySurfaceMethods kMethods = {&get_color_key, &lock, &unlock};

// Operations, invoked as fn(object + adjustment, args...).
DisplaySurface *surface_access(void *self) { return &static_cast<Surface *>(self)->iface; }
int32_t surface_size(void *self, int32_t *w, int32_t *h) {
    *w = static_cast<Surface *>(self)->width;
    *h = static_cast<Surface *>(self)->height;
    return 0;
}
int32_t draw(void *, int32_t, int32_t) { return 0; }
int32_t rect_draw(void *, int32_t, int32_t, Rect) { return 0; }
// The main object is the back buffer.
int32_t display_depth(void *self) { return static_cast<int32_t>(static_cast<Surface *>(self)->bits); }
DisplaySurface *back_buffer(void *self) { return &static_cast<Surface *>(self)->iface; }

template <typename F>
HostOperationEntry entry(F *f) {
    // Zeroing the entry leaves its adjustment at 0, so self arrives as the Surface's own address.
    HostOperationEntry e{};
    std::memcpy(&e.function, &f, sizeof f);
    return e;
}

}  // namespace

LeanHost::LeanHost(int32_t back_width, int32_t back_height, int32_t surface_width, int32_t surface_height, int count,
                   uint32_t bits, uint32_t r, uint32_t g, uint32_t b) {
    // Rounds up to whole bytes: 15 or 16 bits give 2, 24 give 3.
    const int32_t bytes = static_cast<int32_t>((bits + 7) / 8);
    const auto back_size = static_cast<std::size_t>(back_width * back_height * bytes);
    const auto surface_size_bytes = static_cast<std::size_t>(surface_width * surface_height * bytes);
    // One block holds the back buffer, then the surfaces without gaps. At 16 bits, a 640 x 480
    // back buffer takes 614400 bytes and a 32 x 24 surface 1536, so surface 1 starts at 615936. It
    // must not be resized later, as the surfaces keep pointers into it.
    memory_.assign(back_size + surface_size_bytes * static_cast<std::size_t>(count), 0x5A);
    back_ = Surface{{&kMethods}, back_width, back_height, back_width * bytes, bits, r, g, b, memory_.data(), false, 0};
    for (int n = 0; n < count; ++n) {
        surfaces_.push_back(Surface{{&kMethods}, surface_width, surface_height, surface_width * bytes, bits, r, g, b,
                                    memory_.data() + back_size + surface_size_bytes * static_cast<std::size_t>(n),
                                    false, 0});
    }
    operations_[static_cast<int>(morvane::HostOp::SurfaceAccess)] = entry(&surface_access);
    operations_[static_cast<int>(morvane::HostOp::SurfaceSize)] = entry(&surface_size);
    operations_[static_cast<int>(morvane::HostOp::Draw)] = entry(&draw);
    operations_[static_cast<int>(morvane::HostOp::FastDraw)] = entry(&draw);
    operations_[static_cast<int>(morvane::HostOp::RectDraw)] = entry(&rect_draw);
    operations_[static_cast<int>(morvane::HostOp::FastRectDraw)] = entry(&rect_draw);
    operations_[static_cast<int>(morvane::HostOp::DisplayDepth)] = entry(&display_depth);
    operations_[static_cast<int>(morvane::HostOp::BackBuffer)] = entry(&back_buffer);
    record_[morvane::kRecordOperationTable] = reinterpret_cast<intptr_t>(operations_);
    // Taken only after the last push_back, since growth of the vector would move the surfaces.
    record_[morvane::kRecordFirstSurface] = reinterpret_cast<intptr_t>(surfaces_.data());
    record_[morvane::kRecordSurfaceCount] = count;
    record_[morvane::kRecordSurfaceStride] = static_cast<intptr_t>(sizeof(Surface));
    // The record holds addresses inside this object, which must therefore outlive its use by the
    // plug-in.
    record_[morvane::kRecordMainObject] = reinterpret_cast<intptr_t>(&back_);
}

int32_t LeanHost::configure(int32_t (*set_script_sdk)(const intptr_t *args)) {
    const intptr_t args[1] = {reinterpret_cast<intptr_t>(record_)};
    return set_script_sdk(args);
}

}  // namespace bench

#endif
