// A stand-in for the blend plug-in with two of its commands: MorvaneBlt
// always fails (-1) and MorvaneBltFast returns its opacity; the other ten
// are missing.  It never calls the host.
#include <cstdint>

#include "plugin/host_abi.h"

extern "C" {

__attribute__((visibility("default"))) int32_t SetScriptSDK(const intptr_t *) { return 0; }

static int32_t always_fails(const int32_t *) { return -1; }
static int32_t returns_opacity(const int32_t *args) { return args[4]; }

__attribute__((visibility("default"))) const CommandEntry *InquireFunction(void) {
    static const CommandEntry table[] = {
        {"MorvaneBlt", always_fails}, {"MorvaneBltFast", returns_opacity}, {nullptr, nullptr}};
    return table;
}

}  // extern "C"
