// Colour conversion, PNG in and out, generated patterns and the font.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tools/preview/font.h"
#include "tools/preview/patterns.h"
#include "tools/preview/pixels.h"
#include "tools/preview/png_io.h"
#include "tests/support/process_folder.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Checks the preview tool's colour packing, PNG reading and writing, patterns and font against
// fixed values or a second route to the same result. The pixel tests build on one another: the
// round trip covers pack and unpack, whole-surface reads are then compared with unpack, and a
// table of known colours pins the absolute layout. The PNG tests decode what the tool encoded or
// what the PNG library wrote. Tests that write files work in their own folders under
// process_folder(). Packing white yields the bits a format uses, for example 0x7FFF for Rgb555,
// and the round trip takes its range from that.
uint32_t channel_bits(DisplayFormat format) { return pack(format, {255, 255, 255}); }

TEST(Pixels, EveryPixelValueSurvivesARoundTrip) {
    for (DisplayFormat format : all_display_formats()) {
        const uint32_t all = channel_bits(format);
        // Formats of up to 16 bits are walked exhaustively, at most 65536 values; wider ones would
        // take 2^24 steps, so they are sampled channel by channel.
        if (all <= 0xFFFF) {
            for (uint32_t v = 0; v <= all; ++v) {
                if ((v & ~all) != 0) continue;
                ASSERT_EQ(pack(format, unpack(format, v)), v) << display_format_label(format);
            }
        } else {
            // 8-bit channels are independent; each channel value on its own.
            for (uint32_t c = 0; c < 256; ++c) {
                // The shifts reach blue, green and red in turn: 3 x 256 values, such as 0x12 << 16
                // for a pure red of 0x12.
                for (int shift : {0, 8, 16}) {
                    ASSERT_EQ(pack(format, unpack(format, c << shift)), c << shift);
                }
            }
        }
    }
}

// A surface read whole gives each pixel as unpack does, as RGB and as RGBA
// with opaque alpha, in every format (the top byte of a 32-bit pixel unused).
TEST(Pixels, WholeSurfacesReadAsEachPixel) {
    for (DisplayFormat format : all_display_formats()) {
        refhost::SoftwareSurface surface("s", 5, 3, pixel_format(format));
        // The generator wraps in unsigned arithmetic and gives the same pixels on every run.
        // Expected colours come from surface.pixel(), not from the seed, so bits that a narrow
        // format cannot hold do not matter.
        uint32_t seed = 7;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) surface.set_pixel(x, y, seed = seed * 2654435761u + 12345u);
        const RgbImage rgb = surface_to_rgb(surface, format);
        std::vector<uint8_t> rgba;
        surface_to_rgba(surface, format, &rgba);
        ASSERT_EQ(rgba.size(), 5u * 3u * 4u);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const Rgb c = unpack(format, surface.pixel(x, y));
                const uint8_t *p = &rgba[size_t(y * 5 + x) * 4];
                EXPECT_EQ(rgb.at(x, y), c) << display_format_label(format) << " at " << x << "," << y;
                EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{c.r, c.g, c.b, 255}))
                    << display_format_label(format) << " at " << x << "," << y;
            }
        }
    }
}

// Packing drops low bits, so the colour read back has its own field: in Rgb565 a blue of 0x7F
// comes back as 0x7B.
struct KnownColour {
    DisplayFormat format;
    Rgb colour;
    uint32_t pixel;  // what the colour packs to
    Rgb back;        // what that pixel reads back as
};

class PixelValues : public testing::TestWithParam<KnownColour> {};

// Fixed values catch what a round trip cannot: pack and unpack that agree with each other on a
// wrong channel order.
TEST_P(PixelValues, MatchTheFormatsLayout) {
    const KnownColour &k = GetParam();
    EXPECT_EQ(pack(k.format, k.colour), k.pixel);
    EXPECT_EQ(unpack(k.format, k.pixel), k.back);
}

