// The source colour key in each pixel path and in every kernel: which bits
// are compared, which key values stand for no key, and that keyed pixels keep
// every bit while drawn ones lose the bits outside the channel masks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kernel_model.h"
#include "tests/support/backend.h"

namespace ktest {
namespace {

using refhost::PixelFormat;

// A row pairs one key with one raw source pixel. Both are given as stored bits, including bits
// outside the channel masks, because those bits are what several rows test.
struct KeyCase {
    const char *what;
    PixelFormat format;
    uint32_t key;
    uint32_t source;
    bool keyed;
};

// Worked through for 5-5-5: key 0x1234 and source 0x9234 both reduce to 0x1234 under 0x7FFF, so
// the pixel is keyed. The 0xFFFFFFFF rows show that this value is judged whole, before any
// masking: masked to 16 bits it would match source 0xFFFF, yet nothing is keyed. 0x00FFFFFF stays
// an ordinary key and matches 0xFFFFFFFF, as the top byte is ignored.
const KeyCase kKeyCases[] = {
    {"5-6-5 equal", PixelFormat::rgb565(), 0xF81F, 0xF81F, true},
    {"5-6-5 one bit off", PixelFormat::rgb565(), 0xF81F, 0xF81E, false},
    {"5-5-5 bit 15 is ignored", PixelFormat::rgb555(), 0x1234, 0x9234, true},
    {"5-5-5 key bits 16-31 are ignored", PixelFormat::rgb555(), 0xABCD1234, 0x1234, true},
    {"5-5-5 key bit 15 is ignored", PixelFormat::rgb555(), 0x00007FFF, 0xFFFF, true},
    {"5-5-5 one channel bit off", PixelFormat::rgb555(), 0x1234, 0x1235, false},
    {"16-bit: 0xFFFFFFFF keys nothing", PixelFormat::rgb565(), 0xFFFFFFFF, 0xFFFF, false},
    {"3-byte equal", PixelFormat::rgb24(), 0x123456, 0x123456, true},
    {"3-byte byte 0 differs", PixelFormat::rgb24(), 0x123456, 0x123457, false},
    {"3-byte byte 1 differs", PixelFormat::rgb24(), 0x123456, 0x123556, false},
    {"3-byte byte 2 differs", PixelFormat::rgb24(), 0x123456, 0x133456, false},
    {"3-byte key bits 24-31 are ignored", PixelFormat::rgb24(), 0xFF123456, 0x123456, true},
    {"3-byte: 0xFFFFFFFF keys nothing", PixelFormat::rgb24(), 0xFFFFFFFF, 0xFFFFFF, false},
    {"32-bit top byte outside the masks", PixelFormat::xrgb8888(), 0x00123456, 0xFF123456, true},
    {"32-bit key top byte ignored", PixelFormat::xrgb8888(), 0xAB123456, 0x00123456, true},
    {"32-bit one bit off", PixelFormat::xrgb8888(), 0x00123456, 0x00123457, false},
    {"32-bit: 0xFFFFFFFF keys nothing", PixelFormat::xrgb8888(), 0xFFFFFFFF, 0xFFFFFFFF, false},
    {"32-bit: 0x00FFFFFF is a key", PixelFormat::xrgb8888(), 0x00FFFFFF, 0xFFFFFFFF, true},
    {"32-bit low byte outside the masks", PixelFormat::masks32(0xFF000000u, 0xFF0000u, 0xFF00u), 0x12345600,
     0x123456AB, true},
    {"32-bit top-byte channel compared", PixelFormat::masks32(0xFF000000u, 0xFF0000u, 0xFF00u), 0x12345600,
     0x133456AB, false},
    {"10-bit channels, top two bits ignored", PixelFormat::masks32(0x3FF00000u, 0xFFC00u, 0x3FFu), 0x3FFFFFFF,
     0xFFFFFFFF, true},
};

// Every kernel at full opacity under a full mask, at every routine level, on
// rows long enough for the vector body and its tail; the destination is
// chosen so that drawing visibly changes it.  Every third pixel's source
// differs from the case's in its lowest channel bit, so that keyed and drawn
// pixels sit side by side.
TEST(KernelColourKey, EachPathComparesTheRightBits) {
    // 41 is no multiple of 4, 8 or 16 (remainders 1, 1 and 9), so steps of those sizes leave
    // pixels over at the end of the row.
    constexpr int32_t kWidth = 41;
    for (const KeyCase &row : kKeyCases) {
        const Layout l = layout_of(row.format);
        // Checks the table against the reference before the backend is asked about the format, so
        // this holds even for formats that are then skipped.
        EXPECT_EQ(keyed(l, row.key, row.source), row.keyed) << row.what << ": the reference disagrees";
        if (!hosttest::backend_makes(row.format)) continue;
        // Bits a pixel stores but no channel owns, such as 0x8000 in 5-5-5.
        const uint32_t stray = l.pixel_bits() & ~l.used_bits();
        const uint32_t full = l.used_bits();
        // Adding one to the complement isolates the lowest set bit: 0xFFFFFF00 gives 0x000000FF +
        // 1 = 0x100.
        const uint32_t lowest_bit = full & (~full + 1u);
        for (morvane::SimdLevel level : available_levels()) {
            const LevelCap cap(level);
            for (const Kernel &k : kKernels) {
                Scene scene(row.format, kWidth, 1, 20);
                // Normal starts from the complement of the source, so a plain copy changes the
                // pixel. Add starts with empty channels, so saturation cannot hide the sum, but
                // with the stray bits set, so losing them shows. The remaining case starts from
                // all ones.
                const uint32_t d = k.mode == BlendMode::Normal ? (~row.source & l.pixel_bits())
                                   : k.mode == BlendMode::Add  ? stray
                                                               : l.pixel_bits();
                uint32_t want[kWidth];
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Flipping the bit can also turn an unkeyed row into a keyed neighbour: with
                    // key 0xF81F, source 0xF81E becomes 0xF81F at x = 1, 4, 7 and so on. That is
                    // why the expectation below asks keyed() for each pixel instead of using the
                    // row's flag.
                    const uint32_t source = x % 3 == 1 ? row.source ^ lowest_bit : row.source;
                    scene.bb.set_pixel(x, 0, d);
                    scene.host.surface(0).set_pixel(x, 0, source);
                    // Row 1 of the source serves as the mask for self-mask kernels, and row 0 of
                    // surface 1 for the others; both are filled whichever kernel runs.
                    scene.host.surface(0).set_pixel(x, 1, full);
                    scene.host.surface(1).set_pixel(x, 0, full);
                    want[x] = keyed(l, row.key, source) ? d : blend_pixel(k, l, 255, source, full, d);
                }
                scene.host.surface(0).set_color_key(row.key);
                Call c;
                c.source_rect = {0, 0, kWidth, 1};
                c.clip = {0, 0, kWidth, 1};
                c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 1, kWidth, 2} : Rect{0, 0, kWidth, 1};
                c.opacity = 255;
                c.use_color_key = true;
                SCOPED_TRACE(std::string(row.what) + ": " + describe(k, c) + " at " + morvane::simd_level_name(level));
                // Computed from the unflipped source, which is what pixel 0 holds. If it equalled
                // d, a skipped pixel and a drawn one would look alike and the comparison would
                // prove nothing, so the assertion ends the test there.
                const uint32_t drawn = blend_pixel(k, l, c.opacity, row.source, full, d);
                ASSERT_NE(drawn, d) << "the case cannot tell keyed from drawn";
                EXPECT_EQ(want[0], row.keyed ? d : drawn);
                EXPECT_EQ(invoke(k, c), 0);
                for (int32_t x = 0; x < kWidth; ++x) EXPECT_EQ(scene.bb.pixel(x, 0), want[x]) << "pixel " << x;
                expect_settled(scene.host);
            }
        }
    }
}

