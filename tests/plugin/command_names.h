// The drawing commands' names, in the order of the command table.
#pragma once

namespace plugin_test {

inline constexpr const char *kCommandNames[12] = {
    "MorvaneBlt",  "MorvaneBltFast",  "MorvaneBltRect",  "MorvaneBltFastRect",
    "MorvaneBltA", "MorvaneBltFastA", "MorvaneBltRectA", "MorvaneBltFastRectA",
    "ExBltA",      "ExBltFastA",      "ExBltRectA",      "ExBltFastRectA",
};

}  // namespace plugin_test
