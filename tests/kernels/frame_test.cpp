// The frame shared by the nine kernels: what each asks of the host and in
// which order, rejection and clipping, failures and the unlocks after them,
// surface numbers, bottom-up surfaces, and the mask's placement.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "kernel_model.h"
#include "plugin/exports.h"

namespace ktest {
namespace {

using refhost::PixelFormat;
using refhost::ReferenceHost;
using refhost::SoftwareSurface;

// The whole 8 x 8 back buffer from (1, 1), source rectangle (2, 1)-(8, 7);
// the mask lies in the lower half of the source surface or at (1, 2) of the
// mask surface.
Call whole_call(const Kernel &k) {
    // The area covers back buffer pixels (1, 1) to (6, 6), inside the clip, so neither source nor
    // mask origin moves. Tests that need another position overwrite single fields of the returned
    // call.
    Call c;
    c.source = 0;
    c.mask = 1;
    c.x = 1;
    c.y = 1;
    c.source_rect = {2, 1, 8, 7};
    c.clip = {0, 0, 8, 8};
    // Both rectangles match the 6 x 6 area. The self mask starts at row 9 because the source
    // surface of an 8 x 8 Scene is 16 rows tall and its lower half begins at row 8.
    c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 9, 6, 15} : Rect{1, 2, 7, 8};
    c.opacity = 200;
    return c;
}

TEST(KernelFrame, CallSequence) {
    for (const Kernel &k : kKernels) {
        for (bool key : {false, true}) {
            Scene scene(PixelFormat::xrgb8888(), 8, 8, 1);
            // The key is copied from a pixel inside the source rectangle, so at least one pixel of
            // the area is keyed when the flag is on.
            scene.host.surface(0).set_color_key(scene.host.surface(0).pixel(3, 2));
            Call c = whole_call(k);
            c.use_color_key = key;
            SCOPED_TRACE(describe(k, c));
            // The model reads the surfaces as they are now, so it must run before the kernel;
            // later the back buffer would already hold the blended result. Clearing the log
            // afterwards leaves only the entries of the kernel's own call.
            const Outcome want = model(scene.host, k, c);
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_EQ(scene.host.log().lines(), expected_log(k, c, Stop::Complete));
            EXPECT_TRUE(matches(want, scene.bb));
            expect_settled(scene.host);
        }
    }
}

struct Placement {
    const char *what;
    int32_t x, y;
    Rect source_rect;
    Rect clip;
    int32_t opacity;
};

// These calls end with 0 before the host is asked for anything. An area is rejected when its right
// or bottom lies strictly below the clip's left or top, or when its left or top reaches the clip's
// right or bottom.
TEST(KernelFrame, ReturnsZeroBeforeCallingTheHost) {
    const Rect whole{0, 0, 8, 8};
    // At x = -5 a 4-pixel area ends at -1, below the clip's left of 0; at x = 8 it starts on the
    // clip's right. In the wrapping rows INT_MAX - 1 + 4 becomes INT_MIN + 2, which is again below
    // 0.
    const Placement rows[] = {
        {"opacity 0", 0, 0, {0, 0, 4, 4}, whole, 0},
        {"opacity -1", 0, 0, {0, 0, 4, 4}, whole, -1},
        {"lowest opacity", 0, 0, {0, 0, 4, 4}, whole, INT_MIN},
        {"wholly left of the clip", -5, 0, {0, 0, 4, 4}, whole, 255},
        {"wholly above the clip", 0, -5, {0, 0, 4, 4}, whole, 255},
        {"left edge at the clip's right", 8, 0, {0, 0, 4, 4}, whole, 255},
        {"top edge at the clip's bottom", 0, 8, {0, 0, 4, 4}, whole, 255},
        {"left of an inner clip", -3, 3, {0, 0, 4, 4}, {2, 2, 6, 6}, 128},
        {"right edge wraps below the clip", INT_MAX - 1, 0, {0, 0, 4, 4}, {0, 0, INT_MAX, INT_MAX}, 128},
        {"bottom edge wraps below the clip", 0, INT_MAX - 1, {0, 0, 4, 4}, {0, 0, INT_MAX, INT_MAX}, 128},
    };
    for (const Placement &row : rows) {
        for (const Kernel &k : kKernels) {
            Scene scene(PixelFormat::rgb565(), 8, 8, 2);
            Call c = whole_call(k);
            c.x = row.x;
            c.y = row.y;
            c.source_rect = row.source_rect;
            c.clip = row.clip;
            c.opacity = row.opacity;
            // With the key requested, a kernel that asked for it too early would leave a line in
            // the log.
            c.use_color_key = true;
            SCOPED_TRACE(std::string(row.what) + ": " + describe(k, c));
            // Guards the table itself: if the model let this row through to the host, the empty
            // log expected below would be the wrong demand.
            ASSERT_FALSE(model(scene.host, k, c).calls_host) << "the reference disagrees";
            const Picture before = picture_of(scene.bb);
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_EQ(scene.host.log().lines(), std::vector<std::string>{});
            EXPECT_EQ(scene.bb.pixels(), before.pixels);
        }
    }
}

// These areas are empty, yet the edge comparisons let them pass, so the kernel makes its full
// round of host calls. At x = -4 a width of 4 ends at 0, and 0 is not below the clip's left of 0.
TEST(KernelFrame, EmptyAreaLocksAndDrawsNothing) {
    const Rect whole{0, 0, 8, 8};
    // The reversed rectangle {3, 0, 1, 4} has width -2. Placed at x = 3 its right edge is 1, which
    // passes the comparison with the clip's left, and the clipped width 1 - 3 = -2 leaves no
    // column to draw.
    const Placement rows[] = {
        {"right edge at the clip's left", -4, 0, {0, 0, 4, 4}, whole, 128},
        {"bottom edge at the clip's top", 0, -4, {0, 0, 4, 4}, whole, 128},
        {"right edge at an inner clip's left", -2, 3, {0, 0, 4, 4}, {2, 2, 6, 6}, 128},
        {"source right left of its left", 3, 3, {3, 0, 1, 4}, whole, 255},
        {"source bottom above its top", 3, 3, {0, 3, 4, 1}, whole, 255},
        {"empty source rectangle", 3, 3, {2, 2, 2, 2}, whole, 1},
    };
    for (const Placement &row : rows) {
        for (const Kernel &k : kKernels) {
            for (bool fail_lock : {false, true}) {
                Scene scene(PixelFormat::rgb24(), 8, 8, 3);
                Call c = whole_call(k);
                c.x = row.x;
                c.y = row.y;
                c.source_rect = row.source_rect;
                c.clip = row.clip;
                c.opacity = row.opacity;
                // The failing lock proves that the kernel tries to lock even for an empty area: it
                // must return -1, where a kernel that left early would return 0.
                scene.host.back_buffer().set_fail_lock(fail_lock);
                SCOPED_TRACE(std::string(row.what) + (fail_lock ? ", back buffer lock fails: " : ": ") +
                             describe(k, c));
                ASSERT_TRUE(model(scene.host, k, c).calls_host) << "the reference disagrees";
                const Picture before = picture_of(scene.bb);
                scene.host.log().clear();
                EXPECT_EQ(invoke(k, c), fail_lock ? -1 : 0);
                EXPECT_EQ(scene.host.log().lines(),
                          expected_log(k, c, fail_lock ? Stop::BackBufferLock : Stop::Complete));
                EXPECT_EQ(scene.bb.pixels(), before.pixels);
                expect_settled(scene.host);
            }
        }
    }
}

// The source width wraps to 2^31 - 1: the wrap-around frame draws the
// columns that fit, from the source's left.
TEST(KernelFrame, RectangleArithmeticWraps) {
    for (const Kernel &k : kKernels) {
        Scene scene(PixelFormat::xrgb8888(), 8, 8, 4);
        Call c = whole_call(k);
        c.x = 0;
        c.y = 0;
        // The width INT_MIN - 1 wraps to INT_MAX, and the clip cuts the right edge to 8. Source
        // column 1 + x exists only for x up to 6, so back buffer column 7 stays untouched.
        c.source_rect = {1, 0, INT_MIN, 4};
        c.opacity = 255;
        SCOPED_TRACE(describe(k, c));
        const Picture source = picture_of(scene.host.surface(0));
        const Outcome want = model(scene.host, k, c);
        ASSERT_TRUE(want.calls_host);
        EXPECT_EQ(invoke(k, c), 0);
        EXPECT_TRUE(matches(want, scene.bb));
        // This comparison does not depend on the model's arithmetic. 0xFFFFFF drops the source's
        // top byte, which a drawn xrgb8888 pixel holds as zero.
        if (k.mode == BlendMode::Normal && !k.masked()) {
            // Full opacity copies; column 7 of the source is the last one.
            EXPECT_EQ(scene.bb.pixel(0, 0), source.at(1, 0) & 0xFFFFFF);
            EXPECT_EQ(scene.bb.pixel(6, 3), source.at(7, 3) & 0xFFFFFF);
        }
        expect_settled(scene.host);
    }
}

// A destination that starts 5 columns left of and 3 rows above the clip:
// its first drawn pixel takes source (sl + 5, st + 3) and mask (ml + 5, mt + 3).
TEST(KernelFrame, LeftAndTopClippingMovesSourceAndMask) {
    const int32_t sl = 1, st = 2, ml = 3, mt = 1;
    for (const Kernel &k : kKernels) {
        Scene scene(PixelFormat::xrgb8888(), 16, 12, 5);
        Call c;
        c.source = 0;
        c.mask = 1;
        c.clip = {4, 2, 9, 7};
        // Derived from the clip, so the clip has to be set first. Both coordinates become -1, and
        // the 10 x 8 area ends at (9, 7), exactly on the clip's right and bottom: only left and
        // top are cut, leaving 5 x 5 pixels.
        c.x = c.clip.left - 5;
        c.y = c.clip.top - 3;
        c.source_rect = {sl, st, sl + 10, st + 8};
        // The self mask lies in the source surface's lower half.
        const int32_t mask_top = k.weighting == Weighting::SelfMask ? 12 + mt : mt;
        c.mask_rect = {ml, mask_top, ml + 10, mask_top + 8};
        c.opacity = 255;
        SCOPED_TRACE(describe(k, c));
        const Picture source = picture_of(scene.host.surface(0));
        const Outcome want = model(scene.host, k, c);
        EXPECT_EQ(invoke(k, c), 0);
        EXPECT_TRUE(matches(want, scene.bb));
        if (!k.masked()) {
            // Only mode 0 at full opacity is a plain copy of the source.
            if (k.mode == BlendMode::Normal) {
                EXPECT_EQ(scene.bb.pixel(4, 2), source.at(sl + 5, st + 3) & 0xFFFFFF);
            }
            continue;
        }
        // One full mask pixel among empty ones marks where the mask is read:
        // white drawn over black lands on the clip's first pixel only.
        SoftwareSurface &mask_surface = scene.host.surface(k.weighting == Weighting::SelfMask ? 0 : 1);
        // The cleared mask block begins at row 12 of the source surface for the self mask and at
        // row 0 of the mask surface otherwise, so it does not overwrite the white source image in
        // rows 0 to 11.
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                scene.host.surface(0).set_pixel(x, y, 0xFFFFFF);
                mask_surface.set_pixel(x, mask_top - mt + y, 0);
                // Sub needs a white destination: white taken from black would stay black and the
                // marker could not be seen.
                scene.bb.set_pixel(x, y, k.mode == BlendMode::Sub ? 0xFFFFFF : 0);
            }
        }
        // The marker sits at mask column 3 + 5 = 8, three rows below the mask's top. Its weight is
        // 255 * 256 / 255 = 256, so white arrives in full, while the weight of 0 elsewhere keeps
        // the destination.
        mask_surface.set_pixel(ml + 5, mask_top + 3, 0xFFFFFF);
        EXPECT_EQ(invoke(k, c), 0);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const bool marked = x == 4 && y == 2;
                const uint32_t untouched = k.mode == BlendMode::Sub ? 0xFFFFFF : 0;
                EXPECT_EQ(scene.bb.pixel(x, y), marked ? 0xFFFFFF ^ untouched : untouched) << x << ", " << y;
            }
        }
        expect_settled(scene.host);
    }
}

