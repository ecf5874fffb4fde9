// MorvaneBltA, MorvaneBltRectA, ExBltA and ExBltRectA (and their Fast twins):
// the kernel chosen by the surface numbers, the mask-too-small fall-backs and
// the mask rectangles, observed through the reference host.
#include "command_harness.h"

namespace cmdtest {
namespace {

// The drawing's top-left pixel still at the back-buffer fill, for rows that blend nothing there.
// Rows that end in a host draw list no pixels; the log and the result decide them.
const PixelAt kUntouched{kX, kY, kDst};

// The source colour is its own weight, channel by channel. At opacity 255 a normal blend of kSrc
// over kDst has weights 192, 128 and 64: red is (192 * 192 + 64 * 64) / 256 = 160, green and blue
// both come to 112, so the pixel is 0x00A07070.
uint32_t SelfMasked(Blend blend, int32_t opacity) { return Masked(blend, kSrc, kSrc, kDst, opacity); }
// Here the mask surface's fill gives the weights. At opacity 255 a normal blend gives red 128,
// green 128 (the source's own) and blue (64 * 32 + 128 * 224) / 256 = 120. Opacity 300 expects the
// same pixel, because Masked caps it for this blend.
uint32_t ByMask(Blend blend, int32_t opacity) { return Masked(blend, kSrc, kMask, kDst, opacity); }

// The logs pin the order of decisions: opacity, depth, source size, mask size, probe, kernel. A
// mask number equal to the source's picks the self-masked kernel, another surface at least as
// large the separately masked one. Too small a mask falls back to the host's draw for mode 0 at
// opacity 255, and to the unmasked kernel in the other blending rows. Modes 3 and -1 still go
// through the probe, then return 0 without a kernel.
std::vector<Case> MaskedWholeSurfaceRows() {
    // Opacity 1000 shows that add and subtract do not cap the weight. In the self-masked subtract
    // row blue weighs 64 * 1000 / 255 = 250 and loses 64 * 250 / 256 = 62, leaving 66; capped at
    // 255 it would lose 16 and leave 112.
    const Shape blt = Shape::kBltA;
    // The size is asked for the mask number even when it names the source, hence the same line
    // twice. A mask number past the registry therefore fails only after the source's size.
    const Log self_sized = {"depth", "size s0", "size s0"};
    const Log sized = {"depth", "size s0", "size s1"};
    // Drawn at (5, 7) this ends at (104, 56), well inside the back buffer, so pixels just past its
    // edges can be checked. The 80 x 60 mask is taller than this and fails on width alone.
    const Size source{100, 50};
    // The mask surface's top-left 100 x 50 pixels hold the mask; the rest
    // is black, which leaves the destination as it was.
    const World corner =
        World().Sizes(source, {200, 200}).MaskFill(kBlack).Set(1, 0, 0, kMask).Set(1, 99, 49, kMask);
    // Arguments: source, x, y, mode, opacity, mask.
    return {
        {"Opacity0CallsNothing", blt, {0, kX, kY, 0, 0, 1}, World(), {}, 0, {kUntouched}},
        {"Depth8DrawsWithoutAskingSizes", blt, {0, kX, kY, 0, 128, 1}, World().Depth(8),
         {"depth", "draw s0 5 7"}, kDrawResult, {}},
        // A mask keeps mode 0 at full opacity away from the draw operation.
        // Each pixel is its own mask: the marked corner too.
        {"SelfMaskAtOpacity255", blt, {0, kX, kY, 0, 255, 0}, World().Set(0, 0, 0, kMark),
         Seq({self_sized, Probe(), Kernel(0)}), 0,
         {{kX, kY, Masked(Blend::kNormal, kMark, kMark, kDst, 255)},
          {kX + 47, kY + 63, SelfMasked(Blend::kNormal, 255)},
          {kX + 48, kY, kDst}}},
        {"SelfMaskAdds", blt, {0, kX, kY, 1, 128, 0}, World(), Seq({self_sized, Probe(), Kernel(0)}), 0,
         {{kX, kY, SelfMasked(Blend::kAdd, 128)}}},
        {"SelfMaskSubtractsUnclamped", blt, {0, kX, kY, 2, 1000, 0}, World(),
         Seq({self_sized, Probe(), Kernel(0)}), 0, {{kX, kY, SelfMasked(Blend::kSub, 1000)}}},
        {"SelfMaskMode3DrawsNothing", blt, {0, kX, kY, 3, 128, 0}, World(), Seq({self_sized, Probe()}), 0,
         {kUntouched}},
        {"EqualSizedMaskSurface", blt, {0, kX, kY, 0, 255, 1}, World().Sizes(source, source),
         Seq({sized, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, ByMask(Blend::kNormal, 255)},
          {kX + 99, kY + 49, ByMask(Blend::kNormal, 255)},
          {kX + 100, kY, kDst},
          {kX, kY + 50, kDst}}},
        {"LargerMaskSurfaceGivesItsTopLeftCorner", blt, {0, kX, kY, 0, 255, 1}, corner,
         Seq({sized, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, ByMask(Blend::kNormal, 255)},
          {kX + 99, kY + 49, ByMask(Blend::kNormal, 255)},
          {kX + 1, kY, kDst}}},
        {"MaskSurfaceAtOpacity300", blt, {0, kX, kY, 0, 300, 1}, World(), Seq({sized, Probe(), MaskKernel(0, 1)}),
         0, {{kX, kY, ByMask(Blend::kNormal, 300)}}},
        {"MaskSurfaceAddsUnclamped", blt, {0, kX, kY, 1, 1000, 1}, World(),
         Seq({sized, Probe(), MaskKernel(0, 1)}), 0, {{kX, kY, ByMask(Blend::kAdd, 1000)}}},
        {"MaskSurfaceSubtracts", blt, {0, kX, kY, 2, 200, 1}, World(), Seq({sized, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, ByMask(Blend::kSub, 200)}}},
        {"MaskSurfaceMode3DrawsNothing", blt, {0, kX, kY, -1, 128, 1}, World(), Seq({sized, Probe()}), 0,
         {kUntouched}},
        // Too small: 80 x 60 is narrower than 100 x 50; 100 x 49 shorter.
        {"NarrowMaskSubtractsUnmasked", blt, {0, kX, kY, 2, 200, 1}, World().Sizes(source, {80, 60}),
         Seq({sized, Probe(), Kernel(0)}), 0, {{kX, kY, Unmasked(Blend::kSub, kSrc, kDst, 200)}}},
        {"NarrowMaskAtOpacity255Draws", blt, {0, kX, kY, 0, 255, 1}, World().Sizes(source, {80, 60}),
         Seq({sized, Probe(), {"draw s0 5 7"}}), kDrawResult, {}},
        {"ShortMaskBlendsUnmasked", blt, {0, kX, kY, 0, 128, 1}, World().Sizes(source, {100, 49}),
         Seq({sized, Probe(), Kernel(0)}), 0, {{kX, kY, Unmasked(Blend::kNormal, kSrc, kDst, 128)}}},
        {"NarrowMaskMode3DrawsNothing", blt, {0, kX, kY, 3, 128, 1}, World().Sizes(source, {80, 60}),
         Seq({sized, Probe()}), 0, {kUntouched}},
        {"ProbeLockFails", blt, {0, kX, kY, 0, 128, 1}, World().Fail(Fault::kBackBufferLockFails),
         Seq({sized, ProbeFails()}), -1, {kUntouched}},
        {"NullMaskInterfacePassedBack", blt, {0, kX, kY, 1, 128, 1}, World().Fail(Fault::kNullMask),
         Seq({sized, Probe(), {"backbuffer", "access s0", "access s1"}}), -1, {kUntouched}},
        {"MaskPastRegistry", blt, {0, kX, kY, 0, 128, 2}, World(), {"depth", "size s0"}, -1, {kUntouched}},
        {"SourcePastRegistry", blt, {-1, kX, kY, 0, 128, 1}, World(), {"depth"}, -1, {kUntouched}},
    };
}

// The mask number alone chooses the kernel, and surface numbers are resolved inside it: mask -1
// fails only after the probe, once the source has been accessed. When the mask's lock fails, the
// back buffer and the source are unlocked before -1 is returned; the mask gets no unlock. Script
// width and height become exclusive edges for the host: left 10 and width 30 give right 40.
std::vector<Case> MaskedRectangleRows() {
    // The two placed rectangles start at different offsets, so a mask read at the source's
    // position would find black and leave the fill. Mask pixel (34, 45) is (5 + 29, 6 + 39) and
    // lands on the drawing's last pixel, (kX + 29, kY + 39).
    const Shape rect = Shape::kBltRectA;
    // Mask rectangle (5, 6, 35, 46) in a black mask surface, white at its
    // first and last pixels; source rectangle (10, 20, 40, 60), marked first.
    const World placed =
        World().MaskFill(kBlack).Set(1, 5, 6, kWhite).Set(1, 34, 45, kWhite).Set(0, 10, 20, kMark);
    // Arguments: source, x, y, left, top, width, height, mode, opacity, mask, mask left, mask top.
    return {
        {"NegativeOpacityCallsNothing", rect, {0, kX, kY, 10, 20, 30, 40, 0, -5, 1, 5, 6}, World(), {}, 0,
         {kUntouched}},
        {"Depth8DrawsRectangle", rect, {0, kX, kY, 10, 20, 30, 40, 0, 128, 1, 5, 6}, World().Depth(8),
         {"depth", "rectdraw s0 5 7 10 20 40 60"}, kDrawResult, {}},
        // White mask pixels at full opacity give the source exactly.
        {"MaskRectangleAtScriptPosition", rect, {0, kX, kY, 10, 20, 30, 40, 0, 255, 1, 5, 6}, placed,
         Seq({{"depth"}, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, kMark}, {kX + 29, kY + 39, kSrc}, {kX + 1, kY, kDst}, {kX, kY + 1, kDst}}},
        // The mask at (0, 0) of the source itself: black there, the source
        // colour one pixel right.
        {"SelfMaskRectangleApartFromSource", rect, {0, kX, kY, 10, 20, 30, 40, 1, 255, 0, 0, 0},
         World().Set(0, 0, 0, kBlack), Seq({{"depth"}, Probe(), Kernel(0)}), 0,
         {{kX, kY, kDst}, {kX + 1, kY, SelfMasked(Blend::kAdd, 255)}}},
        // No size is asked: an 8 x 8 mask surface still selects the masked kernel.
        {"SmallMaskSurfaceStillMasks", rect, {0, kX, kY, 10, 20, 30, 40, 1, 128, 1, 0, 0},
         World().Sizes({48, 64}, {8, 8}), Seq({{"depth"}, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, ByMask(Blend::kAdd, 128)}}},
        {"Mode3DrawsNothing", rect, {0, kX, kY, 10, 20, 30, 40, 3, 128, 1, 5, 6}, World(),
         Seq({{"depth"}, Probe()}), 0, {kUntouched}},
        {"ProbeLockFails", rect, {0, kX, kY, 10, 20, 30, 40, 0, 128, 1, 5, 6},
         World().Fail(Fault::kBackBufferLockFails), Seq({{"depth"}, ProbeFails()}), -1, {kUntouched}},
        {"MaskLockFailurePassedBack", rect, {0, kX, kY, 10, 20, 30, 40, 2, 128, 1, 5, 6},
         World().Fail(Fault::kMaskLockFails),
         Seq({{"depth"}, Probe(),
              {"backbuffer", "access s0", "access s1", "colorkey s0 8", "lock bb", "lock s0", "lock s1",
               "unlock bb", "unlock s0"}}),
         -1, {kUntouched}},
        {"MaskPastRegistryInKernel", rect, {0, kX, kY, 10, 20, 30, 40, 0, 128, -1, 5, 6}, World(),
         Seq({{"depth"}, Probe(), {"backbuffer", "access s0"}}), -1, {kUntouched}},
    };
}

// With no mode among the arguments either, these rows expect a normal blend at 255. A mask too
// small in either direction has one fall-back, the host's draw after the probe, whose result is
// handed back unchanged, even a negative one. A null source interface shows only in the kernel,
// after both sizes and the probe.
std::vector<Case> MaskOnlyWholeSurfaceRows() {
    const Shape ex = Shape::kExBltA;
    const Log self_sized = {"depth", "size s0", "size s0"};
    const Log sized = {"depth", "size s0", "size s1"};
    const Size source{64, 64};
    const World corner =
        World().Sizes(source, {128, 128}).MaskFill(kBlack).Set(1, 0, 0, kMask).Set(1, 63, 63, kMask);
    // Arguments: source, x, y, mask.  No opacity: the depth is asked first.
    return {
        {"Depth8Draws", ex, {0, kX, kY, 1}, World().Depth(8), {"depth", "draw s0 5 7"}, kDrawResult, {}},
        {"SelfMaskAtFullOpacity", ex, {0, kX, kY, 0}, World().Set(0, 0, 0, kMark),
         Seq({self_sized, Probe(), Kernel(0)}), 0,
         {{kX, kY, Masked(Blend::kNormal, kMark, kMark, kDst, 255)},
          {kX + 47, kY + 63, SelfMasked(Blend::kNormal, 255)},
          {kX + 48, kY, kDst}}},
        {"LargerMaskSurfaceGivesItsTopLeftCorner", ex, {0, kX, kY, 1}, corner,
         Seq({sized, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, ByMask(Blend::kNormal, 255)},
          {kX + 63, kY + 63, ByMask(Blend::kNormal, 255)},
          {kX + 1, kY, kDst},
          {kX + 64, kY, kDst}}},
        {"NarrowMaskDrawsAfterProbe", ex, {0, kX, kY, 1}, World().Sizes(source, {32, 64}),
         Seq({sized, Probe(), {"draw s0 5 7"}}), kDrawResult, {}},
        {"ShortMaskDrawsAfterProbe", ex, {0, kX, kY, 1}, World().Sizes(source, {64, 63}).DrawResult(-7),
         Seq({sized, Probe(), {"draw s0 5 7"}}), -7, {}},
        {"ProbeLockFails", ex, {0, kX, kY, 1}, World().Fail(Fault::kBackBufferLockFails),
         Seq({sized, ProbeFails()}), -1, {kUntouched}},
        {"NullSourcePassedBack", ex, {0, kX, kY, 0}, World().Fail(Fault::kNullSource),
         Seq({self_sized, Probe(), {"backbuffer", "access s0"}}), -1, {kUntouched}},
        {"MaskPastRegistry", ex, {0, kX, kY, 2}, World(), {"depth", "size s0"}, -1, {kUntouched}},
    };
}

// With surfaces 0 and 1 registered, source 2 gets as far as fetching the back buffer in the
// kernel. In the self-mask row the mask rectangle starts at source pixel (16, 0), set to black:
// weight 0 leaves the fill at (kX, kY), while the next pixel is blended.
std::vector<Case> MaskOnlyRectangleRows() {
    const Shape ex = Shape::kExBltRectA;
    // Mask rectangle (16, 0, 32, 16) of a black mask surface, white at its
    // first and last pixels.
    const World placed = World().MaskFill(kBlack).Set(1, 16, 0, kWhite).Set(1, 31, 15, kWhite);
    // Arguments: source, x, y, left, top, width, height, mask, mask left, mask top.
    return {
        {"Depth8DrawsRectangle", ex, {0, kX, kY, 0, 0, 16, 16, 1, 16, 0}, World().Depth(8),
         {"depth", "rectdraw s0 5 7 0 0 16 16"}, kDrawResult, {}},
        {"MaskRectangleAtScriptPosition", ex, {0, kX, kY, 0, 0, 16, 16, 1, 16, 0}, placed,
         Seq({{"depth"}, Probe(), MaskKernel(0, 1)}), 0,
         {{kX, kY, kSrc}, {kX + 15, kY + 15, kSrc}, {kX + 1, kY, kDst}}},
        {"SelfMaskRectangle", ex, {0, kX, kY, 0, 0, 16, 16, 0, 16, 0}, World().Set(0, 16, 0, kBlack),
         Seq({{"depth"}, Probe(), Kernel(0)}), 0,
         {{kX, kY, kDst}, {kX + 1, kY, SelfMasked(Blend::kNormal, 255)}}},
        {"ProbeLockFails", ex, {0, kX, kY, 0, 0, 16, 16, 1, 16, 0}, World().Fail(Fault::kBackBufferLockFails),
         Seq({{"depth"}, ProbeFails()}), -1, {kUntouched}},
        {"SourcePastRegistryInKernel", ex, {2, kX, kY, 0, 0, 16, 16, 1, 16, 0}, World(),
         Seq({{"depth"}, Probe(), {"backbuffer"}}), -1, {kUntouched}},
    };
}

// The body of CommandCase is in command_harness.cpp, which has to be linked with these tables. Row
// names such as ProbeLockFails recur in all four; the suite prefix and the command name keep the
// tests apart.
INSTANTIATE_TEST_SUITE_P(MaskedWholeSurface, CommandCase, testing::ValuesIn(ForBothTwins(MaskedWholeSurfaceRows())),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(MaskedRectangle, CommandCase, testing::ValuesIn(ForBothTwins(MaskedRectangleRows())),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(MaskOnlyWholeSurface, CommandCase,
                         testing::ValuesIn(ForBothTwins(MaskOnlyWholeSurfaceRows())), ParamName);
INSTANTIATE_TEST_SUITE_P(MaskOnlyRectangle, CommandCase, testing::ValuesIn(ForBothTwins(MaskOnlyRectangleRows())),
                         ParamName);

}  // namespace
}  // namespace cmdtest
