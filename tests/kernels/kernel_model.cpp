/*
 * Computes, pixel by pixel in plain integers, the picture and the host calls that a blending
 * kernel should produce, and compares them with what the real kernel did. A test builds a Scene,
 * takes an Outcome from model, runs the kernel through invoke, then checks the back buffer with
 * matches, the calls with expected_log and the locks with expect_settled. The model has to run
 * before the kernel because it copies the back buffer as its destination. Scene contents come from
 * a seeded generator, so a failing case can be repeated.
 */
#include "kernel_model.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "plugin/exports.h"
#include "tests/support/backend.h"

namespace ktest {
namespace {

// Reduces a 64-bit result modulo 2^32, so that INT_MAX + 1 becomes INT_MIN. Rectangle arithmetic
// goes through here because the same overflow in int32_t would be undefined behaviour.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string rect_text(const Rect &r) {
    std::ostringstream out;
    out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
    return out.str();
}

}  // namespace

// Picks the exported function by weighting and then by mode. Self-mask kernels receive no mask
// number, and unmasked ones no mask rectangle either, so those fields of the call have no effect
// there.
int32_t invoke(const Kernel &k, const Call &c) {
    using namespace morvane;
    const bool key = c.use_color_key;
    switch (k.weighting) {
        case Weighting::None:
            switch (k.mode) {
                case BlendMode::Normal: return BlendNormal(c.source, c.x, c.y, c.source_rect, c.clip, c.opacity, key);
                case BlendMode::Add: return BlendAdd(c.source, c.x, c.y, c.source_rect, c.clip, c.opacity, key);
                case BlendMode::Sub: return BlendSub(c.source, c.x, c.y, c.source_rect, c.clip, c.opacity, key);
            }
            break;
        case Weighting::SelfMask:
            switch (k.mode) {
                case BlendMode::Normal:
                    return BlendNormalSelfMask(c.source, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity, key);
                case BlendMode::Add:
                    return BlendAddSelfMask(c.source, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity, key);
                case BlendMode::Sub:
                    return BlendSubSelfMask(c.source, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity, key);
            }
            break;
        case Weighting::MaskSurface:
            switch (k.mode) {
                case BlendMode::Normal:
                    return BlendNormalMask(c.source, c.mask, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity,
                                           key);
                case BlendMode::Add:
                    return BlendAddMask(c.source, c.mask, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity,
                                        key);
                case BlendMode::Sub:
                    return BlendSubMask(c.source, c.mask, c.x, c.y, c.source_rect, c.clip, c.mask_rect, c.opacity,
                                        key);
            }
            break;
    }
    // Reached only when no case matches. The result -2 differs from the 0 and -1 that the tests
    // expect.
    ADD_FAILURE() << "no such kernel";
    return -2;
}

std::string describe(const Kernel &k, const Call &c) {
    std::ostringstream out;
    out << k.name << "(source " << c.source;
    if (k.weighting == Weighting::MaskSurface) out << ", mask " << c.mask;
    out << ", x " << c.x << ", y " << c.y << ", source " << rect_text(c.source_rect) << ", clip "
        << rect_text(c.clip);
    if (k.masked()) out << ", mask " << rect_text(c.mask_rect);
    out << ", opacity " << c.opacity << ", key " << (c.use_color_key ? "yes" : "no") << ")";
    return out.str();
}

// Brings opacity to a scale where 256 is full, so that dividing by 256 gives the source back
// exactly: 255 becomes 256, while 254 stays 254. Add and Sub keep larger values, so 512 applies
// the source twice.
uint64_t normalised_opacity(const Kernel &k, int32_t opacity) {
    if (opacity < 1) return 0;
    if (opacity == 255) return 256;
    // A weighted mean cannot weigh the source above full.
    if (k.mode == BlendMode::Normal && opacity > 255) return 256;
    return static_cast<uint64_t>(opacity);
}

