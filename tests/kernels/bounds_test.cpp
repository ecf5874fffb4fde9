// Rectangles and positions of any value, against small surfaces fenced by
// guard bytes: each kernel must draw exactly the pixels of the wrap-around
// frame that lie inside the back buffer and read inside the source (and the
// mask), and touch no other byte.  Every case is built from its number
// alone; a failure names the number and the whole call.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kernel_model.h"
#include "tests/support/backend.h"

namespace ktest {
namespace {

using refhost::PixelFormat;
using refhost::ReferenceHost;
using refhost::SoftwareSurface;

constexpr uint32_t kCases = 6000;

// Coordinates near the surface, at its edges, or (in wild cases, now and
// then) anywhere in 32 bits.
class Coordinates {
public:
    Coordinates(Rng &rng, bool wild) : rng_(rng), wild_(wild) {}

    int32_t around(int32_t extent) {
        if (!wild_ || !rng_.chance(5)) {
            switch (rng_.below(8)) {
                case 0: return rng_.chance(2) ? extent : 0;
                case 1: return rng_.between(-4, extent + 4);
                default: return rng_.between(0, extent - 1);
            }
        }
        switch (rng_.below(4)) {
            case 0: return rng_.between(INT_MIN, INT_MIN + 3);
            case 1: return rng_.between(INT_MAX - 3, INT_MAX);
            case 2: return rng_.chance(2) ? (1 << 30) + rng_.between(-2, 2) : -(1 << 30) + rng_.between(-2, 2);
            default: return static_cast<int32_t>(static_cast<uint32_t>(rng_.next()));
        }
    }

    // The opposite corner: mostly a small extent from the first one (wrapping like
    // the callers' own arithmetic), sometimes 2^31 - 1 past it, or anything.
    int32_t beyond(int32_t from, int32_t extent) {
        if (wild_ && rng_.chance(5)) return around(extent);
        const int64_t span = wild_ && rng_.chance(5) ? INT_MAX - rng_.between(0, 2)
                             : rng_.chance(8)        ? rng_.between(-2, 0)
                                                     : rng_.between(1, extent + 3);
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(from) + span));
    }

private:
    Rng &rng_;
    bool wild_;
};

struct Case {
    uint32_t number;
    const Kernel *kernel;
    PixelFormat format;
    int32_t size[3][2];  // back buffer, source, mask surface
    int32_t pitch[3];
    Call call;
    bool equal_numbers;
    std::optional<uint32_t> key;
};

int32_t pitch_for(Rng &rng, int32_t width, uint32_t bytes) {
    const int32_t row = width * static_cast<int32_t>(bytes);
    // 16- and 32-bit rows stay aligned to their pixel size.
    const int32_t pad = bytes == 3 ? rng.between(0, 7) : 4 * rng.between(0, 3);
    switch (rng.below(4)) {
        case 0: return 0;
        case 1: return row + pad;
        case 2: return -row;
        default: return -(row + pad);
    }
}

Case make_case(uint32_t number) {
    Rng rng(number);
    Case c{};
    c.number = number;
    c.kernel = &kKernels[rng.below(9)];
    // The last is a 3-byte format that reports no masks: that path never reads them.
    const PixelFormat formats[] = {PixelFormat::rgb565(),   PixelFormat::rgb555(),
                                   PixelFormat::rgb24(),    PixelFormat::xrgb8888(),
                                   PixelFormat::masks32(0xFFC00000u, 0x3FF000u, 0xFFCu), PixelFormat{24, 0, 0, 0}};
    c.format = formats[rng.below(6)];
    for (int s = 0; s < 3; ++s) {
        c.size[s][0] = rng.between(1, 12);
        c.size[s][1] = rng.between(1, 10);
        c.pitch[s] = pitch_for(rng, c.size[s][0], c.format.bytes_per_pixel());
    }
    Call &k = c.call;
    k.source = 0;
    c.equal_numbers = c.kernel->weighting == Weighting::MaskSurface && rng.chance(6);
    k.mask = c.equal_numbers ? 0 : 1;
    const int32_t bw = c.size[0][0], bh = c.size[0][1];
    const int32_t sw = c.size[1][0], sh = c.size[1][1];
    // The self mask reads the source surface.
    const bool own = c.kernel->weighting == Weighting::SelfMask || c.equal_numbers;
    const int32_t mw = own ? sw : c.size[2][0], mh = own ? sh : c.size[2][1];
    Coordinates at(rng, rng.chance(3));
    k.x = at.around(bw);
    k.y = at.around(bh);
    k.source_rect.left = at.around(sw);
    k.source_rect.top = at.around(sh);
    k.source_rect.right = at.beyond(k.source_rect.left, sw);
    k.source_rect.bottom = at.beyond(k.source_rect.top, sh);
    if (rng.chance(2)) {
        k.clip = {0, 0, bw, bh};
    } else {
        k.clip.left = at.around(bw);
        k.clip.top = at.around(bh);
        k.clip.right = at.beyond(k.clip.left, bw);
        k.clip.bottom = at.beyond(k.clip.top, bh);
    }
    k.mask_rect.left = at.around(mw);
    k.mask_rect.top = at.around(mh);
    k.mask_rect.right = at.around(mw);
    k.mask_rect.bottom = at.around(mh);
    switch (rng.below(6)) {
        case 0: k.opacity = 255; break;
        case 1: k.opacity = static_cast<int32_t>(static_cast<uint32_t>(rng.next())); break;
        default: k.opacity = rng.between(1, 300); break;
    }
    k.use_color_key = rng.chance(2);
    if (rng.chance(2)) c.key = static_cast<uint32_t>(rng.next());
    return c;
}