// The 8 x 7 source rectangle placed at (3, 4) would end at (11, 11); the clip cuts it to 4 x 4.
// The area still begins at source (1, 2), and its last pixel, (6, 7), takes source (4, 5).
TEST(KernelFrame, RightAndBottomClippingKeepTheOrigin) {
    for (const Kernel &k : kKernels) {
        Scene scene(PixelFormat::rgb555(), 10, 10, 6);
        Call c = whole_call(k);
        c.x = 3;
        c.y = 4;
        c.source_rect = {1, 2, 9, 9};
        c.clip = {0, 0, 7, 8};
        c.opacity = 255;
        SCOPED_TRACE(describe(k, c));
        const Picture source = picture_of(scene.host.surface(0));
        const Outcome want = model(scene.host, k, c);
        EXPECT_EQ(invoke(k, c), 0);
        EXPECT_TRUE(matches(want, scene.bb));
        if (k.mode == BlendMode::Normal && !k.masked()) {
            // The top bit of an rgb555 pixel belongs to no channel and is drawn as zero, so it is
            // removed from the random source value.
            EXPECT_EQ(scene.bb.pixel(3, 4), source.at(1, 2) & 0x7FFF);
            EXPECT_EQ(scene.bb.pixel(6, 7), source.at(4, 5) & 0x7FFF);
        }
        expect_settled(scene.host);
    }
}

