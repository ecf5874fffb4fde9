// The per-pixel arithmetic of all nine kernels, checked against the channel
// formulas: every source value against every destination value for a few
// opacities, every opacity for a few values, and the worked values that pin
// the weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "kernel_model.h"
#include "tests/support/backend.h"

namespace ktest {
namespace {

using refhost::PixelFormat;
using refhost::ReferenceHost;
using refhost::SoftwareSurface;

// Channel values a table runs over: all of them for channels up to 8 bits,
// 256 spread ones (both ends included) for wider channels.
std::vector<uint32_t> channel_domain(uint32_t max) {
    std::vector<uint32_t> values;
    // There are max + 1 values, so a contiguous mask gives a power of two: 32 for 5 bits, 256 for
    // 8. An empty channel with max 0 gives the single value 0.
    if (max < 256) {
        for (uint32_t v = 0; v <= max; ++v) values.push_back(v);
        return values;
    }
    // Wider channels: 0 to 3, the last four values up to max, and an even spread between. For a
    // 9-bit channel with max 511, i = 3 gives 3, i = 128 gives 128 * 511 / 255 = 256 and i = 252
    // gives 508. The product is formed in 64 bits because 255 times the maximum of a channel of
    // more than 24 bits overflows 32.
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < 4) values.push_back(i);
        else if (i >= 252) values.push_back(max - (255 - i));
        else values.push_back(static_cast<uint32_t>(uint64_t{i} * max / 255));
    }
    return values;
}

// Lays channel values out over pixel indices.  Each channel walks its
// values in its own order, so that a kernel that mixes up channels sees
// different numbers in each.
class Values {
public:
    // Keeps a reference to the layout, which must outlive this object. size_ doubles until the
    // largest domain fits: 5-6-5 has 32, 64 and 32 values and ends at 64, so the 5-bit channels
    // run through their values twice.
    explicit Values(const Layout &layout) : layout_(layout) {
        for (int c = 0; c < 3; ++c) {
            domain_[c] = channel_domain(layout.channel[c].max);
            while (size_ < domain_[c].size()) size_ *= 2;
        }
    }
    uint32_t size() const { return size_; }  // a power of two; every domain size divides it
    uint32_t channel(int c, uint32_t index) const {
        // The steps are odd and size_ is a power of two, so each channel visits all size_
        // positions once as index runs from 0 to size_ - 1. The starts set the channels apart:
        // with size 64, index 0 gives positions 0, 3 and 7, and index 1 gives 1, 8 and 18, each
        // then taken modulo the channel's own domain.
        static constexpr uint32_t kStep[3] = {1, 5, 11};
        static constexpr uint32_t kStart[3] = {0, 3, 7};
        const uint32_t i = (index * kStep[c] + kStart[c]) % size_;
        return domain_[c][i % domain_[c].size()];
    }
    uint32_t pixel(uint32_t index) const {
        return pack(layout_, channel(0, index), channel(1, index), channel(2, index));
    }
    uint32_t full() const {
        return pack(layout_, layout_.channel[0].max, layout_.channel[1].max, layout_.channel[2].max);
    }
    // Bits outside the channel masks, set in a pattern that kernels must ignore
    // on reading and clear on writing.
    uint32_t stray(uint32_t x, uint32_t y) const {
        // Nothing is left for formats whose channels fill the pixel, such as 5-6-5 and 3-byte
        // pixels; 5-5-5 has bit 15 and xrgb8888 its top byte.
        const uint32_t outside = layout_.pixel_bits() & ~layout_.used_bits();
        return ((x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (x >> 3)) & outside;
    }

private:
    const Layout &layout_;
    std::vector<uint32_t> domain_[3];
    uint32_t size_ = 1;
};

using FormatAtLevel = std::tuple<NamedFormat, morvane::SimdLevel>;

std::string format_name(const ::testing::TestParamInfo<FormatAtLevel> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + morvane::simd_level_name(std::get<1>(info.param));
}

// The scalar level, and the CPU's best if it has vector routines.
std::vector<morvane::SimdLevel> scalar_and_best_levels() {
    std::vector<morvane::SimdLevel> levels = {morvane::SimdLevel::Scalar};
    // Adding the scalar level a second time would give two tests of the same name, which
    // GoogleTest refuses.
    if (morvane::cpu_simd_level() != morvane::SimdLevel::Scalar) levels.push_back(morvane::cpu_simd_level());
    return levels;
}

// Each format through the scalar routines, the reference, and through the
// routines the CPU's best level selects.
class KernelChannels : public ::testing::TestWithParam<FormatAtLevel> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!hosttest::backend_makes(format_)) GTEST_SKIP() << "the backend makes no surfaces of this format";
    }
    // Declaration order matters: layout_ is computed from format_. The level cap is a member so
    // that it is in place for the whole of the test body.
    const PixelFormat format_ = std::get<0>(GetParam()).format;
    const Layout layout_ = layout_of(format_);
    const LevelCap cap_{std::get<1>(GetParam())};
};

