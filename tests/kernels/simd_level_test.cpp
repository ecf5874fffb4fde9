// The level decision from the words cpuid and xgetbv return, row by row,
// and the level found on this machine against the compiler's own view of
// the CPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kernels/simd_level.h"
#include "kernels/simd_target.h"

#if defined(__wasm__) && !defined(MORVANE_WASM_PROMISED_LEVEL)
#error "the build names the level a WebAssembly module promises (tests/kernels/CMakeLists.txt)"
#endif

namespace {

using morvane::CpuWords;
using morvane::SimdLevel;

constexpr uint32_t kSse2 = 1u << 26;                          // leaf 1 EDX
// OSXSAVE reports that the operating system has turned on XSAVE; xgetbv raises an invalid-opcode
// fault without it. The AVX bit alone says nothing about that, so the tests clear the two bits
// separately.
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;      // leaf 1 ECX
constexpr uint32_t kAvx2 = 1u << 5;                           // leaf 7 EBX

// One row of the decision table: the words fed in and the level they must give. The text is
// printed when the row fails.
struct LevelCase {
    const char *what;
    CpuWords words;
    SimdLevel level;
};

// A CPU with every bit the AVX2 level needs, with a change.
CpuWords avx2_cpu(uint32_t max_leaf = 7, uint32_t ecx = kOsxsave | kAvx, uint32_t edx = kSse2,
                  uint32_t leaf7_ebx = kAvx2, uint64_t xcr0 = 0x7) {
    // The initializer is positional, with leaf 1 ECX before EDX. The first four values are all
    // 32-bit integers, so a swapped pair would still compile and quietly change what the rows
    // test.
    return CpuWords{max_leaf, ecx, edx, leaf7_ebx, xcr0};
}

TEST(SimdLevelDecision, EachCombinationOfTheBitsGivesItsLevel) {
    const uint32_t all = 0xFFFFFFFFu;
    // Most rows change one input from a known base, so a failing row points at one condition. The
    // XCR0 rows need bits 1 (XMM) and 2 (YMM) together: 0x3 & 0x6 is 0x2 and 0x5 & 0x6 is 0x4,
    // both SSE2, while 0xE7 & 0x6 is 0x6, so AVX2. In the last row the set bit is bit 34; code
    // that folded the high half into the low one would see 0x7 and wrongly pick AVX2.
    const LevelCase cases[] = {
        {"no leaf past 0", CpuWords{0, 0, 0, 0, 0}, SimdLevel::Scalar},
        {"leaf 1 words without leaf 1", CpuWords{0, all, all, all, 0x7}, SimdLevel::Scalar},
        {"no SSE2", CpuWords{1, all, all & ~kSse2, 0, 0x7}, SimdLevel::Scalar},
        {"SSE2 alone", CpuWords{1, 0, kSse2, 0, 0}, SimdLevel::SSE2},
        {"SSE2 among every other leaf 1 bit", CpuWords{1, 0, all, 0, 0}, SimdLevel::SSE2},
        {"AVX2 bits without SSE2", avx2_cpu(7, kOsxsave | kAvx, 0), SimdLevel::Scalar},
        {"everything for AVX2", avx2_cpu(), SimdLevel::AVX2},
        {"every bit of every word", CpuWords{7, all, all, all, ~uint64_t{0}}, SimdLevel::AVX2},
        {"leaf 7 and beyond", avx2_cpu(0x16), SimdLevel::AVX2},
        {"leaf 7 absent, its word set", avx2_cpu(6), SimdLevel::SSE2},
        {"leaf 7 absent, leaf 1 only", avx2_cpu(1), SimdLevel::SSE2},
        {"no AVX2 bit", avx2_cpu(7, kOsxsave | kAvx, kSse2, all & ~kAvx2), SimdLevel::SSE2},
        {"the AVX2 bit alone in leaf 7", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2), SimdLevel::AVX2},
        {"no AVX", avx2_cpu(7, kOsxsave), SimdLevel::SSE2},
        {"no OSXSAVE", avx2_cpu(7, kAvx), SimdLevel::SSE2},
        {"no OSXSAVE, XCR0 word set", avx2_cpu(7, kAvx, kSse2, kAvx2, ~uint64_t{0}), SimdLevel::SSE2},
        {"XCR0 0x3: XMM state only", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x3), SimdLevel::SSE2},
        {"XCR0 0x5: YMM without XMM", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x5), SimdLevel::SSE2},
        {"XCR0 0x1: x87 only", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x1), SimdLevel::SSE2},
        {"XCR0 0x0", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x0), SimdLevel::SSE2},
        {"XCR0 0x6: XMM and YMM", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x6), SimdLevel::AVX2},
        {"XCR0 0xE7: AVX-512 state too", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0xE7), SimdLevel::AVX2},
        {"XCR0 YMM bit in the high word", avx2_cpu(7, kOsxsave | kAvx, kSse2, kAvx2, 0x0000000400000003u),
         SimdLevel::SSE2},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const LevelCase &c : cases) {
        EXPECT_EQ(morvane::simd_level_of(c.words), c.level)
            << c.what << ": got " << morvane::simd_level_name(morvane::simd_level_of(c.words)) << ", want "
            << morvane::simd_level_name(c.level);
    }
}

