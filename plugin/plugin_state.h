// What the plug-in keeps between calls: the host's operation table, its main
// object and the surface registry, all taken from the last host record.
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

namespace morvane {

// The registry is kept as its three defining words and entry n is computed on
// lookup, so no host record, whatever count it claims, can exhaust memory.
struct PluginState {
    const HostOperationEntry *operations = nullptr;
    intptr_t main_object = 0;
    intptr_t first_surface = 0;
    intptr_t surface_count = 0;  // 0 or negative: empty registry
    intptr_t surface_stride = 0;
};

namespace detail {
extern PluginState g_plugin_state;
}  // namespace detail

// Inline: every host operation reads it, several times a call.
inline const PluginState &plugin_state() { return detail::g_plugin_state; }

// Replaces the whole state from a host record (null: back to the empty state).
void configure_from_record(const intptr_t *record);

// False until a host record with an operation table has been given: no host
// operation may be called before then.
inline bool host_ready() { return detail::g_plugin_state.operations != nullptr; }

// Number of registry entries (0 when the registry is empty).
intptr_t registry_size();

// Surface number -> host surface object.  False for a number that names no
// surface (negative or past the end); nothing outside the registry is read.
bool lookup_surface(int32_t number, intptr_t *object);

}  // namespace morvane
