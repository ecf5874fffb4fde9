// Scene parsing: what a correct scene turns into, and the message and line
// of every kind of mistake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tools/preview/scene.h"
#include "tests/support/process_folder.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Returns the message instead of letting the exception out, so a table of cases can compare plain
// strings. Text that parses gives "(no error)", which matches no expected part and so shows up as
// a failed case. Only SceneError is caught; another exception goes on to the test framework.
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
    // A picture's path is joined to the folder passed as the third argument, not to the scene's
    // name.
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

    // Only clear, paint, text and command lines become steps, so the ten lines leave five; display
    // and surface lines fill the Scene's own fields.
    ASSERT_EQ(scene.steps.size(), 5u);
    EXPECT_EQ(scene.steps[0].where.line, 6);
    EXPECT_EQ(std::get<ClearStep>(scene.steps[0].action).colour, (Rgb{10, 20, 30}));

    const auto &paint = std::get<PaintStep>(scene.steps[1].action);
    // After the target and position, the rest of a paint line is a pattern as on a surface line:
    // "radial 5 6 7 8 9 10 11 12" is 5 by 6 with the colours 7 8 9 and 10 11 12.
    EXPECT_EQ(paint.target, 1);
    EXPECT_EQ(paint.x, -2);
    EXPECT_EQ(paint.y, 3);
    EXPECT_EQ(paint.pattern.kind, PatternKind::Radial);
    EXPECT_EQ(paint.pattern.second, (Rgb{10, 11, 12}));

    const auto &quoted = std::get<TextStep>(scene.steps[2].action);
    EXPECT_EQ(quoted.target, kScreen);
    EXPECT_EQ(quoted.colour, (Rgb{250, 251, 252}));
    // Within quotes a # starts no comment, and a backslash lets a quote or another backslash into
    // the text.
    EXPECT_EQ(quoted.text, "a # \"quoted\" \\ label");
    // Without quotes the words are joined by single spaces, so the three spaces between them
    // shrink to one.
    EXPECT_EQ(std::get<TextStep>(scene.steps[3].action).text, "two words");

    const auto &command = std::get<CommandStep>(scene.steps[4].action);
    EXPECT_STREQ(command.command->name, "MorvaneBltRectA");
    EXPECT_EQ(command.args, (std::vector<int32_t>{1, -10, 20, 0, 0, 8, 8, 2, -300, 0, 4, 4}));
    // command_text writes the parsed numbers, not the source text, so +20 comes back as 20.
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
    // The two ways to ask for a key are held apart: key auto sets auto_key and leaves key empty,
    // while key R G B fills key, as surface 2 shows.
    EXPECT_TRUE(s[0].auto_key);
    EXPECT_FALSE(s[0].key.has_value());
    EXPECT_EQ(s[0].alpha_threshold, 20);
    EXPECT_EQ(s[1].use, PictureUse::AlphaMask);
    // An alpha mask asked for no key of either kind, so keyed() is false. The error table below
    // has the other side of this: a luminance mask with a key is refused.
    EXPECT_FALSE(s[1].keyed());
    EXPECT_EQ(s[2].use, PictureUse::Picture);
    EXPECT_EQ(s[2].key, (Rgb{1, 2, 3}));
    // With no threshold on the line the field holds 128. A written one may be 1 to 255 and is
    // accepted only for a PNG with a key.
    EXPECT_EQ(s[2].alpha_threshold, 128);
    EXPECT_TRUE(s[3].auto_key);
}

TEST(SceneParse, CommandsTakeAnyThirtyTwoBitArguments) {
    const Scene scene = parse_scene_text(
        "display 4 4 8\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 -2147483648 2147483647 7 0\n", "s.scene");
    // The parser holds a command's numbers to 32 bits and nothing narrower, so a position at
    // either end of the range reaches the command unchanged. One step further, 2147483648, is an
    // error in the table below.
    EXPECT_EQ(std::get<CommandStep>(scene.steps[0].action).args, (std::vector<int32_t>{0, INT32_MIN, INT32_MAX, 7, 0}));
}

