// MorvaneBlt and MorvaneBltRect (and their Fast twins): argument checks, the
// hand-over to the host's draw operations, the rectangles built and the
// kernel chosen, observed through the reference host.
#include <climits>

#include "command_harness.h"

namespace cmdtest {
namespace {

// Expected pixel for rows that must not draw: the destination position still holds kDst. The logs
// show kX as 5 and kY as 7, as in "draw s0 5 7".
const PixelAt kUntouched{kX, kY, kDst};

// The source colour is a parameter because the rectangle rows blend kMark pixels beside kSrc ones,
// which shows whether the right corner of the source was taken.
uint32_t Normal(uint32_t src, int32_t opacity) { return Unmasked(Blend::kNormal, src, kDst, opacity); }
// The opacity goes in exactly as the command receives it, so Add(1000) is the value an unclamped
// 1000 must give.
uint32_t Add(int32_t opacity) { return Unmasked(Blend::kAdd, kSrc, kDst, opacity); }
uint32_t Sub(int32_t opacity) { return Unmasked(Blend::kSub, kSrc, kDst, opacity); }

// Each row holds a name, shape, arguments, host state, expected host calls, return value and
// pixels. Together the rows fix the order of the checks: an opacity of 0 or less returns 0 before
// the host is called, then the depth is asked, the source number checked, the size read and the
// back buffer probed. Moving a step changes an expected log. With source 2, for instance, the log
// ends after "depth" and the result is -1.
std::vector<Case> WholeSurfaceRows() {
    // The mode is looked at after the probe, except on depth 8, where even mode 7 goes to the draw
    // operation. Mode 0 blends at 254 and hands over from 255 up, returning the host's own result,
    // such as -7. Modes 1 and 2 stay with the kernel at high opacity; 3 and -1 return 0.
    const Shape blt = Shape::kBlt;
    // Calls logged before the probe once the source number is accepted and the depth is not 8.
    // This shape has no rectangle argument, so the source's extent has to come from the host.
    const Log sized = {"depth", "size s0"};
    // Arguments: source, x, y, mode, opacity.
    return {
        {"Opacity0CallsNothing", blt, {0, kX, kY, 0, 0}, World(), {}, 0, {kUntouched}},
        {"NegativeOpacityOnDepth8CallsNothing", blt, {0, kX, kY, 1, -5}, World().Depth(8), {}, 0, {kUntouched}},
        {"Depth8DrawsWithoutAskingSize", blt, {0, kX, kY, 7, 1}, World().Depth(8), {"depth", "draw s0 5 7"},
         kDrawResult, {}},
        {"ProbeLockFails", blt, {0, kX, kY, 0, 128}, World().Fail(Fault::kBackBufferLockFails),
         Seq({sized, ProbeFails()}), -1, {kUntouched}},
        {"NoBackBuffer", blt, {0, kX, kY, 1, 128}, World().Fail(Fault::kNullBackBuffer),
         Seq({sized, {"backbuffer"}}), -1, {kUntouched}},
        {"Mode3DrawsNothing", blt, {0, kX, kY, 3, 128}, World(), Seq({sized, Probe()}), 0, {kUntouched}},
        {"ModeMinus1DrawsNothing", blt, {0, kX, kY, -1, 128}, World(), Seq({sized, Probe()}), 0, {kUntouched}},
        // The whole 48 x 64 surface, and nothing beside it.
        {"Mode0Opacity254Blends", blt, {0, kX, kY, 0, 254}, World(), Seq({sized, Probe(), Kernel(0)}), 0,
         {{kX, kY, Normal(kSrc, 254)},
          {kX + 47, kY + 63, Normal(kSrc, 254)},
          {kX + 48, kY, kDst},
          {kX, kY + 64, kDst}}},
        {"Mode0Opacity255Draws", blt, {0, kX, kY, 0, 255}, World(), Seq({sized, Probe(), {"draw s0 5 7"}}),
         kDrawResult, {}},
        {"Mode0Opacity300Draws", blt, {0, kX, kY, 0, 300}, World().DrawResult(-7),
         Seq({sized, Probe(), {"draw s0 5 7"}}), -7, {}},
        // Only a depth of 8 hands over.
        {"Mode1Opacity255AddsOnDepth16", blt, {0, kX, kY, 1, 255}, World().Depth(16),
         Seq({sized, Probe(), Kernel(0)}), 0, {{kX, kY, Add(255)}}},
        {"Mode1Opacity1000AddsUnclamped", blt, {0, kX, kY, 1, 1000}, World(), Seq({sized, Probe(), Kernel(0)}),
         0, {{kX, kY, Add(1000)}}},
        {"Mode2SubtractsOnDepth1", blt, {0, kX, kY, 2, 100}, World().Depth(1), Seq({sized, Probe(), Kernel(0)}), 0,
         {{kX, kY, Sub(100)}}},
        // The clip rectangle is the probed 160 x 100: a draw at the right
        // edge reaches its last column.
        {"ClipIsProbedScreen", blt, {0, 150, 90, 1, 255}, World(), Seq({sized, Probe(), Kernel(0)}), 0,
         {{159, 99, Add(255)}, {149, 99, kDst}}},
        {"KernelFailurePassedBack", blt, {0, kX, kY, 2, 128}, World().Fail(Fault::kNullSource),
         Seq({sized, Probe(), {"backbuffer", "access s0"}}), -1, {kUntouched}},
        {"SourcePastRegistry", blt, {2, kX, kY, 1, 128}, World().Depth(16), {"depth"}, -1, {kUntouched}},
        {"NegativeSourceOnDepth8", blt, {-1, kX, kY, 0, 128}, World().Depth(8), {"depth"}, -1, {}},
    };
}

// Width and height become right and bottom by addition: (10, 20, 30, 40) reaches the host as 10 20
// 40 60. No row expects a size call, so on other depths than 8 a bad source number surfaces later
// than in the whole-surface rows: source 2 is refused in the kernel after "backbuffer", and source
// -1 at opacity 255 after the probe, with no draw logged.
std::vector<Case> RectangleRows() {
    const Shape rect = Shape::kBltRect;
    // Source rectangle (10, 20, 40, 60): its first and last pixels marked.
    const World marked = World().Set(0, 10, 20, kMark).Set(0, 39, 59, kMark);
    // Arguments: source, x, y, left, top, width, height, mode, opacity.
    return {
        {"Opacity0CallsNothing", rect, {0, kX, kY, 10, 20, 30, 40, 0, 0}, World().Depth(8), {}, 0, {kUntouched}},
        {"Depth8DrawsRectangle", rect, {0, kX, kY, 10, 20, 30, 40, 7, 1}, World().Depth(8),
         {"depth", "rectdraw s0 5 7 10 20 40 60"}, kDrawResult, {}},
        // INT_MAX + 1 and INT_MIN - 1 wrap around.
        {"RectangleWrapsAround", rect, {0, kX, kY, INT_MAX, INT_MIN, 1, -1, 0, 128}, World().Depth(8),
         {"depth", "rectdraw s0 5 7 2147483647 -2147483648 -2147483648 2147483647"}, kDrawResult, {}},
        {"ProbeLockFailsWithoutAskingSize", rect, {0, kX, kY, 10, 20, 30, 40, 1, 128},
         World().Fail(Fault::kBackBufferLockFails), Seq({{"depth"}, ProbeFails()}), -1, {kUntouched}},
        {"Mode3DrawsNothing", rect, {0, kX, kY, 10, 20, 30, 40, 3, 128}, World(), Seq({{"depth"}, Probe()}), 0,
         {kUntouched}},
        {"Mode0Opacity255DrawsRectangle", rect, {0, kX, kY, 10, 20, 30, 40, 0, 255}, World(),
         Seq({{"depth"}, Probe(), {"rectdraw s0 5 7 10 20 40 60"}}), kDrawResult, {}},
        // 30 x 40 pixels from (10, 20) land at (x, y).
        {"Mode0Opacity254BlendsRectangle", rect, {0, kX, kY, 10, 20, 30, 40, 0, 254}, marked,
         Seq({{"depth"}, Probe(), Kernel(0)}), 0,
         {{kX, kY, Normal(kMark, 254)},
          {kX + 1, kY, Normal(kSrc, 254)},
          {kX + 29, kY + 39, Normal(kMark, 254)},
          {kX + 30, kY, kDst},
          {kX, kY + 40, kDst}}},
        {"Mode2Opacity1000SubtractsUnclamped", rect, {0, kX, kY, 10, 20, 30, 40, 2, 1000}, World(),
         Seq({{"depth"}, Probe(), Kernel(0)}), 0, {{kX, kY, Sub(1000)}}},
        // right = 1 - 10: the kernel locks, finds nothing to draw and succeeds.
        {"NegativeWidthDrawsNothing", rect, {0, 20, kY, 1, 1, -10, 2, 1, 255}, World(),
         Seq({{"depth"}, Probe(), Kernel(0)}), 0, {{20, kY, kDst}, {10, kY, kDst}, {19, kY, kDst}}},
        {"SourceLockFailurePassedBack", rect, {0, kX, kY, 10, 20, 30, 40, 1, 128},
         World().Fail(Fault::kSourceLockFails),
         Seq({{"depth"}, Probe(),
              {"backbuffer", "access s0", "colorkey s0 8", "lock bb", "lock s0", "unlock bb"}}),
         -1, {kUntouched}},
        {"SourcePastRegistryInKernel", rect, {2, kX, kY, 10, 20, 30, 40, 1, 128}, World(),
         Seq({{"depth"}, Probe(), {"backbuffer"}}), -1, {kUntouched}},
        {"NegativeSourceAtDrawOperation", rect, {-1, kX, kY, 10, 20, 30, 40, 0, 255}, World(),
         Seq({{"depth"}, Probe()}), -1, {kUntouched}},
        {"NegativeSourceOnDepth8", rect, {-1, kX, kY, 10, 20, 30, 40, 0, 128}, World().Depth(8), {"depth"}, -1,
         {}},
    };
}

// GoogleTest needs unique test names within an instantiation. Opacity0CallsNothing and
// Mode3DrawsNothing occur in both tables, so the two need separate prefixes.
INSTANTIATE_TEST_SUITE_P(WholeSurface, CommandCase, testing::ValuesIn(ForBothTwins(WholeSurfaceRows())),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(Rectangle, CommandCase, testing::ValuesIn(ForBothTwins(RectangleRows())), ParamName);

}  // namespace
}  // namespace cmdtest
