// Calls a host operation the way a plug-in on this platform must: as a
// member function of the host, whose convention the compiler that built the
// host chose.  Written independently of the plug-in's own caller, so that the
// host's real member functions check both.
#pragma once

#include <cstring>

#include "plugin/host_abi.h"

namespace hosttest {

template <typename R, typename... Args>
R call_member(void *function, void *self, Args... args) {
#if defined(_WIN32) && defined(__i386__)
    // __thiscall: self in ECX, arguments on the stack popped by the callee;
    // __fastcall with a dummy EDX argument has that layout.
    using Fn = R(__fastcall *)(void *, void *, Args...);
    Fn fn;
    std::memcpy(&fn, &function, sizeof fn);
    return fn(self, nullptr, args...);
#else
    // Itanium and Windows x64: self is the first argument.
    using Fn = R (*)(void *, Args...);
    Fn fn;
    std::memcpy(&fn, &function, sizeof fn);
    return fn(self, args...);
#endif
}

// Entry `entry` called on `object` + its adjustment.
template <typename R, typename... Args>
R call_entry(const HostOperationEntry &entry, intptr_t object, Args... args) {
    return call_member<R>(entry.function, reinterpret_cast<void *>(object + entry.adjustment), args...);
}

}  // namespace hosttest