// Only left and top place the mask; its extent follows from the source rectangle and the clip.
// Senseless values for right and bottom must therefore give the one picture computed from the
// original rectangle.
TEST(KernelFrame, MaskRectangleRightAndBottomAreNotRead) {
    const int32_t ends[][2] = {{INT_MIN, INT_MIN}, {0, 0}, {INT_MAX, -7}, {2, INT_MAX}};
    for (const Kernel &k : kKernels) {
        if (!k.masked()) continue;
        Scene scene(PixelFormat::rgb565(), 8, 8, 7);
        const Picture before = picture_of(scene.bb);
        Call c = whole_call(k);
        SCOPED_TRACE(describe(k, c));
        const Outcome want = model(scene.host, k, c);
        for (const auto &end : ends) {
            // Each call blends into the back buffer, so the starting pixels are put back first;
            // otherwise the second round would blend over the first and miss the shared
            // expectation.
            for (int32_t i = 0; i < 64; ++i) scene.bb.set_pixel(i % 8, i / 8, before.pixels[static_cast<size_t>(i)]);
            c.mask_rect.right = end[0];
            c.mask_rect.bottom = end[1];
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_TRUE(matches(want, scene.bb)) << "mask right " << end[0] << ", bottom " << end[1];
        }
    }
}

// The same mask values, once below the source image and once in a mask
// surface with a much wider pitch, draw the same picture.
TEST(KernelFrame, MaskSurfaceDrawsAsTheSelfMask) {
    for (const PixelFormat &format : {PixelFormat::rgb565(), PixelFormat::rgb24(), PixelFormat::xrgb8888()}) {
        for (BlendMode mode : {BlendMode::Normal, BlendMode::Add, BlendMode::Sub}) {
            const Kernel &own = kernel_for(mode, Weighting::SelfMask);
            const Kernel &apart = kernel_for(mode, Weighting::MaskSurface);
            // The mask rows are 37 pixels long although 8 are used, so stepping through the mask
            // with the source's pitch would read the wrong bytes. For rgb24 the pitch is 111
            // bytes, not a multiple of four.
            const int32_t wide = 37 * static_cast<int32_t>(format.bytes_per_pixel());
            Scene scene(format, 8, 8, 8, 0, 0, wide);
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    scene.host.surface(0).set_pixel(x, 8 + y, scene.host.surface(1).pixel(x, y));
                }
            }
            const Picture before = picture_of(scene.bb);
            Call c = whole_call(own);
            c.opacity = 160;
            c.use_color_key = true;
            scene.host.surface(0).set_color_key(scene.host.surface(0).pixel(4, 3));
            // Row 10 of the source surface holds row 2 of the copied mask, so this origin and the
            // {1, 2} used below name the same mask value.
            c.mask_rect = {1, 10, 0, 0};
            SCOPED_TRACE(describe(own, c));
            EXPECT_EQ(invoke(own, c), 0);
            const Picture drawn = picture_of(scene.bb);
            for (int32_t i = 0; i < 64; ++i) scene.bb.set_pixel(i % 8, i / 8, before.pixels[static_cast<size_t>(i)]);
            c.mask_rect = {1, 2, 0, 0};
            EXPECT_EQ(invoke(apart, c), 0);
            EXPECT_EQ(scene.bb.pixels(), drawn.pixels) << apart.name << " differs from " << own.name;
            // Without this check two kernels that both draw nothing would agree.
            EXPECT_NE(drawn.pixels, before.pixels);
            expect_settled(scene.host);
        }
    }
}

