// Checks, in a process of its own, the level that MORVANE_SIMD leaves in
// force: the argument names the cap the variable must have set, and the
// level must be the lower of it and the CPU's.  Exit status 0 when it is.
#include <cstdio>

#include "kernels/simd_level.h"

int main(int argc, char **argv) {
    morvane::SimdLevel cap = morvane::SimdLevel::Scalar;
    if (argc != 2 || !morvane::parse_simd_level(argv[1], &cap)) {
        std::fprintf(stderr, "usage: simd_env_probe scalar|sse2|avx2 (the cap MORVANE_SIMD must set)\n");
        return 2;
    }
    const morvane::SimdLevel cpu = morvane::cpu_simd_level();
    const morvane::SimdLevel want = static_cast<int>(cap) < static_cast<int>(cpu) ? cap : cpu;
    const morvane::SimdLevel active = morvane::active_simd_level();
    std::printf("level %s (CPU %s, expected %s)\n", morvane::simd_level_name(active), morvane::simd_level_name(cpu),
                morvane::simd_level_name(want));
    return active == want ? 0 : 1;
}