// Draws the whole of `base` (destination values) at (0, 0) from the source
// surface, and compares with the model.  The mask image lies in the source
// surface at mask_top for the self-masked kernels, at the top of surface 1
// otherwise.
class TableRun {
public:
    // The pictures are kept by reference and must outlive the run, while the pixels of the source
    // and the mask are copied into surfaces here, once. A caller that changes either picture has
    // to do so before constructing the run. configure comes last, when both surfaces exist.
    TableRun(const PixelFormat &format, const Picture &base, const Picture &source, const Picture &mask_surface,
             int32_t mask_top, int32_t mask_pitch)
        : format_(format), base_(base), source_(source), mask_(mask_surface), mask_top_(mask_top),
          bb_(host_.create_back_buffer(base.width, base.height, format)) {
        host_.add_surface(source.width, source.height, format);
        host_.add_surface(mask_surface.width, mask_surface.height, format, mask_pitch);
        write_picture(host_.surface(0), source);
        write_picture(host_.surface(1), mask_surface);
        configure(host_);
    }

    ::testing::AssertionResult draw(const Kernel &k, int32_t opacity) {
        // Each draw overwrites the back buffer, so the destination values are put back first; that
        // lets all kernels and opacities share one run.
        write_picture(bb_, base_);
        Call c;
        c.source = 0;
        c.mask = 1;
        c.source_rect = {0, 0, base_.width, base_.height};
        c.clip = c.source_rect;
        // Self-masked kernels find their mask from row mask_top_ down in the source surface, the
        // others from the top of surface 1. Only the corner is given here; right and bottom stay
        // 0.
        c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, mask_top_, 0, 0} : Rect{0, 0, 0, 0};
        c.opacity = opacity;
        const Picture &mask = k.weighting == Weighting::SelfMask ? source_ : mask_;
        // The expectation comes from the pictures and not from the surfaces, so a kernel that
        // spoils a surface cannot alter it.
        const Outcome want = model(k, c, format_, base_, source_, mask, std::nullopt);
        const int32_t result = invoke(k, c);
        if (result != 0) return ::testing::AssertionFailure() << describe(k, c) << " returned " << result;
        ::testing::AssertionResult same = matches(want, bb_);
        if (!same) same << "\n  in " << describe(k, c);
        return same;
    }

    ReferenceHost &host() { return host_; }

private:
    const PixelFormat format_;
    const Picture &base_;
    const Picture &source_;
    const Picture &mask_;
    const int32_t mask_top_;
    // bb_ refers to a surface that host_ creates, so host_ has to be declared, and thereby
    // initialised, before it.
    ReferenceHost host_;
    SoftwareSurface &bb_;
};

Picture blank(int32_t width, int32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return p;
}

// Source value along x, destination value along y: one call covers every
// pair.  The self mask lies below the source image, the mask surface has a
// wider pitch.  Masks are either full or varied.
TEST_P(KernelChannels, EverySourceAgainstEveryDestination) {
    const Values v(layout_);
    const int32_t n = static_cast<int32_t>(v.size());
    // The source is twice as high as the others: rows 0 to n - 1 hold the image and rows n to 2n -
    // 1 receive the mask for the self-masked kernels. With 8-bit channels n is 256, so one call
    // draws 65536 pixels.
    Picture base = blank(n, n), source = blank(n, 2 * n), full = blank(n, n), varied = blank(n, n);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
            const size_t at = static_cast<size_t>(y * n + x);
            base.pixels[at] = v.pixel(uy) | v.stray(ux + 1, uy);
            source.pixels[at] = v.pixel(ux) | v.stray(ux, uy);
            full.pixels[at] = v.full() | v.stray(uy, ux);
            // 3 and 7 are odd, so the index behind the mask value takes each position once along a
            // row and once along a column. The mask therefore varies against both the source and
            // the destination, instead of following either axis alone.
            varied.pixels[at] = v.pixel(ux * 3 + uy * 7 + 1) | v.stray(uy, ux);
        }
    }
    // Three spare pixels a row make the mask surface's pitch differ from the source's. In 5-5-5,
    // 32 pixels take 64 bytes when packed and 70 here, so a kernel that steps both images with one
    // pitch goes wrong.
    const int32_t wide_pitch = (n + 3) * static_cast<int32_t>(layout_.bytes);
    for (const Picture *mask : {&full, &varied}) {
        // This must come before the run is built, because its constructor copies the source to a
        // surface.
        std::copy(mask->pixels.begin(), mask->pixels.end(), source.pixels.begin() + n * n);
        TableRun run(format_, base, source, *mask, n, wide_pitch);
        for (const Kernel &k : kKernels) {
            // An unmasked kernel would only repeat the first pass.
            if (!k.masked() && mask == &varied) continue;
            for (int32_t opacity : {1, 128, 255, 1000}) {
                ASSERT_TRUE(run.draw(k, opacity)) << (mask == &full ? "full mask" : "varied mask");
            }
        }
        expect_settled(run.host());
    }
}