// Given one number for source and mask, a mask-surface kernel must access and lock that surface
// once. Expected log and picture therefore come from the self-mask kernel, while the call goes to
// the other one.
TEST(KernelFrame, EqualSourceAndMaskNumbersActAsTheSelfMask) {
    for (BlendMode mode : {BlendMode::Normal, BlendMode::Add, BlendMode::Sub}) {
        const Kernel &own = kernel_for(mode, Weighting::SelfMask);
        const Kernel &apart = kernel_for(mode, Weighting::MaskSurface);
        Scene scene(PixelFormat::xrgb8888(), 8, 8, 9);
        const Picture before = picture_of(scene.bb);
        Call c = whole_call(own);
        c.use_color_key = true;
        scene.host.surface(0).set_color_key(scene.host.surface(0).pixel(5, 5));
        const Outcome want = model(scene.host, own, c);
        c.mask = c.source;
        SCOPED_TRACE(describe(apart, c));
        scene.host.log().clear();
        EXPECT_EQ(invoke(apart, c), 0);
        EXPECT_EQ(scene.host.log().lines(), expected_log(own, c, Stop::Complete));
        EXPECT_TRUE(matches(want, scene.bb));
        EXPECT_NE(scene.bb.pixels(), before.pixels);
        expect_settled(scene.host);
    }
}

