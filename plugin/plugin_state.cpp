/*
 * Holds one process-wide state that a host record replaces as a whole, and turns surface numbers
 * into host object addresses from the base, count and stride kept there.
 */
#include "plugin/plugin_state.h"

namespace morvane {
namespace detail {

PluginState g_plugin_state;

}  // namespace detail

void configure_from_record(const intptr_t *record) {
    // Starts from the defaults, so a null record leaves no operation table and an empty registry.
    PluginState next;
    if (record != nullptr) {
        next.operations = reinterpret_cast<const HostOperationEntry *>(record[kRecordOperationTable]);
        next.first_surface = record[kRecordFirstSurface];
        next.surface_count = record[kRecordSurfaceCount] > 0 ? record[kRecordSurfaceCount] : 0;
        next.surface_stride = record[kRecordSurfaceStride];
        next.main_object = record[kRecordMainObject];
    }
    detail::g_plugin_state = next;
}

intptr_t registry_size() { return detail::g_plugin_state.surface_count; }

bool lookup_surface(int32_t number, intptr_t *object) {
    // With a count of 4, numbers 0 to 3 pass. On failure *object is not written.
    if (number < 0 || static_cast<intptr_t>(number) >= detail::g_plugin_state.surface_count) return false;
    // Word-sized wrap-around arithmetic, as the host computes its addresses.
    const uintptr_t base = static_cast<uintptr_t>(detail::g_plugin_state.first_surface);
    const uintptr_t step = static_cast<uintptr_t>(detail::g_plugin_state.surface_stride);
    *object = static_cast<intptr_t>(base + static_cast<uintptr_t>(number) * step);
    return true;
}

}  // namespace morvane