TEST(SceneParse, IncludesResolveAgainstTheIncludingFileAndReportTheirOwnLines) {
    // The folder is emptied before use, so files left by an earlier run can't take part.
    const fs::path root = hosttest::process_folder() / "scene_include_test";
    fs::remove_all(root);
    fs::create_directories(root / "parts" / "art");
    // Each stream is a temporary that ends with its statement, which flushes and closes the file;
    // the parser, run afterwards, thus reads the whole text.
    std::ofstream(root / "main.scene") << "display 8 8 32\ninclude parts/sources.inc\nMorvaneBlt 1 0 0 0 1\n";
    std::ofstream(root / "parts" / "sources.inc") << "surface 0 file art/a.png\n\nsurface 1 fill 2 2 0 0 0\n";
    const Scene scene = parse_scene_file((root / "main.scene").string());
    ASSERT_EQ(scene.surfaces.size(), 2u);
    // The path in the included file starts from parts, the folder of that file, not from the
    // folder of main.scene.
    EXPECT_EQ(fs::path(scene.surfaces[0].file), root / "parts" / "art" / "a.png");
    EXPECT_EQ(fs::path(scene.surfaces[1].where.file), root / "parts" / "sources.inc");
    EXPECT_EQ(scene.surfaces[1].where.line, 3);
    EXPECT_EQ(scene.steps.at(0).where.line, 3);

    // Opening the file anew empties it first, so this one line replaces both surfaces. Its colour
    // lacks the blue, and the error must point into the included file, not at the include line.
    std::ofstream(root / "parts" / "sources.inc") << "surface 0 fill 2 2 0 0\n";
    try {
        parse_scene_file((root / "main.scene").string());
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_EQ(fs::path(e.where().file), root / "parts" / "sources.inc");
        EXPECT_EQ(e.where().line, 1);
    }

    std::ofstream(root / "loop.scene") << "display 8 8 32\ninclude loop.inc\n";
    // loop.inc includes itself, so without a limit on depth the parser would never finish. The
    // test asks for the limit's own message.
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
    // The reader knows one name and fails for the rest. It answers with true and bytes, or with
    // false and a reason, and that reason ends up in the parser's message. The name arrives as
    // "parts/sources.inc" although the folder is ".", so no "./" is put in front.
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
    // The mark has a literal of its own because a hex escape takes in every hex digit after it:
    // written together, the d of display would become part of \xBF.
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
    // Commas stay where they are, but outside quotes each run of spaces becomes a single one, so
    // the lone comma keeps one space on either side.
    EXPECT_EQ(std::get<TextStep>(scene.steps.at(5).action).text, "a,b , c d");
    // The quoted part keeps its own trailing space and the join to y adds another, which makes
    // two.
    EXPECT_EQ(std::get<TextStep>(scene.steps.at(6).action).text, "x,  y");
}

TEST(SceneParse, CommandsMayNameSurfacesNoLineDeclaresAndSurfacesMayFail) {
    // The first command names surface 0 before the line that declares it, and the last names 7,
    // which no line declares. Commands take both, while a paint line on an undeclared surface is
    // an error.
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
    // Each fail word sets its own flag, so several can stand on one line; lock, which isn't named,
    // stays false. fail colorkey needs a key on the surface, and key auto is enough.
    const SurfaceDecl &s = scene.surfaces.at(0);
    EXPECT_TRUE(s.fail_access);
    EXPECT_FALSE(s.fail_lock);
    EXPECT_TRUE(s.fail_colorkey);
}

TEST(SceneParse, ABinaryFileIsRefusedInOneLine) {
    // The length is passed because the text holds a NUL, at which a plain C string would end. The
    // display line takes 15 bytes and \x01 is the 16th, so the NUL is byte 17, counting from 1.
    const std::string binary("display 4 4 32\n\x01\x00\x02\xff\n", 19);
    try {
        parse_scene_text(binary, "s.scene");
        FAIL() << "expected an error";
    } catch (const SceneError &e) {
        EXPECT_STREQ(e.what(), "s.scene: error: this is a binary file, not a scene (a NUL byte at byte 17); a scene "
                               "is UTF-8 text");
    }
}