// One row: pixel i holds the pair (i mod 6) of source and destination values
// and the mask value (i / 6), so each call tries every mask value.
TEST_P(KernelChannels, EveryOpacityForAFewValues) {
    const Values v(layout_);
    const uint32_t pairs = 6;
    // Six pixels for each mask value: 384 pixels in 5-6-5, 1536 with 8-bit channels.
    const int32_t n = static_cast<int32_t>(v.size() * pairs);
    auto pair_value = [&](int c, uint32_t pair, bool destination) {
        const uint32_t max = layout_.channel[c].max, half = max / 2;
        // Rows are {source, destination}. For max 31 they are 31 over 0, 0 over 31, 31 over 31, 16
        // over 15, 1 over 30 and 30 over 1: both ends, equal values and near neighbours. The
        // channel number shifts the row, so the three channels of a pixel take different rows.
        const uint32_t table[6][2] = {{max, 0}, {0, max}, {max, max}, {half + 1, half}, {1, max - 1}, {max - 1, 1}};
        // An empty channel is answered without the table, where max - 1 has wrapped round to a
        // huge value.
        return max == 0 ? 0 : table[(pair + static_cast<uint32_t>(c)) % pairs][destination ? 1 : 0];
    };
    auto pair_pixel = [&](uint32_t pair, bool destination) {
        return pack(layout_, pair_value(0, pair, destination), pair_value(1, pair, destination),
                    pair_value(2, pair, destination));
    };
    Picture base = blank(n, 1), source = blank(n, 2), mask = blank(n, 1);
    for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
        base.pixels[x] = pair_pixel(x % pairs, true) | v.stray(x, 1);
        source.pixels[x] = pair_pixel(x % pairs, false) | v.stray(x, 0);
        // x / pairs moves on after six pixels, once all pairs have met the mask value. The same
        // pixel goes into row 1 of the source, where a mask top of 1 has the self-masked kernels
        // look.
        mask.pixels[x] = v.pixel(x / pairs) | v.stray(x, 2);
        source.pixels[x + static_cast<uint32_t>(n)] = mask.pixels[x];
    }
    TableRun run(format_, base, source, mask, 1, 0);

    std::vector<int32_t> opacities;
    for (int32_t a = 1; a <= 256; ++a) opacities.push_back(a);
    // Above 256 only a selection, clustered around powers of two and ending at INT_MAX, where the
    // product with a channel value of 255 no longer fits in 32 bits.
    for (int32_t a : {257, 300, 511, 512, 1000, 4095, 65535, 65536, 65537, 1 << 24, INT_MAX - 1, INT_MAX}) {
        opacities.push_back(a);
    }
    for (const Kernel &k : kKernels) {
        for (int32_t opacity : opacities) ASSERT_TRUE(run.draw(k, opacity));
    }
    expect_settled(run.host());
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelChannels,
                         ::testing::Combine(::testing::ValuesIn(drawing_formats()),
                                            ::testing::ValuesIn(scalar_and_best_levels())),
                         format_name);

// A channel mask of 0 gives that channel the value 0 and divides by nothing.
TEST(KernelChannels, EmptyChannelMaskGivesZero) {
    const PixelFormat formats[] = {PixelFormat{16, 0xF800, 0, 0x001F}, PixelFormat::masks32(0xFF0000, 0, 0xFF),
                                   PixelFormat::masks32(0, 0, 0)};
    // Counts the formats the backend could make, so that a run that tested nothing is reported as
    // skipped and not as passed.
    int made = 0;
    for (const PixelFormat &format : formats) {
        if (!hosttest::backend_makes(format)) continue;
        ++made;
        ReferenceHost host;
        SoftwareSurface &bb = host.create_back_buffer(16, 1, format);
        const int32_t source = host.add_surface(16, 2, format);
        const int32_t mask = host.add_surface(16, 1, format);
        configure(host);
        Rng rng(format.g_mask + format.r_mask);
        for (int32_t x = 0; x < 16; ++x) {
            host.surface(source).set_pixel(x, 0, static_cast<uint32_t>(rng.next()));
            host.surface(source).set_pixel(x, 1, static_cast<uint32_t>(rng.next()));
            // The mask surface repeats row 1 of the source, so both masked kinds face the same
            // mask. Reading it back with pixel() takes the value as stored, cut to the pixel's
            // size.
            host.surface(mask).set_pixel(x, 0, host.surface(source).pixel(x, 1));
        }
        for (const Kernel &k : kKernels) {
            for (int32_t opacity : {128, 255, 1000}) {
                // Sets all bits, those outside the channels included, so that a kernel that leaves
                // them alone fails the last check.
                for (int32_t x = 0; x < 16; ++x) bb.set_pixel(x, 0, 0xFFFFFFFFu);
                Call c;
                c.source = source;
                c.mask = mask;
                c.source_rect = {0, 0, 16, 1};
                c.clip = {0, 0, 16, 1};
                c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 1, 16, 2} : Rect{0, 0, 16, 1};
                c.opacity = opacity;
                SCOPED_TRACE(describe(k, c) + " masks " + std::to_string(format.r_mask) + "/" +
                             std::to_string(format.g_mask));
                // The model takes the destination from the host, so it has to run before invoke
                // draws over it.
                const Outcome want = model(host, k, c);
                ASSERT_EQ(invoke(k, c), 0);
                EXPECT_TRUE(matches(want, bb));
                for (int32_t x = 0; x < 16; ++x) {
                    // No bit may survive outside red and blue; with all masks 0 the whole pixel
                    // has to be 0.
                    EXPECT_EQ(bb.pixel(x, 0) & ~(format.r_mask | format.b_mask), 0u) << "x " << x;
                }
            }
        }
    }
    if (made == 0) GTEST_SKIP() << "the backend makes none of these formats";
}

