/*
 * Runs one table row against a reference host and compares the result, the recorded host calls and
 * chosen back-buffer pixels with what the row expects. ForBothTwins pairs each row with the two
 * commands of its shape, and the test body builds a fresh host from the row's world. ForTwin
 * rewrites the expected calls for the fast command, while Unmasked and Masked work out expected
 * colours from a per-channel formula. With MORVANE_LIBRARY defined, the commands and the
 * configuration entry come from the loaded library, otherwise from linked code.
 */
#include "command_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/reference_host.h"
#include "tests/support/backend.h"
#include "plugin/exports.h"

namespace cmdtest {

#if defined(MORVANE_LIBRARY)
namespace {

// The shipped DLL, loaded once with LoadLibrary as the engine loads it.
const refhost::PluginBinding &Shipped() {
    // Opened on first use and then shared by each later lookup. ForBothTwins gets here while test
    // parameters are generated, outside any test body, so a failed load ends the process instead
    // of failing an assertion.
    static const std::unique_ptr<refhost::LoadedPlugin> plugin = [] {
        std::string error;
        auto loaded = refhost::LoadedPlugin::open(MORVANE_LIBRARY, &error);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return plugin->binding();
}

// The DLL's command of that name in place of the linked one.
std::array<Command, 2> FromLibrary(std::array<Command, 2> twins) {
    for (Command &command : twins) command.function = Shipped().find(command.name);
    return twins;
}

}  // namespace

SetScriptSdkFunction ScriptSDK() { return Shipped().set_script_sdk; }
#else
namespace {
std::array<Command, 2> FromLibrary(std::array<Command, 2> twins) { return twins; }
}  // namespace

SetScriptSdkFunction ScriptSDK() { return SetScriptSDK; }
#endif

std::array<Command, 2> TwinsOf(Shape shape) { return FromLibrary(LinkedTwinsOf(shape)); }

std::array<Command, 2> LinkedTwinsOf(Shape shape) {
    switch (shape) {
        case Shape::kBlt:
            return {{{"MorvaneBlt", fMorvaneBlt, false}, {"MorvaneBltFast", fMorvaneBltFast, true}}};
        case Shape::kBltRect:
            return {{{"MorvaneBltRect", fMorvaneBltRect, false},
                     {"MorvaneBltFastRect", fMorvaneBltFastRect, true}}};
        case Shape::kBltA:
            return {{{"MorvaneBltA", fMorvaneBltA, false}, {"MorvaneBltFastA", fMorvaneBltFastA, true}}};
        case Shape::kBltRectA:
            return {{{"MorvaneBltRectA", fMorvaneBltRectA, false},
                     {"MorvaneBltFastRectA", fMorvaneBltFastRectA, true}}};
        case Shape::kExBltA:
            return {{{"ExBltA", fExBltA, false}, {"ExBltFastA", fExBltFastA, true}}};
        case Shape::kExBltRectA:
            return {{{"ExBltRectA", fExBltRectA, false}, {"ExBltFastRectA", fExBltFastRectA, true}}};
    }
    // Reached only with a value outside the enumeration; both entries then have null names and
    // functions.
    return {};
}

Log Seq(std::initializer_list<Log> parts) {
    Log all;
    for (const Log &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Log Probe() { return {"backbuffer", "lock bb", "unlock bb"}; }
Log ProbeFails() { return {"backbuffer", "lock bb"}; }

Log Kernel(int32_t source) {
    const std::string s = "s" + std::to_string(source);
    // The 8 is DDCKEY_SRCBLT. The back buffer is locked first and also unlocked first.
    return {"backbuffer", "access " + s, "colorkey " + s + " 8", "lock bb", "lock " + s, "unlock bb",
            "unlock " + s};
}

Log MaskKernel(int32_t source, int32_t mask) {
    const std::string s = "s" + std::to_string(source);
    const std::string m = "s" + std::to_string(mask);
    // Both interfaces are fetched before the first lock, so a null one ends the call with nothing
    // to unlock. Only the source is asked for its colour key.
    return {"backbuffer", "access " + s, "access " + m, "colorkey " + s + " 8", "lock bb", "lock " + s,
            "lock " + m,  "unlock bb",   "unlock " + s, "unlock " + m};
}

namespace {

bool StartsWith(const std::string &line, const std::string &prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// Weights are divided by 256, so 255 has to become 256 for full opacity to give the source
// exactly. Other values pass unchanged, including those above 255.
int64_t Normalised(int32_t opacity) { return opacity == 255 ? 256 : opacity; }

// Applies f to each of the three 8-bit channels; the top byte of the result is 0.
template <typename F>
uint32_t PerChannel(uint32_t src, uint32_t mask, uint32_t dst, F f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int64_t s = (src >> shift) & 0xFF;
        const int64_t m = (mask >> shift) & 0xFF;
        const int64_t d = (dst >> shift) & 0xFF;
        // f has to return 0 to 255: the value is shifted in without masking, so a larger or
        // negative one would spill into the channels above.
        out |= static_cast<uint32_t>(f(s, m, d)) << shift;
    }
    return out;
}

// Red of kSrc over kDst (192 over 64) at weight 128 gives 128 for the mean, 64 + 96 = 160 for add
// and 64 - 96, held at 0, for subtract. Add and subtract round the scaled source down before
// combining; the mean divides the whole sum once.
int64_t Combine(Blend blend, int64_t s, int64_t d, int64_t weight) {
    switch (blend) {
        case Blend::kNormal:
            return (s * weight + d * (256 - weight)) / 256;
        case Blend::kAdd:
            return std::min<int64_t>(d + s * weight / 256, 255);
        case Blend::kSub:
            return std::max<int64_t>(d - s * weight / 256, 0);
    }
    return -1;
}

}  // namespace

Log ForTwin(const Log &log, bool fast) {
    if (!fast) return log;
    Log twin;
    for (const std::string &line : log) {
        if (StartsWith(line, "colorkey ")) continue;
        // "rectdraw " needs its own test because the match is at the start of the line. "draw s0 5
        // 7" becomes "fastdraw s0 5 7".
        if (StartsWith(line, "draw ") || StartsWith(line, "rectdraw ")) {
            twin.push_back("fast" + line);
        } else {
            twin.push_back(line);
        }
    }
    return twin;
}

uint32_t Unmasked(Blend blend, uint32_t src, uint32_t dst, int32_t opacity) {
    const int64_t a = Normalised(opacity);
    return PerChannel(src, 0, dst, [&](int64_t s, int64_t, int64_t d) { return Combine(blend, s, d, a); });
}

uint32_t Masked(Blend blend, uint32_t src, uint32_t mask, uint32_t dst, int32_t opacity) {
    // The weighted mean takes at most full opacity; add and subtract take any.
    const int64_t a = Normalised(blend == Blend::kNormal ? std::min(opacity, 255) : opacity);
    // Dividing by 255 lets a mask channel of 255 reach full weight: 255 * 256 / 255 = 256. For add
    // and subtract at opacity 1000, a channel of 128 weighs 128 * 1000 / 255 = 501, almost twice
    // the source.
    return PerChannel(src, mask, dst,
                      [&](int64_t s, int64_t m, int64_t d) { return Combine(blend, s, d, m * a / 255); });
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::vector<Param> ForBothTwins(const std::vector<Case> &rows) {
    std::vector<Param> params;
    for (const Case &row : rows) {
        for (const Command &command : TwinsOf(row.shape)) params.push_back({row, command});
    }
    return params;
}

// GoogleTest takes only letters, digits and underscores here and needs unique names within a
// suite. The command name tells the twins apart.
std::string ParamName(const testing::TestParamInfo<Param> &info) {
    return std::string(info.param.command.name) + "_" + info.param.row.name;
}

namespace {

// Both surfaces and the back buffer must exist before this is called.
void Inject(refhost::ReferenceHost &host, Fault fault) {
    switch (fault) {
        case Fault::kNone: break;
        case Fault::kBackBufferLockFails: host.back_buffer().set_fail_lock(true); break;
        case Fault::kNullBackBuffer: host.set_null_back_buffer(true); break;
        case Fault::kNullSource: host.set_null_surface_interface(0, true); break;
        case Fault::kNullMask: host.set_null_surface_interface(1, true); break;
        case Fault::kSourceLockFails: host.surface(0).set_fail_lock(true); break;
        case Fault::kMaskLockFails: host.surface(1).set_fail_lock(true); break;
    }
}

// Applies to failing calls too: a command that gives up halfway must have unlocked what it had
// locked.
void ExpectLeftClean(const refhost::SoftwareSurface &surface) {
    EXPECT_FALSE(surface.locked()) << surface.name() << " left locked";
    EXPECT_TRUE(surface.guards_intact()) << "bytes outside " << surface.name() << " written";
    EXPECT_EQ(surface.protocol_errors(), std::vector<std::string>{}) << surface.name();
}

}  // namespace

TEST_P(CommandCase, CallsResultAndPixels) {
    const Case &row = GetParam().row;
    const Command &command = GetParam().command;
    const World &world = row.world;

    refhost::ReferenceHost host(4);
    const refhost::PixelFormat format = refhost::PixelFormat::xrgb8888();
    host.create_back_buffer(kBackBufferWidth, kBackBufferHeight, format).fill(kDst);
    const int32_t source = host.add_surface(world.source.width, world.source.height, format);
    const int32_t mask = host.add_surface(world.mask.width, world.mask.height, format);
    // The rows write these numbers into their arguments, patches and log lines ("s0", "s1").
    ASSERT_EQ(source, 0);
    ASSERT_EQ(mask, 1);
    host.surface(source).fill(kSrc);
    host.surface(mask).fill(world.mask_fill);
    // Patches go on after the fills, which would otherwise overwrite them.
    for (const Patch &patch : world.patches) host.surface(patch.surface).set_pixel(patch.x, patch.y, patch.value);
    host.set_display_depth(world.depth);
    host.set_draw_result(world.draw_result);
    Inject(host, world.fault);
    ASSERT_EQ(host.configure(ScriptSDK()), 0);
    // Drops anything logged during set-up, so only the command's own calls are compared.
    host.log().clear();

    EXPECT_EQ(refhost::call_command(command.function, row.args), row.result);
    EXPECT_EQ(host.log().lines(), hosttest::seen_by_host(ForTwin(row.log, command.fast), host.backend()));
    for (const PixelAt &at : row.pixels) {
        EXPECT_EQ(Hex(host.back_buffer().pixel(at.x, at.y)), Hex(at.value))
            << "back buffer at (" << at.x << ", " << at.y << ")";
    }
    ExpectLeftClean(host.back_buffer());
    ExpectLeftClean(host.surface(source));
    ExpectLeftClean(host.surface(mask));
}

}  // namespace cmdtest
