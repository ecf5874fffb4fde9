// Scene parsing: what a correct scene turns into, and the message and line
// of every kind of mistake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/preview/scene.h"
#include "tests/support/process_folder.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

std::string error_of(const std::string &text) {
    try {
        parse_scene_text(text, "s.scene");
    } catch (const SceneError &e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SceneParse, ReadsEveryKindOfLine) {
    const Scene scene = parse_scene_text(
        "# comment\n"
        "display 320 240 15   # trailing comment\r\n"
        "surface 0 file art/sprite.png key 255 0 255\n"
        "surface 1 checker 16 8 4 1 2 3 4 5 6\n"
        "\n"
        "clear 10 20 30\n"
        "paint 1 -2 3 radial 5 6 7 8 9 10 11 12\n"
        "text screen 4 5 250 251 252 \"a # \\\"quoted\\\" \\\\ label\"\n"
        "text 0 1 1 0 0 0 two   words\n"
        "MorvaneBltRectA 1 -10 +20 0 0 8 8 2 -300 0 4 4\n",
        "s.scene", "scenes");

    EXPECT_EQ(scene.width, 320);
    EXPECT_EQ(scene.height, 240);
    EXPECT_EQ(scene.format, DisplayFormat::Rgb555);

    ASSERT_EQ(scene.surfaces.size(), 2u);
    EXPECT_EQ(fs::path(scene.surfaces[0].file), fs::path("scenes") / "art/sprite.png");
    ASSERT_TRUE(scene.surfaces[0].key.has_value());
    EXPECT_EQ(*scene.surfaces[0].key, (Rgb{255, 0, 255}));
    EXPECT_TRUE(scene.surfaces[1].file.empty());
    EXPECT_FALSE(scene.surfaces[1].key.has_value());
    const Pattern &checker = scene.surfaces[1].pattern;
    EXPECT_EQ(checker.kind, PatternKind::Checker);
    EXPECT_EQ(checker.width, 16);
    EXPECT_EQ(checker.height, 8);
    EXPECT_EQ(checker.cell, 4);
    EXPECT_EQ(checker.first, (Rgb{1, 2, 3}));
    EXPECT_EQ(checker.second, (Rgb{4, 5, 6}));

    ASSERT_EQ(scene.steps.size(), 5u);
    EXPECT_EQ(scene.steps[0].where.line, 6);
    EXPECT_EQ(std::get<ClearStep>(scene.steps[0].action).colour, (Rgb{10, 20, 30}));

    const auto &paint = std::get<PaintStep>(scene.steps[1].action);
    EXPECT_EQ(paint.target, 1);
    EXPECT_EQ(paint.x, -2);
    EXPECT_EQ(paint.y, 3);
    EXPECT_EQ(paint.pattern.kind, PatternKind::Radial);
    EXPECT_EQ(paint.pattern.second, (Rgb{10, 11, 12}));

    const auto &quoted = std::get<TextStep>(scene.steps[2].action);
    EXPECT_EQ(quoted.target, kScreen);
    EXPECT_EQ(quoted.colour, (Rgb{250, 251, 252}));
    EXPECT_EQ(quoted.text, "a # \"quoted\" \\ label");
    EXPECT_EQ(std::get<TextStep>(scene.steps[3].action).text, "two words");

    const auto &command = std::get<CommandStep>(scene.steps[4].action);
    EXPECT_STREQ(command.command->name, "MorvaneBltRectA");
    EXPECT_EQ(command.args, (std::vector<int32_t>{1, -10, 20, 0, 0, 8, 8, 2, -300, 0, 4, 4}));
    EXPECT_EQ(command_text(command), "MorvaneBltRectA 1 -10 20 0 0 8 8 2 -300 0 4 4");
    EXPECT_EQ(scene.steps[4].where.line, 10);
}

TEST(SceneParse, SurfaceOptionsComeInAnyOrder) {
    const Scene scene = parse_scene_text(
        "display 4 4 32\n"
        "surface 0 file a.png threshold 20 as sheet key auto\n"
        "surface 1 file a.png as alpha\n"
        "surface 2 file a.png key 1 2 3 as picture\n"
        "surface 3 fill 1 1 0 0 0 key auto\n",
        "s.scene");
    const std::vector<SurfaceDecl> &s = scene.surfaces;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].use, PictureUse::Sheet);
    EXPECT_TRUE(s[0].auto_key);
    EXPECT_FALSE(s[0].key.has_value());
    EXPECT_EQ(s[0].alpha_threshold, 20);
    EXPECT_EQ(s[1].use, PictureUse::AlphaMask);
    EXPECT_FALSE(s[1].keyed());
    EXPECT_EQ(s[2].use, PictureUse::Picture);
    EXPECT_EQ(s[2].key, (Rgb{1, 2, 3}));
    EXPECT_EQ(s[2].alpha_threshold, 128);
    EXPECT_TRUE(s[3].auto_key);
}