// In Rgb565, {0x84, 0x82, 0x7F} keeps 5, 6 and 5 bits, 16, 32 and 15, which make 0x8000 + 0x0400 +
// 0x0F = 0x840F. In Indexed8, 0x40 grey keeps 3, 3 and 2 bits, 2, 2 and 1, which make 0x40 + 0x08
// + 0x01 = 0x49.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelValues,
    testing::Values(KnownColour{DisplayFormat::Rgb565, {255, 0, 255}, 0xF81F, {255, 0, 255}},
                    KnownColour{DisplayFormat::Rgb565, {0x84, 0x82, 0x7F}, 0x840F, {0x84, 0x82, 0x7B}},
                    KnownColour{DisplayFormat::Rgb555, {255, 255, 255}, 0x7FFF, {255, 255, 255}},
                    KnownColour{DisplayFormat::Rgb555, {8, 16, 24}, 0x0443, {8, 16, 24}},
                    KnownColour{DisplayFormat::Indexed8, {255, 0, 0}, 0xE0, {255, 0, 0}},
                    KnownColour{DisplayFormat::Indexed8, {0x40, 0x40, 0x40}, 0x49, {0x49, 0x49, 0x55}},
                    KnownColour{DisplayFormat::Rgb24, {0x12, 0x34, 0x56}, 0x123456, {0x12, 0x34, 0x56}},
                    KnownColour{DisplayFormat::Xrgb32, {0x12, 0x34, 0x56}, 0x123456, {0x12, 0x34, 0x56}}));

TEST(Pixels, SurfacesHoldTheDisplayFormatsBytes) {
    refhost::SoftwareSurface surface("s", 3, 2, pixel_format(DisplayFormat::Rgb24));
    RgbImage image(2, 2, {1, 2, 3});
    image.at(1, 1) = {0xAA, 0xBB, 0xCC};
    rgb_to_surface(image, surface, DisplayFormat::Rgb24, 1, 0);  // the right column falls off
    const uint8_t *row = surface.row(1);
    // Byte 3 starts pixel 1 of the row, which received image pixel (0, 1), the colour {1, 2, 3}.
    EXPECT_EQ(row[3 + 0], 3);  // blue first: bytes B, G, R at increasing addresses
    EXPECT_EQ(row[3 + 2], 1);
    EXPECT_EQ(surface_to_rgb(surface, DisplayFormat::Rgb24).at(1, 0), (Rgb{1, 2, 3}));

    // At (-1, -1) the image's first row and column are clipped away, so its pixel (1, 1) lands on
    // the surface's (0, 0).
    rgb_to_surface(image, surface, DisplayFormat::Rgb24, -1, -1);
    EXPECT_EQ(surface_to_rgb(surface, DisplayFormat::Rgb24).at(0, 0), (Rgb{0xAA, 0xBB, 0xCC}));
}

RgbImage sample_picture() {
    RgbImage image(5, 3);
    // Red follows x and green follows y, so no two pixels are alike and a shifted or swapped one
    // shows. The largest value is 240, so no cast to a byte wraps.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) image.at(x, y) = {uint8_t(x * 60), uint8_t(y * 120), uint8_t(x * y * 17)};
    return image;
}

std::vector<std::string> chunk_types(const std::vector<uint8_t> &png) {
    std::vector<std::string> types;
    // Chunks begin after the 8-byte signature. Each has 12 bytes besides its body (length, type
    // and CRC), so IHDR with its 13 bytes puts the next chunk at 33. CRCs are not looked at here.
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t length =
            (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
        types.emplace_back(reinterpret_cast<const char *>(&png[at + 4]), 4);
        at += 12 + length;
    }
    return types;
}

