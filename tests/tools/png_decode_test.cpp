// The tool's PNG decoder against the PNG library's own reading of the same
// files, pixel for pixel: real clip art, and files the library writes here
// in every kind the format has.  Then damaged files, each with its message.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "tests/support/png_header.h"
#include "tools/preview/png_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests a PNG decoder by giving it and libpng the same bytes and comparing every output byte, then
// by giving it damaged files and comparing its messages. Files come from a folder, from libpng
// through write_crafted, or from chunks put together by hand. oracle_decode supplies the
// reference, expect_same_as_oracle compares with it, and refusal_of or a table of cases checks the
// refusals. Most edits to a finished file go through helpers that recompute the CRC, because a
// wrong CRC would be reported in place of the fault under test. Animations are built by
// write_animation and read through decode_png_frames.
struct Reader {
    const Bytes *bytes;
    // Bytes handed out so far. It never passes the size, because read_bytes checks before it
    // advances, and the subtraction there relies on that.
    size_t at;
};

// libpng's read callback has no way to return a short count: it delivers exactly `length` bytes or
// leaves through png_error, which jumps back to the setjmp in oracle_decode.
void read_bytes(png_structp png, png_bytep out, size_t length) {
    auto *reader = static_cast<Reader *>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding length to the position, cannot overflow.
    if (length > reader->bytes->size() - reader->at) png_error(png, "read past the end");
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

// The oracle: the PNG library's low-level reader with the transforms that
// give 8-bit RGBA of the stored values, and no gamma handling.
bool oracle_decode(const Bytes &bytes, preview::RgbaPicture *out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes, 0};
    // Declared before setjmp: a jump must not skip the destructor of an object created after it.
    std::vector<png_bytep> rows;
    // Zero on the first pass; an error in any libpng call below comes back here with another value
    // and counts as a refusal.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    // Turns palette indices into RGB, widens small grey samples to 8 bits and turns tRNS into
    // alpha.
    png_set_expand(png);
    // Rounds 16-bit samples instead of dropping the low byte: 0x00FF becomes 1, where cutting it
    // off would give 0.
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Adds 255 as alpha where the picture has none of its own, so that every kind ends up with
    // four channels.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transforms: it works out the row size they lead to, which is checked
    // below.
    png_read_update_info(png, info);
    out->width = int32_t(png_get_image_width(png, info));
    out->height = int32_t(png_get_image_height(png, info));
    // The row pointers assume four bytes a pixel; any other row size would make libpng write past
    // them.
    if (png_get_rowbytes(png, info) != size_t(out->width) * 4) png_error(png, "not RGBA");
    out->rgba.assign(size_t(out->width) * size_t(out->height) * 4, 0);
    // The pointers go into rgba, which must not be resized between here and png_read_image.
    for (int32_t y = 0; y < out->height; ++y) rows.push_back(&out->rgba[size_t(y) * size_t(out->width) * 4]);
    png_read_image(png, rows.data());
    // Reads on to IEND, so that damage after the image data makes the oracle refuse the file too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The write callback; the io pointer is the byte vector that write_crafted gave to
// png_set_write_fn.
void append(png_structp png, png_bytep data, size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// There is nothing to flush, but a null callback would make libpng use its own, which takes the io
// pointer for a FILE.
void flush(png_structp) {}

// The flags default to off, so a plain case needs just a name, kind, depth and size.
struct Crafted {
    const char *name;
    int colour;  // PNG_COLOR_TYPE_*
    int depth;
    uint32_t width, height;
    bool interlaced = false;
    bool transparency = false;  // tRNS: palette alphas, or one grey / RGB value
    bool gamma = false;         // a gAMA chunk of 1/2.2 and an sRGB chunk
    bool small_chunks = false;  // image data split into many IDAT chunks
};

// Pseudo-random samples (filters of every kind get chosen), with the tRNS
// value and the extremes among them.
Bytes write_crafted(const Crafted &c) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "the PNG library could not write " << c.name;
        return {};
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, c.width, c.height, c.depth, c.colour,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int channels = c.colour == PNG_COLOR_TYPE_RGB         ? 3
                         : c.colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : c.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
    // The largest sample of the depth: 1 for 1 bit, 255 for 8, 65535 for 16.
    const uint32_t top = (1u << c.depth) - 1;
    // A palette has 2, 4, 16 or 200 entries for 1, 2, 4 or 8 bits. The 200 leave some 8-bit values
    // without an entry, which is why the indices are reduced below.
    const uint32_t entries = c.colour == PNG_COLOR_TYPE_PALETTE ? std::min(top + 1, 200u) : 0;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (uint32_t i = 0; i < entries; ++i) {
        palette.push_back({png_byte(37 * i + 11), png_byte(91 * i), png_byte(255 - 13 * i)});
        // Alphas rise evenly from 0 to 255; four entries get 0, 85, 170 and 255. As the last one
        // is opaque, tRNS may leave it out.
        alphas.push_back(png_byte(i * 255 / std::max(1u, entries - 1)));
    }
    if (entries != 0) png_set_PLTE(png, info, palette.data(), int(entries));
    // The sample value that tRNS makes transparent in grey and RGB files: 85 at 8 bits.
    const uint32_t key = top / 3;
    if (c.transparency) {
        png_color_16 value{};
        value.gray = value.red = value.blue = png_uint_16(key);
        value.green = png_uint_16(key);
        if (entries != 0)
            png_set_tRNS(png, info, alphas.data(), int(entries) - 1, nullptr);  // the last entry stays opaque
        else
            png_set_tRNS(png, info, nullptr, 0, &value);
    }
    // The oracle applies no gamma, so a decoder that acted on these chunks would differ from it.
    if (c.gamma) {
        png_set_gAMA_fixed(png, info, 45455);
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }
    // libpng writes an IDAT chunk whenever this buffer is full, so 64 bytes split even a small
    // picture.
    if (c.small_chunks) png_set_compression_buffer_size(png, 64);

    const size_t samples = size_t(c.width) * size_t(channels);
    std::vector<uint32_t> values(samples * c.height);
    // A fixed seed gives the same file on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < values.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Skips the generator's low bits, which repeat after a short period.
        uint32_t v = (state >> 8) % (top + 1);
        if (entries != 0) v %= entries;
        if (i % 7 == 0) v = 0;
        if (i % 11 == 0) v = entries != 0 ? entries - 1 : top;
        // Every 16-bit value once where there is room: the rounding to 8
        // bits is checked across the range.
        if (c.depth == 16 && i < 65536) v = uint32_t(i * 40503u) & 0xFFFF;
        // Whole pixels equal to the key, so that tRNS has something to hide.
        if (i / size_t(channels) % 5 == 1 && entries == 0 && c.transparency) v = key;
        // Later rules override earlier ones. Up to 8 bits, sample 77 is a multiple of both 7 and
        // 11 and so gets the top value. In an RGB file with tRNS, samples 3 to 5 make up pixel 1,
        // and all three become the key, since a pixel is transparent only when its whole colour
        // matches. At 16 bits the multiplier is odd, so the first 65536 samples take every value
        // once.
        values[i] = v;
    }

    // Rows start on a byte: 37 one-bit pixels need (37 + 7) / 8 = 5 bytes, with three spare bits.
    const size_t row_bytes = (samples * size_t(c.depth) + 7) / 8;
    std::vector<png_byte> image(row_bytes * c.height, 0);
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < c.height; ++y) {
        png_bytep row = &image[y * row_bytes];
        rows.push_back(row);
        for (size_t s = 0; s < samples; ++s) {
            const uint32_t v = values[y * samples + s];
            // PNG stores 16-bit samples high byte first.
            if (c.depth == 16) {
                row[2 * s] = png_byte(v >> 8);
                row[2 * s + 1] = png_byte(v);
            } else {
                const size_t bit = s * size_t(c.depth);
                // Small samples fill a byte from its high end: at 2 bits, sample 1 starts at bit 2
                // and is shifted left by 8 - 2 - 2 = 4. The OR relies on the image having been
                // zeroed.
                row[bit / 8] = png_byte(row[bit / 8] | (v << (8 - c.depth - bit % 8)));
            }
        }
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A failed assertion here ends this function but not its caller, so the name in each message tells
// which file it was.
void expect_same_as_oracle(const Bytes &bytes, const std::string &name) {
    preview::RgbaPicture expected, actual;
    ASSERT_TRUE(oracle_decode(bytes, &expected)) << name;
    std::string error;
    ASSERT_TRUE(preview::decode_png_rgba(bytes.data(), bytes.size(), &actual, &error)) << name << ": " << error;
    ASSERT_EQ(actual.width, expected.width) << name;
    ASSERT_EQ(actual.height, expected.height) << name;
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
        if (actual.rgba[i] != expected.rgba[i]) {
            // Four bytes a pixel: in a picture 37 wide, byte 150 is pixel 37, that is (0, 1),
            // channel 2. Reporting stops at the first difference.
            const size_t pixel = i / 4;
            FAIL() << name << ": pixel (" << pixel % size_t(expected.width) << ", " << pixel / size_t(expected.width)
                   << ") channel " << i % 4 << " is " << int(actual.rgba[i]) << ", the PNG library reads "
                   << int(expected.rgba[i]);
        }
    }
}