// Scales opacity a by mask channel m. With 5-bit channels and full opacity, m = 31 gives 31 * 256
// / 31 = 256. The byte path divides by 256 instead, so a full mask byte reaches only 255, and a
// source value of 200 over 0 is drawn as 199.
uint64_t mask_weight(uint64_t m, uint64_t a, uint64_t max, bool byte_path) {
    if (byte_path) return m * a / 256;
    return max == 0 ? 0 : m * a / max;
}

// Blends one channel with weight w out of 256, rounding down. Normal with s = 200, d = 100 and w =
// 128 gives (25600 + 12800) / 256 = 150; it needs w of at most 256, because 256 - w is unsigned
// and would wrap.
uint64_t blend_channel(BlendMode mode, uint64_t s, uint64_t d, uint64_t w, uint64_t max) {
    switch (mode) {
        case BlendMode::Normal: return (s * w + d * (256 - w)) / 256;
        // Saturates at the channel's maximum: 20 + 31 in a 5-bit channel is 51 and becomes 31, so
        // the sum cannot spill into the neighbouring channel.
        case BlendMode::Add: return std::min(d + s * w / 256, max);
        case BlendMode::Sub: {
            const uint64_t t = s * w / 256;
            // The comparison comes first because an unsigned difference below zero would wrap to a
            // huge value.
            return d > t ? d - t : 0;
        }
    }
    return 0;
}

// 24-bit pixels get fixed masks whatever the format says, 16-bit masks lose the bits above the
// pixel, and 32-bit masks are taken as they are. Other depths return a default Layout.
Layout layout_of(const refhost::PixelFormat &f) {
    Layout l;
    uint32_t masks[3] = {f.r_mask, f.g_mask, f.b_mask};
    switch (f.bits) {
        case 16:
            l.bytes = 2;
            for (uint32_t &m : masks) m &= 0xFFFF;
            break;
        case 24:
            l.bytes = 3;
            masks[0] = 0xFF0000;
            masks[1] = 0xFF00;
            masks[2] = 0xFF;
            l.byte_path = true;
            break;
        case 32: l.bytes = 4; break;
        default: return Layout{};
    }
    // For the green mask 0x07E0 the shift is 5 and the maximum 0x07E0 >> 5 = 63. An empty mask is
    // skipped because the search for its lowest set bit would find none.
    for (int c = 0; c < 3; ++c) {
        Channel &ch = l.channel[c];
        ch.mask = masks[c];
        if (ch.mask != 0) {
            while (((ch.mask >> ch.shift) & 1u) == 0) ++ch.shift;
            ch.max = ch.mask >> ch.shift;
        }
    }
    l.key_mask = l.byte_path ? 0xFFFFFFu : l.used_bits();
    return l;
}

std::vector<NamedFormat> drawing_formats() {
    using refhost::PixelFormat;
    return {
        {"rgb565", PixelFormat::rgb565()},
        {"rgb555", PixelFormat::rgb555()},
        {"rgb24", PixelFormat::rgb24()},
        {"xrgb8888", PixelFormat::xrgb8888()},
        {"rgbx8888", PixelFormat::masks32(0xFF000000u, 0x00FF0000u, 0x0000FF00u)},
        {"x2rgb10", PixelFormat::masks32(0x3FF00000u, 0x000FFC00u, 0x000003FFu)},
        {"rgb10x2", PixelFormat::masks32(0xFFC00000u, 0x003FF000u, 0x00000FFCu)},
    };
}

// Takes raw channel values, not 8-bit colours: white in rgb565 is 31, 63, 31 and packs to 0xFFFF.
// Bits beyond a channel's range are cut off by its mask.
uint32_t pack(const Layout &l, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t v[3] = {red, green, blue};
    uint32_t p = 0;
    for (int c = 0; c < 3; ++c) p |= (v[c] << l.channel[c].shift) & l.channel[c].mask;
    return p;
}

uint32_t channel_value(const Channel &ch, uint32_t pixel) { return (pixel & ch.mask) >> ch.shift; }