// The key is looked up on the source alone; mask pixels equal to either
// surface's key weigh like any other.
TEST(KernelColourKey, MaskedKernelsAskTheSourceOnly) {
    const uint32_t key = 0x204080;
    for (const Kernel &k : kKernels) {
        if (!k.masked()) continue;
        Scene scene(PixelFormat::xrgb8888(), 4, 1, 21);
        refhost::SoftwareSurface &src = scene.host.surface(0);
        // A self-mask kernel takes its mask from the source surface, so the mask goes to row 1
        // there and leaves the source pixels in row 0 intact.
        refhost::SoftwareSurface &mask = scene.host.surface(k.weighting == Weighting::SelfMask ? 0 : 1);
        const int32_t mask_row = k.weighting == Weighting::SelfMask ? 1 : 0;
        src.set_color_key(key);
        scene.host.surface(1).set_color_key(0x102030);
        // Pixels 0 and 3 are keyed, the latter because 0xAB204080 matches once its top byte is
        // ignored. They sit under a full mask, so their staying unchanged cannot come from a zero
        // weight. Pixels 1 and 2 are not keyed, but their mask values equal the two surfaces'
        // keys.
        const uint32_t sources[4] = {key, 0x8080FF, 0xFF4000, 0xAB000000 | key};
        const uint32_t masks[4] = {0xFFFFFF, key, 0x102030, 0xFFFFFF};
        for (int32_t x = 0; x < 4; ++x) {
            src.set_pixel(x, 0, sources[x]);
            mask.set_pixel(x, mask_row, masks[x]);
            scene.bb.set_pixel(x, 0, 0x55555555);
        }
        Call c;
        c.source_rect = {0, 0, 4, 1};
        c.clip = {0, 0, 4, 1};
        c.mask_rect = {0, mask_row, 4, mask_row + 1};
        c.opacity = 255;
        c.use_color_key = true;
        SCOPED_TRACE(describe(k, c));
        // The expectation is taken before the kernel changes the back buffer, and the log is
        // cleared afterwards so that it holds just the calls made by invoke.
        const Outcome want = model(scene.host, k, c);
        scene.host.log().clear();
        EXPECT_EQ(invoke(k, c), 0);
        EXPECT_EQ(scene.host.log().lines(), expected_log(k, c, Stop::Complete));
        EXPECT_TRUE(matches(want, scene.bb));
        EXPECT_EQ(scene.bb.pixel(0, 0), 0x55555555u);
        EXPECT_EQ(scene.bb.pixel(3, 0), 0x55555555u);
        EXPECT_NE(scene.bb.pixel(1, 0), 0x55555555u);
        EXPECT_NE(scene.bb.pixel(2, 0), 0x55555555u);
    }
}

