// The twelve script commands.  They come in six shapes, each with a twin
// whose name holds Fast: the twin ignores the colour key and hands over to
// the host's fast draw operations.  Everything else is shared.
#include "kernels/kernels.h"
#include "plugin/exports.h"
#include "plugin/host_ops.h"
#include "plugin/plugin_state.h"
#include "plugin/wrap_int.h"

namespace morvane {
namespace {

struct Twin {
    bool use_color_key;
    HostOp draw;
    HostOp rect_draw;
};

constexpr Twin kKeyed{true, HostOp::Draw, HostOp::RectDraw};
constexpr Twin kFast{false, HostOp::FastDraw, HostOp::FastRectDraw};

// (left, top, left + width, top + height), wrapping like the host's own.
Rect rect_at(int32_t left, int32_t top, int32_t width, int32_t height) {
    return Rect{left, top, wrap_add(left, width), wrap_add(top, height)};
}

// What the command draws: the source surface number, where, and which part
// (whole surface or a rectangle) for the host's own draw operations.
struct Draw {
    Twin twin;
    int32_t source;
    int32_t x;
    int32_t y;
    bool whole;
    Rect rect;  // the source rectangle; for whole-surface draws (0, 0, w, h)
};

// Hands the drawing to the host.  A number that names no surface fails
// before anything is called on it.
int32_t host_draws(const Draw &d) {
    intptr_t object = 0;
    if (!lookup_surface(d.source, &object)) return -1;
    return d.whole ? host_draw(d.twin.draw, object, d.x, d.y)
                   : host_rect_draw(d.twin.rect_draw, object, d.x, d.y, d.rect);
}

bool asks_size(int32_t number, int32_t *width, int32_t *height) {
    intptr_t object = 0;
    if (!lookup_surface(number, &object)) return false;
    host_surface_size(object, width, height);
    return true;
}

// The steps every command takes before it blends: the host must be set up,
// an 8-bit display hands the whole drawing over, the whole-surface forms ask
// for the source's size (and the mask surface's), and the back buffer is
// probed for the clip rectangle.  False when the command ends here, with its
// result in *result.
bool prepare(Draw *d, const int32_t *mask, bool *mask_too_small, Rect *clip, int32_t *result) {
    *result = -1;
    if (!host_ready()) return false;
    if (host_display_depth() == 8) {
        *result = host_draws(*d);
        return false;
    }
    if (d->whole) {
        int32_t w = 0, h = 0;
        if (!asks_size(d->source, &w, &h)) return false;
        d->rect = Rect{0, 0, w, h};
        if (mask != nullptr) {
            int32_t mw = 0, mh = 0;
            if (!asks_size(*mask, &mw, &mh)) return false;
            *mask_too_small = w > mw || h > mh;
        }
    }
    int32_t width = 0, height = 0;
    if (ProbeScreenSize(&width, &height) != 0) return false;
    *clip = Rect{0, 0, width, height};
    return true;
}

int32_t unmasked_kernel(const Draw &d, const Rect &clip, int32_t mode, int32_t opacity) {
    switch (mode) {
        case 0:
            // Full strength is a plain copy: the host does that itself.
            if (opacity >= 255) return host_draws(d);
            return BlendNormal(d.source, d.x, d.y, d.rect, clip, opacity, d.twin.use_color_key);
        case 1: return BlendAdd(d.source, d.x, d.y, d.rect, clip, opacity, d.twin.use_color_key);
        case 2: return BlendSub(d.source, d.x, d.y, d.rect, clip, opacity, d.twin.use_color_key);
        default: return 0;
    }
}

int32_t masked_kernel(const Draw &d, int32_t mask, const Rect &clip, const Rect &mask_rect, int32_t mode,
                      int32_t opacity) {
    const bool key = d.twin.use_color_key;
    if (mask == d.source) {
        switch (mode) {
            case 0: return BlendNormalSelfMask(d.source, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
            case 1: return BlendAddSelfMask(d.source, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
            case 2: return BlendSubSelfMask(d.source, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
            default: return 0;
        }
    }
    switch (mode) {
        case 0: return BlendNormalMask(d.source, mask, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
        case 1: return BlendAddMask(d.source, mask, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
        case 2: return BlendSubMask(d.source, mask, d.x, d.y, d.rect, clip, mask_rect, opacity, key);
        default: return 0;
    }
}

Draw whole_surface(const int32_t *args, Twin twin) { return Draw{twin, args[0], args[1], args[2], true, Rect{}}; }

// Arguments 3 to 6 of the rectangle forms: left, top, width, height.
Draw surface_rect(const int32_t *args, Twin twin) {
    return Draw{twin, args[0], args[1], args[2], false, rect_at(args[3], args[4], args[5], args[6])};
}

// MorvaneBlt: source, x, y, mode, opacity.
int32_t blt(const int32_t *args, Twin twin) {
    const int32_t mode = args[3], opacity = args[4];
    if (opacity < 1) return 0;
    Draw d = whole_surface(args, twin);
    Rect clip;
    int32_t result;
    if (!prepare(&d, nullptr, nullptr, &clip, &result)) return result;
    return unmasked_kernel(d, clip, mode, opacity);
}

// MorvaneBltRect: source, x, y, left, top, width, height, mode, opacity.
int32_t blt_rect(const int32_t *args, Twin twin) {
    const int32_t mode = args[7], opacity = args[8];
    if (opacity < 1) return 0;
    Draw d = surface_rect(args, twin);
    Rect clip;
    int32_t result;
    if (!prepare(&d, nullptr, nullptr, &clip, &result)) return result;
    return unmasked_kernel(d, clip, mode, opacity);
}

// MorvaneBltA: source, x, y, mode, opacity, mask.  A mask surface smaller
// than the source falls back to the unmasked draw.
int32_t blt_a(const int32_t *args, Twin twin) {
    const int32_t mode = args[3], opacity = args[4], mask = args[5];
    if (opacity < 1) return 0;
    Draw d = whole_surface(args, twin);
    bool mask_too_small = false;
    Rect clip;
    int32_t result;
    if (!prepare(&d, &mask, &mask_too_small, &clip, &result)) return result;
    if (mask != d.source && mask_too_small) return unmasked_kernel(d, clip, mode, opacity);
    return masked_kernel(d, mask, clip, d.rect, mode, opacity);
}

// MorvaneBltRectA: source, x, y, left, top, width, height, mode, opacity,
// mask, mask left, mask top.
int32_t blt_rect_a(const int32_t *args, Twin twin) {
    const int32_t mode = args[7], opacity = args[8], mask = args[9];
    if (opacity < 1) return 0;
    Draw d = surface_rect(args, twin);
    Rect clip;
    int32_t result;
    if (!prepare(&d, nullptr, nullptr, &clip, &result)) return result;
    return masked_kernel(d, mask, clip, rect_at(args[10], args[11], args[5], args[6]), mode, opacity);
}

// ExBltA: source, x, y, mask.  Opacity blend at full strength, so the mask
// alone weighs; a mask surface smaller than the source is a plain host draw.
int32_t ex_blt_a(const int32_t *args, Twin twin) {
    const int32_t mask = args[3];
    Draw d = whole_surface(args, twin);
    bool mask_too_small = false;
    Rect clip;
    int32_t result;
    if (!prepare(&d, &mask, &mask_too_small, &clip, &result)) return result;
    if (mask != d.source && mask_too_small) return host_draws(d);
    return masked_kernel(d, mask, clip, d.rect, 0, 255);
}

// ExBltRectA: source, x, y, left, top, width, height, mask, mask left, mask top.
int32_t ex_blt_rect_a(const int32_t *args, Twin twin) {
    const int32_t mask = args[7];
    Draw d = surface_rect(args, twin);
    Rect clip;
    int32_t result;
    if (!prepare(&d, nullptr, nullptr, &clip, &result)) return result;
    return masked_kernel(d, mask, clip, rect_at(args[8], args[9], args[5], args[6]), 0, 255);
}

}  // namespace
}  // namespace morvane

using morvane::kFast;
using morvane::kKeyed;

extern "C" {

int32_t fMorvaneBlt(const int32_t *args) { return morvane::blt(args, kKeyed); }
int32_t fMorvaneBltFast(const int32_t *args) { return morvane::blt(args, kFast); }
int32_t fMorvaneBltRect(const int32_t *args) { return morvane::blt_rect(args, kKeyed); }
int32_t fMorvaneBltFastRect(const int32_t *args) { return morvane::blt_rect(args, kFast); }
int32_t fMorvaneBltA(const int32_t *args) { return morvane::blt_a(args, kKeyed); }
int32_t fMorvaneBltFastA(const int32_t *args) { return morvane::blt_a(args, kFast); }
int32_t fMorvaneBltRectA(const int32_t *args) { return morvane::blt_rect_a(args, kKeyed); }
int32_t fMorvaneBltFastRectA(const int32_t *args) { return morvane::blt_rect_a(args, kFast); }
int32_t fExBltA(const int32_t *args) { return morvane::ex_blt_a(args, kKeyed); }
int32_t fExBltFastA(const int32_t *args) { return morvane::ex_blt_a(args, kFast); }
int32_t fExBltRectA(const int32_t *args) { return morvane::ex_blt_rect_a(args, kKeyed); }
int32_t fExBltFastRectA(const int32_t *args) { return morvane::ex_blt_rect_a(args, kFast); }

}  // extern "C"
