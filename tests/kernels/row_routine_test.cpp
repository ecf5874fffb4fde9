// The vector row routines against the scalar ones, bit for bit, at every
// level this CPU has: every channel value against every weight, seeded rows
// of every length up to 100 pixels at every byte offset with keyed pixels
// and stray bits, each pixel of a step keyed alone, calls of whole-screen
// size, and 16-bit formats whose masks reach above bit 15 through the whole
// kernels.  Then the choice of routine and the MORVANE_SIMD cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel_model.h"
#include "tests/support/backend.h"
#include "kernels/row_routines_vector.h"

namespace ktest {
namespace {

using morvane::PixelSize;
using morvane::RowParams;
using morvane::RowRoutine;
using morvane::SimdLevel;
using morvane::VectorLayout;
using refhost::PixelFormat;

// Layouts the vector routines serve.
struct RowFormat {
    const char *name;
    PixelSize size;
    uint32_t channel[3];
    size_t bytes() const { return static_cast<size_t>(size) + 2; }
    uint32_t used() const { return channel[0] | channel[1] | channel[2]; }
};

const RowFormat kVectorFormats[] = {
    {"5-6-5", PixelSize::Bytes2, {0xF800, 0x07E0, 0x001F}},
    {"5-5-5", PixelSize::Bytes2, {0x7C00, 0x03E0, 0x001F}},
    {"5-6-5 blue high", PixelSize::Bytes2, {0x001F, 0x07E0, 0xF800}},
    {"5-5-5 in the top bits", PixelSize::Bytes2, {0xF800, 0x07C0, 0x003E}},
    {"3-byte", PixelSize::Bytes3, {0xFF0000, 0xFF00, 0xFF}},
    {"x8r8g8b8", PixelSize::Bytes4, {0xFF0000, 0xFF00, 0xFF}},
    {"r8g8b8x8", PixelSize::Bytes4, {0xFF000000u, 0xFF0000, 0xFF00}},
    {"r8x8b8g8", PixelSize::Bytes4, {0xFF, 0xFF000000u, 0xFF0000}},
};

const BlendMode kModes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Sub};
const char *mode_name(BlendMode mode) {
    static const char *names[] = {"normal", "add", "sub"};
    return names[static_cast<int>(mode)];
}

RowParams params_for(const RowFormat &f, uint32_t opacity) {
    RowParams p{};
    p.opacity = opacity;
    for (int c = 0; c < 3; ++c) p.channel[c] = f.channel[c];
    p.key_mask = f.used();
    return p;
}

uint32_t load(const uint8_t *p, size_t bytes) {
    uint32_t v = 0;
    for (size_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
    return v;
}

void store(uint8_t *p, size_t bytes, uint32_t v) {
    for (size_t b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// Rows of `count` pixels at byte `offset` after 40 bytes of slack, which must
// come back unchanged, as must the slack after the rows unless they end
// flush with their buffers (where AddressSanitizer sees any access past them).
struct Rows {
    static constexpr size_t kSlack = 40;
    Rows(size_t pixels, size_t pixel_bytes, size_t byte_offset, bool flush = false)
        : count(pixels), bytes(pixel_bytes), offset(byte_offset),
          dst(kSlack + byte_offset + pixels * pixel_bytes + (flush ? 0 : kSlack)), src(dst.size()), mask(dst.size()) {}
    uint8_t *at(std::vector<uint8_t> &v, size_t i) { return v.data() + kSlack + offset + i * bytes; }
    // The mask's first pixel: the source's own for a self-masked draw.
    uint8_t *mask_at_0() { return at(self_masked ? src : mask, 0); }
    size_t count, bytes, offset;
    bool self_masked = false;
    std::vector<uint8_t> dst, src, mask;
};

// Runs both routines on copies of rows.dst and names the first difference.
::testing::AssertionResult same_as_scalar(RowRoutine scalar, RowRoutine vector, const RowParams &p, Rows &rows) {
    std::vector<uint8_t> want = rows.dst, got = rows.dst;
    const size_t start = Rows::kSlack + rows.offset;
    morvane::draw_row(scalar, p, want.data() + start, rows.at(rows.src, 0), rows.mask_at_0(), rows.count);
    morvane::draw_row(vector, p, got.data() + start, rows.at(rows.src, 0), rows.mask_at_0(), rows.count);
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
    if (differ.first == got.end()) return ::testing::AssertionSuccess();
    const auto byte = differ.first - got.begin() - static_cast<std::ptrdiff_t>(start);
    const auto bytes = static_cast<std::ptrdiff_t>(rows.bytes);
    const std::ptrdiff_t pixel = byte >= 0 ? byte / bytes : -1;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << rows.count << " pixels at offset " << rows.offset << ", opacity " << p.opacity
            << (p.has_key ? ", keyed" : "") << ": first difference at byte " << byte << " of the row (pixel "
            << pixel << "), got " << int{*differ.first} << ", expected " << int{*differ.second};
    if (pixel >= 0 && static_cast<size_t>(pixel) < rows.count) {
        const auto i = static_cast<size_t>(pixel);
        failure << std::hex << "; source 0x" << load(rows.at(rows.src, i), rows.bytes) << ", mask 0x"
                << load(rows.at(rows.self_masked ? rows.src : rows.mask, i), rows.bytes) << ", destination 0x"
                << load(rows.at(rows.dst, i), rows.bytes);
    }
    return failure;
}

// Vector levels, one per test instance.
class VectorLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (morvane::cpu_simd_level() < GetParam()) {
#if defined(__wasm__)
            // A level the module was built to run is never skipped.
            if (GetParam() <= static_cast<SimdLevel>(MORVANE_WASM_PROMISED_LEVEL))
                FAIL() << "the build promises the " << morvane::simd_level_name(GetParam())
                       << " routines, the module has none";
#endif
            GTEST_SKIP() << "this CPU has no " << morvane::simd_level_name(GetParam());
        }
        cap_.emplace(GetParam());
    }
    void TearDown() override { cap_.reset(); }

    // The routine this level selects, which must be a vector one.
    RowRoutine selected(BlendMode mode, bool masked, const RowFormat &f, const RowParams &p) {
        const RowRoutine r = morvane::select_row_routine(mode, masked, f.size, p);
        EXPECT_NE(r, morvane::scalar_row_routine(mode, masked, f.size))
            << f.name << " " << mode_name(mode) << (masked ? " masked" : "") << " at opacity " << p.opacity
            << (p.has_key ? ", keyed" : "") << ": no vector routine selected";
        return r;
    }

private:
    std::optional<LevelCap> cap_;
};

std::string level_name(const ::testing::TestParamInfo<SimdLevel> &info) {
    return morvane::simd_level_name(info.param);
}

// Channel values by pixel index: each channel runs through all its values
// in its own order (odd multipliers permute the byte), source, destination
// and mask each in another.
uint32_t table_pixel(const RowFormat &f, uint32_t index, uint32_t salt) {
    uint32_t p = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t mask = f.channel[c];
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const uint32_t max = mask >> shift;
        int bits = 0;
        while ((max >> bits) != 0) ++bits;
        const uint32_t byte = (index * (2 * salt + 2 * static_cast<uint32_t>(c) + 1) + 37 * salt + 11 * c) & 0xFFu;
        p |= (byte >> (8 - bits)) << shift;
    }
    return p;
}

// Every opacity up to full strength and some above (add and subtract),
// every channel value as source, destination and mask under each; then every
// source against every destination at a few opacities, and at every opacity
// for the unmasked opacity blend, whose forms change with the opacity (the
// pair forms' bounds are reached only by some pairs at some opacities).
// Bits outside the channels are set at random and keys apply on every other
// opacity.  The rows are long enough for several vector steps and a tail.
TEST_P(VectorLevel, ChannelTablesMatchTheScalarRoutine) {
    for (const RowFormat &f : kVectorFormats) {
        const size_t bytes = f.bytes();
        const uint32_t stray_bits = (bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1) & ~f.used();
        for (const bool pairs : {false, true}) {
            const size_t count = pairs ? 65536 + 13 : 256 + 13;
            Rows rows(count, bytes, 1);
            Rng rng(count + bytes);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t noise = static_cast<uint32_t>(rng.next());
                const uint32_t s = pairs ? table_pixel(f, i & 0xFF, 0) : table_pixel(f, i, 0);
                const uint32_t d = pairs ? table_pixel(f, i >> 8, 1) : table_pixel(f, i, 1);
                store(rows.at(rows.src, i), bytes, s | (noise & stray_bits));
                store(rows.at(rows.dst, i), bytes, d | ((noise >> 8) & stray_bits));
                store(rows.at(rows.mask, i), bytes, table_pixel(f, i, 2) | ((noise >> 16) & stray_bits));
            }
            std::vector<uint32_t> opacities, every_opacity;
            for (uint32_t a = 1; a <= 256; ++a) every_opacity.push_back(a);
            if (pairs) opacities = {1, 77, 128, 200, 256, 257, 70000};
            else opacities = every_opacity;
            for (uint32_t a : {257u, 300u, 511u, 1000u, 65535u, 65536u, 1u << 24, uint32_t{INT_MAX}}) {
                if (!pairs) opacities.push_back(a);
            }
            for (BlendMode mode : kModes) {
                for (bool masked : {false, true}) {
                    const bool by_opacity = mode == BlendMode::Normal && !masked;
                    for (uint32_t a : pairs && by_opacity ? every_opacity : opacities) {
                        // The opacity blend stops at full strength.
                        if (a > 256 && mode == BlendMode::Normal) continue;
                        RowParams p = params_for(f, a);
                        p.has_key = a % 2 == 0;
                        p.key = load(rows.at(rows.src, a % count), bytes) & p.key_mask;
                        const RowRoutine scalar = morvane::scalar_row_routine(mode, masked, f.size);
                        ASSERT_TRUE(same_as_scalar(scalar, selected(mode, masked, f, p), p, rows))
                            << f.name << " " << mode_name(mode) << (masked ? " masked" : "")
                            << (pairs ? ", source against destination" : ", every value");
                    }
                }
            }
        }
    }
}