// An included file is read as a main scene is: a byte-order mark skipped,
// a picture or binary file refused in the same one line, naming the file.
TEST(SceneParse, IncludedFilesAreReadAsAMainSceneIs) {
    // Both texts contain NULs, so their lengths are spelled out: 16 bytes for the picture's
    // opening, and 27 for the binary file, of which the first 25 are a correct surface line.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    const std::string binary("surface 0 fill 2 2 0 0 0\n\0\x01", 27);
    std::map<std::string, std::string> files = {
        {"bom.inc", "\xEF\xBB\xBFsurface 0 fill 2 2 0 0 0\n"},
        {"picture.png", png},
        {"binary.inc", binary},
    };
    const FileReader reader = [&](const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
        const auto found = files.find(name);
        if (found == files.end()) {
            *error = "no such file here";
            return false;
        }
        bytes->assign(found->second.begin(), found->second.end());
        return true;
    };
    const Scene scene = parse_scene_text("display 8 8 32\ninclude bom.inc\n", "m.scene", ".", reader);
    ASSERT_EQ(scene.surfaces.size(), 1u);
    EXPECT_EQ(scene.surfaces[0].pattern.width, 2);

    for (const char *name : {"picture.png", "binary.inc"}) {
        // Each round starts with empty strings. If a file raised no error as a main scene, as_main
        // would stay empty and the search for the message would fail, so two silent successes
        // can't pass as equal.
        std::string as_main, as_include;
        try {
            parse_scene_text(files[name], name);
        } catch (const SceneError &e) {
            as_main = e.what();
        }
        try {
            parse_scene_text("display 8 8 32\ninclude " + std::string(name) + "\n", "m.scene", ".", reader);
        } catch (const SceneError &e) {
            as_include = e.what();
        }
        EXPECT_NE(as_main.find(std::string(name) + ": error: this is a "), std::string::npos) << as_main;
        // Equal texts mean that the message names the included file alone, with no trace of
        // m.scene or its include line.
        EXPECT_EQ(as_include, as_main);
    }
}

// X of the one command, frame by frame, for a ramp in its place.
std::vector<int32_t> ramp_values(const std::string &ramp, int frames) {
    // The ramp is put in place of X, argument 1 counting from 0, and the other numbers stay fixed.
    // X takes the full 32-bit range, so the ramp's results aren't held to a narrower one.
    const Scene scene = parse_scene_text("display 4 4 32\nframes " + std::to_string(frames) +
                                             "\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 " + ramp + " 0 0 255\n",
                                         "s.scene");
    std::vector<int32_t> values;
    for (int32_t f = 0; f < scene.frames; ++f)
        values.push_back(std::get<CommandStep>(frame_steps(scene, f).at(0).action).args.at(1));
    return values;
}

// One row: values holds the expected X of every frame, so its length must equal frames.
struct RampCase {
    const char *ramp;
    int frames;
    std::vector<int32_t> values;
};

class RampValues : public testing::TestWithParam<RampCase> {};

TEST_P(RampValues, FollowTheirDefinitionInEveryFrame) {
    EXPECT_EQ(ramp_values(GetParam().ramp, GetParam().frames), GetParam().values) << GetParam().ramp;
}

// With n frames, A..B at frame f is A + (B - A) * f / (n - 1), rounded down: 10..0 over 4 frames
// gives 6.67 at frame 1, so 6. A..B..A is measured from the nearer end: 0..10..0 over 4 frames is
// 2/3 of the way at frames 1 and 2, so 6 twice. A+S%M is A + S * f wrapped into 0 to M - 1:
// 0+-48%192 at frame 1 is -48, which becomes 144. With a single frame the first two kinds stay at
// A.
INSTANTIATE_TEST_SUITE_P(
    Cases, RampValues,
    testing::Values(RampCase{"0..255", 4, {0, 85, 170, 255}}, RampCase{"-3..3", 3, {-3, 0, 3}},
                    // Rounded towards minus infinity, not towards 0.
                    RampCase{"10..0", 4, {10, 6, 3, 0}}, RampCase{"0..-10", 4, {0, -4, -7, -10}},
                    RampCase{"5..9", 1, {5}}, RampCase{"+7..7", 3, {7, 7, 7}},
                    RampCase{"0..96..0", 5, {0, 48, 96, 48, 0}}, RampCase{"0..10..0", 4, {0, 6, 6, 0}},
                    RampCase{"255..0..255", 3, {255, 0, 255}}, RampCase{"4..8..4", 1, {4}},
                    RampCase{"0+48%192", 6, {0, 48, 96, 144, 0, 48}}, RampCase{"0+-48%192", 4, {0, 144, 96, 48}},
                    RampCase{"-5+0%3", 2, {1, 1}}, RampCase{"7+1%1", 2, {0, 0}},
                    RampCase{"-2147483648..2147483647", 2, {INT32_MIN, INT32_MAX}},
                    RampCase{"2147483647..-2147483648", 3, {INT32_MAX, -1, INT32_MIN}},
                    // The 64-bit product wraps at M whatever the 32-bit values it passes.
                    RampCase{"0+4294967296%10", 3, {0, 6, 2}}));

