// Software surfaces: pixel layout in every format and orientation, guard
// bands, and the Lock / Unlock / GetColorKey protocol the plug-in relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/reference_host.h"

namespace {

using refhost::CallLog;
using refhost::PixelFormat;
using refhost::SoftwareSurface;

// The three calls through the interface the plug-in sees: the platform's COM
// object on Windows, the portable method table elsewhere.
int32_t lock(SoftwareSurface &s, DDSURFACEDESC *desc, Rect *rect = nullptr, uint32_t flags = DDLOCK_WAIT,
             void *event = nullptr) {
#if defined(_WIN32)
    // The HRESULT becomes an int32_t so that callers compare with 0 in the same way on both
    // branches. Lock takes the rectangle first; the helper puts the description first so that the
    // other arguments can default.
    return static_cast<int32_t>(s.interface()->Lock(rect, desc, flags, event));
#else
    // A method table has no implicit object, so the interface pointer is used twice: once to find
    // the method, once as its first argument.
    return s.interface()->methods->Lock(s.interface(), rect, desc, flags, event);
#endif
}

int32_t unlock(SoftwareSurface &s, void *rect = nullptr) {
#if defined(_WIN32)
    return static_cast<int32_t>(s.interface()->Unlock(rect));
#else
    return s.interface()->methods->Unlock(s.interface(), rect);
#endif
}

int32_t get_color_key(SoftwareSurface &s, uint32_t flags, DDCOLORKEY *key) {
#if defined(_WIN32)
    return static_cast<int32_t>(s.interface()->GetColorKey(flags, key));
#else
    return s.interface()->methods->GetColorKey(s.interface(), flags, key);
#endif
}

// The state in which a software surface takes a description without recording a breach: all zero
// but for dwSize. Lock fills it in, so a second lock with the same one is a breach, and a test
// that wants none builds a new one first.
DDSURFACEDESC empty_desc() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(DDSURFACEDESC);
    return desc;
}

struct LayoutCase {
    const char *label;
    PixelFormat format;
    int32_t pitch;  // 0: packed rows
};

class SurfaceLayout : public ::testing::TestWithParam<LayoutCase> {};