TEST(SceneParse, CommandsTakeAnyThirtyTwoBitArguments) {
    const Scene scene = parse_scene_text(
        "display 4 4 8\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 -2147483648 2147483647 7 0\n", "s.scene");
    EXPECT_EQ(std::get<CommandStep>(scene.steps[0].action).args, (std::vector<int32_t>{0, INT32_MIN, INT32_MAX, 7, 0}));
}

TEST(SceneParse, IncludesResolveAgainstTheIncludingFileAndReportTheirOwnLines) {
    const fs::path root = hosttest::process_folder() / "scene_include_test";
    fs::remove_all(root);
    fs::create_directories(root / "parts" / "art");
    std::ofstream(root / "main.scene") << "display 8 8 32\ninclude parts/sources.inc\nMorvaneBlt 1 0 0 0 1\n";
    std::ofstream(root / "parts" / "sources.inc") << "surface 0 file art/a.png\n\nsurface 1 fill 2 2 0 0 0\n";
    const Scene scene = parse_scene_file((root / "main.scene").string());
    ASSERT_EQ(scene.surfaces.size(), 2u);
    EXPECT_EQ(fs::path(scene.surfaces[0].file), root / "parts" / "art" / "a.png");
    EXPECT_EQ(fs::path(scene.surfaces[1].where.file), root / "parts" / "sources.inc");
    EXPECT_EQ(scene.surfaces[1].where.line, 3);
    EXPECT_EQ(scene.steps.at(0).where.line, 3);

    std::ofstream(root / "parts" / "sources.inc") << "surface 0 fill 2 2 0 0\n";
    try {
        parse_scene_file((root / "main.scene").string());
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_EQ(fs::path(e.where().file), root / "parts" / "sources.inc");
        EXPECT_EQ(e.where().line, 1);
    }

    std::ofstream(root / "loop.scene") << "display 8 8 32\ninclude loop.inc\n";
    std::ofstream(root / "loop.inc") << "include loop.inc\n";
    try {
        parse_scene_file((root / "loop.scene").string());
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_NE(std::string(e.what()).find("nested more than 8 deep"), std::string::npos) << e.what();
    }
}

// Without a file system (a page, the fuzzer) includes come from a reader:
// found there, or an error on the include line.
TEST(SceneParse, IncludesComeFromTheGivenReader) {
    const FileReader reader = [](const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
        const std::string text = "surface 0 fill 2 2 0 0 0\n";
        if (name != "parts/sources.inc") {
            *error = "no such file here";
            return false;
        }
        bytes->assign(text.begin(), text.end());
        return true;
    };
    const Scene scene = parse_scene_text("display 8 8 32\ninclude parts/sources.inc\n", "m.scene", ".", reader);
    ASSERT_EQ(scene.surfaces.size(), 1u);
    EXPECT_EQ(scene.surfaces[0].where.file, "parts/sources.inc");
    try {
        parse_scene_text("display 8 8 32\n\ninclude other.inc\n", "m.scene", ".", reader);
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_STREQ(e.what(), "m.scene:3: error: cannot read scene 'other.inc': no such file here");
    }
}

