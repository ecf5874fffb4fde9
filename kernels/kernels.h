// The nine blend kernels: three blend modes by three kinds of weighting.
//
// Each draws the source rectangle of a registry surface onto the back buffer
// at (x, y), clipped to `clip`, and returns 0 (also when nothing was drawn) or
// -1 when a surface cannot be obtained or locked, or a surface number names no
// surface.  The opacity is the script's, 255 meaning full.  They all run in
// one frame (frame.cpp); only the per-pixel operation differs.
#pragma once

#include <cstdint>

#include "plugin/surface_api.h"

namespace morvane {

// Unmasked.
int32_t BlendNormal(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                    int32_t opacity, bool use_color_key);
int32_t BlendAdd(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                 int32_t opacity, bool use_color_key);
int32_t BlendSub(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                 int32_t opacity, bool use_color_key);

// Weighted by a mask image elsewhere in the source surface: mask_rect's left
// and top give the pixel that weights the source rectangle's first pixel.
int32_t BlendNormalSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                            Rect mask_rect, int32_t opacity, bool use_color_key);
int32_t BlendAddSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                         Rect mask_rect, int32_t opacity, bool use_color_key);
int32_t BlendSubSelfMask(int32_t source, int32_t x, int32_t y, Rect source_rect, Rect clip,
                         Rect mask_rect, int32_t opacity, bool use_color_key);

// Weighted by a mask image in a second surface.
int32_t BlendNormalMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect,
                        Rect clip, Rect mask_rect, int32_t opacity, bool use_color_key);
int32_t BlendAddMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect,
                     Rect clip, Rect mask_rect, int32_t opacity, bool use_color_key);
int32_t BlendSubMask(int32_t source, int32_t mask, int32_t x, int32_t y, Rect source_rect,
                     Rect clip, Rect mask_rect, int32_t opacity, bool use_color_key);

}  // namespace morvane
