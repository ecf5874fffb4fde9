// One table row per command behaviour: the world the reference host is set up
// with, the script arguments, and what must come out of it: the result, every
// call the command makes into the host, and back-buffer pixels.  Each row runs
// for a command and for its Fast twin, whose expected calls are derived from
// the row (no colour-key lookup, fast draw operations).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host_abi.h"

namespace cmdtest {

using Log = std::vector<std::string>;

// The twelve commands are six argument layouts, each with a Fast twin.
enum class Shape { kBlt, kBltRect, kBltA, kBltRectA, kExBltA, kExBltRectA };

struct Command {
    const char *name;
    CommandFunction function;
    bool fast;
};

// [0] honours the colour key, [1] is its Fast twin.  Where the build names
// the shipped library (Windows), the commands are the DLL's, found through
// its command table, and ScriptSDK is its SetScriptSDK; elsewhere both are
// the linked plug-in code.
std::array<Command, 2> TwinsOf(Shape shape);
std::array<Command, 2> LinkedTwinsOf(Shape shape);
using SetScriptSdkFunction = int32_t (*)(const intptr_t *args);
SetScriptSdkFunction ScriptSDK();
constexpr std::array<Shape, 6> kAllShapes = {Shape::kBlt,      Shape::kBltRect, Shape::kBltA,
                                             Shape::kBltRectA, Shape::kExBltA,  Shape::kExBltRectA};

enum class Fault {
    kNone,
    kBackBufferLockFails,
    kNullBackBuffer,
    kNullSource,
    kNullMask,
    kSourceLockFails,
    kMaskLockFails,
};

struct Size {
    int32_t width;
    int32_t height;
};

// A pixel set after the fill: surface 0 is the source, 1 the mask surface.
struct Patch {
    int32_t surface;
    int32_t x;
    int32_t y;
    uint32_t value;
};

struct PixelAt {
    int32_t x;
    int32_t y;
    uint32_t value;
};

// Every surface is 32-bit with 8-bit channels in the low three bytes, so the
// expected pixels follow from the channel formulas below.
constexpr int32_t kBackBufferWidth = 160;
constexpr int32_t kBackBufferHeight = 100;
constexpr int32_t kX = 5;  // where most rows draw
constexpr int32_t kY = 7;
constexpr uint32_t kDst = 0x00406080;   // back buffer fill
constexpr uint32_t kSrc = 0x00C08040;   // source fill
constexpr uint32_t kMask = 0x0080FF20;  // mask surface fill: weights 128, 256, 32 at full opacity
constexpr uint32_t kMark = 0x00F01008;  // a source pixel that shows where a rectangle starts
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr int32_t kDrawResult = 42;  // what the host's draw operations return unless a row says otherwise

struct World {
    Size source{48, 64};
    Size mask{48, 64};
    uint32_t mask_fill = kMask;
    std::vector<Patch> patches;
    std::optional<int32_t> depth;  // reported display depth; default: the back buffer's 32
    Fault fault = Fault::kNone;
    int32_t draw_result = kDrawResult;

    World &Depth(int32_t bits) { depth = bits; return *this; }
    World &Fail(Fault f) { fault = f; return *this; }
    World &DrawResult(int32_t r) { draw_result = r; return *this; }
    World &Sizes(Size s, Size m) { source = s; mask = m; return *this; }
    World &MaskFill(uint32_t v) { mask_fill = v; return *this; }
    World &Set(int32_t surface, int32_t x, int32_t y, uint32_t v) {
        patches.push_back({surface, x, y, v});
        return *this;
    }
};

struct Case {
    std::string name;  // unique within its shape
    Shape shape;
    std::vector<int32_t> args;
    World world;
    Log log;  // as the colour-keyed twin makes the calls
    int32_t result;
    std::vector<PixelAt> pixels;  // back-buffer pixels after the call
};

// Call-log pieces.
Log Seq(std::initializer_list<Log> parts);
Log Probe();        // the screen-size probe
Log ProbeFails();   // ... when the back buffer cannot be locked
Log Kernel(int32_t source);                    // unmasked and self-masked kernels
Log MaskKernel(int32_t source, int32_t mask);  // separately masked kernels
// The calls the Fast twin makes where the keyed command makes `log`.
Log ForTwin(const Log &log, bool fast);

// Expected channel results on the 8-8-8 surfaces (max 255), 255 meaning 256/256.
enum class Blend { kNormal, kAdd, kSub };
uint32_t Unmasked(Blend blend, uint32_t src, uint32_t dst, int32_t opacity);
uint32_t Masked(Blend blend, uint32_t src, uint32_t mask, uint32_t dst, int32_t opacity);

std::string Hex(uint32_t value);

struct Param {
    Case row;
    Command command;
};
std::vector<Param> ForBothTwins(const std::vector<Case> &rows);
// Keeps test listings readable: the row's name instead of its bytes.
inline void PrintTo(const Param &param, std::ostream *os) { *os << param.command.name << "/" << param.row.name; }
std::string ParamName(const testing::TestParamInfo<Param> &info);

class CommandCase : public testing::TestWithParam<Param> {};

}  // namespace cmdtest