// Pixel values are little-endian words of bytes_per_pixel bytes at
// lpSurface + y * pitch + x * bpp, whatever the sign of the pitch.
TEST_P(SurfaceLayout, PixelsLieWhereLockSaysAndRoundTrip) {
    const LayoutCase &c = GetParam();
    const int32_t width = 5, height = 3;
    SoftwareSurface s("t", width, height, c.format, c.pitch);
    const int32_t bpp = static_cast<int32_t>(c.format.bytes_per_pixel());
    // Expected pitch in bytes. Five 2-byte pixels with pitch 0 give 10; rgb555 at 14 leaves 4
    // bytes of padding a row, rgb24 at -20 leaves 5, and xrgb8888 at -20 leaves none but runs
    // bottom-up.
    const int32_t pitch = c.pitch == 0 ? width * bpp : c.pitch;
    EXPECT_EQ(s.pitch(), pitch);

    DDSURFACEDESC desc = empty_desc();
    ASSERT_EQ(lock(s, &desc), 0);
    EXPECT_EQ(desc.dwWidth, 5u);
    EXPECT_EQ(desc.dwHeight, 3u);
    EXPECT_EQ(desc.lPitch, pitch);
    // Row 0 is the top row for either sign of the pitch. With -20 it has the highest address of
    // the three rows, and the pointer does not mark the start of the memory.
    EXPECT_EQ(desc.lpSurface, s.row(0));
    EXPECT_EQ(desc.ddpfPixelFormat.dwSize, sizeof(DDPIXELFORMAT));
    EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, 0x40u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.format.bits);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, c.format.r_mask);
    EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, c.format.g_mask);
    EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, c.format.b_mask);
    unlock(s);

    // Bits a pixel can hold, channel or not: 0xFF, 0xFFFF or 0xFFFFFF for 1, 2 or 3 bytes. Four
    // bytes need their own case, because shifting a 32-bit value by 32 is undefined.
    const uint32_t keep = bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
    auto *top = static_cast<uint8_t *>(desc.lpSurface);
    for (int32_t y = 0; y < height; ++y) {
        EXPECT_EQ(s.row(y), top + y * pitch);
        for (int32_t x = 0; x < width; ++x) {
            // The four bytes differ, which shows up a wrong byte order, and the low byte differs
            // for each of the 15 pixels: it runs from 0xD4 to 0xF8 without a carry, so even 8-bit
            // pixels written to the wrong place are noticed.
            const uint32_t value = 0xA1B2C3D4u + static_cast<uint32_t>(y * 0x10 + x);
            s.set_pixel(x, y, value);
            EXPECT_EQ(s.pixel(x, y), value & keep) << x << "," << y;
            const uint8_t *p = top + y * pitch + x * bpp;
            for (int32_t i = 0; i < bpp; ++i) EXPECT_EQ(p[i], static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    EXPECT_EQ(s.pixels().size(), 15u);
    // The list is packed and top-down whatever the pitch: index 7 is 1 * 5 + 2.
    EXPECT_EQ(s.pixels()[7], s.pixel(2, 1));
    EXPECT_TRUE(s.guards_intact()) << "writing every pixel must not touch a guard byte";
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceLayout,
                         ::testing::Values(LayoutCase{"indexed8", PixelFormat::indexed8(), 0},
                                           LayoutCase{"rgb565", PixelFormat::rgb565(), 0},
                                           LayoutCase{"rgb555_padded", PixelFormat::rgb555(), 14},
                                           LayoutCase{"rgb24_bottom_up_padded", PixelFormat::rgb24(), -20},
                                           LayoutCase{"xrgb_bottom_up", PixelFormat::xrgb8888(), -20},
                                           LayoutCase{"masks32_padded", PixelFormat::masks32(0xFF, 0xFF00, 0xFF0000),
                                                      28}),
                         [](const ::testing::TestParamInfo<LayoutCase> &param_info) { return std::string(param_info.param.label); });

// The description's bytes at the published offsets, read without the
// plug-in's structure: a swapped field on either side fails here or in the
// field-wise checks above.
TEST(SurfaceLock, DescriptionBytesLieAtThePublishedOffsets) {
    SoftwareSurface s("t", 7, 3, PixelFormat::rgb565(), -20);
    // Aligned for the pointer inside the structure that Lock writes through this array, and zeroed
    // because Lock records a breach for a description that is not cleared.
    alignas(8) unsigned char bytes[sizeof(DDSURFACEDESC)] = {};
    const uint32_t size = sizeof(void *) == 8 ? 120 : 108;
    ASSERT_EQ(sizeof bytes, size);
    std::memcpy(bytes, &size, 4);
    ASSERT_EQ(lock(s, reinterpret_cast<DDSURFACEDESC *>(bytes)), 0);
    unlock(s);
    auto word = [&](std::size_t offset) {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    // Ahead of the pointer, a 64-bit build adds 4 bytes of alignment, which moves it from 36 to
    // 40. The pointer itself is 4 bytes wider, which moves the pixel format from 72 to 80, and 4
    // bytes of tail padding bring the size from 108 to 120.
    const std::size_t pointer_at = sizeof(void *) == 8 ? 40 : 36;
    const std::size_t format_at = sizeof(void *) == 8 ? 80 : 72;
    EXPECT_EQ(word(8), 3u) << "dwHeight";
    EXPECT_EQ(word(12), 7u) << "dwWidth";
    EXPECT_EQ(static_cast<int32_t>(word(16)), -20) << "lPitch";
    void *surface = nullptr;
    std::memcpy(&surface, bytes + pointer_at, sizeof surface);
    EXPECT_EQ(surface, s.row(0));
    EXPECT_EQ(word(format_at), 32u);
    EXPECT_EQ(word(format_at + 12), 16u) << "dwRGBBitCount";
    EXPECT_EQ(word(format_at + 16), 0xF800u);
    EXPECT_EQ(word(format_at + 20), 0x07E0u);
    EXPECT_EQ(word(format_at + 24), 0x001Fu);
    EXPECT_TRUE(s.protocol_errors().empty());
}

TEST(SurfaceGuards, AnyWriteOutsideThePixelsIsNoticed) {
    // 4 pixels of 3 bytes in rows of 16: 4 bytes of padding per row.
    struct Case {
        const char *label;
        int32_t pitch;
        int32_t row;
        int offset;  // from the first byte of that row
    };
    // Twelve bytes of pixels a row: offset 12 is the first padding byte and 15 the last. With
    // pitch -16, row 2 lies lowest in memory, so offset -1 from it precedes the whole image, and
    // offset 16 from row 0 follows it. The packed case has 12-byte rows, so 12 past the start of
    // row 2 is the first byte after the image.
    const Case cases[] = {
        {"before_first_row", 16, 0, -1},  {"padding_of_middle_row", 16, 1, 12},
        {"end_of_padding", 16, 1, 15},    {"after_last_row", 16, 2, 16},
        {"bottom_up_before", -16, 2, -1}, {"bottom_up_padding_of_top_row", -16, 0, 12},
        {"bottom_up_after", -16, 0, 16},  {"packed_after_last_row", 0, 2, 12},
    };
    for (const Case &c : cases) {
        SoftwareSurface s("t", 4, 3, PixelFormat::rgb24(), c.pitch);
        s.fill(0xFFFFFF);
        ASSERT_TRUE(s.guards_intact()) << c.label;
        // Flipping a bit changes the byte whatever the guard pattern is; storing a fixed value
        // might happen to match it. The surface is new for each case because one damaged byte
        // would spoil the later ones.
        s.row(c.row)[c.offset] ^= 0x01;
        EXPECT_FALSE(s.guards_intact()) << c.label;
    }
}

// fill writes rows at once: the same bytes as set_pixel on every pixel, in
// every format, with padded and bottom-up rows, and nothing outside them.
TEST(SurfaceFill, WritesWhatSetPixelWrites) {
    for (const PixelFormat &format : {PixelFormat::indexed8(), PixelFormat::rgb555(), PixelFormat::rgb565(),
                                      PixelFormat::rgb24(), PixelFormat::xrgb8888()}) {
        const int32_t row_bytes = 5 * int32_t(format.bytes_per_pixel());
        // The extra 3 bytes take some rows of 2- and 4-byte pixels off their natural alignment:
        // 5-6-5 has 10 bytes of pixels and a pitch of 13, so row 1 starts 13 bytes away from row
        // 0.
        for (int32_t pitch : {0, row_bytes + 3, -(row_bytes + 3)}) {
            SoftwareSurface filled("f", 5, 3, format, pitch);
            SoftwareSurface set("s", 5, 3, format, pitch);
            filled.fill(0x89ABCDEF);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) set.set_pixel(x, y, 0x89ABCDEF);
            for (int32_t y = 0; y < 3; ++y) {
                EXPECT_EQ(std::vector<uint8_t>(filled.row(y), filled.row(y) + row_bytes),
                          std::vector<uint8_t>(set.row(y), set.row(y) + row_bytes))
                    << format.bits << " bits, pitch " << pitch << ", row " << y;
            }
            EXPECT_TRUE(filled.guards_intact()) << format.bits << " bits, pitch " << pitch;
        }
    }
}

TEST(SurfaceGuards, PixelAccessOutsideTheSurfaceThrows) {
    SoftwareSurface s("t", 2, 2, PixelFormat::rgb565());
    EXPECT_THROW(s.pixel(2, 0), std::out_of_range);
    EXPECT_THROW(s.set_pixel(0, -1, 0), std::out_of_range);
    EXPECT_THROW(s.row(2), std::out_of_range);
    // Four 4-byte pixels need 16 bytes, so with a pitch of 15 the rows would overlap, whichever
    // way they run.
    EXPECT_THROW(SoftwareSurface("bad", 4, 1, PixelFormat::xrgb8888(), 15), std::invalid_argument);
    EXPECT_THROW(SoftwareSurface("bad", 4, 1, PixelFormat::xrgb8888(), -15), std::invalid_argument);
}

TEST(SurfaceLock, ProperLockAndUnlockAreCountedAndLogged) {
    CallLog log;
    SoftwareSurface s("s3", 2, 2, PixelFormat::xrgb8888(), 0, &log);
    DDSURFACEDESC desc = empty_desc();
    EXPECT_EQ(lock(s, &desc), 0);
    EXPECT_TRUE(s.locked());
    EXPECT_EQ(unlock(s), 0);
    EXPECT_FALSE(s.locked());
    EXPECT_EQ(s.lock_calls(), 1);
    EXPECT_EQ(s.unlock_calls(), 1);
    EXPECT_TRUE(s.protocol_errors().empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"lock s3", "unlock s3"}));
}