// A file that cannot be opened gives an empty vector, which the oracle then refuses.
Bytes read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PngDecoder, ReadsRealClipArtAsThePngLibraryDoes) {
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(PNG_DIR)) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        expect_same_as_oracle(read_file(entry.path()), entry.path().filename().string());
    }
    // Without this an empty folder would pass with nothing compared.
    EXPECT_GT(files, 0) << "no PNG files in " << PNG_DIR;
}

TEST(PngDecoder, ReadsEveryKindOfPngAsThePngLibraryDoes) {
    // A width of 37 makes rows of less than 8 bits a sample end inside a byte. The 256x256 grey,
    // 128x256 grey+alpha and 64x256 RGBA pictures have exactly 65536 samples, enough for every
    // 16-bit value. Of Adam7's seven passes, the 1x1 picture fills just the first, and the 3x2 one
    // fills passes 1, 4, 6 and 7; the decoder must expect no rows for the empty ones.
    const Crafted kCases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, 37, 5},
        {"grey 2-bit tRNS", PNG_COLOR_TYPE_GRAY, 2, 37, 5, false, true},
        {"grey 4-bit interlaced", PNG_COLOR_TYPE_GRAY, 4, 37, 23, true},
        {"grey 8-bit tRNS", PNG_COLOR_TYPE_GRAY, 8, 37, 23, false, true},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, 256, 256},
        {"grey 16-bit tRNS interlaced", PNG_COLOR_TYPE_GRAY, 16, 41, 29, true, true},
        {"grey+alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 37, 23},
        {"grey+alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 128, 256},
        {"RGB 8-bit tRNS gamma", PNG_COLOR_TYPE_RGB, 8, 37, 23, false, true, true},
        {"RGB 16-bit tRNS", PNG_COLOR_TYPE_RGB, 16, 37, 23, false, true},
        {"RGBA 8-bit interlaced many IDATs", PNG_COLOR_TYPE_RGB_ALPHA, 8, 37, 23, true, false, false, true},
        {"RGBA 16-bit gamma", PNG_COLOR_TYPE_RGB_ALPHA, 16, 64, 256, false, false, true},
        {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, 37, 5},
        {"palette 2-bit tRNS", PNG_COLOR_TYPE_PALETTE, 2, 37, 5, false, true},
        {"palette 4-bit tRNS interlaced", PNG_COLOR_TYPE_PALETTE, 4, 37, 23, true, true},
        {"palette 8-bit tRNS many IDATs", PNG_COLOR_TYPE_PALETTE, 8, 64, 64, false, true, false, true},
        // Interlaced pictures too small to fill every pass.
        {"RGB 1x1 interlaced", PNG_COLOR_TYPE_RGB, 8, 1, 1, true},
        {"grey 3x2 interlaced", PNG_COLOR_TYPE_GRAY, 1, 3, 2, true},
    };
    for (const Crafted &c : kCases) expect_same_as_oracle(write_crafted(c), c.name);
}