// Seeded rows, each case reproducible from its number: every length from 1
// to 100 pixels at every byte offset within a vector, random opacities (above
// full strength too, for add and subtract) and
// pixels, a quarter of the source pixels equal to the key (with random bits
// outside the channels) and some one bit away from it.  Half the rows end
// where their buffers end.  Each row is drawn again at one opacity of each
// form a routine may choose by it, since each form has a walk of its own.
TEST_P(VectorLevel, SeededRowsMatchTheScalarRoutine) {
    // Below and above half strength (the unmasked opacity blend's pair
    // forms), half, 255 (the 4-byte mask weight by the product), full
    // strength, a power of two below it (add and subtract by a shift).
    const uint32_t form_opacities[] = {100, 200, 128, 255, 256, 64};
    // Unmasked, by a mask of its own, by the source itself (read once).
    enum class Weighing { None, Mask, Self };
    uint32_t slot = 0;
    for (const RowFormat &f : kVectorFormats) {
        for (BlendMode mode : kModes) {
            for (const Weighing weighing : {Weighing::None, Weighing::Mask, Weighing::Self}) {
                const bool masked = weighing != Weighing::None;
                const char *weighed = weighing == Weighing::None ? "" : weighing == Weighing::Mask ? " masked" : " self-masked";
                ++slot;
                const RowRoutine scalar = morvane::scalar_row_routine(mode, masked, f.size);
                const size_t bytes = f.bytes();
                for (size_t count = 1; count <= 100; ++count) {
                    for (size_t offset = 0; offset < 32; ++offset) {
                        const uint64_t case_number = (uint64_t{slot} * 128 + count) * 32 + offset;
                        Rng rng(case_number);
                        Rows rows(count, bytes, offset, (count + offset) % 2 == 1);
                        rows.self_masked = weighing == Weighing::Self;
                        for (std::vector<uint8_t> *v : {&rows.dst, &rows.src, &rows.mask}) {
                            for (uint8_t &b : *v) b = static_cast<uint8_t>(rng.next());
                        }
                        const bool strong = mode != BlendMode::Normal && rng.chance(4);
                        // Above full strength, opacities of every magnitude up to 2^30.
                        const uint32_t above = 257 + rng.below(1u << rng.below(31));
                        RowParams p = params_for(f, strong ? above : static_cast<uint32_t>(rng.between(1, 256)));
                        p.has_key = rng.chance(2);
                        p.key = load(rows.at(rows.src, rng.below(static_cast<uint32_t>(count))), bytes) & p.key_mask;
                        const uint32_t outside = ~p.key_mask;
                        for (size_t i = 0; i < count; ++i) {
                            const uint32_t noise = static_cast<uint32_t>(rng.next());
                            if (rng.chance(4)) {
                                store(rows.at(rows.src, i), bytes, p.key | (noise & outside));
                            } else if (rng.chance(6)) {
                                const uint32_t one_bit = 1u << rng.below(32);
                                if ((one_bit & p.key_mask) != 0) store(rows.at(rows.src, i), bytes, p.key ^ one_bit);
                            }
                        }
                        ASSERT_TRUE(same_as_scalar(scalar, selected(mode, masked, f, p), p, rows))
                            << f.name << " " << mode_name(mode) << weighed << ", case " << case_number;
                        for (const uint32_t opacity : form_opacities) {
                            p.opacity = opacity;
                            ASSERT_TRUE(same_as_scalar(scalar, selected(mode, masked, f, p), p, rows))
                                << f.name << " " << mode_name(mode) << weighed << ", case " << case_number
                                << " at opacity " << opacity;
                        }
                    }
                }
            }
        }
    }
}