// Each entry breaks one rule and follows the rest, so exactly one error is expected. It also ends
// unlocked: a lock or unlock with a wrong argument still takes effect, or the call paired with it
// would add a second error, while the null description and the second lock are refused.
TEST(SurfaceLock, EachBreachOfTheProtocolIsRecorded) {
    Rect rect{0, 0, 1, 1};
    int event = 0;
    struct Case {
        const char *label;
        std::function<void(SoftwareSurface &)> misuse;
    };
    const std::vector<Case> cases = {
        {"rectangle", [&](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); lock(s, &d, &rect); unlock(s); }},
        {"event", [&](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); lock(s, &d, nullptr, DDLOCK_WAIT, &event); unlock(s); }},
        {"flags", [](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); lock(s, &d, nullptr, 0); unlock(s); }},
        {"wrong_size", [](SoftwareSurface &s) {
             // 108 on 64-bit builds, where the description is 120 bytes.
             DDSURFACEDESC d = empty_desc();
             d.dwSize = sizeof(DDSURFACEDESC) - 12;
             lock(s, &d);
             unlock(s);
         }},
        {"not_cleared", [](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); d.ddsCaps.dwCaps = 1; lock(s, &d); unlock(s); }},
        {"stale_surface_pointer", [](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); lock(s, &d); unlock(s); lock(s, &d); unlock(s); }},
        {"null_description", [](SoftwareSurface &s) { EXPECT_NE(lock(s, nullptr), 0); }},
        {"lock_twice", [](SoftwareSurface &s) {
             // Two descriptions, because the first lock fills in the first one; reusing it would
             // add the stale-pointer breach to the one under test.
             DDSURFACEDESC d = empty_desc(), e = empty_desc();
             lock(s, &d);
             EXPECT_NE(lock(s, &e), 0);
             unlock(s);
         }},
        {"unlock_unlocked", [](SoftwareSurface &s) { unlock(s); }},
        {"unlock_with_rect", [&](SoftwareSurface &s) { DDSURFACEDESC d = empty_desc(); lock(s, &d); unlock(s, &rect); }},
    };
    for (const Case &c : cases) {
        SoftwareSurface s("s0", 2, 2, PixelFormat::xrgb8888());
        c.misuse(s);
        EXPECT_EQ(s.protocol_errors().size(), 1u) << c.label;
        EXPECT_FALSE(s.locked()) << c.label;
    }
}