TEST(SceneFrames, AScenesFramesRunTheStepsWithEachFramesNumbers) {
    // The frames line comes last, after the ramps it governs, so their values past frame 0 can't
    // be worked out until the whole scene has been read.
    const Scene scene = parse_scene_text(
        "display 64 64 16\n"
        "surface 0 fill 8 8 1 2 3\n"
        "clear 0 0 0\n"
        "paint 0..0 -4..4 2 checker 1..8 8 2..4 0 0 0 9 9 0..250..0\n"
        "text screen 1 1 255 255 255 frame\n"
        "MorvaneBltRect 0 0..60 0 0+1%2 0 8 8 0 255..1\n"
        "fps 12\n"
        "frames 3  # after the steps it animates\n",
        "s.scene");
    EXPECT_EQ(scene.frames, 3);
    EXPECT_EQ(scene.fps, 12);
    EXPECT_TRUE(scene.animated());
    // The steps themselves hold frame 0.
    EXPECT_EQ(std::get<CommandStep>(scene.steps.at(3).action).args, (std::vector<int32_t>{0, 0, 0, 0, 0, 8, 8, 0, 255}));
    // A frame of -1 marks a step as the scene holds it, tied to no frame; the steps that
    // frame_steps returns below carry the number asked for.
    EXPECT_EQ(scene.steps[3].where.frame, -1);

    // Frame 2 is the last of three, so every A..B ramp stands at B and the there-and-back one is
    // at A again.
    const std::vector<Step> last = frame_steps(scene, 2);
    ASSERT_EQ(last.size(), 4u);
    for (const Step &step : last) EXPECT_EQ(step.where.frame, 2);
    EXPECT_EQ(last[3].where.line, 6);
    const auto &paint = std::get<PaintStep>(last[1].action);
    EXPECT_EQ(paint.target, 0);
    EXPECT_EQ(paint.x, 4);
    EXPECT_EQ(paint.y, 2);
    EXPECT_EQ(paint.pattern.width, 8);
    EXPECT_EQ(paint.pattern.height, 8);
    EXPECT_EQ(paint.pattern.cell, 4);
    EXPECT_EQ(paint.pattern.first, (Rgb{0, 0, 0}));
    EXPECT_EQ(paint.pattern.second, (Rgb{9, 9, 0}));
    // 0..250..0 peaks in the middle frame: blue is 250 at frame 1 and back to 0 at frame 2, as
    // checked just above.
    EXPECT_EQ(std::get<PaintStep>(frame_steps(scene, 1).at(1).action).pattern.second, (Rgb{9, 9, 250}));
    // At frame 2, LEFT, written 0+1%2, is 2 modulo 2, so 0; at frame 1 it is 1. Opacity 255..1
    // falls by 254 over two steps, which puts frame 1 at 128.
    EXPECT_EQ(std::get<CommandStep>(last[3].action).args, (std::vector<int32_t>{0, 60, 0, 0, 0, 8, 8, 0, 1}));
    EXPECT_EQ(command_text(std::get<CommandStep>(frame_steps(scene, 1)[3].action)), "MorvaneBltRect 0 30 0 1 0 8 8 0 128");
    EXPECT_EQ(std::get<TextStep>(last[2].action).text, "frame");
    // Frames run from 0 to 2. Asking for frame 3 throws instead of carrying the ramps on past
    // their ends.
    EXPECT_THROW(frame_steps(scene, 3), std::out_of_range);

    // A step may wrap past a colour's range so long as no frame reaches it.
    const Scene wrapping = parse_scene_text(
        "display 4 4 32\nframes 3\npaint screen 0 0 fill 1 1 0+100%300 0 0\n", "s.scene");
    // M is 300, above the 255 a colour may hold, but three frames reach only 0, 100 and 200. The
    // range is held against the values the frames take, not against M.
    EXPECT_EQ(std::get<PaintStep>(frame_steps(wrapping, 2).at(0).action).pattern.first.r, 200);
    // Over an even count of frames there and back stops short of its far end.
    const Scene short_of = parse_scene_text(
        "display 4 4 32\nframes 6\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0 0 0 2147483000..2147483648..2147483000\n",
        "s.scene");
    // The far end, 2147483648, doesn't fit 32 bits. Six frames have no middle one: frames 2 and 3
    // are 4/5 of the way, and 4/5 of 648 is 518.4, so the peak is 2147483000 + 518.
    EXPECT_EQ(std::get<CommandStep>(frame_steps(short_of, 3).at(0).action).args[4], 2147483518);
}