// Pixels a vector routine takes a turn, as row_vector_body.h walks rows:
// one vector of 2-byte pixels, two vectors of 4-byte pixels, three vectors
// of 3-byte pixels (a whole number of pixels).
size_t step_pixels(SimdLevel level, PixelSize size) {
    const size_t vector_bytes = level == SimdLevel::AVX2 ? 32 : 16;
    switch (size) {
        case PixelSize::Bytes2: return vector_bytes / 2;
        case PixelSize::Bytes3: return vector_bytes;
        case PixelSize::Bytes4: return 2 * vector_bytes / 4;
    }
    return 1;
}

// The keyed-pixel test of a step, one keyed pixel at a time: rows of two
// steps, a lone vector and a tail, with exactly one keyed pixel at each
// position in turn, then two at a step's first and last pixels and at the
// meeting of two steps.  Every other source pixel is a near miss, one
// channel bit away from the key, so that a test that looks at part of a
// pixel, or misses a pixel whose bytes straddle two words, draws over it.
// At a random opacity and at one of each form the opacity chooses (the
// unmasked opacity blend's pair forms below and above half strength, the
// mean at half, full strength).
TEST_P(VectorLevel, EachSinglyKeyedPixelOfAStepKeepsItsDestination) {
    uint32_t slot = 0;
    for (const RowFormat &f : kVectorFormats) {
        const size_t bytes = f.bytes();
        const size_t step = step_pixels(GetParam(), f.size);
        const size_t count = 2 * step + step / 2 + 3;
        std::vector<std::vector<size_t>> keyed_sets;
        for (size_t i = 0; i < count; ++i) keyed_sets.push_back({i});
        keyed_sets.push_back({0, step - 1});
        keyed_sets.push_back({step, 2 * step - 1});
        keyed_sets.push_back({step - 1, step});
        // Opacity 0: a random one.
        std::vector<std::pair<size_t, uint32_t>> offsets_and_opacities;
        for (const size_t offset : {size_t{0}, size_t{1}}) {
            for (const uint32_t opacity : {0u, 100u, 128u, 200u, 256u}) offsets_and_opacities.emplace_back(offset, opacity);
        }
        for (BlendMode mode : kModes) {
            for (bool masked : {false, true}) {
                const RowRoutine scalar = morvane::scalar_row_routine(mode, masked, f.size);
                for (const auto &[offset, opacity] : offsets_and_opacities) {
                    Rng rng(++slot);
                    Rows rows(count, bytes, offset);
                    for (std::vector<uint8_t> *v : {&rows.dst, &rows.src, &rows.mask}) {
                        for (uint8_t &b : *v) b = static_cast<uint8_t>(rng.next());
                    }
                    const uint32_t random_opacity = static_cast<uint32_t>(rng.between(1, 256));
                    RowParams p = params_for(f, opacity == 0 ? random_opacity : opacity);
                    p.has_key = true;
                    p.key = static_cast<uint32_t>(rng.next()) & p.key_mask;
                    std::vector<uint32_t> key_bits;
                    for (int b = 0; b < 32; ++b) {
                        if ((p.key_mask >> b & 1u) != 0) key_bits.push_back(1u << b);
                    }
                    const uint32_t outside = ~p.key_mask;
                    for (const std::vector<size_t> &keyed : keyed_sets) {
                        for (size_t i = 0; i < count; ++i) {
                            const uint32_t noise = static_cast<uint32_t>(rng.next()) & outside;
                            const bool is_keyed = std::find(keyed.begin(), keyed.end(), i) != keyed.end();
                            const uint32_t miss = key_bits[rng.below(static_cast<uint32_t>(key_bits.size()))];
                            store(rows.at(rows.src, i), bytes, (is_keyed ? p.key : p.key ^ miss) | noise);
                        }
                        ASSERT_TRUE(same_as_scalar(scalar, selected(mode, masked, f, p), p, rows))
                            << f.name << " " << mode_name(mode) << (masked ? " masked" : "") << ", " << step
                            << "-pixel steps, opacity " << p.opacity << ", keyed pixel " << keyed[0] << (keyed.size() > 1 ? " and " : "")
                            << (keyed.size() > 1 ? std::to_string(keyed[1]) : "");
                    }
                }
            }
        }
    }
}