TEST(KernelFrame, BottomUpSurfaces) {
    for (const PixelFormat &format : {PixelFormat::rgb565(), PixelFormat::rgb24(), PixelFormat::xrgb8888()}) {
        // Each surface gets a negative pitch with different padding, 0, 4 and 8 bytes, so using
        // one surface's pitch for another lands on wrong bytes. Writes outside the pixel rows are
        // caught by expect_settled.
        const int32_t row = 9 * static_cast<int32_t>(format.bytes_per_pixel());
        for (const Kernel &k : kKernels) {
            Scene scene(format, 9, 7, 10, -row, -(row + 4), -(row + 8));
            Call c = whole_call(k);
            // The area is also clipped: 9 x 6 pixels from (-1, 2) leave columns 0 to 7 and rows 2
            // to 5. With the self mask, column 7 would need mask column 2 + 7 = 9, past the end of
            // a 9-pixel row, so it stays untouched.
            c.x = -1;
            c.y = 2;
            c.source_rect = {0, 1, 9, 7};
            c.clip = {0, 0, 9, 6};
            c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{1, 8, 0, 0} : Rect{0, 0, 0, 0};
            c.opacity = 99;
            SCOPED_TRACE(describe(k, c) + " bits " + std::to_string(format.bits));
            const Picture before = picture_of(scene.bb);
            const Outcome want = model(scene.host, k, c);
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_TRUE(matches(want, scene.bb));
            EXPECT_NE(scene.bb.pixels(), before.pixels);
            expect_settled(scene.host);
        }
    }
}

// One fault and the point where each kernel family must stop. The fault is injected into a new
// Scene for each kernel, so faults do not combine.
struct Failure {
    const char *what;
    std::function<void(ReferenceHost &)> inject;
    // Where each family stops; Complete means the fault does not concern it.
    Stop unmasked, self_masked, mask_surface;
};

