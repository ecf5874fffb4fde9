/*
 * Draws the tool's built-in pictures from a Pattern and holds the table of how a scene spells each
 * kind. render_pattern starts from an image filled with the first colour, then overwrites pixels
 * by kind: integer blends for the gradients, a parity test for the checker, and a distance from
 * the centre for the radial and wheel pictures. Apart from the table, built once on first use,
 * nothing is kept between calls.
 */
#include "tools/preview/patterns.h"

#include <cmath>

namespace preview {
namespace {

uint8_t mix(uint8_t a, uint8_t b, int32_t at, int32_t span) {
    // A picture one pixel wide or high gives a span of 0; it takes the first colour instead of
    // dividing by zero.
    if (span <= 0) return a;
    // Adding span / 2 rounds to nearest: 0 and 255 at 1 of 2 give (255 + 1) / 2 = 128. Both ends
    // come out exactly.
    return uint8_t((int64_t(a) * (span - at) + int64_t(b) * at + span / 2) / span);
}

Rgb mix(Rgb a, Rgb b, int32_t at, int32_t span) {
    return {mix(a.r, b.r, at, span), mix(a.g, b.g, at, span), mix(a.b, b.b, at, span)};
}

uint8_t unit_to_byte(double v) { return uint8_t(std::floor(v * 255.0 + 0.5)); }

// Position relative to the inscribed ellipse: (0, 0) at the centre, length 1
// on its edge.  Only IEEE-exact operations (no library trigonometry), so the
// pictures come out the same wherever the tool is built.
struct Polar {
    double fx, fy, radius;
};
Polar polar(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Measured at pixel centres, so that opposite sides mirror: a width of 4 gives -0.75, -0.25,
    // 0.25 and 0.75.
    const double fx = (2.0 * x + 1.0 - width) / width;
    const double fy = (2.0 * y + 1.0 - height) / height;
    return {fx, fy, std::sqrt(fx * fx + fy * fy)};
}

// Hue from 0 to 6 around the centre, from a piecewise-linear angle; close
// enough to a true angle for a colour wheel.
double hue(double fx, double fy) {
    const double sum = std::fabs(fx) + std::fabs(fy);
    if (sum == 0.0) return 0.0;
    double quarter;  // 0 to 4
    if (fy >= 0)
        quarter = fx >= 0 ? fy / sum : 1.0 - fx / sum;
    else
        quarter = fx < 0 ? 2.0 - fy / sum : 3.0 + fx / sum;
    return quarter * 1.5;
}

Rgb hsv(double h, double s) {
    // Rounding in hue() can give exactly 6, which wraps to sector 0 and the same red as 0.
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double p = 1.0 - s, q = 1.0 - s * f, t = 1.0 - s * (1.0 - f);
    double r = 1, g = 1, b = 1;
    switch (sector) {
        case 0: r = 1, g = t, b = p; break;
        case 1: r = q, g = 1, b = p; break;
        case 2: r = p, g = 1, b = t; break;
        case 3: r = p, g = q, b = 1; break;
        case 4: r = t, g = p, b = 1; break;
        default: r = 1, g = p, b = q; break;
    }
    return {unit_to_byte(r), unit_to_byte(g), unit_to_byte(b)};
}

}  // namespace

const std::vector<PatternSyntax> &pattern_syntax() {
    static const std::vector<PatternSyntax> table = {
        {"fill", PatternKind::Fill, false, 1, "W H R G B", "one colour"},
        {"gradient", PatternKind::Gradient, false, 2, "W H R G B R G B", "left colour to right colour"},
        {"vgradient", PatternKind::VGradient, false, 2, "W H R G B R G B", "top colour to bottom colour"},
        {"checker", PatternKind::Checker, true, 2, "W H CELL R G B R G B",
         "squares of CELL pixels, the first colour at the top left"},
        {"radial", PatternKind::Radial, false, 2, "W H R G B R G B",
         "centre colour to edge colour over the inscribed ellipse, edge colour outside"},
        {"wheel", PatternKind::Wheel, false, 1, "W H R G B",
         "colour wheel (white centre, saturated edge) in the inscribed ellipse, the colour outside"},
    };
    return table;
}

RgbImage render_pattern(const Pattern &p) {
    RgbImage image(p.width, p.height, p.first);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Rgb &out = image.at(x, y);
            switch (p.kind) {
                case PatternKind::Fill: break;
                case PatternKind::Gradient: out = mix(p.first, p.second, x, p.width - 1); break;
                case PatternKind::VGradient: out = mix(p.first, p.second, y, p.height - 1); break;
                case PatternKind::Checker: out = ((x / p.cell + y / p.cell) % 2 == 0) ? p.first : p.second; break;
                case PatternKind::Radial: {
                    // Clamped to 1, so that the corners outside the ellipse blend to exactly the
                    // second colour.
                    const double r = std::fmin(1.0, polar(x, y, p.width, p.height).radius);
                    const int32_t steps = 1 << 16;
                    out = mix(p.first, p.second, int32_t(std::floor(r * steps + 0.5)), steps);
                    break;
                }
                case PatternKind::Wheel: {
                    const Polar at = polar(x, y, p.width, p.height);
                    // Pixels outside the ellipse keep the first colour that the image was filled
                    // with.
                    if (at.radius <= 1.0) out = hsv(hue(at.fx, at.fy), at.radius);
                    break;
                }
            }
        }
    }
    return image;
}

}  // namespace preview
