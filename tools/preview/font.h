// A tiny bitmap font for labels: printable ASCII, 5x7 glyphs with one row
// of descent, drawn on a grid of 6 by 9 pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace preview {

constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 8;
constexpr int32_t kGlyphAdvance = 6;
constexpr int32_t kLineHeight = 9;

// True for the characters the font has: ' ' to '~'.
bool font_has(char c);
// The first character of `text` the font lacks, or 0 if it has them all.
char first_missing_glyph(const std::string &text);
int32_t text_width(const std::string &text);
// Calls plot(x, y) for every lit pixel of `text` with its top-left at (x, y);
// characters the font lacks are skipped.
void draw_text(const std::string &text, int32_t x, int32_t y, const std::function<void(int32_t, int32_t)> &plot);

}  // namespace preview