// A kernel must unlock what it had locked before the fault and leave the back buffer unchanged, so
// no pixel may be drawn until the last lock has succeeded. Faults on surface 1 concern only the
// mask-surface kernels; the others must finish normally.
TEST(KernelFrame, FailuresUnlockWhatWasLocked) {
    const Failure rows[] = {
        {"null back buffer", [](ReferenceHost &h) { h.set_null_back_buffer(true); }, Stop::NullInterface,
         Stop::NullInterface, Stop::NullInterface},
        {"null source", [](ReferenceHost &h) { h.set_null_surface_interface(0, true); }, Stop::NullInterface,
         Stop::NullInterface, Stop::NullInterface},
        {"null mask surface", [](ReferenceHost &h) { h.set_null_surface_interface(1, true); }, Stop::Complete,
         Stop::Complete, Stop::NullInterface},
        {"back buffer lock fails", [](ReferenceHost &h) { h.back_buffer().set_fail_lock(true); },
         Stop::BackBufferLock, Stop::BackBufferLock, Stop::BackBufferLock},
        {"source lock fails", [](ReferenceHost &h) { h.surface(0).set_fail_lock(true); }, Stop::SourceLock,
         Stop::SourceLock, Stop::SourceLock},
        {"mask lock fails", [](ReferenceHost &h) { h.surface(1).set_fail_lock(true); }, Stop::Complete,
         Stop::Complete, Stop::MaskLock},
    };
    for (const Failure &row : rows) {
        for (const Kernel &k : kKernels) {
            const Stop stop = k.weighting == Weighting::None       ? row.unmasked
                              : k.weighting == Weighting::SelfMask ? row.self_masked
                                                                   : row.mask_surface;
            Scene scene(PixelFormat::xrgb8888(), 8, 8, 11);
            Call c = whole_call(k);
            c.use_color_key = true;
            scene.host.surface(0).set_color_key(scene.host.surface(0).pixel(4, 4));
            // Taken before the fault is injected; only kernels that the fault does not concern are
            // compared with it.
            const Outcome want = model(scene.host, k, c);
            const Picture before = picture_of(scene.bb);
            row.inject(scene.host);
            SCOPED_TRACE(std::string(row.what) + ": " + describe(k, c));
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), stop == Stop::Complete ? 0 : -1);
            EXPECT_EQ(scene.host.log().lines(), expected_log(k, c, stop));
            if (stop == Stop::Complete) {
                EXPECT_TRUE(matches(want, scene.bb));
            } else {
                EXPECT_EQ(scene.bb.pixels(), before.pixels);
            }
            expect_settled(scene.host);
        }
    }
}

// An 8-bit back buffer has no channels to blend. The kernel must still go through the full
// sequence of locks and unlocks and return 0 with no pixel changed.
TEST(KernelFrame, EightBitBackBufferLocksAndDrawsNothing) {
    for (const Kernel &k : kKernels) {
        Scene scene(PixelFormat::indexed8(), 8, 8, 12);
        const Picture before = picture_of(scene.bb);
        Call c = whole_call(k);
        SCOPED_TRACE(describe(k, c));
        scene.host.log().clear();
        EXPECT_EQ(invoke(k, c), 0);
        EXPECT_EQ(scene.host.log().lines(), expected_log(k, c, Stop::Complete));
        EXPECT_EQ(scene.bb.pixels(), before.pixels);
        expect_settled(scene.host);
    }
}

TEST(KernelFrame, SurfaceNumbersOutsideTheRegistry) {
    struct Numbers {
        int32_t source, mask;
    };
    // The registry holds s0 and s1.
    const Numbers rows[] = {{-1, 1}, {2, 1}, {INT_MIN, 1}, {INT_MAX, 1}, {-1, -1},
                            {0, -1}, {0, 2}, {0, INT_MIN}, {0, INT_MAX}};
    for (const Numbers &row : rows) {
        for (const Kernel &k : kKernels) {
            const bool source_bad = row.source < 0 || row.source > 1;
            const bool mask_bad = k.weighting == Weighting::MaskSurface && (row.mask < 0 || row.mask > 1);
            // A bad mask number with a good source concerns only the mask-surface kernels; the
            // others do not use c.mask and would draw normally.
            if (!source_bad && !mask_bad) continue;
            Scene scene(PixelFormat::rgb24(), 8, 8, 13);
            const Picture before = picture_of(scene.bb);
            Call c = whole_call(k);
            c.source = row.source;
            c.mask = row.mask;
            c.use_color_key = true;
            SCOPED_TRACE(describe(k, c));
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), -1);
            std::vector<std::string> log = {"backbuffer"};
            // Only a number that exists leaves an access line. A bad source ends the call before
            // the mask is looked up, a bad mask ends it after the source's access, and neither the
            // key nor a lock may follow.
            if (!source_bad) log.push_back("access s" + std::to_string(row.source));
            EXPECT_EQ(scene.host.log().lines(), log);
            EXPECT_EQ(scene.bb.pixels(), before.pixels);
            if (scene.host.backend() == refhost::Backend::Software) {  // DirectDraw counts no locks
                EXPECT_EQ(scene.bb.lock_calls() + scene.host.surface(0).lock_calls() +
                              scene.host.surface(1).lock_calls(),
                          0);
            }
        }
    }
}

