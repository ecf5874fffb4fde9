/*
 * Writes scenes as text and renders them into one picture. demo_scene_text lays out the twelve
 * commands in six columns for one display format, and cell_command decides what, if anything, a
 * cell runs. render_demo puts the legend first, then a panel for each format, sends every text
 * through the ordinary scene parser and runner, and copies the results into a grid. Legend and
 * panels share the panel size, so each fits any slot of that grid.
 */
#include "tools/preview/demo.h"

#include <sstream>

#include "tools/preview/scene.h"

namespace preview {
namespace {

// Panel geometry: a label column, then six cells a row.
constexpr int kCell = 40;     // a 32-pixel tile with a margin
constexpr int kLabels = 126;  // wide enough for "MorvaneBltFastRectA"
constexpr int kTop = 44;      // title and column headers above the rows
constexpr int kRows = 12;
constexpr int kColumns = 6;
// 126 + 6 * 40 + 6 = 372 pixels wide and 44 + 12 * 40 + 6 = 530 high; the last 6 is the margin at
// the right and the bottom.
constexpr int kPanelWidth = kLabels + kColumns * kCell + 6;
constexpr int kPanelHeight = kTop + kRows * kCell + 6;
constexpr int kGap = 8;
constexpr int kPanelsPerRow = 3;
constexpr int kOpacity = 192;

const char *const kPanelBackground = "28 28 36";
const char *const kHeaderColour = "200 200 210";

// The Rect forms draw the middle band of the 32x32 sprite.
const char *const kBand = "0 8 32 16";

struct Row {
    const char *command;
    const char *label_colour;
};
// The order carries meaning: rows 0 to 3 take no mask, 4 to 7 a mask and a blend mode, 8 to 11 a
// mask alone. cell_command tells them apart by row number, so moving or adding a row means
// changing its tests too.
const Row kRowsOfCommands[kRows] = {
    {"MorvaneBlt", "235 235 235"},         {"MorvaneBltFast", "235 235 235"},      {"MorvaneBltRect", "235 235 235"},
    {"MorvaneBltFastRect", "235 235 235"}, {"MorvaneBltA", "150 215 255"},         {"MorvaneBltFastA", "150 215 255"},
    {"MorvaneBltRectA", "150 215 255"},    {"MorvaneBltFastRectA", "150 215 255"}, {"ExBltA", "255 200 130"},
    {"ExBltFastA", "255 200 130"},         {"ExBltRectA", "255 200 130"},          {"ExBltFastRectA", "255 200 130"},
};

// In surface 2 the sprite fills x 0 to 31 and its mask x 32 to 63, which is where the mask
// position "32 8" in cell_command comes from.
const char *const kSources =
    "surface 0 wheel 32 32 255 0 255 key 255 0 255   # the sprite; its magenta corners are keyed\n"
    "surface 1 gradient 32 32 255 255 255 0 0 0      # a mask surface: opaque left, clear right\n"
    "surface 2 fill 64 32 255 0 255 key 255 0 255    # a sheet: the sprite, and its own mask beside it\n"
    "paint 2 0 0 wheel 32 32 255 0 255\n"
    "paint 2 32 0 radial 32 32 255 255 255 0 0 0\n";

// The command of row `row`, column `column` with the tile's top-left at
// (x, y); empty where the row has no such cell.
std::string cell_command(int row, int column, int x, int y) {
    const std::string name = kRowsOfCommands[row].command;
    // The name itself tells whether the command takes a rectangle, so a new name containing "Rect"
    // gets the extra arguments.
    const bool rect = name.find("Rect") != std::string::npos;
    const bool masked = row >= 4;
    const bool mask_only = row >= 8;
    const bool self = column >= 3;
    // Both groups of three columns run through modes 0, 1 and 2; column 4, for example, is mode 1
    // with the surface as its own mask.
    const int mode = column % 3;
    // These two tests leave 4 * 3 + 4 * 6 + 4 * 2 = 44 commands in a panel.
    if (!masked && self) return "";
    if (mask_only && mode != 0) return "";

    std::ostringstream out;
    // A self-masked Rect form reads its mask from the sheet's right half;
    // every other cell draws the sprite.
    const int surface = rect && self ? 2 : 0;
    const int mask = self ? surface : 1;
    // A Rect form starts 8 pixels lower, as its band does in the sprite, so the band lands where
    // it would lie in a whole sprite.
    out << name << ' ' << surface << ' ' << x << ' ' << (rect ? y + 8 : y);
    if (rect) out << ' ' << kBand;
    if (!mask_only) out << ' ' << mode << ' ' << kOpacity;
    if (masked) out << ' ' << mask;
    // The mask is read from row 8 as well, to line up with the band. Row 6, column 4 of a panel
    // has its tile at (290, 288) and gives "MorvaneBltRectA 2 290 296 0 8 32 16 1 192 2 32 8".
    if (masked && rect) out << (self ? " 32 8" : " 0 8");
    return out.str();
}

std::string legend_scene_text() {
    std::ostringstream s;
    s << "# The demo's legend.\n"
      << "display " << kPanelWidth << ' ' << kPanelHeight << " 32\n"
      << "clear " << kPanelBackground << '\n';
    int y = 6;
    // An empty text writes nothing but still moves y down, which makes the blank lines.
    auto line = [&](const std::string &text, const char *colour = "220 220 225") {
        if (!text.empty()) s << "text screen 6 " << y << ' ' << colour << " \"" << text << "\"\n";
        y += 11;
    };
    line("morvane-preview: the built-in demo", "255 255 255");
    line("");
    line("Each panel runs the twelve commands (rows) in");
    line("blend modes 0, 1 and 2 (columns) on a display of");
    line("one format. 8-bit displays hand every command to");
    line("the host's own draw.");
    line("");
    line("Sources, made by the tool:", "255 255 255");
    y += 4;
    // The wheel at 230 and the radial at 262 touch, so together they look like the 64-pixel sheet.
    // The legend paints straight on the screen and runs no plug-in command.
    s << "paint screen 6 " << y << " wheel 32 32 255 0 255\n"
      << "paint screen 130 " << y << " gradient 32 32 255 255 255 0 0 0\n"
      << "paint screen 230 " << y << " wheel 32 32 255 0 255\n"
      << "paint screen 262 " << y << " radial 32 32 255 255 255 0 0 0\n";
    y += 36;
    s << "text screen 6 " << y << " 200 200 210 \"s0 sprite\"\n"
      << "text screen 130 " << y << " 200 200 210 \"s1 mask\"\n"
      << "text screen 230 " << y << " 200 200 210 \"s2 sheet\"\n";
    y += 11;
    s << "text screen 6 " << y << " 200 200 210 \"key magenta\"\n"
      << "text screen 230 " << y << " 200 200 210 \"sprite | mask\"\n";
    y += 22;
    line("MorvaneBlt...: opacity " + std::to_string(kOpacity) + ".", "235 235 235");
    line("Rect forms: the band " + std::string(kBand) + ".", "235 235 235");
    line("Fast forms ignore the colour key: the", "235 235 235");
    line("magenta corners show.", "235 235 235");
    line("");
    line("MorvaneBlt...A: the mask weights each channel.", "150 215 255");
    line("Columns 0-2: mask surface s1. Columns 3-5:", "150 215 255");
    line("the surface masks itself (s0 whole, or the", "150 215 255");
    line("Rect forms' band of s2, masked by its right half).", "150 215 255");
    line("");
    line("ExBlt...: full strength, weighted by the mask", "255 200 130");
    line("alone; column 0 mask s1, column 3 self mask.", "255 200 130");
    line("");
    line("A panel's scene: morvane-preview --print-demo");
    return s.str();
}

// Does no clipping of its own: the caller must leave room for the whole of `from` at (x, y).
void blit(const RgbImage &from, RgbImage &to, int x, int y) {
    for (int row = 0; row < from.height; ++row)
        for (int col = 0; col < from.width; ++col) to.at(x + col, y + row) = from.at(col, row);
}

}  // namespace

std::string demo_scene_text(DisplayFormat format) {
    std::ostringstream s;
    s << "# One panel of the built-in demo: the twelve commands (rows) by blend\n"
      << "# mode (columns 0-2; columns 3-5: the masked forms with mask = surface).\n"
      << "display " << kPanelWidth << ' ' << kPanelHeight << ' ' << display_format_number(format) << '\n'
      << kSources << "clear " << kPanelBackground << '\n'
      << "text screen 6 6 255 255 255 \"" << display_format_label(format) << " (display "
      << display_format_number(format) << ")\"\n"
      << "text screen " << kLabels << " 20 " << kHeaderColour << " \"none / mask s1\"\n"
      << "text screen " << kLabels + 3 * kCell << " 20 " << kHeaderColour << " \"mask = surface\"\n";
    for (int column = 0; column < kColumns; ++column)
        s << "text screen " << kLabels + column * kCell + 2 << " 31 " << kHeaderColour << " \"mode " << column % 3
          << "\"\n";
    for (int row = 0; row < kRows; ++row) {
        const int top = kTop + row * kCell;
        s << "\n# " << kRowsOfCommands[row].command << '\n'
          << "text screen 6 " << top + 16 << ' ' << kRowsOfCommands[row].label_colour << " \""
          << kRowsOfCommands[row].command << "\"\n";
        for (int column = 0; column < kColumns; ++column) {
            const int left = kLabels + column * kCell;
            const std::string command = cell_command(row, column, left + 4, top + 4);
            // A cell without a command gets no checker either and shows the plain background.
            if (command.empty()) continue;
            // The 36-pixel checker starts 2 pixels before the 32-pixel tile, which leaves a border
            // of 2 around it and shows through where the tile is clear.
            s << "paint screen " << left + 2 << ' ' << top + 2 << " checker 36 36 6 96 96 112 160 160 176\n"
              << command << '\n';
        }
    }
    return s.str();
}

RgbImage render_demo(const refhost::PluginBinding &plugin, const RunEvents &events,
                     const std::function<void(const std::string &name, const Scene &scene)> &panel_done) {
    struct Panel {
        std::string name;
        std::string text;
    };
    std::vector<Panel> panels = {{"demo legend", legend_scene_text()}};
    for (DisplayFormat format : all_display_formats())
        panels.push_back({"demo " + display_format_label(format), demo_scene_text(format)});

    // Rounds up, so that a last row that is not full still gets its space: 4 panels give (4 + 2) /
    // 3 = 2 rows.
    const int rows = int(panels.size() + kPanelsPerRow - 1) / kPanelsPerRow;
    // One gap stands before the first panel and one after each: the width is 8 + 3 * (372 + 8) =
    // 1148.
    RgbImage picture(kGap + kPanelsPerRow * (kPanelWidth + kGap), kGap + rows * (kPanelHeight + kGap), {12, 12, 16});
    for (size_t i = 0; i < panels.size(); ++i) {
        const Scene scene = parse_scene_text(panels[i].text, "<" + panels[i].name + ">");
        SceneRun run(scene, plugin);
        run.run(events);
        const int column = int(i) % kPanelsPerRow;
        const int row = int(i) / kPanelsPerRow;
        blit(run.picture(), picture, kGap + column * (kPanelWidth + kGap), kGap + row * (kPanelHeight + kGap));
        // The callback may be left empty; calling an empty std::function would throw.
        if (panel_done) panel_done(panels[i].name, scene);
    }
    return picture;
}

}  // namespace preview