// Each channel is weighted by the same channel of the mask pixel, so a coloured mask acts
// differently on red, green and blue. Bits outside the channels come out as zero, whatever source
// and destination hold there.
uint32_t blend_pixel(const Kernel &k, const Layout &l, int32_t opacity, uint32_t s, uint32_t m, uint32_t d) {
    const uint64_t a = normalised_opacity(k, opacity);
    uint32_t out = 0;
    for (const Channel &ch : l.channel) {
        if (ch.mask == 0) continue;
        const uint64_t w = k.masked() ? mask_weight(channel_value(ch, m), a, ch.max, l.byte_path) : a;
        const uint64_t v = blend_channel(k.mode, channel_value(ch, s), channel_value(ch, d), w, ch.max);
        out |= static_cast<uint32_t>(v) << ch.shift;
    }
    // The 3-byte path writes three whole bytes; there is nothing outside them.
    return out;
}

// A key equal to kNoColorKey counts as no key. Otherwise only the bits of key_mask are compared,
// which for a 24-bit pixel are all three bytes.
bool keyed(const Layout &l, std::optional<uint32_t> key, uint32_t s) {
    if (!key || *key == morvane::kNoColorKey) return false;
    return (s & l.key_mask) == (*key & l.key_mask);
}

// Straight from the rows: the tables read hundreds of thousands of pixels.
Picture picture_of(const refhost::SoftwareSurface &surface) {
    // Bytes are gathered lowest first, so 0x34 0x12 becomes 0x1234. Bits outside the channels are
    // kept, which lets a comparison notice changes there too.
    Picture p;
    p.width = surface.width();
    p.height = surface.height();
    const size_t bytes = surface.format().bytes_per_pixel();
    p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    uint32_t *out = p.pixels.data();
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t *in = surface.row(y);
        for (int32_t x = 0; x < p.width; ++x, in += bytes) {
            uint32_t v = 0;
            for (size_t b = 0; b < bytes; ++b) v |= uint32_t{in[b]} << (8 * b);
            *out++ = v;
        }
    }
    return p;
}