// Replaces the body of the chunk at `at` and fixes its CRC again, so that
// only the change itself is wrong.
void set_chunk_byte(Bytes &png, size_t chunk, size_t offset, uint8_t value) {
    // `chunk` is the position of the length field, as find_chunk returns it. The offset counts
    // from the start of the body and must be below this length, or the write would fall on the CRC
    // or the next chunk.
    const uint32_t length = (uint32_t(png[chunk]) << 24) | (uint32_t(png[chunk + 1]) << 16) |
                            (uint32_t(png[chunk + 2]) << 8) | png[chunk + 3];
    png[chunk + 8 + offset] = value;
    // The CRC covers the type and the body but not the length field, hence length + 4 bytes
    // starting at the type.
    const uLong crc = crc32(0, &png[chunk + 4], uInt(length + 4));
    for (int i = 0; i < 4; ++i) png[chunk + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

// Gives the position of the first such chunk's length field. On failure it gives 0, which lies in
// the signature and so is no chunk's position, and the test is marked as failed.
size_t find_chunk(const Bytes &png, const char *type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        at += 12 + ((size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3]);
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

TEST(PngDecoder, RefusesDamagedFilesSayingWhy) {
    const Bytes good = write_crafted({"RGB", PNG_COLOR_TYPE_RGB, 8, 37, 23});
    const size_t ihdr = find_chunk(good, "IHDR");
    const size_t idat = find_chunk(good, "IDAT");
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a PNG file"});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG file"});
    // The cuts fall after IHDR's length field, inside the head of the next chunk, in the image
    // data, just before IEND, and one byte short of the end.
    for (size_t keep : {size_t(12), size_t(40), good.size() / 2, good.size() - 12, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + long(keep)), "truncated PNG file"});
    Bytes flipped = good;
    // The CRC is left as it was, so the flipped bit must show up as a CRC error and not as a zlib
    // one.
    flipped[idat + 20] ^= 0x10;
    cases.push_back({"bit flipped", flipped, "bad CRC in its IDAT chunk"});
    auto edited = [&](size_t chunk, size_t offset, uint8_t value) {
        Bytes bytes = good;
        set_chunk_byte(bytes, chunk, offset, value);
        return bytes;
    };
    // Body byte 1 of IHDR is the second byte of the width: 0x00010025 is 65536 + 37 = 65573.
    cases.push_back({"huge", edited(ihdr, 1, 0x01), "picture of 65573x23 pixels is larger than 16384 on a side"});
    cases.push_back({"zero height", edited(ihdr, 7, 0), "width or height is 0"});
    // Bytes 8 and 9 of IHDR are the depth and the colour type. Both values are legal alone; the
    // pair is not.
    Bytes palette16 = edited(ihdr, 8, 16);
    set_chunk_byte(palette16, ihdr, 9, 3);
    cases.push_back({"16-bit palette", palette16, "unsupported PNG: colour type 3 with 16-bit samples"});
    // The data holds 23 rows; a header saying 24 lacks one, and the next case, with 22, has one
    // left over.
    cases.push_back({"image data short", edited(ihdr, 7, 24), "truncated image data"});
    cases.push_back({"image data long", edited(ihdr, 7, 22), "more image data than the picture's size needs"});
    // The low four bits of the first zlib byte name the method, and 9 is not deflate's 8.
    cases.push_back({"not zlib", edited(idat, 0, 0x79), "bad compressed data: not a zlib stream"});
    // Body byte 40 lies 8 + 40 = 48 bytes past the chunk's start. Where the damage is noticed
    // depends on the stream, so the expected text is just the common beginning.
    cases.push_back({"damaged stream", edited(idat, 40, uint8_t(good[idat + 48] ^ 0x5A)), "bad compressed data"});
    Bytes no_end = good;
    // IEND is 12 bytes long, so this removes it exactly and every chunk left is whole.
    no_end.resize(no_end.size() - 12);
    cases.push_back({"no IEND", no_end, "truncated PNG file (it ends before its IEND chunk)"});

    for (const Case &c : cases) {
        preview::RgbaPicture picture;
        // A marker value: a refused file must leave the caller's picture as it was, which is
        // checked at the end of the loop.
        picture.width = 7;
        std::string error;
        EXPECT_FALSE(preview::decode_png_rgba(c.bytes.data(), c.bytes.size(), &picture, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(picture.width, 7) << c.name << ": the picture was changed";
    }
}

// ---- files written here byte by byte ----------------------------------------

void put32(Bytes &out, uint32_t v) {
    // High byte first, as PNG stores its numbers: 0x01020304 is appended as 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
}

// A chunk with its length and CRC; `crc_error` is XORed into the CRC.
Bytes chunk(const char *type, const Bytes &body, uint32_t crc_error = 0) {
    Bytes out;
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    // Starts at byte 4 to leave out the length. With the default error of 0 the CRC stays right.
    put32(out, uint32_t(crc32(0, &out[4], uInt(body.size() + 4))) ^ crc_error);
    return out;
}

// A whole file: signature, IHDR, `before_data` (chunks as written), one
// IDAT of `zlib_stream`, IEND.
Bytes png_file(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, const Bytes &zlib_stream,
               const Bytes &before_data = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    // The three zeros are deflate compression, the standard filter set and no interlacing.
    header.insert(header.end(), {depth, colour, 0, 0, 0});
    for (const Bytes &part : {chunk("IHDR", header), before_data, chunk("IDAT", zlib_stream), chunk("IEND", {})})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes zlib_of(const Bytes &raw, int level) {
    // compress2 needs room for the worst case and then sets the size to what it used, to which the
    // buffer is cut.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// ---- animations ------------------------------------------------------------

void put32(Bytes *out, uint32_t v) { put32(*out, v); }

void put_chunk(Bytes *out, const char *type, const Bytes &body) {
    const Bytes whole = chunk(type, body);
    out->insert(out->end(), whole.begin(), whole.end());
}

// One frame region of 8-bit RGBA pixels, as an APNG holds it.
struct Region {
    uint32_t x, y, width, height;
    // APNG's codes. Dispose: 0 leaves the frame, 1 clears its region to transparent black, 2
    // brings back what was there before. Blend: 0 replaces the pixels with their alpha, 1 composes
    // them over the canvas.
    uint8_t dispose, blend;
    // Must hold width * height * 4 bytes, since rgba_stream copies by those sizes.
    Bytes rgba;
    uint16_t delay_numerator = 1, delay_denominator = 10;
};

// Every row is preceded by its filter byte, so a 3x1 region becomes 1 + 12 = 13 bytes before
// compression.
Bytes rgba_stream(const Region &r) {
    Bytes raw;
    for (uint32_t y = 0; y < r.height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), r.rgba.begin() + long(y * r.width * 4), r.rgba.begin() + long((y + 1) * r.width * 4));
    }
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// The picture is compared both with libpng's reading and with pixels written out by hand, so a
// fixture that says something other than intended fails as well.
void expect_pixels(const Bytes &png, const Bytes &rgba, const std::string &name) {
    expect_same_as_oracle(png, name);
    preview::RgbaPicture picture;
    std::string error;
    ASSERT_TRUE(preview::decode_png_rgba(png.data(), png.size(), &picture, &error)) << name << ": " << error;
    EXPECT_EQ(picture.rgba, rgba) << name;
}

// The marker for a decoded file matches no expected message, so a wrongly accepted file fails the
// comparison with a readable text.
std::string refusal_of(const Bytes &png) {
    preview::RgbaPicture picture;
    std::string error;
    if (preview::decode_png_rgba(png.data(), png.size(), &picture, &error)) return "(decoded)";
    return error;
}

TEST(PngDecoder, ChecksEveryChunksCrcAndTheStreamsAdler32) {
    const Bytes good = write_crafted({"RGB", PNG_COLOR_TYPE_RGB, 8, 37, 23});
    // The signature and the whole IHDR chunk: 8 + (4 + 4 + 13 + 4) = 33.
    const size_t after_header = 8 + 25;
    const auto with_chunk = [&](const Bytes &extra) {
        Bytes bytes = good;
        bytes.insert(bytes.begin() + long(after_header), extra.begin(), extra.end());
        return bytes;
    };
    const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    // gAMA holds the gamma times 100000: 0xB18F is 45455.
    const Bytes gamma = {0, 0, 0xB1, 0x8F};
    // The same chunks with their CRC right are skipped: only the CRC is wrong.
    expect_same_as_oracle(with_chunk(chunk("tEXt", text)), "tEXt");
    expect_same_as_oracle(with_chunk(chunk("gAMA", gamma)), "gAMA");

    Bytes adler = good;
    const size_t idat = find_chunk(good, "IDAT");
    // The two low bytes of the length are enough for an IDAT this small.
    const size_t idat_length = size_t(good[idat + 2]) << 8 | good[idat + 3];
    // The Adler-32 is the last four bytes of the zlib stream. The chunk's CRC is made right again,
    // so the Adler-32 is the one check left to fail.
    set_chunk_byte(adler, idat, idat_length - 1, uint8_t(good[idat + 8 + idat_length - 1] ^ 0x01));
    const struct {
        const char *name;
        Bytes bytes;
        const char *message;
    } kCases[] = {
        {"tEXt", with_chunk(chunk("tEXt", text, 0x100)), "damaged PNG file: bad CRC in its tEXt chunk"},
        {"gAMA", with_chunk(chunk("gAMA", gamma, 1)), "damaged PNG file: bad CRC in its gAMA chunk"},
        {"Adler-32", adler, "bad compressed data: Adler-32 check failed"},
    };
    for (const auto &c : kCases) EXPECT_EQ(refusal_of(c.bytes), c.message) << c.name;
}

TEST(PngDecoder, TakesPicturesUpTo16384OnASide) {
    // The limit is inclusive: 16384 must decode on either side, and 16385 below must be refused.
    // One-bit grey keeps a row of 16384 pixels at 2048 bytes.
    for (const auto &[width, height] : {std::pair<uint32_t, uint32_t>{16384, 1}, {1, 16384}})
        expect_same_as_oracle(write_crafted({"edge", PNG_COLOR_TYPE_GRAY, 1, width, height}),
                              std::to_string(width) + "x" + std::to_string(height));
    for (const auto &[width, height] : {std::pair<uint32_t, uint32_t>{16385, 1}, {1, 16385}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_EQ(refusal_of(write_crafted({"past", PNG_COLOR_TYPE_GRAY, 1, width, height})),
                  "picture of " + size + " pixels is larger than 16384 on a side");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
[[noreturn]] void print_refusal_in_one_gib(const Bytes &png) {
    const rlimit one_gib{rlim_t(1) << 30, rlim_t(1) << 30};
    // The hard limit is lowered too and covers the whole process, so this belongs in a child. Exit
    // code 3 separates a limit that could not be set from a decoder that failed.
    if (setrlimit(RLIMIT_AS, &one_gib) != 0) std::exit(3);
    // Goes to stderr because that is the output EXPECT_EXIT matches its pattern against.
    std::fprintf(stderr, "%s\n", refusal_of(png).c_str());
    std::exit(0);
}
#endif

// A header claiming 16384 by 16384 RGBA at 16 bits (2 GiB of raw data) over
// a few bytes of data: the decoder must not take memory for the claim.
TEST(PngDecoder, MemoryFollowsTheDataNotTheHeader) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#else
    const Bytes png = png_file(16384, 16384, 16, 6, zlib_of(Bytes(3, 0), 9));
    // 8 for the signature, 25 for IHDR, 12 + 11 for IDAT and 12 for IEND. The claim is 16384 *
    // 16384 * 8 bytes, which is 2^31.
    ASSERT_EQ(png.size(), 68u);
    // rfind with position 0 tests whether the message starts with the text.
    EXPECT_EQ(refusal_of(png).rfind("truncated image data", 0), 0u) << refusal_of(png);
    // In a child process, so that the limit leaves this one alone.
    EXPECT_EXIT(print_refusal_in_one_gib(png), testing::ExitedWithCode(0), "^truncated image data");
#endif
}

TEST(PngDecoder, ReportsAFileCutInsideAChunksCrcAsCutShort) {
    const Bytes good = write_crafted({"RGB", PNG_COLOR_TYPE_RGB, 8, 37, 23});
    const size_t idat = find_chunk(good, "IDAT");
    const size_t idat_end = idat + 12 + (size_t(good[idat + 2]) << 8 | good[idat + 3]);
    // Each end is the first position after the chunk's CRC. Taking 1 to 4 bytes off leaves the
    // body whole, so it is the missing CRC bytes alone that must be noticed.
    for (const auto &[name, end] : {std::pair<const char *, size_t>{"IHDR", 8 + 25}, {"IDAT", idat_end}}) {
        for (size_t gone = 1; gone <= 4; ++gone) {
            // Exactly as long as the cut file, so that a read past it is seen.
            const Bytes cut(good.begin(), good.begin() + long(end - gone));
            EXPECT_EQ(refusal_of(cut), "truncated PNG file (its " + std::string(name) + " chunk is cut short)")
                << gone << " bytes of the CRC gone";
        }
    }
}

// Deflate's bits, least significant first; Huffman codes most significant
// bit first.
struct BitWriter {
    Bytes out;
    // Bits used in the last byte. Starting at 8 makes the first bit open a byte, as if one had
    // just been filled.
    int used = 8;
    void bit(uint32_t b) {
        if (used == 8) out.push_back(0), used = 0;
        out.back() = uint8_t(out.back() | (b & 1) << used++);
    }
    // bits(2, 2) writes 0 and then 1, while code(2, 2) below writes 1 and then 0; mixing up the
    // two spoils the stream.
    void bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) bit(value >> i);
    }
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit(code >> i);
    }
};

// The canonical Huffman codes of these code lengths.
std::vector<uint32_t> canonical_codes(const std::vector<int> &lengths) {
    // Indexed by code length; deflate's codes are at most 15 bits long.
    uint32_t count[16] = {}, next[16] = {};
    for (const int l : lengths) ++count[l];
    // Length 0 means an unused symbol. Left in, the count would move the first code of every
    // length.
    count[0] = 0;
    // The first code of a length follows the last one of the length before, with a bit appended.
    // Four codes of 2 bits start at 0.
    for (int l = 1, code = 0; l < 16; ++l) next[l] = uint32_t(code = int(code + count[l - 1]) << 1);
    std::vector<uint32_t> codes(lengths.size());
    // Within a length, codes go up with the symbol: for lengths 2 at 0, 7, 256 and 261 they are 0,
    // 1, 2 and 3. Unused symbols keep 0 and must not be written.
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
    return codes;
}

// One dynamic block whose distance code is a single code of one bit, which
// deflate allows (zlib writes two codes, but reads it): 8 grey pixels of 7
// as two literals, a copy of 7 at distance 1 and the end.
Bytes one_bit_distance_stream(const Bytes &raw) {
    // The 262 literal and length symbols and the one distance code share a table, because deflate
    // sends their lengths as one run.
    std::vector<int> lengths(262 + 1, 0);
    // Four codes of two bits use up the code space exactly, so the distance code is the only
    // incomplete one here.
    for (const int symbol : {0, 7, 256, 261}) lengths[size_t(symbol)] = 2;
    lengths[262] = 1;  // distance code 0, alone
    std::vector<int> length_lengths(19, 0);
    // The table needs lengths 1 and 2 and the two zero-run symbols, 17 and 18, and gives each a
    // two-bit code.
    for (const int symbol : {1, 2, 17, 18}) length_lengths[size_t(symbol)] = 2;
    const std::vector<uint32_t> literal = canonical_codes(std::vector<int>(lengths.begin(), lengths.end() - 1));
    const std::vector<uint32_t> length_code = canonical_codes(length_lengths);

    BitWriter w;
    // The zlib header: deflate with a 32 KiB window, and a second byte that makes 0x7801 divisible
    // by 31.
    w.bits(0x78, 8), w.bits(0x01, 8);
    w.bits(1, 1), w.bits(2, 2);             // the last block, dynamic codes
    // The counts are sent less their minimum: 262 literal codes, one distance code and 18 code
    // length codes.
    w.bits(262 - 257, 5), w.bits(0, 5), w.bits(18 - 4, 4);
    // Deflate sends the code length codes in this order. Symbol 1 is the 18th, so the last entry,
    // 15, can be left out.
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 18; ++i) w.bits(uint32_t(length_lengths[size_t(order[i])]), 3);
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        // Symbol 18 stands for 11 to 138 zeros and 17 for 3 to 10. The 248 zeros between symbols 7
        // and 256 go out as 138 and 110.
        if (run >= 11) {
            w.code(length_code[18], 2), w.bits(uint32_t(run - 11), 7);
        } else if (run >= 3) {
            w.code(length_code[17], 2), w.bits(uint32_t(run - 3), 3);
        } else {
            // A single length, sent as itself. Zero has no code of its own here, so the table must
            // not contain a run of just one or two zeros; its zero runs are 6, 248 and 4 long.
            run = 1;
            w.code(length_code[size_t(lengths[i])], 2);
        }
        i += run;
    }
    // The row's filter byte, 0, and the first pixel.
    w.code(literal[0], 2), w.code(literal[7], 2);
    // The copy overlaps its own output: from distance 1 it repeats the last byte seven times,
    // which gives 2 + 7 = 9 bytes in all.
    w.code(literal[261], 2), w.code(0, 1);  // length 7, distance 1
    w.code(literal[256], 2);
    Bytes stream = w.out;
    // The inner call returns Adler-32's starting value. The checksum covers the uncompressed bytes
    // and is stored high byte first.
    put32(stream, uint32_t(adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()))));
    return stream;
}

