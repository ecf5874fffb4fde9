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

#if MORVANE_X86
void cpuid(unsigned leaf, unsigned sub, unsigned regs[4]) {
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(sub));
    for (int i = 0; i < 4; ++i) regs[i] = static_cast<unsigned>(r[i]);
#else
    __cpuid_count(leaf, sub, regs[0], regs[1], regs[2], regs[3]);
#endif
}

// The XMM and YMM state the operating system saves (XCR0 bits 1 and 2).
bool os_saves_ymm() {
#if defined(_MSC_VER)
    return (_xgetbv(0) & 6u) == 6u;
#else
    unsigned lo = 0, hi = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));  // xgetbv
    return (lo & 6u) == 6u;
#endif
}

SimdLevel detect() {
    unsigned r[4] = {0, 0, 0, 0};
    cpuid(0, 0, r);
    const unsigned max_leaf = r[0];
    if (max_leaf < 1) return SimdLevel::Scalar;
    cpuid(1, 0, r);
    const bool sse2 = (r[3] & (1u << 26)) != 0;
    if (!sse2) return SimdLevel::Scalar;
    const bool osxsave = (r[2] & (1u << 27)) != 0;
    const bool avx = (r[2] & (1u << 28)) != 0;
    if (max_leaf < 7 || !osxsave || !avx || !os_saves_ymm()) return SimdLevel::SSE2;
    cpuid(7, 0, r);
    const bool avx2 = (r[1] & (1u << 5)) != 0;
    return avx2 ? SimdLevel::AVX2 : SimdLevel::SSE2;
}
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