// A call's rows go to a routine as one block.  A block of rows, each surface
// with its own pitch (the mask's negative, as a bottom-up surface's), with
// the bytes between rows and around the block random: the block through the
// scalar and the selected routine must equal the scalar routine row by row,
// and nothing between the rows may change.  Widths end in a vector step's
// tail or on a whole step.
TEST_P(VectorLevel, BlocksOfRowsMatchTheRowsOneByOne) {
    constexpr size_t kRows = 5;
    for (const RowFormat &f : kVectorFormats) {
        const size_t bytes = f.bytes();
        for (BlendMode mode : kModes) {
            for (bool masked : {false, true}) {
                for (const size_t count : {size_t{3}, size_t{32}, size_t{45}}) {
                    Rng rng(count * 7 + bytes + static_cast<size_t>(mode) * 3 + (masked ? 1 : 0));
                    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(count * bytes);
                    const std::ptrdiff_t pitch[3] = {row_bytes + 5, row_bytes + 64, -(row_bytes + 17)};
                    std::vector<uint8_t> area[3];
                    for (int n = 0; n < 3; ++n) {
                        area[n].resize(static_cast<size_t>(std::abs(pitch[n])) * (kRows + 2));
                        for (uint8_t &b : area[n]) b = static_cast<uint8_t>(rng.next());
                    }
                    // The first row one pitch in, so a negative pitch walks back towards the buffer's start.
                    auto first = [&](int n) {
                        const std::ptrdiff_t a = std::abs(pitch[n]);
                        return area[n].data() + (pitch[n] > 0 ? a : a * static_cast<std::ptrdiff_t>(kRows));
                    };
                    RowParams p = params_for(f, static_cast<uint32_t>(rng.between(1, 256)));
                    p.has_key = true;
                    p.key = load(first(1), bytes) & p.key_mask;
                    const RowRoutine scalar = morvane::scalar_row_routine(mode, masked, f.size);
                    std::vector<uint8_t> want = area[0];
                    for (size_t r = 0; r < kRows; ++r) {
                        const auto k = static_cast<std::ptrdiff_t>(r);
                        morvane::draw_row(scalar, p, want.data() + (first(0) - area[0].data()) + k * pitch[0],
                                          first(1) + k * pitch[1], first(2) + k * pitch[2], count);
                    }
                    for (const RowRoutine routine : {scalar, selected(mode, masked, f, p)}) {
                        std::vector<uint8_t> got = area[0];
                        const morvane::RowBlock block{got.data() + (first(0) - area[0].data()),
                                                      first(1),
                                                      first(2),
                                                      pitch[0],
                                                      pitch[1],
                                                      pitch[2],
                                                      count,
                                                      kRows};
                        routine(p, block);
                        EXPECT_EQ(got, want) << f.name << " " << mode_name(mode) << (masked ? " masked" : "")
                                             << ", " << count << " pixels a row"
                                             << (routine == scalar ? ", scalar routine" : "");
                    }
                }
            }
        }
    }
}

