// What a test sees of the host's backend.  On DirectDraw surfaces the
// plug-in's Lock, Unlock and GetColorKey go to DirectDraw, not through the
// host, so they are missing from the host's call log.
#pragma once

#include <string>
#include <vector>

#include "host/reference_host.h"

namespace hosttest {

inline std::vector<std::string> seen_by_host(std::vector<std::string> log,
                                             refhost::Backend backend = refhost::default_backend()) {
    if (backend == refhost::Backend::Software) return log;
    std::vector<std::string> seen;
    for (std::string &line : log) {
        const bool surface_method = line.rfind("lock ", 0) == 0 || line.rfind("unlock ", 0) == 0 ||
                                    line.rfind("colorkey ", 0) == 0;
        if (!surface_method) seen.push_back(std::move(line));
    }
    return seen;
}

// True when the test's surfaces can be made on the backend in force; a test
// skips otherwise.
inline bool backend_makes(const refhost::PixelFormat &format) {
    return refhost::backend_supports(refhost::default_backend(), format);
}

// Every backend of this build, for tests that run on each in turn.
inline std::vector<refhost::Backend> all_backends() {
#if defined(_WIN32)
    return {refhost::Backend::Software, refhost::Backend::DirectDraw};
#else
    return {refhost::Backend::Software};
#endif
}

}  // namespace hosttest
