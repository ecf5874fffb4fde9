// The twelve drawing commands as the host sees them, with what a test needs
// to build their arguments.
#pragma once

#include <array>
#include <cstdint>

#include "command_names.h"
#include "plugin/exports.h"

namespace plugin_test {

struct CommandRow {
    const char *name;
    CommandFunction function;
    int opacity_index;  // -1: the command takes no opacity
    bool rect;          // takes a source rectangle at args 3 to 6
};

inline constexpr CommandRow kCommandRows[12] = {
    {kCommandNames[0], fMorvaneBlt, 4, false},
    {kCommandNames[1], fMorvaneBltFast, 4, false},
    {kCommandNames[2], fMorvaneBltRect, 8, true},
    {kCommandNames[3], fMorvaneBltFastRect, 8, true},
    {kCommandNames[4], fMorvaneBltA, 4, false},
    {kCommandNames[5], fMorvaneBltFastA, 4, false},
    {kCommandNames[6], fMorvaneBltRectA, 8, true},
    {kCommandNames[7], fMorvaneBltFastRectA, 8, true},
    {kCommandNames[8], fExBltA, -1, false},
    {kCommandNames[9], fExBltFastA, -1, false},
    {kCommandNames[10], fExBltRectA, -1, true},
    {kCommandNames[11], fExBltFastRectA, -1, true},
};

// Surface 0 drawn (through mask surface 0 where there is one) at (10, 20) in
// mode 0; the rectangle forms take an 8 x 8 rectangle at (0, 0).  Twelve
// words: as many as the longest layout reads.
inline std::array<int32_t, 12> command_args(const CommandRow &row, int32_t opacity) {
    std::array<int32_t, 12> args{};
    args[1] = 10;
    args[2] = 20;
    if (row.rect) {
        args[5] = 8;
        args[6] = 8;
    }
    if (row.opacity_index >= 0) args[static_cast<std::size_t>(row.opacity_index)] = opacity;
    return args;
}

}  // namespace plugin_test