// The counterpart of picture_of. The loops follow the picture's size, so the surface must be at
// least that large.
void write_picture(refhost::SoftwareSurface &surface, const Picture &picture) {
    const size_t bytes = surface.format().bytes_per_pixel();
    const uint32_t *in = picture.pixels.data();
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t *out = surface.row(y);
        for (int32_t x = 0; x < picture.width; ++x, out += bytes) {
            const uint32_t v = *in++;
            for (size_t b = 0; b < bytes; ++b) out[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
}

// Starts from a copy of the back buffer, so an early return means an unchanged picture. calls_host
// is set only once opacity and clip let the call through, which separates a silent return from a
// call that locks but draws nothing.
Outcome model(const Kernel &k, const Call &c, const refhost::PixelFormat &format, const Picture &bb,
              const Picture &src, const Picture &mask, std::optional<uint32_t> key) {
    Outcome out;
    out.back_buffer = bb;
    out.origin.assign(bb.pixels.size(), Origin{});
    if (normalised_opacity(k, c.opacity) == 0) return out;

    int32_t dx = c.x, dy = c.y;
    int32_t sl = c.source_rect.left, st = c.source_rect.top;
    int32_t ml = c.mask_rect.left, mt = c.mask_rect.top;
    const Rect &clip = c.clip;
    int32_t right = wrap(int64_t{dx} + wrap(int64_t{c.source_rect.right} - sl));
    int32_t bottom = wrap(int64_t{dy} + wrap(int64_t{c.source_rect.bottom} - st));
    // The comparisons are not symmetrical: an area ending exactly on the clip's left passes and
    // turns out empty later, while one starting on the clip's right is rejected here.
    if (right < clip.left || bottom < clip.top || dx >= clip.right || dy >= clip.bottom) return out;
    out.calls_host = true;

    // With x = -1 and a clip starting at 4 the excess is 5, so source and mask both move 5 columns
    // to stay aligned with the destination. The right edge was computed from the unmoved position
    // and must not be derived again from the new dx.
    const int32_t left_over = wrap(int64_t{clip.left} - dx);
    if (left_over > 0) {
        sl = wrap(int64_t{sl} + left_over);
        ml = wrap(int64_t{ml} + left_over);
        dx = clip.left;
    }
    const int32_t top_over = wrap(int64_t{clip.top} - dy);
    if (top_over > 0) {
        st = wrap(int64_t{st} + top_over);
        mt = wrap(int64_t{mt} + top_over);
        dy = clip.top;
    }
    right = std::min<int32_t>(right, clip.right);
    bottom = std::min<int32_t>(bottom, clip.bottom);
    const int32_t width = wrap(int64_t{right} - dx);
    const int32_t height = wrap(int64_t{bottom} - dy);

    const Layout l = layout_of(format);
    // calls_host stays true here, because the kernel is still expected to lock and unlock.
    if (l.bytes == 0 || width <= 0 || height <= 0) return out;

    // Column i of the area lies at dx + i; columns that would wrap past
    // 2^31 land at negative positions, outside every surface.
    const int64_t y_end = std::min<int64_t>(int64_t{dy} + height, bb.height);
    const int64_t x_end = std::min<int64_t>(int64_t{dx} + width, bb.width);
    for (int64_t y = std::max<int64_t>(dy, 0); y < y_end; ++y) {
        const int64_t row = y - dy;
        for (int64_t x = std::max<int64_t>(dx, 0); x < x_end; ++x) {
            const int64_t col = x - dx;
            const int64_t sx = sl + col, sy = st + row;
            const int64_t mx = ml + col, my = mt + row;
            // Positions outside the source or mask picture are skipped, not clamped, so the back
            // buffer keeps its pixel there.
            if (!src.contains(sx, sy)) continue;
            if (k.masked() && !mask.contains(mx, my)) continue;
            const size_t at = static_cast<size_t>(y * bb.width + x);
            Origin &o = out.origin[at];
            o.s = src.at(sx, sy);
            o.m = k.masked() ? mask.at(mx, my) : 0;
            if (keyed(l, key, o.s)) {
                o.kind = Origin::Keyed;
                continue;
            }
            o.kind = Origin::Drawn;
            out.back_buffer.pixels[at] = blend_pixel(k, l, c.opacity, o.s, o.m, bb.pixels[at]);
        }
    }
    return out;
}

// Surface numbers that the kernel uses must exist in the host. A self mask, or a mask number equal
// to the source's, reuses the source picture.
Outcome model(refhost::ReferenceHost &host, const Kernel &k, const Call &c) {
    refhost::SoftwareSurface &src = host.surface(c.source);
    const Picture source = picture_of(src);
    const bool own_mask = k.weighting == Weighting::SelfMask || c.mask == c.source;
    const Picture mask = k.masked() && !own_mask ? picture_of(host.surface(c.mask)) : source;
    const std::optional<uint32_t> key = c.use_color_key ? src.color_key() : std::nullopt;
    return model(k, c, host.back_buffer().format(), picture_of(host.back_buffer()), source, mask, key);
}

::testing::AssertionResult matches(const Outcome &expected, const refhost::SoftwareSurface &got_surface) {
    const Picture got = picture_of(got_surface);
    return matches(expected, got);
}

::testing::AssertionResult matches(const Outcome &expected, const Picture &got) {
    const Picture &want = expected.back_buffer;
    if (got.width != want.width || got.height != want.height) {
        return ::testing::AssertionFailure() << "back buffer size changed";
    }
    size_t wrong = 0;
    std::ostringstream out;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        if (got.pixels[i] == want.pixels[i]) continue;
        // Later differences are still counted for the total but not printed.
        if (++wrong > 6) continue;
        const Origin &o = expected.origin[i];
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(want.width));
        const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(want.width));
        out << "\n  (" << x << ", " << y << "): ";
        switch (o.kind) {
            case Origin::Untouched: out << "should be untouched"; break;
            case Origin::Keyed: out << "keyed source " << hex(o.s) << ", should be untouched"; break;
            case Origin::Drawn: out << "source " << hex(o.s) << " mask " << hex(o.m); break;
        }
        out << ", expected " << hex(want.pixels[i]) << " got " << hex(got.pixels[i]);
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " of " << want.pixels.size() << " pixels differ" << out.str();
}