// Calls large enough that the vector routines walk them issuing prefetch
// hints (smaller calls do not): one block per format, mode and weighting,
// keyed, with a width that leaves a tail, against the scalar routine, at an
// opacity below and one above half strength (above full strength for add
// and subtract), which take different forms.
TEST_P(VectorLevel, WholeScreenCallsMatchTheScalarRoutine) {
    constexpr size_t kWidth = 1925;
    for (const RowFormat &f : kVectorFormats) {
        const size_t bytes = f.bytes();
        // Enough rows that source and destination alone reach the size.
        const size_t rows = static_cast<size_t>(morvane::kPrefetchFrom / (2 * kWidth * bytes)) + 1;
        const size_t row = kWidth * bytes, area = row * rows;
        Rng rng(area);
        std::vector<uint8_t> dst(area), src(area), mask(area);
        for (std::vector<uint8_t> *v : {&dst, &src, &mask}) {
            for (uint8_t &b : *v) b = static_cast<uint8_t>(rng.next());
        }
        for (BlendMode mode : kModes) {
            // Unmasked, masked, and masked by the source itself.
            for (const int weighing : {0, 1, 2}) {
                const bool masked = weighing != 0;
                for (const uint32_t opacity : {100u, mode == BlendMode::Normal ? 200u : 300u}) {
                    RowParams p = params_for(f, opacity);
                    p.has_key = true;
                    p.key = load(src.data() + 5 * bytes, bytes) & p.key_mask;
                    const auto pitch = static_cast<std::ptrdiff_t>(row);
                    const uint8_t *weights = weighing == 2 ? src.data() : mask.data();
                    auto block = [&](std::vector<uint8_t> &onto) {
                        return morvane::RowBlock{onto.data(), src.data(), weights, pitch, pitch, pitch, kWidth, rows};
                    };
                    std::vector<uint8_t> want = dst, got = dst;
                    morvane::scalar_row_routine(mode, masked, f.size)(p, block(want));
                    selected(mode, masked, f, p)(p, block(got));
                    EXPECT_TRUE(got == want) << f.name << " " << mode_name(mode)
                                             << (weighing == 2 ? " self-masked" : masked ? " masked" : "")
                                             << " at opacity " << opacity;
                }
            }
        }
    }
}