TEST(SceneFrames, AStillSceneIsOneFrameAndKeepsItsPathsAsWritten) {
    // With no frames line the ramps still parse and stand at frame 0: 3..9 gives 3, and 5+1%4
    // gives 5 modulo 4, so 1.
    const Scene scene = parse_scene_text(
        "display 4 4 32\n"
        "surface 0 file ../art/a..b+1%2.png\n"
        "MorvaneBlt 0 3..9 5+1%4 0 255\n",
        "s.scene", "scenes");
    EXPECT_EQ(scene.frames, 1);
    EXPECT_EQ(scene.fps, kDefaultFps);
    EXPECT_FALSE(scene.animated());
    // The path holds both .. and +1%2, the marks of a ramp. A path isn't read as a number, so it
    // stays as written.
    EXPECT_EQ(fs::path(scene.surfaces.at(0).file), fs::path("scenes") / "../art/a..b+1%2.png");
    const std::vector<Step> only = frame_steps(scene, 0);
    // frame_steps leaves frame at -1 when the scene isn't animated, so its steps can be told from
    // those of an animated scene's frame 0.
    EXPECT_EQ(only.at(0).where.frame, -1);
    EXPECT_EQ(std::get<CommandStep>(only[0].action).args, (std::vector<int32_t>{0, 3, 1, 0, 255}));
}

// A scene saved as UTF-16, with or without its byte-order mark, is named as
// such; NULs anywhere else still make a binary file.
TEST(SceneParse, UTF16IsNamedAndUTF8Asked) {
    // Builds UTF-16 from ASCII by giving each character a zero byte, in front for big-endian and
    // behind for little-endian. The braces make a string of exactly two characters, so the NUL is
    // kept and doesn't end it.
    const auto utf16 = [](const std::string &ascii, bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::string scene = "display 4 4 32\nclear 1 2 3\n";
    // Two cases have no mark, so only the place of the zero bytes can tell the order. The last is
    // a mark with nothing after it, which is enough to name the encoding.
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
            // ADD_FAILURE, unlike FAIL, doesn't leave the test, so the cases after this one still
            // run.
            ADD_FAILURE() << "expected an error for " << c.order;
        } catch (const SceneError &e) {
            EXPECT_EQ(e.what(), std::string("s.scene: error: this scene is UTF-16 text (") + c.order +
                                    "); save it as UTF-8, which is what a scene is, and open it again");
        }
    }
    // One NUL in ASCII text is not UTF-16.
    EXPECT_THROW(
        try { parse_scene_text(std::string("d\0isplay 4 4 32\n", 16), "s.scene"); } catch (const SceneError &e) {
            // The message is checked inside the statement, and the rethrow after it lets
            // EXPECT_THROW see the exception as well; swallowed here, it would count as none
            // thrown. The length 16 above keeps the text after the NUL.
            EXPECT_NE(std::string(e.what()).find("binary file"), std::string::npos) << e.what();
            throw;
        },
        SceneError);
}

// Rows hold plain C strings, so a scene in this table can't contain a NUL; texts with one have
// tests of their own above.
struct BadScene {
    const char *text;
    const char *expected;  // the whole "file:line: error: " prefix and part of the message
};