TEST(PngDecoder, ReadsLegalFilesOfRareShapes) {
    {
        const Bytes raw = {0, 7, 7, 7, 7, 7, 7, 7, 7};
        const Bytes stream = one_bit_distance_stream(raw);
        // One byte more than expected, so that a stream that inflates too long shows in the
        // comparison below.
        Bytes inflated(raw.size() + 1);
        uLongf size = uLongf(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
        ASSERT_EQ(Bytes(inflated.begin(), inflated.begin() + long(size)), raw) << "zlib reads the fixture otherwise";
        Bytes rgba;
        for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), {7, 7, 7, 255});
        expect_pixels(png_file(8, 1, 8, 0, stream), rgba, "a single one-bit distance code");
    }
    {
        // Every entry of a 2-bit palette has its alpha, the last one too.
        const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        // The last alpha is not 255, unlike in write_crafted, where the last entry is left out of
        // tRNS; a decoder that forgot this entry would show it opaque.
        const Bytes alphas = {0, 85, 170, 200};
        const Bytes raw = {0, 0x1B, 0, 0xE4};  // indices 0 1 2 3 and 3 2 1 0
        Bytes rgba;
        for (const int index : {0, 1, 2, 3, 3, 2, 1, 0})
            rgba.insert(rgba.end(), {palette[size_t(3 * index)], palette[size_t(3 * index + 1)],
                                     palette[size_t(3 * index + 2)], alphas[size_t(index)]});
        Bytes chunks = chunk("PLTE", palette);
        const Bytes transparency = chunk("tRNS", alphas);
        chunks.insert(chunks.end(), transparency.begin(), transparency.end());
        expect_pixels(png_file(4, 2, 2, 3, zlib_of(raw, 9), chunks), rgba, "tRNS as long as the palette");
    }
    {
        // 150 rows of 150 RGB pixels, unfiltered: more than one stored block.
        Bytes raw, rgba;
        uint32_t state = 99;
        // 150 rows of 1 + 450 bytes are 67650, and a stored block holds at most 65535.
        for (int y = 0; y < 150; ++y) {
            raw.push_back(0);
            for (int x = 0; x < 150; ++x) {
                for (int k = 0; k < 3; ++k) {
                    state = state * 1103515245u + 12345u;
                    raw.push_back(uint8_t(state >> 16));
                    rgba.push_back(raw.back());
                }
                rgba.push_back(255);
            }
        }
        const Bytes stream = zlib_of(raw, 0);
        // Byte 2 is the first after the zlib header; its bits 1 and 2 give the block type, and 0
        // means stored.
        ASSERT_EQ(stream[2] & 0x06, 0) << "zlib wrote compressed blocks";
        expect_pixels(png_file(150, 150, 8, 2, stream), rgba, "stored blocks");
    }
}