// 16-bit display formats whose masks carry bits above bit 15: only the low
// 16 bits are channels, so the vector routines serve them like their clean
// twins.  Whole kernels against the model, rows long enough for the vector
// body and its tail, with a colour key.
TEST_P(VectorLevel, SixteenBitMasksAboveBit15CountOnlyTheirLowBits) {
    const PixelFormat formats[] = {
        PixelFormat{16, 0xFFFFF800u, 0x000107E0u, 0x8000001Fu},
        PixelFormat{16, 0x00017C00u, 0xFFFF03E0u, 0x0010001Fu},
    };
    int made = 0;
    for (const PixelFormat &format : formats) {
        if (!hosttest::backend_makes(format)) continue;
        ++made;
        for (const Kernel &k : kKernels) {
            Scene scene(format, 45, 3, 91);
            scene.host.surface(0).set_color_key(scene.host.surface(0).pixel(7, 1));
            scene.host.surface(0).set_pixel(30, 1, scene.host.surface(0).pixel(7, 1));
            Call c;
            c.source_rect = {0, 0, 45, 3};
            c.clip = {0, 0, 45, 3};
            c.mask_rect = k.weighting == Weighting::SelfMask ? Rect{0, 3, 45, 6} : Rect{0, 0, 45, 3};
            c.opacity = 200;
            c.use_color_key = true;
            SCOPED_TRACE(describe(k, c) + " masks " + std::to_string(format.r_mask) + " " +
                         std::to_string(format.g_mask) + " " + std::to_string(format.b_mask));
            const Outcome want = model(scene.host, k, c);
            ASSERT_EQ(invoke(k, c), 0);
            EXPECT_TRUE(matches(want, scene.bb));
        }
    }
    if (made == 0) GTEST_SKIP() << "the backend makes none of these formats";
}

INSTANTIATE_TEST_SUITE_P(Levels, VectorLevel, ::testing::Values(SimdLevel::SSE2, SimdLevel::AVX2), level_name);