// In 32-bit builds the scalar routines work on channel values in 32 bits
// where a call's products fit and on channel bits in 64 bits otherwise
// (blend_arith.h): both sides of each limit against the model, at opacities
// around full strength and where the early saturation clamps them.  64-bit
// builds run the in-place loop on all of them.
TEST(KernelChannels, ScalarArithmeticEitherSideOfThe32BitLimits) {
    struct Widths {
        const char *what;
        PixelFormat format;
    };
    // The first six rows come in pairs around a width limit: 8 and 9 bits, 12 and 13, 24 and 25.
    // For example, 0xFFF00000 has 12 bits set and 0xFFF80000 has 13. The last two rows take the 2-
    // and 3-byte routines, the 16-bit channel with two empty channels beside it.
    const Widths formats[] = {
        {"8-bit channels: masked above full in 32 bits", PixelFormat::masks32(0xFF0000u, 0xFF00u, 0xFFu)},
        {"a 9-bit channel: masked above full in 64", PixelFormat::masks32(0x1FF00000u, 0xFF00u, 0xFFu)},
        {"a 12-bit channel: unmasked above full in 32", PixelFormat::masks32(0xFFF00000u, 0xFF00u, 0xFFu)},
        {"a 13-bit channel: unmasked above full in 64", PixelFormat::masks32(0xFFF80000u, 0xFF00u, 0xFFu)},
        {"a 24-bit channel: up to full in 32", PixelFormat::masks32(0xFFFFFF00u, 0xF0u, 0x0Fu)},
        {"a 25-bit channel: 64 throughout", PixelFormat::masks32(0xFFFFFF80u, 0x70u, 0x0Fu)},
        {"a 16-bit channel of a 2-byte pixel", PixelFormat{16, 0xFFFFu, 0, 0}},
        {"3-byte pixels: masked weight out of 256", PixelFormat::rgb24()},
    };
    const int32_t opacities[] = {1, 128, 255, 256, 257, 1000, 65535, 65536, 1 << 20, 1 << 24, INT_MAX - 1, INT_MAX};
    constexpr uint32_t kPixels = 512;
    for (const Widths &row : formats) {
        const Layout l = layout_of(row.format);
        // Seeded by the channel bits, so a failing format gets the same pixels again on the next
        // run.
        Rng rng(l.used_bits());
        // Random pixels, their channels now and then at 0, 1, max - 1 or max.
        auto pixel = [&]() {
            uint32_t p = static_cast<uint32_t>(rng.next()) & l.pixel_bits();
            for (const Channel &ch : l.channel) {
                const uint32_t picks[4] = {0, 1, ch.max - 1, ch.max};
                // An edge value replaces the channel's bits in place; the other bits, stray ones
                // included, stay random. Empty channels are left out because max - 1 would wrap.
                // For a red mask of 0xFFF00000, max is 0xFFF and the shift 20.
                if (ch.max != 0 && rng.chance(3)) p = (p & ~ch.mask) | ((picks[rng.below(4)] << ch.shift) & ch.mask);
            }
            return p;
        };
        std::vector<uint32_t> s(kPixels), m(kPixels), d(kPixels);
        for (uint32_t i = 0; i < kPixels; ++i) {
            s[i] = pixel();
            m[i] = pixel();
            d[i] = pixel();
        }
        auto bytes_of = [&](const std::vector<uint32_t> &pixels) {
            std::vector<uint8_t> out(kPixels * l.bytes);
            for (uint32_t i = 0; i < kPixels; ++i) {
                // Low byte first, the byte order of pixels in a surface: 0x123456 in three bytes
                // becomes 56 34 12.
                for (uint32_t b = 0; b < l.bytes; ++b) out[i * l.bytes + b] = static_cast<uint8_t>(pixels[i] >> (8 * b));
            }
            return out;
        };
        const std::vector<uint8_t> src = bytes_of(s), mask = bytes_of(m), base = bytes_of(d);
        // PixelSize counts from 2-byte pixels: 2, 3 and 4 bytes become 0, 1 and 2.
        const auto size = static_cast<morvane::PixelSize>(l.bytes - 2);
        for (const Kernel &k : kKernels) {
            if (k.weighting == Weighting::MaskSurface) continue;  // the same row routine as the self mask
            for (int32_t opacity : opacities) {
                morvane::RowParams p{};
                // draw_row is called directly and not through invoke, so the test has to bring the
                // opacity into the form the row routines take. blend_pixel below is given the
                // opacity as listed.
                p.opacity = static_cast<uint32_t>(normalised_opacity(k, opacity));
                for (int c = 0; c < 3; ++c) p.channel[c] = l.channel[c].mask;
                // A new copy each time, as draw_row writes its result over the destination.
                std::vector<uint8_t> dst = base;
                morvane::draw_row(morvane::scalar_row_routine(k.mode, k.masked(), size), p, dst.data(), src.data(),
                                  mask.data(), kPixels);
                for (uint32_t i = 0; i < kPixels; ++i) {
                    uint32_t got = 0;
                    for (uint32_t b = 0; b < l.bytes; ++b) got |= static_cast<uint32_t>(dst[i * l.bytes + b]) << (8 * b);
                    const uint32_t want = blend_pixel(k, l, opacity, s[i], m[i], d[i]);
                    ASSERT_EQ(got, want) << row.what << ", " << k.name << " at opacity " << opacity << std::hex
                                         << ": source 0x" << s[i] << ", mask 0x" << m[i] << ", destination 0x"
                                         << d[i];
                }
            }
        }
    }
}