// Without a host record, or with one that has no operation table, a kernel
// that would call the host returns -1 and calls nothing.
TEST(KernelFrame, RefusesWithoutAnOperationTable) {
    // The Scene configures a working host first, and the SetScriptSDK calls below replace it. The
    // host stays alive so that its log can show that nothing reached it.
    Scene scene(PixelFormat::xrgb8888(), 8, 8, 14);
    const intptr_t no_record[1] = {0};
    intptr_t record[morvane::kRecordWordCount];
    for (size_t i = 0; i < morvane::kRecordWordCount; ++i) record[i] = scene.host.record()[i];
    record[morvane::kRecordOperationTable] = 0;
    const intptr_t no_table[1] = {reinterpret_cast<intptr_t>(record)};
    const Picture before = picture_of(scene.bb);
    for (const intptr_t *args : {no_record, no_table}) {
        ASSERT_EQ(SetScriptSDK(args), 0);
        for (const Kernel &k : kKernels) {
            Call c = whole_call(k);
            SCOPED_TRACE(describe(k, c) + (args == no_record ? ", no record" : ", no operation table"));
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), -1);
            // Zero opacity is settled before the host is needed, so the same call returns 0 even
            // without one.
            c.opacity = 0;
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_EQ(scene.host.log().lines(), std::vector<std::string>{});
            EXPECT_EQ(scene.bb.pixels(), before.pixels);
        }
    }
}

// Every surface is read in the back buffer's layout.  A source or mask
// whose own pixels are smaller holds fewer back-buffer pixels per row: only
// those are drawn, so nothing past its rows is read.
TEST(KernelFrame, SmallerPixelsAreReadOnlyWithinTheirRows) {
    ReferenceHost host(2);
    SoftwareSurface &bb = host.create_back_buffer(40, 2, PixelFormat::xrgb8888());
    const int32_t source = host.add_surface(40, 2, PixelFormat::rgb565());  // 80-byte rows: 20 pixels of 4 bytes
    const int32_t mask = host.add_surface(10, 2, PixelFormat::rgb565());    // 20-byte rows: 5 pixels
    for (int32_t y = 0; y < 2; ++y) {
        // The values rise by 0x0101 per pixel and stay within 16 bits, so no two source pixels are
        // equal and a shifted read shows. Back buffer pixel (1, 0) is built from 0x1436 and
        // 0x1537, which gives 0x371436 without the top byte.
        for (int32_t x = 0; x < 40; ++x) host.surface(source).set_pixel(x, y, 0x1234u + 0x0101u * uint32_t(x + 40 * y));
        for (int32_t x = 0; x < 10; ++x) host.surface(mask).set_pixel(x, y, 0xFFFFu);
    }
    // The top byte tells drawn from untouched pixels: drawing writes it as zero, while a pixel
    // left alone keeps 0xAB.
    bb.fill(0xAB000000u);
    host.configure(SetScriptSDK);
    // Pixel x of a row read as 4-byte pixels: source pixels 2x and 2x + 1.
    auto as_wide = [&](int32_t x, int32_t y) {
        const SoftwareSurface &s = host.surface(source);
        return (s.pixel(2 * x, y) | (s.pixel(2 * x + 1, y) << 16)) & 0xFFFFFFu;
    };
    // The rectangles ask for 40 columns, more than the source or mask holds at 4 bytes per pixel,
    // so the limit must come from the surfaces and not from the clip.
    const Rect area{0, 0, 40, 2};

    ASSERT_EQ(morvane::BlendNormal(source, 0, 0, area, area, 255, false), 0);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(bb.pixel(x, y), x < 20 ? as_wide(x, y) : 0xAB000000u) << x << ", " << y;
        }
    }

    bb.fill(0xAB000000u);
    // A white mask applies the source whole: full-byte weights of 256.
    ASSERT_EQ(morvane::BlendNormalMask(source, mask, 0, 0, area, area, area, 255, false), 0);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(bb.pixel(x, y), x < 5 ? as_wide(x, y) : 0xAB000000u) << x << ", " << y;
        }
    }
    expect_settled(host);
}

}  // namespace
}  // namespace ktest
