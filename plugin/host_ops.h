// Calls into the host engine.  This is the one place that knows how a host
// operation is invoked; a new platform convention changes call_host_entry only.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/host_abi.h"
#include "plugin/plugin_state.h"
#include "plugin/surface_api.h"

namespace morvane {

// Invokes entry `op` of the operation table on `object` (+ the entry's
// adjustment) as a member function.  Callers check host_ready() first.
template <typename R, typename... Args>
R call_host_entry(HostOp op, intptr_t object, Args... args) {
    const HostOperationEntry &entry = plugin_state().operations[static_cast<int>(op)];
    void *self = reinterpret_cast<void *>(static_cast<uintptr_t>(object) +
                                          static_cast<uintptr_t>(entry.adjustment));
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
    // Member functions of a 32-bit Windows host are __thiscall: `this` in ECX,
    // arguments on the stack, popped by the callee.  __fastcall with an unused
    // second (EDX) argument has exactly that layout and, unlike a __thiscall
    // pointer outside a class, every compiler accepts it.
    using Fn = R(__fastcall *)(void *, void *, Args...);
    Fn fn;
    std::memcpy(&fn, &entry.function, sizeof fn);
    return fn(self, nullptr, args...);
#else
    // Portable builds (and the Windows x64 convention): `self` first.
    using Fn = R (*)(void *, Args...);
    Fn fn;
    std::memcpy(&fn, &entry.function, sizeof fn);
    return fn(self, args...);
#endif
}

inline DisplaySurface *host_surface_interface(intptr_t surface_object) {
    return call_host_entry<DisplaySurface *>(HostOp::SurfaceAccess, surface_object);
}

inline void host_surface_size(intptr_t surface_object, int32_t *width, int32_t *height) {
    call_host_entry<int32_t>(HostOp::SurfaceSize, surface_object, width, height);
}

// op is Draw or FastDraw.
inline int32_t host_draw(HostOp op, intptr_t surface_object, int32_t x, int32_t y) {
    return call_host_entry<int32_t>(op, surface_object, x, y);
}

// op is RectDraw or FastRectDraw; the rectangle goes by value.
inline int32_t host_rect_draw(HostOp op, intptr_t surface_object, int32_t x, int32_t y, Rect rect) {
    return call_host_entry<int32_t>(op, surface_object, x, y, rect);
}

inline int32_t host_display_depth() {
    return call_host_entry<int32_t>(HostOp::DisplayDepth, plugin_state().main_object);
}

inline DisplaySurface *host_back_buffer() {
    return call_host_entry<DisplaySurface *>(HostOp::BackBuffer, plugin_state().main_object);
}

// Locks the back buffer once for its size and unlocks it again.  0, or -1
// when there is no back buffer or it cannot be locked (width and height are
// then left as they were).
int32_t ProbeScreenSize(int32_t *width, int32_t *height);

}  // namespace morvane
