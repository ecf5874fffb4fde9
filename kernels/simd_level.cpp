#include "kernels/simd_level.h"

#include <cstdlib>
#include <cstring>

#include "kernels/simd_target.h"

#if MORVANE_X86
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace morvane {
namespace {

constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

// What each level needs, lowest first; a row that needs leaf 7 bits names
// leaf 7 as its highest leaf.  A level whose instructions use wider
// registers also needs the operating system to save them (XCR0), which only
// OSXSAVE lets the program ask.
struct LevelNeeds {
    SimdLevel level;
    uint32_t max_leaf;
    uint32_t leaf1_ecx, leaf1_edx, leaf7_ebx;
    uint64_t xcr0;
};

constexpr uint32_t kSse2 = bit(26);                      // leaf 1 EDX
constexpr uint32_t kOsxsave = bit(27), kAvx = bit(28);   // leaf 1 ECX
constexpr uint32_t kAvx2 = bit(5);                       // leaf 7 EBX
constexpr uint64_t kXmmYmm = 0x6;                        // XCR0: SSE and AVX state

constexpr LevelNeeds kLevelNeeds[] = {
    {SimdLevel::SSE2, 1, 0, kSse2, 0, 0},
    {SimdLevel::AVX2, 7, kOsxsave | kAvx, kSse2, kAvx2, kXmmYmm},
};

bool has(uint64_t word, uint64_t bits) { return (word & bits) == bits; }

#if MORVANE_X86
void cpuid(void *, uint32_t leaf, uint32_t sub, uint32_t regs[4]) {
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(sub));
    for (int i = 0; i < 4; ++i) regs[i] = static_cast<uint32_t>(r[i]);
#else
    __cpuid_count(leaf, sub, regs[0], regs[1], regs[2], regs[3]);
#endif
}

uint64_t xgetbv0(void *) {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned lo = 0, hi = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));  // xgetbv
    return static_cast<uint64_t>(hi) << 32 | lo;
#endif
}

SimdLevel detect() { return simd_level_of(read_cpu_words(CpuReader{cpuid, xgetbv0, nullptr})); }
#elif MORVANE_WASM_SSE2
SimdLevel detect() { return SimdLevel::SSE2; }
#else
SimdLevel detect() { return SimdLevel::Scalar; }
#endif

// Detected and read once, on first use; plain statics, so the first call
// must not race another (every export runs on the host's one thread).
struct LevelState {
    SimdLevel cpu = detect();
    SimdLevel cap = simd_cap_from(std::getenv("MORVANE_SIMD"));
};

LevelState &state() {
    static LevelState s;
    return s;
}

}  // namespace

SimdLevel simd_level_of(const CpuWords &w) {
    const bool osxsave = has(w.leaf1_ecx, kOsxsave);
    SimdLevel level = SimdLevel::Scalar;
    for (const LevelNeeds &n : kLevelNeeds) {
        const bool met = w.max_leaf >= n.max_leaf && has(w.leaf1_ecx, n.leaf1_ecx) && has(w.leaf1_edx, n.leaf1_edx) &&
                         has(w.leaf7_ebx, n.leaf7_ebx) && (n.xcr0 == 0 || (osxsave && has(w.xcr0, n.xcr0)));
        if (!met) break;
        level = n.level;
    }
    return level;
}

CpuWords read_cpu_words(const CpuReader &reader) {
    CpuWords w;
    uint32_t r[4] = {0, 0, 0, 0};
    reader.cpuid(reader.context, 0, 0, r);
    w.max_leaf = r[0];
    if (w.max_leaf >= 1) {
        reader.cpuid(reader.context, 1, 0, r);
        w.leaf1_ecx = r[2];
        w.leaf1_edx = r[3];
        if ((w.leaf1_ecx & kOsxsave) != 0) w.xcr0 = reader.xgetbv0(reader.context);
    }
    if (w.max_leaf >= 7) {
        reader.cpuid(reader.context, 7, 0, r);
        w.leaf7_ebx = r[1];
    }
    return w;
}

SimdLevel simd_cap_from(const char *text) {
    SimdLevel level = SimdLevel::AVX2;
    if (text != nullptr && !parse_simd_level(text, &level)) level = SimdLevel::AVX2;
    return level;
}

SimdLevel cpu_simd_level() { return state().cpu; }

SimdLevel active_simd_level() {
    const LevelState &s = state();
    return static_cast<int>(s.cap) < static_cast<int>(s.cpu) ? s.cap : s.cpu;
}

void set_simd_level_cap(SimdLevel cap) { state().cap = cap; }

const char *simd_level_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::SSE2: return "sse2";
        case SimdLevel::AVX2: return "avx2";
    }
    return "scalar";
}

bool parse_simd_level(const char *text, SimdLevel *level) {
    static constexpr SimdLevel kLevels[] = {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2};
    for (SimdLevel l : kLevels) {
        if (std::strcmp(text, simd_level_name(l)) == 0) {
            *level = l;
            return true;
        }
    }
    return false;
}

}  // namespace morvane
