// The frame shared by all nine kernels: opacity, rejection and clipping,
// surfaces, colour key, locks, pixel path, the walk over rows, unlocks.
#pragma once

#include <cstdint>

#include "kernels/row_routines.h"
#include "plugin/surface_api.h"

namespace morvane {

enum class Weighting : int {
    None = 0,
    SelfMask = 1,     // mask image elsewhere in the source surface
    MaskSurface = 2,  // mask image in a second surface
};

struct BlendCall {
    BlendMode mode = BlendMode::Normal;
    Weighting weighting = Weighting::None;
    int32_t source = 0;
    int32_t mask = 0;  // surface number; MaskSurface only
    int32_t x = 0;
    int32_t y = 0;
    Rect source_rect{};
    Rect clip{};
    Rect mask_rect{};  // left and top only; masked kernels only
    int32_t opacity = 0;
    bool use_color_key = false;
};

int32_t run_blend(const BlendCall &call);

}  // namespace morvane