TEST(SceneParse, ArgumentsMaySeparateWithCommasAsScriptsWriteThem) {
    const Scene scene = parse_scene_text(
        "\xEF\xBB\xBF"  // a byte-order mark, as Windows editors write
        "display 16, 16, 32\n"
        "surface 0,fill,2,2,0,0,0,key 1, 2,3 fail lock\n"
        "clear 1,2,3\n"
        "MorvaneBlt 0, 10, 10, 0, 128\n"
        "MorvaneBlt 0,10,10,0,128   # comment, with commas,\n"
        "MorvaneBlt\t0 ,10 , 10,0 128\n"
        "text screen, 0, 0, 1, 2, 3, Hello, world,\n"
        "text screen 0 0 1 2 3 a,b  ,  c   d\n"
        "text screen 0 0 1 2 3 \"x, \" y\n",
        "s.scene");
    EXPECT_EQ(scene.width, 16);
    EXPECT_EQ(scene.surfaces.at(0).key, (Rgb{1, 2, 3}));
    EXPECT_TRUE(scene.surfaces[0].fail_lock);
    EXPECT_EQ(std::get<ClearStep>(scene.steps.at(0).action).colour, (Rgb{1, 2, 3}));
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(scene.steps.at(i).where.line, int(i) + 3);
        EXPECT_EQ(std::get<CommandStep>(scene.steps[i].action).args, (std::vector<int32_t>{0, 10, 10, 0, 128}));
    }
    // After the colour, commas belong to the text.
    EXPECT_EQ(std::get<TextStep>(scene.steps.at(4).action).text, "Hello, world,");
    EXPECT_EQ(std::get<TextStep>(scene.steps.at(5).action).text, "a,b , c d");
    EXPECT_EQ(std::get<TextStep>(scene.steps.at(6).action).text, "x,  y");
}

TEST(SceneParse, CommandsMayNameSurfacesNoLineDeclaresAndSurfacesMayFail) {
    const Scene scene = parse_scene_text(
        "display 16 16 32\n"
        "MorvaneBlt 0 0 0 0 128\n"
        "surface 0 fill 2 2 0 0 0 key auto fail colorkey fail access\n"
        "MorvaneBltA 0 0 0 0 128 -1\n"
        "ExBltRectA 7 0 0 0 0 1 1 255 0 0\n",
        "s.scene");
    ASSERT_EQ(scene.steps.size(), 3u);
    EXPECT_EQ(std::get<CommandStep>(scene.steps[1].action).args.back(), -1);
    EXPECT_EQ(std::get<CommandStep>(scene.steps[2].action).args.front(), 7);
    const SurfaceDecl &s = scene.surfaces.at(0);
    EXPECT_TRUE(s.fail_access);
    EXPECT_FALSE(s.fail_lock);
    EXPECT_TRUE(s.fail_colorkey);
}

TEST(SceneParse, ABinaryFileIsRefusedInOneLine) {
    const std::string binary("display 4 4 32\n\x01\x00\x02\xff\n", 19);
    try {
        parse_scene_text(binary, "s.scene");
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_STREQ(e.what(), "s.scene: error: this is a binary file, not a scene (a NUL byte at byte 17); a scene "
                               "is UTF-8 text");
    }
}