class SceneErrors : public testing::TestWithParam<BadScene> {};

TEST_P(SceneErrors, NameTheLineAndWhatWasExpected) {
    const std::string error = error_of(GetParam().text);
    // The expected part may sit anywhere in the message. A row that begins with s.scene: also pins
    // the place; a shorter one leaves the line number unchecked.
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

#define HEAD "display 16 16 32\nsurface 0 fill 2 2 0 0 0\n"

// In the text rows the text starts at byte 23, so a broken byte after caf is byte 26. MorvaneBltX
// is one slip from both MorvaneBlt and MorvaneBltA, so both are offered. Ramp errors name the
// first bad frame: 0+100%400 over 5 frames reaches 300 at frame 3, past 255.
// 0+9223372036854775807%7 fails at frame 2, where twice the step no longer fits 64 bits, however
// small the wrapped result would be. A row with its frames line after the command shows that the
// check uses the final count.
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
                 "s.scene:3: error: unknown command 'MorvaneBlit' (did you mean MorvaneBlt?); expected one of display, surface, include, "
                 "frames, fps, clear, paint, text, or a command: MorvaneBlt, MorvaneBltFast, MorvaneBltRect, MorvaneBltFastRect, "
                 "MorvaneBltA, MorvaneBltFastA, MorvaneBltRectA, MorvaneBltFastRectA, ExBltA, ExBltFastA, ExBltRectA, "
                 "ExBltFastRectA"},
        BadScene{HEAD "exblta 0 0 0 0\n", "did you mean ExBltA?"},
        BadScene{HEAD "MorvaneBtl 0 0 0 0 1\n", "s.scene:3: error: unknown command 'MorvaneBtl' (did you mean MorvaneBlt?);"},
        BadScene{HEAD "ExBlt 0 0 0 0\n", "unknown command 'ExBlt' (did you mean ExBltA?);"},
        BadScene{HEAD "MorvaneBltFastRectAA 0 0 0 0 1\n", "(did you mean MorvaneBltFastRectA?)"},
        BadScene{HEAD "MorvaneBltX 0 0 0 0 1\n", "(did you mean MorvaneBlt or MorvaneBltA?)"},
        BadScene{HEAD "Blend 0 0 0 0\n", "unknown command 'Blend'; expected one of"},
        // One slip in a word of up to five letters, two in a longer one, and no more.
        BadScene{HEAD "xlexr 1 2 3\n", "unknown command 'xlexr'; expected one of"},
        BadScene{HEAD "MorvaneXYZ 0 0 0 0 1\n", "unknown command 'MorvaneXYZ'; expected one of"},
        BadScene{HEAD "ExBxtB 0 0 0 0\n", "unknown command 'ExBxtB' (did you mean ExBltA?);"},
        BadScene{HEAD "MorvaneBlt\x7f 0 0 0 0 1\n", "unknown command 'MorvaneBlt\\x7F'"},
        BadScene{"disply 16 16 32\n", "s.scene:1: error: expected 'display WIDTH HEIGHT BITS' before 'disply' (did you mean display?)"},
        BadScene{HEAD "MorvaneBlt\x1b[2J 0 0 0 0 1\n", "unknown command 'MorvaneBlt\\x1B[2J'"},
        BadScene{HEAD "MorvaneBlt 0,,10,10,0,128\n",
                 "s.scene:3: error: two commas with nothing between them before '10'; an argument is missing"},
        BadScene{HEAD "MorvaneBlt 0, 10, 10, 0, 128,\n",
                 "s.scene:3: error: a comma at the end of the line; an argument is missing after it"},
        BadScene{HEAD "MorvaneBlt 0, 10, 10, 0,  # opacity forgotten\n", "s.scene:3: error: a comma at the end of the line"},
        BadScene{HEAD ", MorvaneBlt 0 10 10 0 128\n", "s.scene:3: error: a comma at the start of the line"},
        BadScene{HEAD " , ,\n", "s.scene:3: error: a line of nothing but commas"},
        BadScene{HEAD ",\n", "s.scene:3: error: a line of nothing but commas"},
        BadScene{HEAD "MorvaneBlt 0, ,10,10,0,128\n",
                 "s.scene:3: error: two commas with nothing between them before '10'; an argument is missing"},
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
        BadScene{"display 16 16 32\nsurface 0 file \"\"\n",
                 "s.scene:2: error: expected the path of a PNG file, got an empty path (\"\")"},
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
        BadScene{HEAD "text screen 0 0 1 1 1 \xf4\x90\x80\x80\n",  // U+110000, one past the last code point
                 "not UTF-8 (0xF4 0x90 0x80 0x80 at byte 23"},
        BadScene{HEAD "text screen 0 0 1 1 1 \xf5\x80\x80\x80\n", "not UTF-8 (0xF5 0x80 0x80 0x80 at byte 23"},
        BadScene{HEAD "# caf\xe9 in Latin-1\n", "s.scene:3: error: the line holds bytes that are not UTF-8 (0xE9 0x20"},
        BadScene{"\x89PNG\r\n\x1a\n\x01IHDR",
                 "s.scene: error: this is a PNG picture, not a scene; a scene is a text file of lines such as"},
        BadScene{HEAD "frames 0\n", "s.scene:3: error: expected the number of frames (an integer from 1 to 3600), got '0'"},
        BadScene{HEAD "frames 3601\n", "the number of frames (an integer from 1 to 3600), got '3601'"},
        BadScene{HEAD "frames 2\nframes 2\n", "s.scene:4: error: a second frames line; the frame count is given once, at line 3"},
        BadScene{HEAD "fps 121\n", "s.scene:3: error: expected the frames a second (an integer from 1 to 120), got '121'"},
        BadScene{HEAD "fps 0\n", "got '0'"},
        BadScene{HEAD "fps 30\nfps 30\n", "a second fps line"},
        BadScene{HEAD "frames 2 3\n", "expected the end of the line after the number of frames, got '3'"},
        BadScene{"frames 2\n", "s.scene:1: error: expected 'display WIDTH HEIGHT BITS' before 'frames'"},
        BadScene{HEAD "frame 2\n", "unknown command 'frame' (did you mean frames?)"},
        BadScene{HEAD "frames 1..3\n", "s.scene:3: error: the number of frames cannot change from frame to frame, "
                                        "got the ramp '1..3'; ramps stand only for the numbers of commands and paint lines"},
        BadScene{"display 1..16 16 32\n", "s.scene:1: error: the display width cannot change from frame to frame"},
        BadScene{"display 16 16 32\nsurface 0 fill 2 2 0 0 0..9\n",
                 "s.scene:2: error: the blue of the first colour of the fill pattern (fill W H R G B) cannot change"},
        BadScene{"display 16 16 32\nsurface 0+1%2 fill 2 2 0 0 0\n", "the surface number cannot change"},
        BadScene{HEAD "clear 0 0 0..255\n", "s.scene:3: error: the blue of the clear colour cannot change"},
        BadScene{HEAD "text screen 0..9 0 1 1 1 hi\n", "s.scene:3: error: the text x cannot change"},
        BadScene{HEAD "text 0..0 0 0 1 1 1 hi\n", "cannot change from frame to frame"},
        BadScene{HEAD "MorvaneBlt 0 0..10..5 0 0 255\n",
                 "s.scene:3: error: the ramp '0..10..5' goes there and back, so it ends where it began: 0..10..0"},
        BadScene{HEAD "MorvaneBlt 0 0+48%0 0 0 255\n", "s.scene:3: error: the ramp '0+48%0' wraps at 0; M must be at least 1"},
        BadScene{HEAD "MorvaneBlt 0 0+48%-5 0 0 255\n", "M must be at least 1"},
        BadScene{HEAD "MorvaneBlt 0 1..2..1..2 0 0 255\n",
                 "s.scene:3: error: expected a ramp (A..B, A..B..A or A+S%M, written without spaces), got '1..2..1..2'"},
        BadScene{HEAD "MorvaneBlt 0 5%3 0 0 255\n", "expected a ramp (A..B, A..B..A or A+S%M, written without spaces), got '5%3'"},
        BadScene{HEAD "MorvaneBlt 0 0..x 0 0 255\n", "got '0..x'"},
        BadScene{HEAD "MorvaneBlt 0 ..5 0 0 255\n", "got '..5'"},
        BadScene{HEAD "MorvaneBlt 0 0+%5 0 0 255\n", "got '0+%5'"},
        BadScene{HEAD "MorvaneBlt 0 0+1%5%5 0 0 255\n", "got '0+1%5%5'"},
        BadScene{HEAD "MorvaneBlt 0 0 0 0 \"1..255\"\n", "expected argument 5 (OPACITY) of MorvaneBlt (an integer from "
                                                      "-2147483648 to 2147483647) or a ramp, got '1..255' in quotes; a "
                                                      "ramp (A..B, A..B..A or A+S%M) is written without them"},
        BadScene{HEAD "MorvaneBlt 0 0..99999999999999999999 0 0 255\n",
                 "s.scene:3: error: the ramp '0..99999999999999999999' holds a number outside 64 bits"},
        // Checked in every frame: the line and the first frame out of range.
        BadScene{HEAD "frames 3\nMorvaneBlt 0 2147483646..2147483648 0 0 255\n",
                 "s.scene:4: error: the ramp '2147483646..2147483648' gives argument 2 (X) of MorvaneBlt the value "
                 "2147483648 at frame 2 of 3, outside 32 bits (-2147483648 to 2147483647)"},
        BadScene{HEAD "MorvaneBlt 0 0 0 0 2147483648..0\nframes 9\n",
                 "s.scene:3: error: the ramp '2147483648..0' gives argument 5 (OPACITY) of MorvaneBlt the value "
                 "2147483648 at frame 0 of 9"},
        BadScene{HEAD "frames 4\nMorvaneBlt 0 0 0+-1073741824%4294967296 0 255\n", "the value 3221225472 at frame 1 of 4"},
        BadScene{HEAD "frames 2\nMorvaneBlt 0 -9223372036854775808..9223372036854775807 0 0 255\n",
                 "s.scene:4: error: the ramp '-9223372036854775808..9223372036854775807' for argument 2 (X) of "
                 "MorvaneBlt leaves 64-bit integers at frame 0 of 2"},
        BadScene{HEAD "frames 3600\nMorvaneBlt 0 0 0+9223372036854775807%7 0 255\n", "leaves 64-bit integers at frame 2 of 3600"},
        BadScene{HEAD "frames 2\npaint screen 0 0 fill 1 1 0..300 0 0\n",
                 "s.scene:4: error: the ramp '0..300' gives the red of the first colour of the fill pattern (fill W H R "
                 "G B) the value 300 at frame 1 of 2, outside 0 to 255"},
        BadScene{HEAD "frames 2\npaint screen -65536..-65537 0 fill 1 1 0 0 0\n", "the paint x the value -65537 at frame 1"},
        BadScene{HEAD "frames 5\npaint screen 0 0 fill 1 1 0+100%400 0 0\n", "the value 300 at frame 3 of 5, outside 0 to 255"},
        // There and back reaches its far end only at the middle frame.
        BadScene{HEAD "frames 5\nMorvaneBlt 0 0 0 0 2147483000..2147483648..2147483000\n",
                 "the value 2147483648 at frame 2 of 5"},
        BadScene{HEAD "frames 2\npaint screen 0 0 fill 0..4 1 0 0 0\n", "the value 0 at frame 0 of 2, outside 1 to 4096"},
        BadScene{HEAD "frames 2\npaint 0..1 0 0 fill 1 1 0 0 0\n",
                 "s.scene:4: error: the ramp '0..1' gives the surface painted on (a declared one) the value 1 at frame 1"},
        BadScene{HEAD "frames 2\npaint 1..0 0 0 fill 1 1 0 0 0\n", "s.scene:4: error: surface 1 is not declared"},
        BadScene{"display 16 16 32\npaint 0..1 0 0 fill 1 1 0 0 0\n", "surface 0 is not declared (no surface is declared yet)"},
        BadScene{HEAD "include\n", "s.scene:3: error: expected the path of the scene file to include"},
        BadScene{HEAD "include no/such.scene\n",
                 "s.scene:3: error: cannot read scene 'no/such.scene': No such file or directory"}));

#undef HEAD

}  // namespace
}  // namespace preview
