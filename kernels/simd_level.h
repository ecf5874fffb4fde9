// The vector instruction level the row routines may use.
//
// The CPU is asked once (cpuid, and xgetbv for the operating system's AVX
// state); the level in force is the lower of that and a cap.  The cap comes
// from the MORVANE_SIMD environment variable ("scalar", "sse2" or "avx2"),
// read once; any other value is ignored.  Tests and benchmarks may change the
// cap between calls, never while a command runs.
#pragma once

#include <cstdint>

namespace morvane {

enum class SimdLevel : int { Scalar = 0, SSE2 = 1, AVX2 = 2 };

// What the CPU and the operating system report, as the instructions return
// it: cpuid leaf 0's highest leaf, leaf 1's ECX and EDX, leaf 7 (subleaf 0)
// EBX, and XCR0 from xgetbv.  Words a CPU does not give (leaf 7 past the
// highest leaf, XCR0 without OSXSAVE) may hold anything; they are not read.
struct CpuWords {
    uint32_t max_leaf = 0;
    uint32_t leaf1_ecx = 0;
    uint32_t leaf1_edx = 0;
    uint32_t leaf7_ebx = 0;
    uint64_t xcr0 = 0;
};

// The best level those words allow; a level needs every lower one.
SimdLevel simd_level_of(const CpuWords &words);

// The two instructions the words come from, so that a fake CPU can stand in
// for the real one: cpuid of a leaf and subleaf (EAX, EBX, ECX, EDX into
// regs) and xgetbv of XCR0.  `context` is passed to both.
struct CpuReader {
    void (*cpuid)(void *context, uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
    uint64_t (*xgetbv0)(void *context);
    void *context;
};

// The words, each asked only where the CPU has it: leaf 7 up to the highest
// leaf, XCR0 only with OSXSAVE (xgetbv faults without it).
CpuWords read_cpu_words(const CpuReader &reader);

// The best level this CPU supports (every x86 build carries every level's
// routines, see simd_target.h).
SimdLevel cpu_simd_level();

// The level select_row_routine uses now: min(cpu_simd_level(), cap).
SimdLevel active_simd_level();

// Caps the level (raising the cap above the CPU's level has no effect
// beyond the CPU's level).
void set_simd_level_cap(SimdLevel cap);

// "scalar", "sse2", "avx2".
const char *simd_level_name(SimdLevel level);

// Parses a level name as MORVANE_SIMD spells it; false for anything else.
bool parse_simd_level(const char *text, SimdLevel *level);

// The cap a value of MORVANE_SIMD sets: the level it names, or no cap (the
// highest level) when it is unset (null) or names no level.
SimdLevel simd_cap_from(const char *text);

}  // namespace morvane