TEST(SurfaceLock, InjectedFailureIsLoggedAndLeavesTheDescriptionAlone) {
    CallLog log;
    SoftwareSurface s("bb", 2, 2, PixelFormat::rgb565(), 0, &log);
    s.set_fail_lock(true);
    DDSURFACEDESC desc = empty_desc();
    EXPECT_NE(lock(s, &desc), 0);
    EXPECT_FALSE(s.locked());
    EXPECT_EQ(desc.lpSurface, nullptr);
    EXPECT_EQ(desc.dwWidth, 0u);
    // A refused lock still counts as a call and is logged, so the attempt can be seen even though
    // the surface was not locked.
    EXPECT_EQ(s.lock_calls(), 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"lock bb"});
    s.set_fail_lock(false);
    EXPECT_EQ(lock(s, &desc), 0);
}

// A paused log (the benchmarks' host) records nothing, while the accounting
// and the protocol checks go on as before.
TEST(SurfaceLock, APausedLogRecordsNothingButBreachesAreStillNamed) {
    CallLog log;
    SoftwareSurface s("bb", 2, 2, PixelFormat::rgb565(), 0, &log);
    log.set_recording(false);
    DDSURFACEDESC desc = empty_desc();
    // Flags of 0 are a breach, yet the lock succeeds: the error is recorded and the caller carries
    // on, so the first unlock below is a proper one.
    ASSERT_EQ(lock(s, &desc, nullptr, 0), 0);
    EXPECT_EQ(unlock(s), 0);
    EXPECT_NE(unlock(s), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(s.lock_calls(), 1);
    EXPECT_EQ(s.unlock_calls(), 2);
    EXPECT_EQ(s.protocol_errors(), (std::vector<std::string>{"lock bb: flags 0 instead of DDLOCK_WAIT",
                                                             "unlock bb: surface is not locked"}));
    log.set_recording(true);
    desc = empty_desc();
    ASSERT_EQ(lock(s, &desc), 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"lock bb"});
}