// The first region is the image (its fcTL before IDAT); the others follow in
// fcTL and fdAT chunks numbered in one sequence.
Bytes write_animation(uint32_t width, uint32_t height, const std::vector<Region> &regions, uint32_t plays,
                      uint32_t declared_frames) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(&header, width);
    put32(&header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(&out, "IHDR", header);
    Bytes control;
    // Passed apart from the regions, so that a test can declare a number of frames the file does
    // not hold.
    put32(&control, declared_frames);
    put32(&control, plays);
    put_chunk(&out, "acTL", control);
    // Counts fcTL and fdAT together: three regions give fcTL 0, fcTL 1, fdAT 2, fcTL 3 and fdAT 4.
    // The IDAT in between takes no number.
    uint32_t sequence = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        const Region &r = regions[i];
        Bytes fctl;
        // The sequence number comes first and, unlike in Region, the size comes before the
        // position.
        for (uint32_t v : {sequence++, r.width, r.height, r.x, r.y}) put32(&fctl, v);
        fctl.insert(fctl.end(), {uint8_t(r.delay_numerator >> 8), uint8_t(r.delay_numerator),
                                 uint8_t(r.delay_denominator >> 8), uint8_t(r.delay_denominator), r.dispose, r.blend});
        put_chunk(&out, "fcTL", fctl);
        if (i == 0) {
            put_chunk(&out, "IDAT", rgba_stream(r));
            continue;
        }
        Bytes fdat;
        // An fdAT body is its sequence number followed by what an IDAT would hold.
        put32(&fdat, sequence++);
        const Bytes stream = rgba_stream(r);
        fdat.insert(fdat.end(), stream.begin(), stream.end());
        put_chunk(&out, "fdAT", fdat);
    }
    put_chunk(&out, "IEND", {});
    return out;
}