// A scene saved as UTF-16, with or without its byte-order mark, is named as
// such; NULs anywhere else still make a binary file.
TEST(SceneParse, UTF16IsNamedAndUTF8Asked) {
    const auto utf16 = [](const std::string &ascii, bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::string scene = "display 4 4 32\nclear 1 2 3\n";
    const struct {
        std::string text;
        const char *order;
    } cases[] = {
        {utf16(scene, false, true), "little-endian"},
        {utf16(scene, true, true), "big-endian"},
        {utf16(scene, false, false), "little-endian"},
        {utf16(scene, true, false), "big-endian"},
        {"\xFF\xFE", "little-endian"},
    };
    for (const auto &c : cases) {
        try {
            parse_scene_text(c.text, "s.scene");
            ADD_FAILURE() << "expected an error for " << c.order;
        } catch (const SceneError &e) {
            EXPECT_EQ(e.what(), std::string("s.scene: error: this scene is UTF-16 text (") + c.order +
                                    "); save it as UTF-8, which is what a scene is, and open it again");
        }
    }
    // One NUL in ASCII text is not UTF-16.
    EXPECT_THROW(
        try { parse_scene_text(std::string("d\0isplay 4 4 32\n", 16), "s.scene"); } catch (const SceneError &e) {
            EXPECT_NE(std::string(e.what()).find("binary file"), std::string::npos) << e.what();
            throw;
        },
        SceneError);
}

struct BadScene {
    const char *text;
    const char *expected;  // the whole "file:line: error: " prefix and part of the message
};

class SceneErrors : public testing::TestWithParam<BadScene> {};

TEST_P(SceneErrors, NameTheLineAndWhatWasExpected) {
    const std::string error = error_of(GetParam().text);
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

#define HEAD "display 16 16 32\nsurface 0 fill 2 2 0 0 0\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneErrors,
    testing::Values(
        BadScene{"# nothing\n", "s.scene: error: no display line; a scene begins with one, e.g. 'display 320 240 16'"},
        BadScene{"clear 0 0 0\n", "s.scene:1: error: expected 'display WIDTH HEIGHT BITS' before 'clear'"},
        BadScene{HEAD "display 16 16 32\n",
                 "s.scene:3: error: a second display line; the display is declared once, at line 1"},
        BadScene{"display 16 16 12\n",
                 "s.scene:1: error: expected the display's bits per pixel: 8, 15, 16, 24 or 32, got 12"},
        BadScene{"display 0 16 32\n",
                 "s.scene:1: error: expected the display width (an integer from 1 to 4096), got '0'"},
        BadScene{"display 16 16\n", "s.scene:1: error: expected the display's bits per pixel"},
        BadScene{HEAD "MorvaneBlit 0 0 0 0 1\n",
                 "s.scene:3: error: unknown command 'MorvaneBlit' (did you mean MorvaneBlt?); expected one of display, surface, include, clear, "
                 "paint, text, or a command: MorvaneBlt, MorvaneBltFast, MorvaneBltRect, MorvaneBltFastRect, "
                 "MorvaneBltA, MorvaneBltFastA, MorvaneBltRectA, MorvaneBltFastRectA, ExBltA, ExBltFastA, ExBltRectA, "
                 "ExBltFastRectA"},
        BadScene{HEAD "exblta 0 0 0 0\n", "did you mean ExBltA?"},
        BadScene{HEAD "MorvaneBtl 0 0 0 0 1\n", "s.scene:3: error: unknown command 'MorvaneBtl' (did you mean MorvaneBlt?);"},
        BadScene{HEAD "ExBlt 0 0 0 0\n", "unknown command 'ExBlt' (did you mean ExBltA?);"},
        BadScene{HEAD "MorvaneBltFastRectAA 0 0 0 0 1\n", "(did you mean MorvaneBltFastRectA?)"},
        BadScene{HEAD "MorvaneBltX 0 0 0 0 1\n", "(did you mean MorvaneBlt or MorvaneBltA?)"},
        BadScene{HEAD "Blend 0 0 0 0\n", "unknown command 'Blend'; expected one of"},
        BadScene{"disply 16 16 32\n", "s.scene:1: error: expected 'display WIDTH HEIGHT BITS' before 'disply' (did you mean display?)"},
        BadScene{HEAD "MorvaneBlt\x1b[2J 0 0 0 0 1\n", "unknown command 'MorvaneBlt\\x1B[2J'"},
        BadScene{HEAD "MorvaneBlt 0,,10,10,0,128\n",
                 "s.scene:3: error: two commas with nothing between them before '10'; an argument is missing"},
        BadScene{HEAD "MorvaneBlt 0, 10, 10, 0, 128,\n",
                 "s.scene:3: error: a comma at the end of the line; an argument is missing after it"},
        BadScene{HEAD "MorvaneBlt 0, 10, 10, 0,  # opacity forgotten\n", "s.scene:3: error: a comma at the end of the line"},
        BadScene{HEAD ", MorvaneBlt 0 10 10 0 128\n", "s.scene:3: error: a comma at the start of the line"},
        BadScene{HEAD " , ,\n", "s.scene:3: error: a line of nothing but commas"},
        BadScene{HEAD "text screen 0 0 1 1 1,, hi\n", "s.scene:3: error: two commas with nothing between them before 'hi'"},
        BadScene{HEAD "MorvaneBlt 0, 10, 10, 0\n", "s.scene:3: error: MorvaneBlt takes 5 arguments"},
        BadScene{HEAD "MorvaneBltRect 0 1 2\n",
                 "s.scene:3: error: MorvaneBltRect takes 9 arguments (MorvaneBltRect SURFACE X Y LEFT TOP WIDTH "
                 "HEIGHT MODE OPACITY), got 3"},
        BadScene{HEAD "ExBltA 0 0 0 0 0\n", "s.scene:3: error: ExBltA takes 4 arguments"},
        BadScene{HEAD "MorvaneBlt 0 ten 0 0 1\n",
                 "s.scene:3: error: expected argument 2 (X) of MorvaneBlt (an integer from -2147483648 to "
                 "2147483647), got 'ten'"},
        BadScene{HEAD "MorvaneBlt 0 0 0 0 2147483648\n", "argument 5 (OPACITY) of MorvaneBlt (an integer"},
        BadScene{HEAD "MorvaneBlt 0 0 0 0 \"1\"\n", "got '1'"}, BadScene{HEAD "MorvaneBlt 0 0 0 0 +-1\n", "got '+-1'"},
        BadScene{"display 16 16 32\npaint 0 0 0 fill 1 1 0 0 0\n", "surface 0 is not declared (no surface is declared yet)"},
        BadScene{"display 16 16 32\nsurface 1 fill 2 2 0 0 0\n",
                 "s.scene:2: error: expected surface number 0: surfaces are numbered 0, 1, 2 ... in the order they "
                 "are declared"},
        BadScene{"display 16 16 32\nsurface 0 stripes 2 2\n",
                 "s.scene:2: error: expected 'file PATH' or a pattern (fill, gradient, vgradient, checker, radial, "
                 "wheel) after the surface number, got 'stripes'"},
        BadScene{"display 16 16 32\nsurface 0 file\n",
                 "s.scene:2: error: expected the path of a PNG file before the end of the line"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0\n",
                 "s.scene:2: error: expected the blue of the first colour of the fill pattern (fill W H R G B) (an "
                 "integer from 0 to 255) before the end of the line"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 colour 1 2 3\n",
                 "s.scene:2: error: expected 'key R G B', 'key auto', 'as picture|alpha|luminance|sheet', "
                 "'threshold A', 'fail access|lock|colorkey' or the end of the line, got 'colour'"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 fail\n",
                 "s.scene:2: error: expected what fails after 'fail': access, lock or colorkey before the end"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 fail memory\n",
                 "s.scene:2: error: expected access, lock or colorkey after 'fail', got 'memory'"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 fail lock fail access fail lock\n",
                 "s.scene:2: error: a second 'fail lock' for the surface"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 fail colorkey\n",
                 "s.scene:2: error: 'fail colorkey' makes reading the surface's colour key fail: it needs 'key R G B'"},
        BadScene{"display 16 16 32\nsurface 0 file a.png as alpha fail colorkey\n", "it needs 'key R G B'"},
        BadScene{"display 16 16 32\nsurface 0 file a.png key auto key 1 2 3\n", "a second colour key"},
        BadScene{"display 16 16 32\nsurface 0 file a.png key au\n", "the red of the colour key ('key R G B' or"},
        BadScene{"display 16 16 32\nsurface 0 file a.png as mask\n",
                 "s.scene:2: error: expected picture, alpha, luminance or sheet after 'as', got 'mask'"},
        BadScene{"display 16 16 32\nsurface 0 file a.png as alpha as sheet\n", "a second 'as'"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 as alpha\n", "'as' reads a PNG's alpha or colours"},
        BadScene{"display 16 16 32\nsurface 0 file a.png as luminance key auto\n",
                 "a mask made from a picture takes no colour key"},
        BadScene{"display 16 16 32\nsurface 0 file a.png threshold 20\n",
                 "s.scene:2: error: 'threshold' says which of a PNG's pixels become the colour key: it needs"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0 key auto threshold 20\n", "it needs 'file PATH'"},
        BadScene{"display 16 16 32\nsurface 0 file a.png key auto threshold 0\n",
                 "expected the alpha threshold (an integer from 1 to 255), got '0'"},
        BadScene{"display 16 16 32\nsurface 0 file a.png key auto threshold 9 threshold 9\n",
                 "a second threshold"},
        BadScene{"display 16 16 32\nsurface 0 checker 4 4 0 0 0 0 1 1 1\n", "the cell size of the checker pattern"},
        BadScene{HEAD "clear 256 0 0\n",
                 "s.scene:3: error: expected the red of the clear colour (an integer from 0 to 255), got '256'"},
        BadScene{HEAD "clear 0 0 0 9\n", "s.scene:3: error: expected the end of the line after the colour, got '9'"},
        BadScene{HEAD "paint 1 0 0 fill 1 1 0 0 0\n", "s.scene:3: error: surface 1 is not declared"},
        BadScene{HEAD "paint screen 0 70000 fill 1 1 0 0 0\n", "the paint y (an integer from -65536 to 65536)"},
        BadScene{HEAD "text screen 0 0 1 1 1 \"open\n",
                 "s.scene:3: error: expected a closing \" before the end of the line"},
        BadScene{HEAD "text screen 0 0 1 1 1\n",
                 "s.scene:3: error: expected the text to write before the end of the line"},
        BadScene{HEAD "text screen 0 0 1 1 1 caf\xc3\xa9\n",
                 "s.scene:3: error: the text holds the character '\xc3\xa9' (U+00E9); the built-in font has "
                 "printable ASCII only"},
        BadScene{HEAD "text screen 0 0 1 1 1 \"\xe2\x82\xac \xf0\x9f\x99\x82\"\n", "'\xe2\x82\xac' (U+20AC)"},
        BadScene{HEAD "text screen 0 0 1 1 1 ok\xf0\x9f\x99\x82\n", "'\xf0\x9f\x99\x82' (U+01F642)"},
        BadScene{HEAD "text screen 0 0 1 1 1 \"a\tb\"\n", "the text holds a control character (U+0009)"},
        BadScene{HEAD "text screen 0 0 1 1 1 caf\xc3(\n",
                 "s.scene:3: error: the line holds bytes that are not UTF-8 (0xC3 0x28 at byte 26 of the line); a "
                 "scene is UTF-8 text"},
        BadScene{HEAD "text screen 0 0 1 1 1 \xe9t\xe9\n", "not UTF-8 (0xE9 0x74 0xE9 at byte 23 of the line)"},
        BadScene{HEAD "text screen 0 0 1 1 1 \xc0\xa0\n", "not UTF-8 (0xC0 0xA0 at byte 23"},  // overlong space
        BadScene{HEAD "text screen 0 0 1 1 1 \xed\xa0\x80\n", "not UTF-8"},               // a surrogate
        BadScene{HEAD "text screen 0 0 1 1 1 end\xe2\x82\n", "not UTF-8 (0xE2 0x82 at byte 26"},  // cut short
        BadScene{HEAD "# caf\xe9 in Latin-1\n", "s.scene:3: error: the line holds bytes that are not UTF-8 (0xE9 0x20"},
        BadScene{"\x89PNG\r\n\x1a\n\x01IHDR",
                 "s.scene: error: this is a PNG picture, not a scene; a scene is a text file of lines such as"},
        BadScene{HEAD "include\n", "s.scene:3: error: expected the path of the scene file to include"},
        BadScene{HEAD "include no/such.scene\n",
                 "s.scene:3: error: cannot read scene 'no/such.scene': No such file or directory"}));

#undef HEAD

}  // namespace
}  // namespace preview
