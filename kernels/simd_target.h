// What the build can compile for vector routines.
//
// Every x86 build carries the vector routines, whatever its baseline: the
// 32-bit Windows DLL targets CPUs without SSE2 by default, so the routines
// are compiled per function for their instruction set (MORVANE_TARGET) and
// chosen at run time from what cpuid reports.  Per-function targets, not
// per-file flags, keep inline functions of shared headers compiled for the
// baseline even when a vector routine calls them.  MSVC compiles intrinsics
// of any level without attributes.
#pragma once

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define MORVANE_X86 1
#else
#define MORVANE_X86 0
#endif

// WebAssembly built with SIMD (-msimd128 -msse2): the compiler translates
// the SSE2 intrinsics to 128-bit WebAssembly SIMD, so the SSE2 routines
// compile unchanged, for the whole module; there is no CPU to ask.
#if defined(__wasm_simd128__) && defined(__SSE2__)
#define MORVANE_WASM_SSE2 1
#else
#define MORVANE_WASM_SSE2 0
#endif

#if defined(__wasm__)
#define MORVANE_TARGET(isa)
#elif defined(__GNUC__) || defined(__clang__)
#define MORVANE_TARGET(isa) __attribute__((target(isa)))
#else
#define MORVANE_TARGET(isa)
#endif

// Inlined whatever the inliner's budget.  For prefetch hints: a function
// that only issues hints has no side effects as g++ sees it, so a call to it
// that is not inlined is removed as dead, and the hints with it.
#if defined(__GNUC__) || defined(__clang__)
#define MORVANE_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define MORVANE_ALWAYS_INLINE __forceinline
#else
#define MORVANE_ALWAYS_INLINE inline
#endif
