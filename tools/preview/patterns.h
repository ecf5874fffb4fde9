// Pictures the tool makes itself, so that scenes and the demo need no files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/pixels.h"

namespace preview {

enum class PatternKind { Fill, Gradient, VGradient, Checker, Radial, Wheel };

struct Pattern {
    PatternKind kind = PatternKind::Fill;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cell = 0;  // checker only
    Rgb first;         // fill, left, top, centre; the wheel's outside
    Rgb second;        // right, bottom, edge

    friend bool operator==(const Pattern &x, const Pattern &y) {
        return x.kind == y.kind && x.width == y.width && x.height == y.height && x.cell == y.cell &&
               x.first == y.first && x.second == y.second;
    }
};

// How a scene writes each pattern: NAME W H [CELL] then its colours.
struct PatternSyntax {
    const char *name;
    PatternKind kind;
    bool has_cell;
    int colours;
    const char *arguments;  // for messages and --help
    const char *meaning;
};
const std::vector<PatternSyntax> &pattern_syntax();

RgbImage render_pattern(const Pattern &pattern);

}  // namespace preview