TEST(SurfaceColorKey, OnlyASourceKeyThatExistsIsReported) {
    CallLog log;
    SoftwareSurface s("s1", 1, 1, PixelFormat::xrgb8888(), 0, &log);
    auto get = [&](uint32_t flags, DDCOLORKEY *key) { return get_color_key(s, flags, key); };
    DDCOLORKEY key{7, 7};
    EXPECT_NE(get(DDCKEY_SRCBLT, &key), 0) << "no key set";
    s.set_color_key(0x00FF00FFu);
    ASSERT_EQ(get(DDCKEY_SRCBLT, &key), 0);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x00FF00FFu);
    // Comparing the low 16 bits is the strict test: if they differ, the 24- and 32-bit values
    // differ too. A high key of 0xFFFF00FF, for example, would differ as a 32-bit number and still
    // equal the low one in a 16-bit pixel.
    EXPECT_NE(key.dwColorSpaceHighValue & 0xFFFFu, 0x00FF00FFu & 0xFFFFu)
        << "a high key equal to the low one in any pixel size would hide a caller reading the wrong one";
    EXPECT_NE(get(2, &key), 0) << "only the source-blit key is supported";
    s.set_fail_get_color_key(true);
    EXPECT_NE(get(DDCKEY_SRCBLT, &key), 0);
    // Failed queries are logged as well as the one that succeeds. The number after the name is the
    // flags argument, DDCKEY_SRCBLT being 8.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"colorkey s1 8", "colorkey s1 8", "colorkey s1 2", "colorkey s1 8"}));
}

}  // namespace

#if defined(_WIN32)
namespace {

using refhost::Backend;

// Real DirectDraw surfaces in each format the backend makes: the pixel
// format they were created with, DirectDraw's own description and pitch, and
// the host's pixel access agreeing with what Lock shows.
TEST(DirectDrawSurface, EachFormatIsARealSurfaceOfThatFormat) {
    for (const PixelFormat &format : {PixelFormat::rgb565(), PixelFormat::rgb555(), PixelFormat::rgb24(),
                                      PixelFormat::xrgb8888(), PixelFormat::indexed8()}) {
        SCOPED_TRACE(format.bits);
        SoftwareSurface s("s0", 7, 3, format, 0, nullptr, Backend::DirectDraw);
        IDirectDrawSurface *real = s.interface();
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        ASSERT_EQ(real->GetPixelFormat(&pf), DD_OK);
        EXPECT_EQ(pf.dwRGBBitCount, format.bits);
        // Palette pixels hold an index, so there are no channel masks to compare at 8 bits.
        if (format.bits > 8) {
            EXPECT_EQ(pf.dwRBitMask, format.r_mask);
            EXPECT_EQ(pf.dwGBitMask, format.g_mask);
            EXPECT_EQ(pf.dwBBitMask, format.b_mask);
        }

        const int32_t bpp = static_cast<int32_t>(format.bytes_per_pixel());
        // The last pixel of the last row, so that its address depends on both the pitch and the
        // pixel size. It is written by the host before Lock, so the check below crosses from the
        // host's access to DirectDraw's view.
        s.set_pixel(6, 2, 0x00A1B2C3u);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(desc.dwWidth, 7u);
        EXPECT_EQ(desc.dwHeight, 3u);
        // And at the published offsets, as DirectDraw wrote them.
        uint32_t height_at_8 = 0, width_at_12 = 0;
        std::memcpy(&height_at_8, reinterpret_cast<const unsigned char *>(&desc) + 8, 4);
        std::memcpy(&width_at_12, reinterpret_cast<const unsigned char *>(&desc) + 12, 4);
        EXPECT_EQ(height_at_8, 3u);
        EXPECT_EQ(width_at_12, 7u);
        // DirectDraw chooses the pitch; Wine rounds rows up to 8 bytes, so it
        // is rarely width * bytes.  Everything follows lPitch.
        EXPECT_GE(desc.lPitch, 7 * bpp);
        EXPECT_EQ(desc.lPitch, s.pitch());
        EXPECT_EQ(desc.lpSurface, s.row(0));
        // With rows rounded up to 8 bytes, seven 3-byte pixels take 24 bytes rather than 21, and
        // the pixel lies at 2 * 24 + 6 * 3 = 66.
        const uint8_t *p = static_cast<uint8_t *>(desc.lpSurface) + 2 * desc.lPitch + 6 * bpp;
        // The low byte comes first in memory and is the one byte of the value that 8-bit pixels
        // keep too, so it can be checked in each format.
        EXPECT_EQ(p[0], 0xC3);
        real->Unlock(nullptr);
        EXPECT_TRUE(s.guards_intact());

        // Where DirectDraw put it: plain off-screen, in system memory.
        DDSURFACEDESC made{};
        made.dwSize = sizeof made;
        ASSERT_EQ(real->GetSurfaceDesc(&made), DD_OK);
        ASSERT_NE(made.dwFlags & DDSD_CAPS, 0u);
        // The video memory bit is in the mask so that the comparison also proves it is clear;
        // other caps that DirectDraw adds are ignored.
        EXPECT_EQ(made.ddsCaps.dwCaps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY),
                  static_cast<DWORD>(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY))
            << std::hex << made.ddsCaps.dwCaps;
    }
    EXPECT_FALSE(refhost::backend_supports(Backend::DirectDraw, PixelFormat::masks32(0xFF, 0xFF00, 0xFF0000)));
    EXPECT_THROW(SoftwareSurface("s", 0, 1, PixelFormat::xrgb8888(), 0, nullptr, Backend::DirectDraw),
                 std::invalid_argument);
}

