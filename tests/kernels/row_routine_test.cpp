// Faster row routines against the scalar ones, bit for bit, on seeded random
// rows of every length up to a few vector widths and at every byte
// alignment.  Cases whose selected routine is the scalar one are skipped:
// comparing a routine with itself cannot fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_model.h"

namespace ktest {
namespace {

using morvane::PixelSize;
using morvane::RowParams;
using morvane::RowRoutine;

struct Slot {
    BlendMode mode;
    bool masked;
    PixelSize size;
    std::string name() const {
        static const char *modes[] = {"normal", "add", "sub"};
        static const char *sizes[] = {"2-byte", "3-byte", "4-byte"};
        return std::string(modes[static_cast<int>(mode)]) + (masked ? " masked " : " ") +
               sizes[static_cast<int>(size)];
    }
};

std::vector<Slot> all_slots() {
    std::vector<Slot> slots;
    for (BlendMode mode : {BlendMode::Normal, BlendMode::Add, BlendMode::Sub}) {
        for (bool masked : {false, true}) {
            for (PixelSize size : {PixelSize::Bytes2, PixelSize::Bytes3, PixelSize::Bytes4}) {
                slots.push_back({mode, masked, size});
            }
        }
    }
    return slots;
}

RowParams random_params(Rng &rng, const Slot &slot) {
    RowParams p{};
    static const uint32_t masks16[][3] = {{0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}, {0x001F, 0x07E0, 0xF800}};
    static const uint32_t masks32[][3] = {{0xFF0000, 0xFF00, 0xFF},
                                          {0xFF000000u, 0xFF0000, 0xFF00},
                                          {0x3FF00000, 0xFFC00, 0x3FF},
                                          {0xFFC00000u, 0x3FF000, 0xFFC}};
    const uint32_t *m = slot.size == PixelSize::Bytes2   ? masks16[rng.below(3)]
                        : slot.size == PixelSize::Bytes4 ? masks32[rng.below(4)]
                                                         : masks32[0];
    for (int c = 0; c < 3; ++c) p.channel[c] = m[c];
    if (slot.mode == BlendMode::Normal) {
        p.opacity = static_cast<uint32_t>(rng.between(1, 256));
    } else {
        p.opacity = rng.chance(3) ? static_cast<uint32_t>(rng.between(257, INT_MAX))
                                  : static_cast<uint32_t>(rng.between(1, 256));
    }
    p.has_key = rng.chance(2);
    p.key_mask = slot.size == PixelSize::Bytes3 ? 0xFFFFFF : (m[0] | m[1] | m[2]);
    return p;
}

TEST(KernelRowRoutines, SelectedRoutinesMatchTheScalarOnes) {
    int compared = 0;
    const std::vector<Slot> slots = all_slots();
    for (uint32_t index = 0; index < slots.size(); ++index) {
        const Slot &slot = slots[index];
        const RowRoutine scalar = morvane::scalar_row_routine(slot.mode, slot.masked, slot.size);
        ASSERT_NE(scalar, nullptr) << slot.name();
        const size_t bytes = static_cast<size_t>(slot.size) + 2;
        for (size_t count = 1; count <= 70; ++count) {
            for (size_t offset = 0; offset < 16; ++offset) {
                // Numbered by slot, length and offset alone.
                const uint64_t case_number = (uint64_t{index} * 100 + count) * 16 + offset;
                Rng rng(case_number);
                const RowParams p = random_params(rng, slot);
                // Rows sit at every offset within a buffer with slack on both
                // sides; the slack must come back unchanged.
                const size_t total = count * bytes + 48;
                std::vector<uint8_t> dst(total), src(total), mask(total);
                for (size_t i = 0; i < total; ++i) {
                    dst[i] = static_cast<uint8_t>(rng.next());
                    src[i] = static_cast<uint8_t>(rng.next());
                    mask[i] = static_cast<uint8_t>(rng.next());
                }
                RowParams params = p;
                // The choice may depend on the channel layout: make it per case.
                const RowRoutine selected = morvane::select_row_routine(slot.mode, slot.masked, slot.size, params);
                ASSERT_NE(selected, nullptr) << slot.name();
                if (selected == scalar) continue;
                ++compared;
                uint32_t key_pixel = 0;
                std::memcpy(&key_pixel, &src[16 + offset + bytes * rng.below(static_cast<uint32_t>(count))], bytes);
                params.key = key_pixel & params.key_mask;
                // Some source pixels equal the key.
                for (size_t i = 0; i < count; ++i) {
                    if (rng.chance(4)) std::memcpy(&src[16 + offset + i * bytes], &key_pixel, bytes);
                }
                std::vector<uint8_t> want = dst, got = dst;
                scalar(params, &want[16 + offset], &src[16 + offset], &mask[16 + offset], count);
                selected(params, &got[16 + offset], &src[16 + offset], &mask[16 + offset], count);
                const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
                if (differ.first == got.end()) continue;
                const auto byte = differ.first - got.begin() - static_cast<std::ptrdiff_t>(16 + offset);
                FAIL() << slot.name() << ", case " << case_number << ": " << count << " pixels at offset " << offset
                       << ", opacity " << params.opacity << (params.has_key ? ", keyed" : "")
                       << ": first difference at byte " << byte << " of the row (pixel "
                       << (byte >= 0 ? byte / static_cast<std::ptrdiff_t>(bytes) : -1) << "), got "
                       << int{*differ.first} << ", expected " << int{*differ.second};
            }
        }
    }
    if (compared == 0) GTEST_SKIP() << "every case selects its scalar routine: nothing to compare";
}

}  // namespace
}  // namespace ktest
