// A stand-in plug-in for the loader tests.  With FAKE_SET_SCRIPT_SDK it keeps
// the host record and calls the host's display-depth operation through it.
#include <cstdint>

#include "plugin/host_abi.h"
#include "tests/support/host_call.h"

extern "C" {

#if defined(FAKE_INQUIRE)

#if defined(FAKE_SET_SCRIPT_SDK)
static const intptr_t *g_record = nullptr;

int32_t SetScriptSDK(const intptr_t *args) {
    g_record = reinterpret_cast<const intptr_t *>(args[0]);
    return static_cast<int32_t>(g_record[morvane::kRecordSurfaceCount]);
}

static int32_t host_depth(const int32_t *) {
    if (g_record == nullptr) return -1;
    const auto *table = reinterpret_cast<const HostOperationEntry *>(g_record[morvane::kRecordOperationTable]);
    return hosttest::call_entry<int32_t>(table[static_cast<int>(morvane::HostOp::DisplayDepth)],
                                         g_record[morvane::kRecordMainObject]);
}
#else
static int32_t host_depth(const int32_t *) { return -1; }
#endif

static int32_t echo_sum(const int32_t *args) { return args[0] + args[1]; }

const CommandEntry *InquireFunction(void) {
    static const CommandEntry table[] = {{"Echo", echo_sum}, {"HostDepth", host_depth}, {nullptr, nullptr}};
    return table;
}

#else

int32_t NotAPlugin(void) { return 0; }

#endif

}  // extern "C"