// What the backend asks for: exactly a plain off-screen surface in system
// memory (a display driver could otherwise put it in video memory, where it
// may move between the host's locks), of the size and format given.
TEST(DirectDrawSurface, TheDescriptionAsksForAnOffScreenSurfaceInSystemMemory) {
    for (const PixelFormat &format : {PixelFormat::rgb565(), PixelFormat::rgb24(), PixelFormat::indexed8()}) {
        SCOPED_TRACE(format.bits);
        const DDSURFACEDESC desc = refhost::directdraw_surface_description(7, 3, format);
        EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC));
        // No pitch and no surface pointer among the flags: DirectDraw allocates the memory and
        // picks the row length itself.
        EXPECT_EQ(desc.dwFlags, static_cast<DWORD>(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT));
        EXPECT_EQ(desc.ddsCaps.dwCaps, static_cast<DWORD>(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY));
        EXPECT_EQ(desc.dwWidth, 7u);
        EXPECT_EQ(desc.dwHeight, 3u);
        const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
        EXPECT_EQ(pf.dwSize, sizeof(DDPIXELFORMAT));
        EXPECT_EQ(pf.dwFlags, static_cast<DWORD>(format.bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB));
        EXPECT_EQ(pf.dwRGBBitCount, format.bits);
        EXPECT_EQ(pf.dwRBitMask, format.r_mask);
        EXPECT_EQ(pf.dwGBitMask, format.g_mask);
        EXPECT_EQ(pf.dwBBitMask, format.b_mask);
    }
}

// The description's size is always sizeof: DirectDraw refuses a 64-bit Lock
// whose dwSize says 108.
TEST(DirectDrawSurface, LockTakesOnlyTheDescriptionsOwnSize) {
    SoftwareSurface s("s0", 2, 2, PixelFormat::xrgb8888(), 0, nullptr, Backend::DirectDraw);
    DDSURFACEDESC desc{};
    // This is the structure's size in 32-bit builds and 12 bytes short of it in 64-bit ones, hence
    // the two outcomes below.
    desc.dwSize = 108;
    const HRESULT status = s.interface()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (sizeof(void *) == 8) {
        EXPECT_EQ(status, E_INVALIDARG);
    } else {
        EXPECT_EQ(status, DD_OK);
        // This lock succeeded, so it has to be given back before the surface is destroyed.
        s.interface()->Unlock(nullptr);
    }
}

// The faults a real surface allows: a lock the host holds makes the
// plug-in's Lock fail as busy, a removed key makes GetColorKey fail; both
// undo, and a lock the plug-in leaves behind is seen.
TEST(DirectDrawSurface, InjectedFaultsAreRealFailures) {
    SoftwareSurface s("s0", 4, 2, PixelFormat::rgb565(), 0, nullptr, Backend::DirectDraw);
    IDirectDrawSurface *real = s.interface();
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    s.set_fail_lock(true);
    // The call reports busy despite DDLOCK_WAIT, so a held lock shows up as a failure and does not
    // hang the test.
    EXPECT_EQ(real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_FALSE(s.locked()) << "the host's own lock is not the plug-in's";
    s.set_fail_lock(false);
    ASSERT_EQ(real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_TRUE(s.locked());
    real->Unlock(nullptr);
    EXPECT_FALSE(s.locked());

    DDCOLORKEY key{};
    EXPECT_EQ(real->GetColorKey(DDCKEY_SRCBLT, &key), DDERR_NOCOLORKEY);
    s.set_color_key(0xF81Fu);
    ASSERT_EQ(real->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0xF81Fu);
    s.set_fail_get_color_key(true);
    EXPECT_EQ(real->GetColorKey(DDCKEY_SRCBLT, &key), DDERR_NOCOLORKEY);
    s.set_fail_get_color_key(false);
    // The key set earlier is back without another set_color_key, so its value is kept while the
    // fault is on.
    EXPECT_EQ(real->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
}

}  // namespace
#endif
