#include "kernels/frame.h"

#include <algorithm>
#include <cstddef>

#include "plugin/host_ops.h"
#include "plugin/plugin_state.h"
#include "plugin/wrap_int.h"

namespace morvane {
namespace {

// The script's opacity as a weight out of 256; 0 means draw nothing.  255 is
// full strength (256).  A weighted mean cannot weigh more than full, so the
// opacity blend stops at 255; add and subtract take any larger opacity as it
// comes and saturate.
uint32_t normalised_opacity(int32_t opacity, BlendMode mode) {
    if (opacity < 1) return 0;
    if (mode == BlendMode::Normal && opacity > 255) opacity = 255;
    return opacity == 255 ? 256u : static_cast<uint32_t>(opacity);
}

// A locked surface as the walk sees it, its width counted in pixels of the
// back buffer's size.  Every surface is read in the back buffer's layout; a
// source or mask whose own pixels are smaller (a 16-bit surface under a
// 32-bit back buffer) holds fewer such pixels per row, and reading it as
// wide as it is would run past its rows.
struct LockedSurface {
    uint8_t *top_left = nullptr;
    int64_t pitch = 0;
    int64_t width = 0;
    int64_t height = 0;

    LockedSurface(const DDSURFACEDESC &desc, int64_t pixel_bytes)
        : top_left(static_cast<uint8_t *>(desc.lpSurface)),
          pitch(desc.lPitch),
          width(columns(desc, pixel_bytes)),
          height(desc.dwHeight) {}

    static int64_t columns(const DDSURFACEDESC &desc, int64_t pixel_bytes) {
        const int64_t own_bytes = (static_cast<int64_t>(desc.ddpfPixelFormat.dwRGBBitCount) + 7) / 8;
        if (own_bytes == 0 || own_bytes == pixel_bytes) return desc.dwWidth;  // no format given: as the back buffer
        return static_cast<int64_t>(desc.dwWidth) * own_bytes / pixel_bytes;
    }

