/*
 * Packs the arguments of nine flat entry points into a BlendCall and hands it to run_blend, whose
 * result goes back unchanged. Each entry point fixes a blend mode and a weighting, then goes
 * through one of two helpers, depending on whether a mask takes part. No state is kept between
 * calls, and no argument is checked or clipped here.
 */
#include "kernels/kernels.h"

#include "kernels/frame.h"

namespace morvane {
namespace {

// Weighting, mask and mask_rect keep their BlendCall defaults; with Weighting::None run_blend
// passes the row routine a null mask.
int32_t unmasked(BlendMode mode, int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                 int32_t opacity, bool use_color_key) {
    BlendCall call;
    call.mode = mode;
    call.source = source;
    call.x = x;
    call.y = y;
    call.source_rect = source_rect;
    call.clip = clip;
    call.opacity = opacity;
    call.use_color_key = use_color_key;
    return run_blend(call);
}

// Source and mask, like x and y, are neighbouring int32_t parameters, so swapping them still
// compiles; keep the order when adding a caller.
int32_t masked(BlendMode mode, Weighting weighting, int32_t source, int32_t mask, int32_t x, int32_t y,
               Rect source_rect, Rect clip, Rect mask_rect, int32_t opacity, bool use_color_key) {
    BlendCall call;
    call.mode = mode;
    call.weighting = weighting;
    call.source = source;
    call.mask = mask;
    call.x = x;
    call.y = y;
    call.source_rect = source_rect;
    call.clip = clip;
    // Clipping moves this origin along with the source: with x = 4, clip.left = 10 and
    // mask_rect.left = 100, drawing starts at column 10 with mask column 106.
    call.mask_rect = mask_rect;
    call.opacity = opacity;
    call.use_color_key = use_color_key;
    return run_blend(call);
}

}  // namespace

int32_t BlendNormal(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, int32_t opacity,
                    bool use_color_key) {
    return unmasked(BlendMode::Normal, source, x, y, source_rect, clip, opacity, use_color_key);
}

// Unlike the normal blend, opacity above 255 still counts here: 300 stays a weight of 300/256,
// where BlendNormal would cap it at 256/256.
int32_t BlendAdd(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, int32_t opacity,
                 bool use_color_key) {
    return unmasked(BlendMode::Add, source, x, y, source_rect, clip, opacity, use_color_key);
}

int32_t BlendSub(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, int32_t opacity,
                 bool use_color_key) {
    return unmasked(BlendMode::Sub, source, x, y, source_rect, clip, opacity, use_color_key);
}

// Passing source as the mask too is only for form: under SelfMask run_blend looks up and locks the
// source alone.
int32_t BlendNormalSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, Rect mask_rect,
                            int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Normal, Weighting::SelfMask, source, source, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

int32_t BlendAddSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, Rect mask_rect,
                         int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Add, Weighting::SelfMask, source, source, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

int32_t BlendSubSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip, Rect mask_rect,
                         int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Sub, Weighting::SelfMask, source, source, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

// If mask equals source, run_blend turns the call into SelfMask, so the one surface is not locked
// twice.
int32_t BlendNormalMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect, Rect clip,
                        Rect mask_rect, int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Normal, Weighting::MaskSurface, source, mask, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

int32_t BlendAddMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect, Rect clip,
                     Rect mask_rect, int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Add, Weighting::MaskSurface, source, mask, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

// An opacity below 1 returns 0 before either surface number is looked up, so a bad number then
// goes unreported.
int32_t BlendSubMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect, Rect clip,
                     Rect mask_rect, int32_t opacity, bool use_color_key) {
    return masked(BlendMode::Sub, Weighting::MaskSurface, source, mask, x, y, source_rect, clip, mask_rect,
                  opacity, use_color_key);
}

}  // namespace morvane