TEST(Png, EncodingIsLosslessAndTheSameEveryTime) {
    const RgbImage image = sample_picture();
    const std::vector<uint8_t> bytes = encode_png(image);
    EXPECT_EQ(encode_png(image), bytes);
    EXPECT_EQ(chunk_types(bytes), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    PngPicture back;
    std::string error;
    ASSERT_TRUE(decode_png(bytes, &back, &error)) << error;
    EXPECT_EQ(back.image.width, 5);
    EXPECT_EQ(back.image.height, 3);
    EXPECT_EQ(back.image.pixels, image.pixels);
    // The encoder takes no alpha, so the 5 x 3 pixels must all read back opaque.
    EXPECT_EQ(back.alpha, std::vector<uint8_t>(15, 255));
}

TEST(Png, ReadsGreyAndAlphaPictures) {
    // Grey with alpha, written by the PNG library itself.
    const uint8_t grey_alpha[] = {0, 255, 128, 0, 255, 200};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 3;
    png.height = 1;
    png.format = PNG_FORMAT_GA;
    png_alloc_size_t size = 0;
    // With a null buffer the library only reports the size needed; the second call writes the file
    // and sets the size to what it used.
    ASSERT_NE(png_image_write_to_memory(&png, nullptr, &size, 0, grey_alpha, 0, nullptr), 0);
    std::vector<uint8_t> bytes(size);
    ASSERT_NE(png_image_write_to_memory(&png, bytes.data(), &size, 0, grey_alpha, 0, nullptr), 0);
    bytes.resize(size);

    PngPicture picture;
    std::string error;
    ASSERT_TRUE(decode_png(bytes, &picture, &error)) << error;
    EXPECT_EQ(picture.image.pixels[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.image.pixels[2], (Rgb{255, 255, 255}));
    EXPECT_EQ(picture.alpha, (std::vector<uint8_t>{255, 0, 200}));
}

TEST(Png, ReportsFilesItCannotRead) {
    const fs::path dir = hosttest::process_folder() / "png_read_test";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read back.
    std::ofstream(dir / "junk.png") << "not a picture";
    PngPicture picture;
    std::string error;
    EXPECT_FALSE(read_png_file((dir / "missing.png").string(), &picture, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(read_png_file((dir / "junk.png").string(), &picture, &error));
    EXPECT_FALSE(error.empty());
}

TEST(AtomicWrite, ReplacesTheFileWholeAndLeavesNothingElse) {
    const fs::path dir = hosttest::process_folder() / "atomic_write_test";
    // Files left by an earlier run would upset the directory counts below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "out.png").string();
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, {1, 2, 3}, &error)) << error;
    // The second content is shorter on purpose: overwriting in place without truncating would
    // leave a trailing 3.
    ASSERT_TRUE(write_file_atomically(path, {4, 5}, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x04\x05");
    // One entry means that no temporary file was left beside the result; the failed write below
    // must not add one either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_FALSE(write_file_atomically((dir / "no" / "such" / "dir.png").string(), {1}, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

struct PatternPixel {
    Pattern pattern;
    int32_t x, y;
    Rgb expected;
};

class Patterns : public testing::TestWithParam<PatternPixel> {};

TEST_P(Patterns, PutTheirColoursWhereTheyBelong) {
    const PatternPixel &p = GetParam();
    const RgbImage image = render_pattern(p.pattern);
    ASSERT_EQ(image.width, p.pattern.width);
    ASSERT_EQ(image.height, p.pattern.height);
    EXPECT_EQ(image.at(p.x, p.y), p.expected);
}

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kKey{255, 0, 255};

// The middle of a five-pixel gradient is 255 * 2 / 4 = 127.5, expected as 128. A gradient one
// pixel wide has no span to divide by and must give its first colour. With 3-pixel checker cells,
// (3, 2) lies in cell (1, 0), whose odd sum makes it white, and (3, 3) in cell (1, 1), black
// again. The wheel's corners lie outside the disc and take the first colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, Patterns,
    testing::Values(PatternPixel{{PatternKind::Fill, 3, 2, 0, {9, 8, 7}, {}}, 2, 1, {9, 8, 7}},
                    PatternPixel{{PatternKind::Gradient, 5, 2, 0, kBlack, kWhite}, 0, 1, kBlack},
                    PatternPixel{{PatternKind::Gradient, 5, 2, 0, kBlack, kWhite}, 4, 0, kWhite},
                    PatternPixel{{PatternKind::Gradient, 5, 2, 0, kBlack, kWhite}, 2, 0, {128, 128, 128}},
                    PatternPixel{{PatternKind::Gradient, 1, 1, 0, {1, 2, 3}, kWhite}, 0, 0, {1, 2, 3}},
                    PatternPixel{
                        {PatternKind::VGradient, 2, 3, 0, {0, 100, 200}, {200, 100, 0}}, 1, 1, {100, 100, 100}},
                    PatternPixel{{PatternKind::VGradient, 2, 3, 0, {0, 100, 200}, {200, 100, 0}}, 0, 2, {200, 100, 0}},
                    PatternPixel{{PatternKind::Checker, 8, 8, 3, kBlack, kWhite}, 2, 2, kBlack},
                    PatternPixel{{PatternKind::Checker, 8, 8, 3, kBlack, kWhite}, 3, 2, kWhite},
                    PatternPixel{{PatternKind::Checker, 8, 8, 3, kBlack, kWhite}, 3, 3, kBlack},
                    PatternPixel{{PatternKind::Radial, 9, 9, 0, kWhite, kBlack}, 4, 4, kWhite},
                    PatternPixel{{PatternKind::Radial, 9, 9, 0, kWhite, kBlack}, 0, 0, kBlack},
                    PatternPixel{{PatternKind::Wheel, 16, 16, 0, kKey, {}}, 0, 0, kKey},
                    PatternPixel{{PatternKind::Wheel, 16, 16, 0, kKey, {}}, 15, 15, kKey}));

TEST(Patterns, TheWheelHasEveryHueAroundAWhiteCentre) {
    // An odd side gives the wheel a true centre pixel, 16, with 16 pixels on either side of it.
    const RgbImage wheel = render_pattern({PatternKind::Wheel, 33, 33, 0, kKey, {}});
    EXPECT_EQ(wheel.at(16, 16), kWhite);
    // Saturated near the edge: red right of the centre, cyan left of it.
    const Rgb right = wheel.at(32, 16), left = wheel.at(0, 16);
    EXPECT_GT(right.r, 240);
    EXPECT_LT(right.g, 40);
    EXPECT_LT(left.r, 40);
    EXPECT_GT(left.g, 200);
    EXPECT_GT(left.b, 200);
}

TEST(Font, GlyphsAreDistinctAndStayInTheirCell) {
    std::set<std::vector<std::pair<int32_t, int32_t>>> seen;
    for (char c = '!'; c <= '~'; ++c) {
        std::vector<std::pair<int32_t, int32_t>> lit;
        // The origin is away from zero, so that a glyph drawn without regard to it falls outside
        // the cell.
        draw_text(std::string(1, c), 100, 200, [&](int32_t x, int32_t y) {
            EXPECT_GE(x, 100);
            EXPECT_LT(x, 100 + kGlyphWidth);
            EXPECT_GE(y, 200);
            EXPECT_LT(y, 200 + kGlyphHeight);
            lit.emplace_back(x, y);
        });
        EXPECT_FALSE(lit.empty()) << c;
        EXPECT_TRUE(seen.insert(lit).second) << "glyph '" << c << "' repeats another";
    }
}

TEST(Font, TextAdvancesOneCellACharacter) {
    EXPECT_EQ(text_width(""), 0);
    // The last character counts with its glyph width, not its advance, so no gap follows the text.
    EXPECT_EQ(text_width("ab"), kGlyphAdvance + kGlyphWidth);
    int32_t rightmost = 0;
    draw_text("||", 0, 0, [&](int32_t x, int32_t) { rightmost = std::max(rightmost, x); });
    // The bar lights column 2 of its cell, and the second bar starts one advance further on.
    EXPECT_EQ(rightmost, kGlyphAdvance + 2);
    EXPECT_EQ(first_missing_glyph("ok\tno"), '\t');
    // Zero means that every character has a glyph.
    EXPECT_EQ(first_missing_glyph("all fine ~"), 0);
}

}  // namespace
}  // namespace preview