// No key applies: the flag is off, the source has no key, GetColorKey fails.
TEST(KernelColourKey, WithoutAKeyEveryPixelIsDrawn) {
    struct NoKey {
        const char *what;
        bool use_color_key;
        bool has_key;
        bool get_fails;
    };
    // Each row removes one condition and keeps the other two, so a failure points at a single
    // cause.
    const NoKey rows[] = {
        {"flag off", false, true, false},
        {"no key on the source", true, false, false},
        {"GetColorKey fails", true, true, true},
    };
    for (const NoKey &row : rows) {
        for (const Kernel &k : kKernels) {
            // With an even width the keyed pixels below land in columns 0, 2 and 4 of each of the
            // six source rows, 18 of 36. Wrongly applying the key would leave those undrawn.
            Scene scene(PixelFormat::rgb565(), 6, 6, 22);
            refhost::SoftwareSurface &src = scene.host.surface(0);
            // Every other source pixel carries the key.
            for (int32_t i = 0; i < 36; i += 2) src.set_pixel(i % 6, i / 6, 0x07E0);
            if (row.has_key) src.set_color_key(0x07E0);
            src.set_fail_get_color_key(row.get_fails);
            Call c;
            c.source_rect = {0, 0, 6, 6};
            c.clip = {0, 0, 6, 6};
            c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 6, 6, 12} : Rect{0, 0, 6, 6};
            c.opacity = 200;
            // The model runs with the flag off to get the unkeyed picture for all three rows. The
            // row's own flag must be restored before the call is described, invoked and checked
            // against the expected log.
            c.use_color_key = false;
            const Outcome want = model(scene.host, k, c);
            c.use_color_key = row.use_color_key;
            SCOPED_TRACE(std::string(row.what) + ": " + describe(k, c));
            scene.host.log().clear();
            EXPECT_EQ(invoke(k, c), 0);
            EXPECT_EQ(scene.host.log().lines(), expected_log(k, c, Stop::Complete));
            EXPECT_TRUE(matches(want, scene.bb));
        }
    }
}

}  // namespace
}  // namespace ktest