// ---- Worked values. ----

enum Fmt { X888, RGB24, R565, R555, RGBX };

PixelFormat fmt(Fmt f) {
    switch (f) {
        case X888: return PixelFormat::xrgb8888();
        case RGB24: return PixelFormat::rgb24();
        case R565: return PixelFormat::rgb565();
        case R555: return PixelFormat::rgb555();
        case RGBX: return PixelFormat::masks32(0xFF000000u, 0x00FF0000u, 0x0000FF00u);
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

// Nothing is masked off: red and blue must be at most 31 and green at most 63, or they spill into
// other bits. c565(30, 62, 30) is 0xF7DE.
constexpr uint32_t c565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }
constexpr uint32_t c555(uint32_t r, uint32_t g, uint32_t b) { return r << 10 | g << 5 | b; }

// One pixel: source S, mask M (own mask: M is a second pixel of the source
// surface; mask surface: its only pixel), destination D.  Masked rows run
// through both the self-masked and the separately masked kernel.
struct Worked {
    const char *what;
    BlendMode mode;
    bool masked;
    Fmt format;
    int32_t opacity;
    // Raw pixel words in the row's format, bits outside the channels included. m has no effect in
    // unmasked rows. expected covers the whole pixel, so a destination of 0xAB204060 must come out
    // with its top byte 0.
    uint32_t s, m, d, expected;
};

constexpr BlendMode N = BlendMode::Normal;
constexpr BlendMode A = BlendMode::Add;
constexpr BlendMode S = BlendMode::Sub;

// Divisions round down. In 2- and 4-byte pixels at full opacity a mask channel m weighs m * 256 /
// max: 32 of 63 gives 130, 16 of 31 gives 132, 255 of 255 gives 256. In 3-byte pixels the divisor
// is 256, so 0xFF weighs 255 and white over black ends at 0xFE. A blend is (s * w + d * (256 - w))
// / 256: with weights 128 and 64, red gives (192 * 128 + 240 * 128) / 256 = 216 = 0xD8 and green
// (128 * 64 + 240 * 192) / 256 = 212 = 0xD4.
const Worked kWorked[] = {
    // Opacity blend.
    {"opacity 1 takes one step off a full destination", N, false, X888, 1, 0, 0, 0xFFFFFF, 0xFEFEFE},
    {"opacity 1, 3-byte", N, false, RGB24, 1, 0, 0, 0xFFFFFF, 0xFEFEFE},
    {"opacity 1, 5-6-5", N, false, R565, 1, 0, 0, 0xFFFF, c565(30, 62, 30)},
    {"opacity 128, white over black", N, false, X888, 128, 0xFFFFFF, 0, 0, 0x7F7F7F},
    {"opacity 128, black over white", N, false, X888, 128, 0, 0, 0xFFFFFF, 0x7F7F7F},
    {"opacity 128, 6-bit green 63 over 0", N, false, R565, 128, c565(0, 63, 0), 0, 0, c565(0, 31, 0)},
    {"equal channels keep their value, top byte cleared", N, false, X888, 77, 0x00123456, 0, 0xFF123456, 0x123456},
    {"opacity 255 copies the source", N, false, X888, 255, 0x123456, 0, 0xFF654321, 0x123456},
    {"opacity above 255 is full", N, false, X888, 1000, 0x123456, 0, 0xFF654321, 0x123456},
    {"opacity above 255 is full, 5-5-5", N, false, R555, INT_MAX, c555(1, 2, 3), 0, 0xFFFF, c555(1, 2, 3)},
    // Additive and subtractive.
    {"small products vanish (add)", A, false, X888, 100, 0x020202, 0, 0x102030, 0x102030},
    {"small products vanish (sub)", S, false, X888, 100, 0x020202, 0, 0x102030, 0x102030},
    {"5-6-5 red 20 + 20 stops at 31", A, false, R565, 255, c565(20, 0, 0), 0, c565(20, 10, 5), c565(31, 10, 5)},
    {"5-6-5 green 10 - 40 stops at 0", S, false, R565, 255, c565(0, 40, 0), 0, c565(3, 10, 5), c565(3, 0, 5)},
    {"3-byte opacity 128: 200 + 255", A, false, RGB24, 128, 0xFFFFFF, 0, 0xC8C8C8, 0xFFFFFF},
    {"3-byte opacity 128: 200 - 255", S, false, RGB24, 128, 0xFFFFFF, 0, 0xC8C8C8, 0x494949},
    {"blue source subtracted", S, false, X888, 255, 0x0000FF, 0, 0x808080, 0x808000},
    {"blue source added", A, false, X888, 255, 0x0000FF, 0, 0x808080, 0x8080FF},
    {"red source subtracted", S, false, X888, 255, 0xFF0000, 0, 0x808080, 0x008080},
    // Opacity above 256 saturates instead of wrapping the scaled source.
    {"3-byte add, opacity 1000: t = 390", A, false, RGB24, 1000, 0x646464, 0, 0, 0xFFFFFF},
    {"3-byte sub, opacity 1000: t = 390", S, false, RGB24, 1000, 0x646464, 0, 0xC8C8C8, 0},
    {"5-6-5 sub, opacity 1000: green t = 156", S, false, R565, 1000, c565(0, 40, 0), 0, c565(0, 63, 0), 0},
    {"add at the largest opacity", A, false, X888, INT_MAX, 0x010101, 0, 0, 0xFFFFFF},
    {"sub at the largest opacity", S, false, X888, INT_MAX, 0x010101, 0, 0xFFFFFF, 0},
    {"opacity 256 is full too", A, false, X888, 256, 0x102030, 0, 0x010101, 0x112131},

    // Masked opacity blend: the pixel as its own mask.
    {"own mask, channel weights 256, 128, 0", N, true, X888, 255, 0xFF8000, 0xFF8000, 0x204060, 0xFF6060},
    {"own mask, top byte cleared", N, true, X888, 255, 0xFF8000, 0xFF8000, 0xAB204060, 0xFF6060},
    {"own mask, 3-byte full byte weighs 255", N, true, RGB24, 255, 0xFF8000, 0xFF8000, 0x204060, 0xFE6060},
    {"white on black, white mask", N, true, X888, 255, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF},
    {"white on black, white mask, 5-6-5", N, true, R565, 255, 0xFFFF, 0xFFFF, 0, 0xFFFF},
    {"white on black, white mask, 3-byte", N, true, RGB24, 255, 0xFFFFFF, 0xFFFFFF, 0, 0xFEFEFE},
    {"5-6-5 green weight 130", N, true, R565, 255, c565(31, 32, 0), c565(31, 32, 0), c565(4, 16, 12),
     c565(31, 24, 12)},
    {"5-5-5 green weight 132, bit 15 cleared", N, true, R555, 255, c555(31, 16, 0), c555(31, 16, 0),
     0x8000 | c555(0, 0, 31), c555(31, 8, 31)},
    {"opacity 128, white mask", N, true, X888, 128, 0xFFFFFF, 0xFFFFFF, 0, 0x7F7F7F},
    {"opacity 128, white mask, 3-byte weight 127", N, true, RGB24, 128, 0xFFFFFF, 0xFFFFFF, 0, 0x7E7E7E},
    {"opacity 128, grey own mask", N, true, X888, 128, 0x808080, 0x808080, 0, 0x202020},
    {"opacity 128, grey own mask, 3-byte", N, true, RGB24, 128, 0x808080, 0x808080, 0, 0x202020},
    {"black mask keeps the channels, clears the rest", N, true, X888, 255, 0xFFFFFF, 0, 0xAB123456, 0x123456},
    {"mask weights 128, 64, 32", N, true, X888, 255, 0xC08040, 0x804020, 0xF0F0F0, 0xD8D4DA},
    {"mask weights 128, 64, 32, 3-byte", N, true, RGB24, 255, 0xC08040, 0x804020, 0xF0F0F0, 0xD8D4DA},
    {"white mask copies the source", N, true, X888, 255, 0x123456, 0xFFFFFF, 0x654321, 0x123456},
    {"white mask, 3-byte: 0x56 over 0x21 gives 0x55", N, true, RGB24, 255, 0x123456, 0xFFFFFF, 0x654321, 0x123455},
    {"grey mask, opacity 128", N, true, X888, 128, 0xFFFFFF, 0x808080, 0, 0x3F3F3F},
    {"grey mask, opacity 128, 3-byte", N, true, RGB24, 128, 0xFFFFFF, 0x808080, 0, 0x3F3F3F},
    {"5-6-5 mask (31, 0, 16)", N, true, R565, 255, 0xFFFF, c565(31, 0, 16), 0, c565(31, 0, 15)},
    {"5-6-5 mask (16, 32, 8)", N, true, R565, 255, 0xFFFF, c565(16, 32, 8), 0, c565(15, 31, 7)},
    {"5-5-5 mask (31, 16, 0), bit 15 cleared", N, true, R555, 255, 0x7FFF, c555(31, 16, 0), 0x8000 | c555(0, 0, 31),
     c555(31, 15, 31)},
    {"opacity above 255 is full", N, true, X888, 1000, 0xFFFFFF, 0x808080, 0, 0x7F7F7F},
    {"top-byte channel weighed like the others", N, true, RGBX, 255, 0xFFFFFF00, 0x80808000, 0, 0x7F7F7F00},

    // Masked additive and subtractive.
    {"own mask add", A, true, X888, 255, 0xFF8000, 0xFF8000, 0x204060, 0xFF8060},
    {"own mask sub", S, true, X888, 255, 0xFF8000, 0xFF8000, 0x204060, 0x000060},
    {"own mask add, 3-byte", A, true, RGB24, 255, 0xFF8000, 0xFF8000, 0x204060, 0xFF8060},
    {"own mask sub, 3-byte", S, true, RGB24, 255, 0xFF8000, 0xFF8000, 0x204060, 0x000060},
    {"own mask add, 5-6-5 green weight 130", A, true, R565, 255, c565(31, 32, 0), c565(31, 32, 0), c565(4, 16, 12),
     c565(31, 32, 12)},
    {"own mask sub, 5-6-5", S, true, R565, 255, c565(31, 32, 0), c565(31, 32, 0), c565(4, 16, 12), c565(0, 0, 12)},
    {"white from white", S, true, X888, 255, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0},
    {"white from white, 5-6-5", S, true, R565, 255, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    {"white from white, 3-byte takes 254", S, true, RGB24, 255, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x010101},
    {"grey 0xC0 added to 0x80", A, true, X888, 255, 0xC0C0C0, 0xC0C0C0, 0x808080, 0xFFFFFF},
    {"grey 0xC0 added to 0x80, 3-byte", A, true, RGB24, 255, 0xC0C0C0, 0xC0C0C0, 0x808080, 0xFFFFFF},
    {"grey 0x80 from 0xC0", S, true, X888, 255, 0x808080, 0x808080, 0xC0C0C0, 0x808080},
    {"grey 0x80 from 0xC0, 3-byte", S, true, RGB24, 255, 0x808080, 0x808080, 0xC0C0C0, 0x808080},
    {"opacity 128, white added to black", A, true, X888, 128, 0xFFFFFF, 0xFFFFFF, 0, 0x7F7F7F},
    {"opacity 128, white added to black, 3-byte", A, true, RGB24, 128, 0xFFFFFF, 0xFFFFFF, 0, 0x7E7E7E},
    {"opacity 128, white from white", S, true, X888, 128, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x808080},
    {"opacity 128, white from white, 3-byte", S, true, RGB24, 128, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x818181},
    {"white through grey mask, added", A, true, X888, 255, 0xFFFFFF, 0x808080, 0, 0x7F7F7F},
    {"white through grey mask, added, 3-byte", A, true, RGB24, 255, 0xFFFFFF, 0x808080, 0, 0x7F7F7F},
    {"white through grey mask, subtracted", S, true, X888, 255, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080},
    {"white through grey mask, subtracted, 3-byte", S, true, RGB24, 255, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080},
    {"black mask adds nothing, clears the rest", A, true, X888, 255, 0xFFFFFF, 0, 0xAB000000, 0},
    {"black mask subtracts nothing, clears the rest", S, true, X888, 255, 0xFFFFFF, 0, 0xAB102030, 0x102030},
    {"mask (0x80, 0x40, 0x20) add", A, true, X888, 255, 0xC08040, 0x804020, 0xF0F0F0, 0xFFFFF8},
    {"mask (0x80, 0x40, 0x20) sub", S, true, X888, 255, 0xC08040, 0x804020, 0xF0F0F0, 0x90D0E8},
    {"mask (0x80, 0x40, 0x20) add, 3-byte", A, true, RGB24, 255, 0xC08040, 0x804020, 0xF0F0F0, 0xFFFFF8},
    {"mask (0x80, 0x40, 0x20) sub, 3-byte", S, true, RGB24, 255, 0xC08040, 0x804020, 0xF0F0F0, 0x90D0E8},
    {"white mask add", A, true, X888, 255, 0x123456, 0xFFFFFF, 0x654321, 0x777777},
    {"white mask add, 3-byte", A, true, RGB24, 255, 0x123456, 0xFFFFFF, 0x654321, 0x767676},
    {"white mask sub", S, true, X888, 255, 0x123456, 0xFFFFFF, 0x654321, 0x530F00},
    {"white mask sub, 3-byte", S, true, RGB24, 255, 0x123456, 0xFFFFFF, 0x654321, 0x541000},
    {"mask (0, 0xFF, 0x80) add", A, true, X888, 255, 0xFFFFFF, 0x00FF80, 0x808080, 0x80FFFF},
    {"mask (0, 0xFF, 0x80) sub", S, true, X888, 255, 0xFFFFFF, 0x00FF80, 0x808080, 0x800001},
    {"mask (0, 0xFF, 0x80) add, 3-byte", A, true, RGB24, 255, 0xFFFFFF, 0x00FF80, 0x808080, 0x80FFFF},
    {"mask (0, 0xFF, 0x80) sub, 3-byte", S, true, RGB24, 255, 0xFFFFFF, 0x00FF80, 0x808080, 0x800001},
    {"opacity 128 white mask add", A, true, X888, 128, 0x808080, 0xFFFFFF, 0x404040, 0x808080},
    {"opacity 128 white mask add, 3-byte", A, true, RGB24, 128, 0x808080, 0xFFFFFF, 0x404040, 0x7F7F7F},
    {"opacity 128 white mask sub", S, true, X888, 128, 0x808080, 0xFFFFFF, 0x404040, 0},
    {"opacity 128 white mask sub, 3-byte", S, true, RGB24, 128, 0x808080, 0xFFFFFF, 0x404040, 0x010101},
    {"5-6-5 mask (31, 32, 0) add", A, true, R565, 255, 0xFFFF, c565(31, 32, 0), c565(10, 20, 30), c565(31, 51, 30)},
    {"5-6-5 mask (31, 32, 0) sub", S, true, R565, 255, 0xFFFF, c565(31, 32, 0), c565(10, 20, 30), c565(0, 0, 30)},
    // Opacity above 256: weights above 256, weighted source saturating.
    {"3-byte add, opacity 1000: s * w past 16 bits", A, true, RGB24, 1000, 0x808080, 0xFFFFFF, 0, 0xFFFFFF},
    {"3-byte sub, opacity 1000", S, true, RGB24, 1000, 0x808080, 0xFFFFFF, 0xFFFFFF, 0},
    {"add, opacity 1000, white mask: t = 250", A, true, X888, 1000, 0x404040, 0xFFFFFF, 0, 0xFAFAFA},
    {"3-byte add, opacity 1000: w = 996, t = 249", A, true, RGB24, 1000, 0x404040, 0xFFFFFF, 0, 0xF9F9F9},
    {"add at the largest opacity, mask 1", A, true, X888, INT_MAX, 0x010101, 0x010101, 0, 0xFFFFFF},
    {"sub at the largest opacity, white mask", S, true, X888, INT_MAX, 0x010101, 0xFFFFFF, 0xFFFFFF, 0},
    {"top-byte channel added like the others", A, true, RGBX, 255, 0x40404000, 0x80808000, 0x10101000, 0x30303000},
};

TEST(KernelWorkedValues, PinTheArithmetic) {
    for (const Worked &row : kWorked) {
        for (const Kernel &k : kKernels) {
            // A masked row runs on the kernels of both mask kinds, an unmasked row on the kernels
            // of its mode that use no mask.
            if (k.mode != row.mode || k.masked() != row.masked) continue;
            SCOPED_TRACE(std::string(k.name) + ": " + row.what);
            const PixelFormat format = fmt(row.format);
            // The model is checked against the table first, in formats the backend cannot make as
            // well, so a failure tells whether the reference or the kernel is off. An unmasked add
            // or subtraction uses t = s * opacity / 256, rounded down: 100 at opacity 1000 gives
            // 390, and the sum stops at 255; 255 at opacity 128 gives 127, and 200 - 127 is 73, or
            // 0x49.
            EXPECT_EQ(blend_pixel(k, layout_of(format), row.opacity, row.s, row.m, row.d), row.expected)
                << "the reference disagrees";
            if (!hosttest::backend_makes(format)) continue;
            ReferenceHost host;
            SoftwareSurface &bb = host.create_back_buffer(1, 1, format);
            const int32_t source = host.add_surface(1, 2, format);
            const int32_t mask = host.add_surface(1, 1, format);
            // configure passes on a record that counts the surfaces, so it follows the last
            // add_surface.
            configure(host);
            host.surface(source).set_pixel(0, 0, row.s);
            // The mask pixel goes to both places a mask can come from: the second pixel of the
            // source for the self mask, the mask surface for the other kind. mask_rect below then
            // picks the one the kernel reads.
            host.surface(source).set_pixel(0, 1, row.m);
            host.surface(mask).set_pixel(0, 0, row.m);
            bb.set_pixel(0, 0, row.d);
            Call c;
            c.source = source;
            c.mask = mask;
            c.source_rect = {0, 0, 1, 1};
            c.clip = {0, 0, 1, 1};
            c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 1, 1, 2} : Rect{0, 0, 1, 1};
            c.opacity = row.opacity;
            ASSERT_EQ(invoke(k, c), 0);
            // The full pixel is compared, so stray destination bits, such as bit 15 in the 5-5-5
            // rows, must be gone.
            EXPECT_EQ(bb.pixel(0, 0), row.expected) << std::hex << "source 0x" << row.s << " mask 0x" << row.m
                                                     << " destination 0x" << row.d;
        }
    }
}

}  // namespace
}  // namespace ktest