// Surfaces are accessed first, then the key is asked for, then the locks follow; unlocks come in
// the order of the locks. A lock that fails is still listed, but gets no unlock of its own.
std::vector<std::string> expected_log(const Kernel &k, const Call &c, Stop stop) {
    const std::string src = "s" + std::to_string(c.source);
    const std::string msk = "s" + std::to_string(c.mask);
    // Equal numbers behave as the self-masked kernel: two surfaces only.
    const bool third = k.weighting == Weighting::MaskSurface && c.mask != c.source;
    std::vector<std::string> log = {"backbuffer", "access " + src};
    if (third) log.push_back("access " + msk);
    // One list serves whichever interface is null, because every surface is accessed before the
    // call gives up.
    if (stop == Stop::NullInterface) return log;
    if (c.use_color_key) log.push_back("colorkey " + src + " 8");
    log.push_back("lock bb");
    if (stop == Stop::BackBufferLock) return hosttest::seen_by_host(log);
    log.push_back("lock " + src);
    if (stop == Stop::SourceLock) {
        log.push_back("unlock bb");
        return hosttest::seen_by_host(log);
    }
    if (third) log.push_back("lock " + msk);
    log.push_back("unlock bb");
    log.push_back("unlock " + src);
    if (third && stop != Stop::MaskLock) log.push_back("unlock " + msk);
    return hosttest::seen_by_host(log);
}

void expect_settled(refhost::ReferenceHost &host) {
    auto check = [](refhost::SoftwareSurface &s) {
        EXPECT_FALSE(s.locked()) << s.name() << " left locked";
        EXPECT_TRUE(s.guards_intact()) << s.name() << ": a byte outside the pixel rows changed";
        for (const std::string &e : s.protocol_errors()) ADD_FAILURE() << s.name() << ": " << e;
    };
    check(host.back_buffer());
    for (int32_t n = 0; n < host.surface_count(); ++n) check(host.surface(n));
}

void configure(refhost::ReferenceHost &host) { ASSERT_EQ(host.configure(SetScriptSDK), 0); }

void fill_random(refhost::SoftwareSurface &surface, Rng &rng) {
    const uint32_t bytes = surface.format().bytes_per_pixel();
    // Shifting a 32-bit one by 32 would be undefined, so 4-byte pixels get their mask directly; 3
    // bytes give 0xFFFFFF.
    const uint32_t bits = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    for (int32_t y = 0; y < surface.height(); ++y) {
        for (int32_t x = 0; x < surface.width(); ++x) {
            surface.set_pixel(x, y, static_cast<uint32_t>(rng.next()) & bits);
        }
    }
}

Scene::Scene(const refhost::PixelFormat &format, int32_t w, int32_t h, uint64_t seed, int32_t bb_pitch,
             int32_t source_pitch, int32_t mask_pitch)
    : bb(host.create_back_buffer(w, h, format, bb_pitch)), width(w), height(h) {
    // The order of creation gives the source number 0 and the mask number 1, as the tests assume.
    // The source is twice as tall so that its lower half can hold a self mask.
    host.add_surface(w, 2 * h, format, source_pitch);
    host.add_surface(w, h, format, mask_pitch);
    Rng rng(seed);
    fill_random(bb, rng);
    fill_random(host.surface(0), rng);
    fill_random(host.surface(1), rng);
    configure(host);
}

uint64_t Rng::next() {
    // splitmix64: the same sequence for the same case number on every platform.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included, and lo must not exceed hi. For -2 and 3 the span is 6, and the
// remainders 0 to 5 map to -2 to 3. The 64-bit span also holds the 2^32 values of the full range.
int32_t Rng::between(int32_t lo, int32_t hi) {
    const uint64_t span = static_cast<uint64_t>(int64_t{hi} - lo) + 1;
    return wrap(int64_t{lo} + static_cast<int64_t>(next() % span));
}

std::vector<morvane::SimdLevel> available_levels() {
    using morvane::SimdLevel;
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2}) {
        // Relies on SimdLevel comparing in ascending order: a processor at SSE2 yields Scalar and
        // SSE2 but not AVX2.
        if (level <= morvane::cpu_simd_level()) levels.push_back(level);
    }
    return levels;
}

}  // namespace ktest
