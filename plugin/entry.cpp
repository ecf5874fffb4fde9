// The host-facing exports: the command table and the host record.
#include "plugin/exports.h"
#include "plugin/plugin_state.h"

namespace {

const CommandEntry kCommandTable[] = {
    {"MorvaneBlt", fMorvaneBlt},
    {"MorvaneBltFast", fMorvaneBltFast},
    {"MorvaneBltRect", fMorvaneBltRect},
    {"MorvaneBltFastRect", fMorvaneBltFastRect},
    {"MorvaneBltA", fMorvaneBltA},
    {"MorvaneBltFastA", fMorvaneBltFastA},
    {"MorvaneBltRectA", fMorvaneBltRectA},
    {"MorvaneBltFastRectA", fMorvaneBltFastRectA},
    {"ExBltA", fExBltA},
    {"ExBltFastA", fExBltFastA},
    {"ExBltRectA", fExBltRectA},
    {"ExBltFastRectA", fExBltFastRectA},
    {nullptr, nullptr},
};

}  // namespace

extern "C" const CommandEntry *InquireFunction(void) { return kCommandTable; }

extern "C" int32_t SetScriptSDK(const intptr_t *args) {
    // A missing record leaves the plug-in unconfigured rather than reading
    // through a null address; commands then refuse to call the host.
    const intptr_t *record = args != nullptr ? reinterpret_cast<const intptr_t *>(args[0]) : nullptr;
    morvane::configure_from_record(record);
    return 0;
}