    uint8_t *at(int64_t column, int64_t row, int64_t bytes) const {
        return top_left + static_cast<std::ptrdiff_t>(row * pitch + column * bytes);
    }
};

// The clipped area in logical coordinates: column i of row j draws source
// pixel (sl + i, st + j) weighted by mask pixel (ml + i, mt + j) onto
// destination (dx + i, dy + j), for 0 <= i < width and 0 <= j < height.
struct Area {
    int64_t dx, dy, sl, st, ml, mt, width, height;
};

// Narrows [lo, hi) to the offsets k for which 0 <= origin + k < extent, so
// that no pixel outside a locked surface is read or written.
void keep_inside(int64_t origin, int64_t extent, int64_t *lo, int64_t *hi) {
    *lo = std::max(*lo, -origin);
    *hi = std::min(*hi, extent - origin);
}

void walk(const Area &area, const LockedSurface &dst, const LockedSurface &src, const LockedSurface *mask,
          PixelSize size, RowRoutine rows, const RowParams &params) {
    const int64_t bytes = bytes_of(size);
    int64_t i0 = 0, i1 = area.width, j0 = 0, j1 = area.height;
    keep_inside(area.dx, dst.width, &i0, &i1);
    keep_inside(area.dy, dst.height, &j0, &j1);
    keep_inside(area.sl, src.width, &i0, &i1);
    keep_inside(area.st, src.height, &j0, &j1);
    if (mask != nullptr) {
        keep_inside(area.ml, mask->width, &i0, &i1);
        keep_inside(area.mt, mask->height, &j0, &j1);
    }
    if (i0 >= i1 || j0 >= j1) return;
    const RowBlock block{dst.at(area.dx + i0, area.dy + j0, bytes),
                         src.at(area.sl + i0, area.st + j0, bytes),
                         mask != nullptr ? mask->at(area.ml + i0, area.mt + j0, bytes) : nullptr,
                         static_cast<std::ptrdiff_t>(dst.pitch),
                         static_cast<std::ptrdiff_t>(src.pitch),
                         mask != nullptr ? static_cast<std::ptrdiff_t>(mask->pitch) : 0,
                         static_cast<std::size_t>(i1 - i0),
                         static_cast<std::size_t>(j1 - j0)};
    rows(params, block);
}

// Row parameters from the back buffer's format; false for a pixel size the
// kernels do not draw.
bool describe_pixels(const DDSURFACEDESC &back, uint32_t a, uint32_t key, PixelSize *size, RowParams *params) {
    const DDPIXELFORMAT &pf = back.ddpfPixelFormat;
    params->opacity = a;
    switch (pf.dwRGBBitCount) {
        case 16:
            *size = PixelSize::Bytes2;
            params->channel[0] = pf.dwRBitMask & 0xFFFFu;
            params->channel[1] = pf.dwGBitMask & 0xFFFFu;
            params->channel[2] = pf.dwBBitMask & 0xFFFFu;
            break;
        case 24:
            // Three independent bytes; the format's masks play no part.
            *size = PixelSize::Bytes3;
            params->channel[0] = 0xFF0000u;
            params->channel[1] = 0x00FF00u;
            params->channel[2] = 0x0000FFu;
            break;
        case 32:
            *size = PixelSize::Bytes4;
            params->channel[0] = pf.dwRBitMask;
            params->channel[1] = pf.dwGBitMask;
            params->channel[2] = pf.dwBBitMask;
            break;
        default:
            return false;
    }
    // Only the bits inside the channels take part in the key comparison.
    params->key_mask = params->channel[0] | params->channel[1] | params->channel[2];
    params->has_key = key != kNoColorKey;
    params->key = key & params->key_mask;
    return true;
}

}  // namespace

int32_t run_blend(const BlendCall &call) {
    BlendCall c = call;
    // The same surface as mask is the self-masked draw: one lock serves both.
    if (c.weighting == Weighting::MaskSurface && c.mask == c.source) c.weighting = Weighting::SelfMask;
    const bool masked = c.weighting != Weighting::None;
    const bool mask_surface = c.weighting == Weighting::MaskSurface;

    const uint32_t a = normalised_opacity(c.opacity, c.mode);
    if (a == 0) return 0;

    // Rejection and clipping, in the host's 32-bit wrap-around arithmetic.
    int32_t dx = c.x, dy = c.y;
    int32_t sl = c.source_rect.left, st = c.source_rect.top;
    int32_t ml = c.mask_rect.left, mt = c.mask_rect.top;
    int32_t right = wrap_add(dx, wrap_sub(c.source_rect.right, c.source_rect.left));
    int32_t bottom = wrap_add(dy, wrap_sub(c.source_rect.bottom, c.source_rect.top));
    const Rect &clip = c.clip;
    if (right < clip.left || bottom < clip.top || dx >= clip.right || dy >= clip.bottom) return 0;
    const int32_t left_overhang = wrap_sub(clip.left, dx);
    if (left_overhang > 0) {
        sl = wrap_add(sl, left_overhang);
        ml = wrap_add(ml, left_overhang);
        dx = clip.left;
    }
    const int32_t top_overhang = wrap_sub(clip.top, dy);
    if (top_overhang > 0) {
        st = wrap_add(st, top_overhang);
        mt = wrap_add(mt, top_overhang);
        dy = clip.top;
    }
    if (right > clip.right) right = clip.right;
    if (bottom > clip.bottom) bottom = clip.bottom;
    const Area area{dx, dy, sl, st, ml, mt, wrap_sub(right, dx), wrap_sub(bottom, dy)};

    // Surfaces: all obtained before any is tested.
    if (!host_ready()) return -1;
    DisplaySurface *back = host_back_buffer();
    intptr_t source_object = 0;
    if (!lookup_surface(c.source, &source_object)) return -1;
    DisplaySurface *source = host_surface_interface(source_object);
    DisplaySurface *mask = nullptr;
    if (mask_surface) {
        intptr_t mask_object = 0;
        if (!lookup_surface(c.mask, &mask_object)) return -1;
        mask = host_surface_interface(mask_object);
    }
    if (back == nullptr || source == nullptr || (mask_surface && mask == nullptr)) return -1;

    // The key always comes from the source; a surface without one draws everything.
    uint32_t key = kNoColorKey;
    if (c.use_color_key) {
        DDCOLORKEY ck{};
        if (dd::get_color_key(source, DDCKEY_SRCBLT, &ck) == 0) key = ck.dwColorSpaceLowValue;
    }

    // Locks in the order back buffer, source, mask; whatever was locked is
    // unlocked in the same order on every way out.  lock_whole clears each
    // description, so none is cleared here as well.
    DDSURFACEDESC back_desc;
    if (dd::lock_whole(back, &back_desc) != 0) return -1;
    DDSURFACEDESC source_desc;
    if (dd::lock_whole(source, &source_desc) != 0) {
        dd::unlock(back);
        return -1;
    }
    DDSURFACEDESC mask_desc;
    if (mask_surface && dd::lock_whole(mask, &mask_desc) != 0) {
        dd::unlock(back);
        dd::unlock(source);
        return -1;
    }

    PixelSize size{};
    RowParams params{};
    if (area.width > 0 && area.height > 0 && describe_pixels(back_desc, a, key, &size, &params)) {
        const int64_t bytes = bytes_of(size);
        const LockedSurface dst_surface(back_desc, bytes);
        const LockedSurface src_surface(source_desc, bytes);
        const LockedSurface mask_holder(mask_surface ? mask_desc : source_desc, bytes);
        walk(area, dst_surface, src_surface, masked ? &mask_holder : nullptr, size,
             select_row_routine(c.mode, masked, size, params), params);
    }

    dd::unlock(back);
    dd::unlock(source);
    if (mask_surface) dd::unlock(mask);
    return 0;
}

}  // namespace morvane