TEST(PngDecoder, ComposesAnAnimationsFramesAsTheyAreShown) {
    // 3x1: frame 1 blends over frame 0 and is disposed of back to it; frame 2
    // replaces one pixel and is cleared to transparent black; frame 3 then
    // replaces another.
    const std::vector<Region> regions = {
        {0, 0, 3, 1, 0, 0, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128}},
        {1, 0, 2, 1, 2, 1, {255, 255, 255, 255, 0, 0, 0, 128}, 3, 0},
        {0, 0, 1, 1, 1, 0, {1, 2, 3, 4}},
        {2, 0, 1, 1, 0, 0, {9, 9, 9, 9}},
    };
    const Bytes file = write_animation(3, 1, regions, 2, 4);
    preview::PngAnimation animation;
    std::string error;
    ASSERT_TRUE(preview::decode_png_frames(file.data(), file.size(), &animation, &error)) << error;
    EXPECT_EQ(animation.width, 3);
    EXPECT_EQ(animation.height, 1);
    EXPECT_EQ(animation.plays, 2u);
    ASSERT_EQ(animation.frames.size(), 4u);
    // Each picture is taken before its own frame is disposed of. Frame 2 shows green and blue
    // again, because frame 1 gave back what it had covered, and its own {1, 2, 3, 4} is cleared
    // only in frame 3.
    const std::vector<Bytes> expected = {
        {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128},
        // Black at half alpha over blue at half alpha: alpha 192, blue 85.
        {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 85, 192},
        {1, 2, 3, 4, 0, 255, 0, 255, 0, 0, 255, 128},
        {0, 0, 0, 0, 0, 255, 0, 255, 9, 9, 9, 9},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(animation.frames[i].picture.rgba, expected[i]) << "frame " << i;
    EXPECT_EQ(animation.frames[1].delay_numerator, 3);
    // A denominator of 0 is handed on as stored.
    EXPECT_EQ(animation.frames[1].delay_denominator, 0);
    EXPECT_EQ(animation.frames[2].delay_denominator, 10);

    // A plain PNG is one frame: its picture.
    preview::RgbaPicture still;
    ASSERT_TRUE(preview::decode_png_rgba(file.data(), file.size(), &still, &error)) << error;
    // Read as a still picture, an animation gives its IDAT image.
    EXPECT_EQ(still.rgba, expected[0]);
    const Bytes plain = write_crafted({"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, 5, 3});
    ASSERT_TRUE(preview::decode_png_frames(plain.data(), plain.size(), &animation, &error)) << error;
    // The same object still held four frames, so the earlier ones must be gone.
    ASSERT_EQ(animation.frames.size(), 1u);
    ASSERT_TRUE(preview::decode_png_rgba(plain.data(), plain.size(), &still, &error));
    EXPECT_EQ(animation.frames[0].picture.rgba, still.rgba);
}

TEST(PngDecoder, RefusesDamagedAnimationsSayingWhy) {
    const Region whole{0, 0, 2, 1, 0, 0, {1, 1, 1, 255, 2, 2, 2, 255}};
    const Region right{1, 0, 1, 1, 0, 0, {3, 3, 3, 255}};
    Region outside = right;
    // The picture is two pixels wide, so column 2 is the first one outside it.
    outside.x = 2;
    Region bad_dispose = right;
    bad_dispose.dispose = 3;
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    Bytes partial = write_animation(2, 1, {whole, right}, 0, 2);
    // The fcTL body starts with the sequence number, so bytes 4 to 7 are the width and byte 7 its
    // low end.
    set_chunk_byte(partial, find_chunk(partial, "fcTL"), 7, 1);  // the first fcTL's width: 1 of the image's 2
    const std::vector<Case> cases = {
        {"frames missing", write_animation(2, 1, {whole, right}, 0, 3), "acTL gives 3 frames, the file holds 2"},
        {"frame outside", write_animation(2, 1, {whole, outside}, 0, 2),
         "a frame of 1x1 at (2, 0) lies outside the picture"},
        {"first frame partial", partial,
         "the first frame, which is the image, does not cover the picture"},
        {"bad dispose", write_animation(2, 1, {whole, bad_dispose}, 0, 2), "a frame's dispose_op is 3"},
        {"no frames", write_animation(2, 1, {whole}, 0, 0), "acTL gives 0 frames"},
    };
    for (const Case &c : cases) {
        preview::PngAnimation animation;
        // A marker, as in the still picture test: a refusal must not touch the caller's animation.
        animation.width = 7;
        std::string error;
        EXPECT_FALSE(preview::decode_png_frames(c.bytes.data(), c.bytes.size(), &animation, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(animation.width, 7) << c.name << ": the animation was changed";
    }

    // Sequence numbers out of order: the second fdAT's number changed.
    Bytes swapped = write_animation(2, 1, {whole, right, right}, 0, 3);
    // This finds the first fdAT, which has number 2 after the two fcTL chunks 0 and 1; byte 3 of
    // its body is the number's low byte.
    const size_t fdat = find_chunk(swapped, "fdAT");
    set_chunk_byte(swapped, fdat, 3, 7);
    preview::PngAnimation animation;
    std::string error;
    EXPECT_FALSE(preview::decode_png_frames(swapped.data(), swapped.size(), &animation, &error));
    EXPECT_NE(error.find("fdAT has sequence number 7 where 2 comes next"), std::string::npos) << error;
}

// A PNG as its chunks, to move and insert them.
struct Chunk {
    // Length and CRC are not kept, since png_of works them out again.
    std::string type;
    Bytes body;
};

// Expects a well-formed file: the body is taken by the length field without checking that it fits
// in the bytes left.
std::vector<Chunk> chunks_of(const Bytes &png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length =
            (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
        chunks.push_back({std::string(&png[at + 4], &png[at + 8]), Bytes(&png[at + 8], &png[at + 8 + length])});
        at += 12 + length;
    }
    return chunks;
}

Bytes png_of(const std::vector<Chunk> &chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto be32 = [&png](uLong v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
    };
    for (const Chunk &c : chunks) {
        be32(c.body.size());
        Bytes typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.body.begin(), c.body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        // Computed afresh for every chunk, so a file with moved chunks is wrong in its order
        // alone.
        be32(crc32(0, typed.data(), uInt(typed.size())));
    }
    return png;
}

// PNG's chunk order: the image data chunks follow one another, what
// describes the pixels comes before them, and after them only ancillary
// chunks and IEND.
TEST(PngDecoder, KeepsToTheChunkOrder) {
    const Bytes good = write_crafted({"palette many IDATs", PNG_COLOR_TYPE_PALETTE, 8, 37, 23, false, true, false, true});
    const std::vector<Chunk> chunks = chunks_of(good);
    // Zero can stand for "none yet" because chunk 0 is the header.
    size_t first_data = 0, last_data = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT") {
            if (first_data == 0) first_data = i;
            last_data = i;
        }
    // At least three are needed: one is moved away below, and two must still follow each other.
    ASSERT_GT(last_data, first_data + 1) << "the image data should be in several chunks";
    const auto inserted = [&](size_t before, const Chunk &chunk) {
        std::vector<Chunk> changed = chunks;
        changed.insert(changed.begin() + long(before), chunk);
        return png_of(changed);
    };
    const Chunk text{"tEXt", {'a', 0, 'b'}};
    // Any of these anywhere between the header and the end.
    for (const Chunk &c : {text, Chunk{"tIME", Bytes(7, 1)}, Chunk{"prVt", Bytes(3, 0)}}) {
        expect_same_as_oracle(inserted(first_data, c), c.type + " before the image data");
        // The position after the last IDAT is still before IEND.
        expect_same_as_oracle(inserted(last_data + 1, c), c.type + " after the image data");
    }

    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    std::vector<Case> cases;
    // Both split the image data, but gAMA is not allowed once the data has begun, and that is the
    // message expected for it.
    for (const Chunk &c : {text, Chunk{"gAMA", Bytes(4, 1)}})
        cases.push_back({c.type + " between IDATs", inserted(first_data + 1, c),
                         c.type == "gAMA" ? "gAMA after the image data" : "image data (IDAT) is split"});
    // Also the one after which IDAT comes back at the end.
    std::vector<Chunk> moved = chunks;
    // Copies the last IDAT to just before IEND while its index still holds; the original is then
    // removed and the text takes its place, which gives IDAT, tEXt, IDAT, IEND.
    moved.insert(moved.end() - 1, moved[last_data]);
    moved.erase(moved.begin() + long(last_data));
    moved.insert(moved.begin() + long(last_data), text);
    cases.push_back({"IDAT after a text after the image data", png_of(moved), "image data (IDAT) is split"});
    // PNG wants all of these before the image data. The hIST body has two bytes for each of the
    // 200 palette entries.
    const Chunk before_data[] = {
        {"PLTE", Bytes(3, 7)},  {"tRNS", Bytes(1, 0)},  {"gAMA", Bytes(4, 1)}, {"cHRM", Bytes(32, 1)},
        {"sRGB", Bytes(1, 0)},  {"iCCP", {'p', 0, 0}},   {"sBIT", Bytes(3, 8)}, {"bKGD", Bytes(1, 0)},
        {"hIST", Bytes(400, 0)}, {"pHYs", Bytes(9, 1)}, {"sPLT", {'p', 0, 8}},
    };
    for (const Chunk &c : before_data)
        cases.push_back({c.type + " after the image data", inserted(last_data + 1, c), c.type + " after the image data"});
    cases.push_back({"IHDR after the image data", inserted(last_data + 1, chunks[0]), "more than one IHDR"});
    // A capital first letter marks a chunk as critical, so a decoder that does not know it must
    // refuse the file instead of skipping it.
    cases.push_back({"critical chunk after the image data", inserted(last_data + 1, Chunk{"QUUX", {}}),
                     "unknown critical chunk QUUX"});

    for (const Case &c : cases) {
        preview::RgbaPicture picture;
        std::string error;
        EXPECT_FALSE(preview::decode_png_rgba(c.bytes.data(), c.bytes.size(), &picture, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // The PNG library refuses split image data too.
    preview::RgbaPicture oracle;
    EXPECT_FALSE(oracle_decode(cases[0].bytes, &oracle));
}

// The size comes from the header alone, whatever follows it; anything but
// an intact IHDR chunk first gives no size, for the decoder to explain.
TEST(PngDecoder, ReadsTheSizeFromTheHeaderAlone) {
    const Bytes good = write_crafted({"RGB", PNG_COLOR_TYPE_RGB, 8, 37, 23});
    const size_t ihdr = find_chunk(good, "IHDR");
    Bytes bad_crc = good;
    // The first byte of the CRC, right after the header's 13-byte body.
    bad_crc[ihdr + 8 + 13] ^= 1;
    Bytes not_first = hosttest::png_header_only(37, 23);
    // The type starts at byte 12, after the signature and the length.
    std::memcpy(&not_first[12], "IHDX", 4);
    struct Case {
        const char *name;
        Bytes bytes;
        bool read;
        uint32_t width, height;
    };
    // 33 bytes are the signature and the whole IHDR chunk with its CRC; with 32 the last CRC byte
    // is missing, and no size may be given.
    const Case cases[] = {
        {"whole file", good, true, 37, 23},
        {"header and nothing else", Bytes(good.begin(), good.begin() + 33), true, 37, 23},
        {"no image data, far too large", hosttest::png_header_only(10000, 10000), true, 10000, 10000},
        {"empty", {}, false, 0, 0},
        {"header cut short", Bytes(good.begin(), good.begin() + 32), false, 0, 0},
        {"not a PNG", Bytes(32, 'x'), false, 0, 0},
        {"bad header CRC", bad_crc, false, 0, 0},
        {"another chunk first", not_first, false, 0, 0},
    };
    for (const Case &c : cases) {
        // Both start at 0, so the refused cases also check that no size is left in them.
        uint32_t width = 0, height = 0;
        EXPECT_EQ(preview::peek_png_size(c.bytes.data(), c.bytes.size(), &width, &height), c.read) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

}  // namespace