// Each level takes the calls its routines serve, the best level first, and
// leaves every other call to the scalar routine.
TEST(KernelRowDispatch, EachLevelServesItsLayoutsAndNothingElse) {
    struct Case {
        const char *what;
        PixelSize size;
        uint32_t channel[3];
        uint32_t opacity;
        BlendMode mode;
        bool served;  // unmasked and masked alike
    };
    const Case cases[] = {
        {"5-6-5", PixelSize::Bytes2, {0xF800, 0x07E0, 0x001F}, 128, BlendMode::Normal, true},
        {"3-byte", PixelSize::Bytes3, {0xFF0000, 0xFF00, 0xFF}, 256, BlendMode::Sub, true},
        {"x8r8g8b8", PixelSize::Bytes4, {0xFF0000, 0xFF00, 0xFF}, 1, BlendMode::Add, true},
        {"add above full strength", PixelSize::Bytes4, {0xFF0000, 0xFF00, 0xFF}, 257, BlendMode::Add, true},
        {"sub above full strength", PixelSize::Bytes2, {0xF800, 0x07E0, 0x001F}, 1000, BlendMode::Sub, true},
        {"4-4-4", PixelSize::Bytes2, {0x0F00, 0x00F0, 0x000F}, 128, BlendMode::Normal, false},
        {"overlapping 5-bit channels", PixelSize::Bytes2, {0x7C00, 0x7C00, 0x001F}, 128, BlendMode::Normal, false},
        {"10-bit channels", PixelSize::Bytes4, {0x3FF00000, 0xFFC00, 0x3FF}, 128, BlendMode::Normal, false},
        {"a channel off byte boundaries", PixelSize::Bytes4, {0xFF0000, 0xFF00, 0x1FE}, 128, BlendMode::Add, false},
        {"3-byte, other channels", PixelSize::Bytes3, {0xFF, 0xFF00, 0xFF0000}, 128, BlendMode::Normal, false},
    };
    for (SimdLevel level : available_levels()) {
        const LevelCap cap(level);
        EXPECT_EQ(morvane::active_simd_level(), level);
        for (const Case &row : cases) {
            for (bool masked : {false, true}) {
                RowParams p{};
                p.opacity = row.opacity;
                for (int c = 0; c < 3; ++c) p.channel[c] = row.channel[c];
                p.key_mask = row.channel[0] | row.channel[1] | row.channel[2];
                const VectorLayout layout = morvane::vector_layout(row.size, p);
                const bool served = row.served;
                RowRoutine want = morvane::scalar_row_routine(row.mode, masked, row.size);
                if (served && level == SimdLevel::AVX2) want = morvane::avx2_row_routine(row.mode, masked, p.opacity, layout);
                if (served && level == SimdLevel::SSE2) want = morvane::sse2_row_routine(row.mode, masked, p.opacity, layout);
                ASSERT_NE(want, nullptr) << row.what;
                EXPECT_EQ(morvane::select_row_routine(row.mode, masked, row.size, p), want)
                    << row.what << (masked ? " masked" : "") << " at " << morvane::simd_level_name(level);
            }
        }
        // A 2-byte key with bits above bit 15 matches no pixel; the 16-bit
        // lanes would compare it truncated, so the scalar routine takes it.
        RowParams keyed{};
        keyed.opacity = 128;
        keyed.channel[0] = 0xF800;
        keyed.channel[1] = 0x07E0;
        keyed.channel[2] = 0x001F;
        keyed.has_key = true;
        keyed.key_mask = 0x1FFFF;
        keyed.key = 0x10000;
        EXPECT_EQ(morvane::select_row_routine(BlendMode::Add, false, PixelSize::Bytes2, keyed),
                  morvane::scalar_row_routine(BlendMode::Add, false, PixelSize::Bytes2));
    }
}

// MORVANE_SIMD names a cap; anything else leaves the level uncapped.  The cap
// never lifts the level above the CPU's.
TEST(KernelRowDispatch, MorvaneSimdCapsTheLevel) {
    struct Case {
        const char *value;
        SimdLevel cap;
    };
    const Case cases[] = {
        {nullptr, SimdLevel::AVX2}, {"scalar", SimdLevel::Scalar}, {"sse2", SimdLevel::SSE2},
        {"avx2", SimdLevel::AVX2},  {"", SimdLevel::AVX2},         {"SSE2", SimdLevel::AVX2},
        {"sse", SimdLevel::AVX2},   {"scalar ", SimdLevel::AVX2},  {"avx512", SimdLevel::AVX2},
    };
    for (const Case &row : cases) {
        EXPECT_EQ(morvane::simd_cap_from(row.value), row.cap) << (row.value ? row.value : "(unset)");
    }
    for (const Case &row : cases) {
        const LevelCap cap(morvane::simd_cap_from(row.value));
        EXPECT_EQ(morvane::active_simd_level(), std::min(row.cap, morvane::cpu_simd_level()))
            << (row.value ? row.value : "(unset)");
    }
}

}  // namespace
}  // namespace ktest