std::string describe(const Case &c) {
    std::ostringstream out;
    out << "case " << c.number << ": " << describe(*c.kernel, c.call) << ", " << c.format.bits << "-bit";
    const char *names[3] = {"bb", "s0", "s1"};
    for (int s = 0; s < 3; ++s) {
        out << ", " << names[s] << " " << c.size[s][0] << "x" << c.size[s][1] << " pitch " << c.pitch[s];
    }
    return out.str();
}

struct Ran {
    bool passed;
    bool drew;             // the model draws at least one pixel
    bool skipped = false;  // the backend makes no surfaces of the case's format
};

int reported_parts() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

Ran run_case(uint32_t number) {
    const Case c = make_case(number);
    if (!hosttest::backend_makes(c.format)) return {true, false, true};
    SCOPED_TRACE(describe(c));
    const int parts_before = reported_parts();
    ReferenceHost host;
    SoftwareSurface &bb = host.create_back_buffer(c.size[0][0], c.size[0][1], c.format, c.pitch[0]);
    host.add_surface(c.size[1][0], c.size[1][1], c.format, c.pitch[1]);
    host.add_surface(c.size[2][0], c.size[2][1], c.format, c.pitch[2]);
    Rng rng(number ^ 0xA5A5A5A5u);
    fill_random(bb, rng);
    fill_random(host.surface(0), rng);
    fill_random(host.surface(1), rng);
    // A key that some source pixels match.
    std::optional<uint32_t> key = c.key;
    if (key && !rng.chance(4)) key = host.surface(0).pixel(0, 0);
    host.surface(0).set_color_key(key);
    configure(host);

    const Picture source = picture_of(host.surface(0));
    const Picture mask = picture_of(host.surface(1));
    const Outcome want = model(host, *c.kernel, c.call);
    host.log().clear();
    EXPECT_EQ(invoke(*c.kernel, c.call), 0);
    EXPECT_TRUE(matches(want, bb));
    EXPECT_EQ(host.surface(0).pixels(), source.pixels) << "source written";
    EXPECT_EQ(host.surface(1).pixels(), mask.pixels) << "mask surface written";
    if (want.calls_host) {
        EXPECT_EQ(host.log().lines(), expected_log(*c.kernel, c.call, Stop::Complete));
    } else {
        EXPECT_EQ(host.log().lines(), std::vector<std::string>{}) << "should be rejected before the host is called";
    }
    expect_settled(host);
    const bool drew = std::any_of(want.origin.begin(), want.origin.end(),
                                  [](const Origin &o) { return o.kind == Origin::Drawn; });
    return {reported_parts() == parts_before, drew};
}

TEST(KernelBounds, SeededRectanglesStayInsideTheSurfaces) {
    // MORVANE_KERNEL_CASE=n runs case n alone.
    if (const char *only = std::getenv("MORVANE_KERNEL_CASE")) {
        run_case(static_cast<uint32_t>(std::strtoul(only, nullptr, 10)));
        return;
    }
    int failed = 0;
    uint32_t drawing = 0, made = 0;
    for (uint32_t n = 0; n < kCases && failed < 5; ++n) {
        const Ran ran = run_case(n);
        failed += ran.passed ? 0 : 1;
        drawing += ran.drew ? 1 : 0;
        made += ran.skipped ? 0 : 1;
    }
    EXPECT_EQ(failed, 0) << "rerun one with MORVANE_KERNEL_CASE=<number>";
    // The generator must keep reaching the drawing paths, not only rejections.
    EXPECT_GT(drawing, made / 10);
    EXPECT_GT(made, kCases / 2) << "most cases must run on every backend";
}

}  // namespace
}  // namespace ktest