// A CPU that answers every leaf and subleaf from its words and notes what
// it was asked; leaf 7's other subleaves answer 0.
struct FakeCpu {
    CpuWords words;
    // Pairs of leaf and subleaf in call order. The vectors are compared whole, so a repeated,
    // extra or reordered query fails the test.
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    int xgetbv_calls = 0;

    // Static, so that it fits a plain function pointer; the object comes back through the context
    // argument. It answers leaves above max_leaf too, so a reader that ignores the limit is caught
    // by the recorded queries.
    static void cpuid(void *context, uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
        auto *cpu = static_cast<FakeCpu *>(context);
        cpu->asked.emplace_back(leaf, subleaf);
        // The registers are stored as EAX, EBX, ECX, EDX. Leaf 0 returns the highest supported
        // leaf in EAX.
        regs[0] = leaf == 0 ? cpu->words.max_leaf : 0;
        regs[1] = leaf == 7 && subleaf == 0 ? cpu->words.leaf7_ebx : 0;
        regs[2] = leaf == 1 ? cpu->words.leaf1_ecx : 0;
        regs[3] = leaf == 1 ? cpu->words.leaf1_edx : 0;
    }
    static uint64_t xgetbv0(void *context) {
        auto *cpu = static_cast<FakeCpu *>(context);
        ++cpu->xgetbv_calls;
        return cpu->words.xcr0;
    }
};

TEST(SimdLevelDecision, TheWordsAreReadOnlyWhereTheCpuHasThem) {
    using Asked = std::vector<std::pair<uint32_t, uint32_t>>;
    // The two limits are independent. With highest leaf 6, leaf 7 is skipped but xgetbv still runs
    // once, because OSXSAVE is set; without OSXSAVE, leaf 7 is still read but xgetbv is not run.
    // With highest leaf 0, leaf 1 is never read, so OSXSAVE is unknown and xgetbv must stay
    // unused.
    const struct {
        const char *what;
        CpuWords words;
        SimdLevel level;
        Asked asked;
        int xgetbv_calls;
    } cases[] = {
        {"highest leaf 7, every AVX2 bit", avx2_cpu(), SimdLevel::AVX2, {{0, 0}, {1, 0}, {7, 0}}, 1},
        {"highest leaf 6, leaf 7 would say AVX2", avx2_cpu(6), SimdLevel::SSE2, {{0, 0}, {1, 0}}, 1},
        {"no OSXSAVE", avx2_cpu(7, kAvx), SimdLevel::SSE2, {{0, 0}, {1, 0}, {7, 0}}, 0},
        {"highest leaf 0", avx2_cpu(0), SimdLevel::Scalar, {{0, 0}}, 0},
    };
    for (const auto &c : cases) {
        // A new fake for each row, so the query list and the count start empty.
        FakeCpu cpu{c.words, {}, 0};
        const CpuWords words = morvane::read_cpu_words(morvane::CpuReader{FakeCpu::cpuid, FakeCpu::xgetbv0, &cpu});
        EXPECT_EQ(morvane::simd_level_of(words), c.level) << c.what;
        EXPECT_EQ(cpu.asked, c.asked) << c.what << ": the leaves and subleaves asked";
        EXPECT_EQ(cpu.xgetbv_calls, c.xgetbv_calls) << c.what << ": xgetbv executed";
    }
}

// The compiler's runtime reads the CPU on its own and also asks whether the
// operating system saves the YMM state.
TEST(SimdLevelDecision, TheDetectedLevelIsWhatTheCompilerSeesOnThisMachine) {
#if MORVANE_X86 && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    // Asked from the highest level down: a CPU with AVX2 also reports SSE2, so the reverse order
    // would expect SSE2 there.
    const SimdLevel expected = __builtin_cpu_supports("avx2")   ? SimdLevel::AVX2
                               : __builtin_cpu_supports("sse2") ? SimdLevel::SSE2
                                                                : SimdLevel::Scalar;
    EXPECT_EQ(morvane::cpu_simd_level(), expected)
        << "detected " << morvane::simd_level_name(morvane::cpu_simd_level()) << ", the compiler sees "
        << morvane::simd_level_name(expected);
#elif MORVANE_X86
    GTEST_SKIP() << "this compiler has no __builtin_cpu_supports";
#elif defined(__wasm__)
    // The level the build's option promises, not what the compiler macros
    // say: a SIMD build that lost its SSE2 routines must fail here.
    EXPECT_EQ(morvane::cpu_simd_level(), static_cast<SimdLevel>(MORVANE_WASM_PROMISED_LEVEL))
        << "detected " << morvane::simd_level_name(morvane::cpu_simd_level());
#else
    // Targets that are neither x86 nor WebAssembly are held to the scalar level; a SIMD level for
    // another architecture would need its own branch here.
    EXPECT_EQ(morvane::cpu_simd_level(), SimdLevel::Scalar);
#endif
}

}  // namespace
