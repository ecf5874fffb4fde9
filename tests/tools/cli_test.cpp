// morvane-preview as a user meets it: the executable run on scene files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/preview/pixels.h"
#include "tools/preview/png_decode.h"
#include "tools/preview/png_io.h"
#include "tests/support/png_header.h"
#include "tests/support/process_folder.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// What one run left behind. A status of -1 means that the run did not end in a normal exit, so it
// equals no exit code a test expects.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged. A file that cannot be opened reads as an empty string, with no error.
std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test works in a folder of its own, which holds only what the test
// put there and what the tool wrote.
class PreviewTool : public testing::Test {
protected:
    void SetUp() override {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized tests carry '/' in their names, as in 'Cases/FailingRuns'; with '_' in its
        // place the name makes one folder instead of a nest of them.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name)
            if (c == '/') c = '_';
        dir_ = hosttest::process_folder() / ("preview_cli_" + name);
        // A test repeated in the same process gets the same folder name, so what its earlier run
        // left has to go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    void write(const std::string &name, const std::string &text) const {
        fs::create_directories((dir_ / name).parent_path());
        // Binary, so that control and non-UTF-8 bytes reach the file as given. The temporary
        // stream closes at the end of this statement, so the file is complete before the tool
        // starts.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // An RGBA PNG, one row.
    void write_rgba(const std::string &name, const std::vector<uint8_t> &rgba) const {
        fs::create_directories((dir_ / name).parent_path());
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(rgba.size() / 4);
        png.height = 1;
        png.format = PNG_FORMAT_RGBA;
        // A row stride of 0 means rows packed without gaps. ASSERT leaves this helper, not the
        // test that called it.
        ASSERT_NE(png_image_write_to_file(&png, (dir_ / name).c_str(), 0, rgba.data(), 0, nullptr), 0) << png.message;
    }

    // Runs the tool through the shell from inside the test's folder, so that relative names in the
    // arguments and the default output land there. The arguments are spliced in as they are and
    // split by the shell: a path that may hold spaces needs its own quotes, as FAKE_PLUGIN gets
    // below.
    Result run(const std::string &arguments) const {
        // Beside the folder, not in it, so that files() does not list the captured output.
        const fs::path out = dir_.string() + ".stdout";
        const fs::path err = dir_.string() + ".stderr";
        const std::string command = "cd '" + dir_.string() + "' && '" PREVIEW_TOOL "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        Result result;
        // std::system returns a wait status; the exit code has to be taken out of it, which is
        // valid after a normal exit only.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    // Paths are relative to the test's folder, subfolders included. Folders themselves are left
    // out, so an empty 'out' would not show.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(dir_))
            if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir_).string());
        return names;
    }

    RgbImage picture(const std::string &name) const {
        const std::string bytes = slurp(dir_ / name);
        PngPicture png;
        std::string error;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure
        // the caller gets whatever the decoder left.
        EXPECT_TRUE(decode_png(std::vector<uint8_t>(bytes.begin(), bytes.end()), &png, &error))
            << name << ": " << error;
        return png.image;
    }

    fs::path dir_;
};

// One row: a sprite pixel and a transparent one, which the key stands in for.
const std::vector<uint8_t> kSprite = {200, 100, 50, 255, 1, 2, 3, 0};

TEST_F(PreviewTool, RunsASceneAndWritesWhatItDrew) {
    // The picture lies beside the scene, and the scene names it relative to its own folder, while
    // the tool runs one folder up.
    write_rgba("scenes/art/sprite.png", kSprite);
    write("scenes/blend.scene",
          "display 8 2 32\n"
          "surface 0 file art/sprite.png key 255 0 255\n"
          "clear 40 80 120\n"
          "MorvaneBlt 0 0 0 0 128      # translucent, keyed pixel skipped\n"
          "MorvaneBltFast 0 2 0 0 128  # the key colour is drawn too\n"
          "MorvaneBlt 0 4 0 1 255      # additive\n"
          "MorvaneBlt 0 6 0 2 255      # subtractive\n");
    const Result r = run("scenes/blend.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "scenes/blend.scene:4: MorvaneBlt 0 0 0 0 128 -> 0\n"
              "scenes/blend.scene:5: MorvaneBltFast 0 2 0 0 128 -> 0\n"
              "scenes/blend.scene:6: MorvaneBlt 0 4 0 1 255 -> 0\n"
              "scenes/blend.scene:7: MorvaneBlt 0 6 0 2 255 -> 0\n"
              "wrote " +
                  (dir_ / "blend.png").string() + " (8x2)\n");

    const RgbImage image = picture("blend.png");  // in the current folder, named after the scene
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 2);
    const Rgb back{40, 80, 120};
    // At opacity 128 the sprite and the back meet halfway: (200+40)/2, (100+80)/2, (50+120)/2 is
    // 120 90 85, and the key colour gives 147 40 187 where it is drawn. Additive is the plain sum,
    // 240 180 170. Subtractive stops at 0: 40-200 and 80-100 give 0, 120-50 gives 70.
    const std::vector<Rgb> row = {{120, 90, 85},   back, {120, 90, 85}, {147, 40, 187},
                                  {240, 180, 170}, back, {0, 0, 70},    back};
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(image.at(x, 0), row[size_t(x)]) << "x " << x;
        // The sprite is one row high, so the second row has to keep the clear colour.
        EXPECT_EQ(image.at(x, 1), back) << "x " << x;
    }
}

TEST_F(PreviewTool, EightBitDisplaysShowTheHostsOwnDraw) {
    write_rgba("sprite.png", kSprite);
    write("eight.scene",
          "display 3 1 8\nsurface 0 file sprite.png key 255 0 255\nclear 255 255 255\nMorvaneBlt 0 1 0 0 128\n");
    ASSERT_EQ(run("eight.scene").status, 0);
    const RgbImage image = picture("eight.png");
    // The colour is taken through the 8-bit format and back, since that is what the screen can
    // show of it; a literal 200 100 50 need not survive the trip.
    const Rgb sprite = unpack(DisplayFormat::Indexed8, pack(DisplayFormat::Indexed8, {200, 100, 50}));
    EXPECT_EQ(image.at(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(image.at(1, 0), sprite);  // copied whole, not blended
    EXPECT_EQ(image.at(2, 0), (Rgb{255, 255, 255}));
}

TEST_F(PreviewTool, APngsAlphaBecomesTheKeyOrAMask) {
    // Opaque, transparent (stored black-ish), partly transparent, opaque magenta.
    write_rgba("art.png", {200, 100, 50, 255, 1, 2, 3, 0, 10, 20, 30, 100, 255, 0, 255, 255});
    // Rows 0 to 4 copy each surface at full strength with the form that ignores the key, so the
    // stored pixels themselves can be read off the screen; row 5 draws surface 0 with its key in
    // force.
    write("t.scene",
          "display 8 6 32\n"
          "surface 0 file art.png key auto\n"
          "surface 1 file art.png key 9 9 9 threshold 100\n"
          "surface 2 file art.png as alpha\n"
          "surface 3 file art.png as luminance\n"
          "surface 4 file art.png as sheet key auto\n"
          "clear 70 70 70\n"
          "MorvaneBltFast 0 0 0 0 255\n"
          "MorvaneBltFast 1 0 1 0 255\n"
          "MorvaneBltFast 2 0 2 0 255\n"
          "MorvaneBltFast 3 0 3 0 255\n"
          "MorvaneBltFast 4 0 4 0 255\n"
          "MorvaneBlt 0 0 5 0 128\n");
    const Result r = run("t.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    // The picture uses magenta, so the key is another colour, and the tool says which.
    EXPECT_EQ(r.out.rfind("t.scene:2: surface 0: key auto chose 0 0 0, a colour the picture does not use\n"
                          "t.scene:6: surface 4: key auto chose 0 0 1, a colour the picture does not use\n",
                          0),
              0u)
        << r.out;
    // The sheet is twice as wide, colour on the left and alpha on the right. Its alpha half holds
    // 0 0 0 for the transparent pixel, so that colour is in use and the key becomes 0 0 1.
    const RgbImage image = picture("t.png");
    const Rgb sprite{200, 100, 50}, magenta{255, 0, 255}, back{70, 70, 70};
    // One row for each y. Alpha 100 falls below the default threshold of 128 and is keyed, but not
    // below 100, so row 1 keeps 10 20 30. Luminance weighs the channels and ignores alpha:
    // 0.299*200 + 0.587*100 + 0.114*50 = 124.2, shown as 124. In row 5 the sprite meets 70 70 70
    // halfway: (200+70)/2 = 135.
    const std::vector<std::vector<Rgb>> rows = {
        {sprite, {0, 0, 0}, {0, 0, 0}, magenta, back, back, back, back},                      // alpha < 128 keyed
        {sprite, {9, 9, 9}, {10, 20, 30}, magenta, back, back, back, back},                   // alpha < 100 keyed
        {{255, 255, 255}, {0, 0, 0}, {100, 100, 100}, {255, 255, 255}, back, back, back, back},  // alpha
        {{124, 124, 124}, {2, 2, 2}, {18, 18, 18}, {105, 105, 105}, back, back, back, back},    // luminance
        {sprite, {0, 0, 1}, {0, 0, 1}, magenta, {255, 255, 255}, {0, 0, 0}, {100, 100, 100}, {255, 255, 255}},
        {{135, 85, 60}, back, back, {162, 35, 162}, back, back, back, back},  // keyed pixels not drawn
    };
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(image.at(x, y), rows[size_t(y)][size_t(x)]) << x << ", " << y;
}

// One run that has to fail. The name becomes part of the test's name, so it must be unique and
// hold nothing but letters, digits and '_'. An expected text that ends in a newline pins the whole
// message, because the test also demands a single line; one that stops short leaves the rest of
// the message open.
struct Failure {
    const char *name;
    const char *scene;      // written as test.scene
    const char *arguments;  // after the scene
    const char *expected;   // the start of what goes to stderr
};

class FailingRuns : public PreviewTool, public testing::WithParamInterface<Failure> {};

TEST_P(FailingRuns, ReportTheProblemAndWriteNothing) {
    const Failure &f = GetParam();
    write("test.scene", f.scene);
    // Serves two cases: as a picture that cannot be decoded, and as a plain file where an output
    // folder is asked for.
    write("bad.png", "not a picture");
    // test.png is the default output for test.scene, so a failing run that opened its output too
    // early would spoil this file.
    write("test.png", "an older picture");
    const std::set<std::string> before = files();

    // The options come before the scene; that is why the case with two scenes names other.scene
    // first.
    const Result r = run(std::string(f.arguments) + " test.scene");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(f.expected, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // Problems on late lines and in the output path have to be found before the first command
    // runs, or its result line would be here.
    EXPECT_EQ(r.out, "") << "nothing runs";
    EXPECT_EQ(files(), before);
    EXPECT_EQ(slurp(dir_ / "test.png"), "an older picture");
}

// The scenes are C strings, so none can hold a zero byte. In the UTF-16 case the literal is split
// before the 'd', which would otherwise be read as another hex digit of \xfe. In the Latin-1 case
// '# caf' takes 5 bytes, which puts 0xE9 at byte 6. The ramp 0..2147483648 over 2 frames reaches
// its end at frame 1, one past the 32-bit maximum. The last argument names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingRuns,
    testing::Values(
        Failure{"BadLine", "display 8 8 32\ndisplay 0 0\n", "", "test.scene:2: error: a second display line"},
        Failure{"UnknownCommand", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlur 0 0 0 0 1\n", "",
                "test.scene:3: error: unknown command 'MorvaneBlur' (did you mean MorvaneBlt or MorvaneBltA?); expected one of display, surface, include, "
                "frames, fps, clear, paint, text, or a command: MorvaneBlt, MorvaneBltFast, MorvaneBltRect, MorvaneBltFastRect, "
                "MorvaneBltA, MorvaneBltFastA, MorvaneBltRectA, MorvaneBltFastRectA, ExBltA, ExBltFastA, "
                "ExBltRectA, ExBltFastRectA\n"},
        Failure{"WrongArgumentCount", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBltA 0 0 0 0 1\n", "",
                "test.scene:3: error: MorvaneBltA takes 6 arguments (MorvaneBltA SURFACE X Y MODE OPACITY MASK), "
                "got 5\n"},
        Failure{"MissingPicture", "display 8 8 32\nsurface 0 file gone.png\nMorvaneBlt 0 0 0 0 1\n", "",
                "test.scene:2: error: cannot read PNG file 'gone.png': No such file or directory\n"},
        Failure{"UnreadablePicture", "display 8 8 32\nsurface 0 file bad.png\n", "",
                "test.scene:2: error: cannot read PNG file 'bad.png': "},
        Failure{"PaintOnAnUndeclaredSurface", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\npaint 4 0 0 fill 1 1 0 0 0\n",
                "", "test.scene:3: error: surface 4 is not declared (only surface 0 is declared so far)\n"},
        Failure{"PictureAsScene", "\x89PNG\r\n\x1a\n\x01\x02IHDR\xff\xfe\n", "",
                "test.scene: error: this is a PNG picture, not a scene; a scene is a text file of lines such as "
                "'display 320 240 16', and names its pictures on surface lines ('surface 0 file PATH')\n"},
        Failure{"UTF16Scene", "\xff\xfe" "d", "",
                "test.scene: error: this scene is UTF-16 text (little-endian); save it as UTF-8, which is what a "
                "scene is, and open it again\n"},
        Failure{"Latin1Scene", "display 8 8 32\n# caf\xe9\n", "",
                "test.scene:2: error: the line holds bytes that are not UTF-8 (0xE9 at byte 6 of the line); a scene "
                "is UTF-8 text\n"},
        Failure{"EmptyArgument", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0, 1,, 2, 0, 128\n", "",
                "test.scene:3: error: two commas with nothing between them before '2'; an argument is missing\n"},
        Failure{"UnknownFault", "display 8 8 32\nsurface 0 fill 1 1 0 0 0 fail gpu\n", "",
                "test.scene:2: error: expected access, lock or colorkey after 'fail', got 'gpu'\n"},
        Failure{"QuietStillReportsErrors", "display 8 8 32\nMorvaneBtl 0 0 0 0 1\n", "--quiet",
                "test.scene:2: error: unknown command 'MorvaneBtl' (did you mean MorvaneBlt?); expected"},
        Failure{"BitsOutOfRange", "display 8 8 32\n", "--bits 12",
                "morvane-preview: error: --bits takes the display's bits per pixel: 8, 15, 16, 24 or 32, got '12' "
                "(see --help)\n"},
        Failure{"BitsNotANumber", "display 8 8 32\n", "--bits 16bpp",
                "morvane-preview: error: --bits takes the display's bits per pixel: 8, 15, 16, 24 or 32, got "
                "'16bpp' (see --help)\n"},
        Failure{"QuietAndTrace", "display 8 8 32\n", "-q --trace",
                "morvane-preview: error: --quiet and --trace contradict each other (see --help)\n"},
        Failure{"CommandThePluginLacks", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nExBltA 0 0 0 0\n",
                "--plugin '" FAKE_PLUGIN "'", "test.scene:3: error: the plug-in has no command ExBltA\n"},
        Failure{"MissingPlugin", "display 8 8 32\n", "--plugin /no/such/plugin.so",
                "morvane-preview: error: cannot load /no/such/plugin.so: "},
        Failure{"MissingOutputFolder", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0 0 0 1\n",
                "-o no/such/folder/out.png",
                "morvane-preview: error: cannot write 'no/such/folder/out.png': No such file or directory\n"},
        Failure{"OutputFolderIsAFile", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0 0 0 1\n",
                "--each -o bad.png/out.png",
                "morvane-preview: error: cannot write 'bad.png/out.png': Not a directory\n"},
        Failure{"OutputNotPng", "display 8 8 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0 0 0 1\n", "-o test.jpg",
                "morvane-preview: error: the picture is written as PNG, so its file name must end in .png: "
                "'test.jpg' (see --help)\n"},
        Failure{"OutputWithoutExtension", "display 8 8 32\n", "--output picture",
                "morvane-preview: error: the picture is written as PNG, so its file name must end in .png: "
                "'picture' (see --help)\n"},
        Failure{"NoFrames", "display 8 8 32\nframes 0\n", "--frames anim.png",
                "test.scene:2: error: expected the number of frames (an integer from 1 to 3600), got '0'\n"},
        Failure{"RampInTheDisplay", "display 8..16 8 32\n", "",
                "test.scene:1: error: the display width cannot change from frame to frame, got the ramp '8..16'"},
        Failure{"RampPastThirtyTwoBits",
                "display 8 8 32\nframes 2\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0..2147483648 0 0 255\n",
                "--frames anim.png --each-frame",
                "test.scene:4: error: the ramp '0..2147483648' gives argument 2 (X) of MorvaneBlt the value "
                "2147483648 at frame 1 of 2, outside 32 bits (-2147483648 to 2147483647)\n"},
        Failure{"FramePastTheLast", "display 8 8 32\nframes 3\n", "--frame 3",
                "morvane-preview: error: --frame 3: the scene has 3 frames, 0 to 2\n"},
        Failure{"FrameOfAStill", "display 8 8 32\n", "--frame 1",
                "morvane-preview: error: --frame 1: the scene has one frame, frame 0\n"},
        Failure{"FrameNotANumber", "display 8 8 32\n", "--frame -1",
                "morvane-preview: error: --frame takes the number of a frame, 0 or more, got '-1' (see --help)\n"},
        Failure{"OneFrameAndAll", "display 8 8 32\nframes 3\n", "--frame 1 --frames anim.png",
                "morvane-preview: error: --frame writes one frame; --frames writes them all (see --help)\n"},
        Failure{"EachAndEachFrame", "display 8 8 32\nframes 3\n", "--each --each-frame",
                "morvane-preview: error: --each writes the steps of one frame; give --frame K with it, not "
                "--each-frame (see --help)\n"},
        Failure{"FramesAndOutput", "display 8 8 32\nframes 3\n", "--frames anim.png -o still.png",
                "morvane-preview: error: --frames names the file it writes; -o names a still"},
        Failure{"FramesNotPng", "display 8 8 32\nframes 3\n", "--frames anim.gif",
                "morvane-preview: error: the animation is written as an animated PNG, so its file name must end in "
                ".png: 'anim.gif' (see --help)\n"},
        Failure{"FramesFolderMissing", "display 8 8 32\nframes 3\n", "--frames no/such/anim.png",
                "morvane-preview: error: cannot write 'no/such/anim.png': No such file or directory\n"},
        Failure{"TwoScenes", "display 8 8 32\n", "other.scene",
                "morvane-preview: error: more than one scene: 'other.scene' and 'test.scene' (see --help)\n"}),
    [](const testing::TestParamInfo<Failure> &param) { return std::string(param.param.name); });

// -1 as a game meets it: a surface number no line declares, and surfaces
// lost, busy or whose key cannot be read.
TEST_F(PreviewTool, MinusOneOnScreen) {
    // Surfaces 2 and 3 hold the same pixels and the same key, which equals every pixel. They
    // differ in whether the key can be read, so the last two commands show what that does to the
    // drawing.
    write("test.scene",
          "display 8 2 32\n"
          "surface 0 fill 2 2 200 100 50 fail access\n"
          "surface 1 fill 2 2 200 100 50 fail lock\n"
          "surface 2 fill 2 2 200 100 50 key 200 100 50 fail colorkey\n"
          "surface 3 fill 2 2 200 100 50 key 200 100 50\n"
          "MorvaneBlt 0 0 0 0 128\n"
          "MorvaneBlt 1 0 0 0 128\n"
          "MorvaneBltA 3 0 0 0 128 1\n"
          "MorvaneBlt 6, 0, 0, 0, 128\n"
          "MorvaneBlt 2 2 0 0 128\n"
          "MorvaneBlt 3 4 0 0 128\n");
    const Result r = run("test.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared up to 'wrote ', since what follows names the test's folder.
    EXPECT_EQ(r.out.rfind("test.scene:6: MorvaneBlt 0 0 0 0 128 -> -1\n"
                          "    note: surface 0 was lost\n"
                          "test.scene:7: MorvaneBlt 1 0 0 0 128 -> -1\n"
                          "    note: the lock of surface 1 was refused\n"
                          "test.scene:8: MorvaneBltA 3 0 0 0 128 1 -> -1\n"
                          "    note: the lock of mask surface 1 was refused\n"
                          "test.scene:9: MorvaneBlt 6 0 0 0 128 -> -1\n"
                          "    note: no surface has number 6\n"
                          "test.scene:10: MorvaneBlt 2 2 0 0 128 -> 0\n"
                          "test.scene:11: MorvaneBlt 3 4 0 0 128 -> 0\n"
                          "    note: nothing drawn: every pixel the rectangle covers on surface 3 equals its colour key "
                          "(200 100 50)\nwrote ",
                          0),
              0u)
        << r.out;
    // The key that cannot be read does not keep the plug-in from drawing.
    const RgbImage image = picture("test.png");
    EXPECT_EQ(image.at(0, 0), (Rgb{0, 0, 0}));
    // Surface 2 at half strength over the black screen: 200 100 50 becomes 100 50 25. The pixel at
    // x 0 stays black because the draws there failed, the one at x 4 because surface 3 is keyed
    // out whole.
    EXPECT_EQ(image.at(2, 0), (Rgb{100, 50, 25}));
    EXPECT_EQ(image.at(4, 0), (Rgb{0, 0, 0}));
}

TEST_F(PreviewTool, BitsRunsTheSceneOnAnotherDisplay) {
    // The scene asks for 32 bits; --bits has to win over that line.
    write("test.scene", "display 3 1 32\nsurface 0 fill 1 1 200 100 50\nclear 90 60 30\nMorvaneBlt 0 1 0 0 128\n");
    for (const int bits : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        DisplayFormat format{};
        ASSERT_TRUE(display_format_from_number(bits, &format));
        const Result r = run("--bits " + std::to_string(bits) + " test.scene");
        ASSERT_EQ(r.status, 0) << r.err;
        const RgbImage image = picture("test.png");
        // A format with fewer bits may not hold 90 60 30 exactly, so the expected value takes the
        // same way through pack and unpack.
        EXPECT_EQ(image.at(0, 0), unpack(format, pack(format, {90, 60, 30})));
        // Blended on every display but 8 bits, which the host's own copy draws.
        const Rgb sprite = unpack(format, pack(format, {200, 100, 50}));
        if (bits == 8) {
            EXPECT_EQ(image.at(1, 0), sprite);
        } else {
            EXPECT_NE(image.at(1, 0), sprite);
        }
        if (bits == 32) {
            // Halfway between sprite and back: (200+90)/2, (100+60)/2, (50+30)/2. Checked at 32
            // bits, where no channel loses bits.
            EXPECT_EQ(image.at(1, 0), (Rgb{145, 80, 40}));
        }
    }
}

TEST_F(PreviewTool, QuietPrintsNothingButWritesThePicture) {
    // Neither command changes the screen: mode 9 draws nothing, which earns a note in a run
    // without --quiet, and x 4 lies just past the right edge of a display 4 wide.
    write("test.scene", "display 4 4 32\nsurface 0 fill 2 2 1 2 3 key auto\nMorvaneBlt 0 0 0 9 128\nMorvaneBlt 4 0 0 0 1\n");
    const Result r = run("--quiet --each test.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Two steps are written all the same: --each counts commands, not changes.
    EXPECT_EQ(files(), (std::set<std::string>{"test.scene", "test.png", "test-001.png", "test-002.png"}));
    // No scene is given, so the tool draws its demo.
    const Result demo = run("-q");
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.out, "");
    EXPECT_TRUE(fs::exists(dir_ / "demo.png"));
}

TEST_F(PreviewTool, VersionIsTheProjects) {
    const Result r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "morvane-preview " PROJECT_VERSION "\n");
}

TEST_F(PreviewTool, AMissingSceneFileIsAnError) {
    const Result r = run("nowhere.scene");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "nowhere.scene: error: cannot read scene 'nowhere.scene': No such file or directory\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(PreviewTool, AFailingCommandIsReportedNotFatal) {
    write("test.scene", "display 4 4 32\nsurface 0 fill 1 1 0 0 0\nMorvaneBlt 0 0 0 0 1\nMorvaneBltFast 0 0 0 0 77\n");
    const Result r = run("--plugin '" FAKE_PLUGIN "' test.scene");
    // The plug-in's results are passed on as they are, -1 as well as 77, and the run still counts
    // as a success.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("test.scene:3: MorvaneBlt 0 0 0 0 1 -> -1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("test.scene:4: MorvaneBltFast 0 0 0 0 77 -> 77\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "test.png"));
}

TEST_F(PreviewTool, TraceShowsEveryHostCallUnderItsCommand) {
    write("test.scene", "display 4 4 32\nsurface 0 fill 2 2 1 2 3\nMorvaneBlt 0 0 0 0 0\nMorvaneBlt 0 1 1 0 128\n");
    const Result r = run("--trace test.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The checks below index the first five lines and the one before the last, so a short output
    // has to end the test here.
    ASSERT_GE(lines.size(), 7u) << r.out;
    // Opacity 0 draws nothing, and the trace shows that the host was never asked.
    EXPECT_EQ(lines[0], "test.scene:3: MorvaneBlt 0 0 0 0 0");
    EXPECT_EQ(lines[1], "    result 0");
    EXPECT_EQ(lines[2], "    note: opacity 0 draws nothing: opacities run from 1 (faintest) to 255 (full strength)");
    EXPECT_EQ(lines[3], "test.scene:4: MorvaneBlt 0 1 1 0 128");
    EXPECT_EQ(lines[4], "    host: depth");
    // The newlines on both sides make this a whole line, so a longer name such as 's01' would not
    // match.
    EXPECT_NE(r.out.find("\n    host: size s0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n    host: lock bb\n"), std::string::npos) << r.out;
    EXPECT_EQ(lines[lines.size() - 2], "    result 0");
}

TEST_F(PreviewTool, NotesFollowTheirCommandWithAndWithoutTrace) {
    write("test.scene", "display 4 4 32\nsurface 0 fill 2 2 1 2 3\nMorvaneBlt 0 1 1 9 128\nMorvaneBlt 0 1 1 0 128\n");
    // Mode 9 still returns 0; the note is what tells the user why nothing appears.
    const std::string note =
        "    note: mode 9 draws nothing: the modes are 0 (translucent), 1 (additive) and 2 (subtractive)\n";
    const Result plain = run("test.scene");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("test.scene:3: MorvaneBlt 0 1 1 9 128 -> 0\n" + note +
                                  "test.scene:4: MorvaneBlt 0 1 1 0 128 -> 0\nwrote ",
                              0),
              0u)
        << plain.out;
    const Result traced = run("--trace test.scene");
    ASSERT_EQ(traced.status, 0) << traced.err;
    // With --trace the note comes after the result and before the next command's heading, so it
    // cannot be taken for the next command's.
    EXPECT_NE(traced.out.find("    result 0\n" + note + "test.scene:4: MorvaneBlt 0 1 1 0 128\n"), std::string::npos)
        << traced.out;
    const Result each = run("--each test.scene");
    ASSERT_EQ(each.status, 0) << each.err;
    // With --each the first step's picture is written before the second command runs, so the note
    // has to come out before that 'wrote' line.
    EXPECT_EQ(each.out.rfind("test.scene:3: MorvaneBlt 0 1 1 9 128 -> 0\n" + note + "wrote ", 0), 0u) << each.out;
}

TEST_F(PreviewTool, ASheetTwiceTooWideIsAnError) {
    write_rgba("wide.png", std::vector<uint8_t>(4 * 2049, 255));
    write("test.scene", "display 4 4 32\nsurface 0 file wide.png\nsurface 1 file wide.png as sheet\n");
    const Result r = run("test.scene");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "test.scene:3: error: the picture in 'wide.png' is 2049x1 pixels; surfaces are at most 4096 on a side (a "
              "sheet is twice its width)\n");
}

// Judged from the header: the file has no image data, which decoding would
// have reported instead.
TEST_F(PreviewTool, APictureTooLargeIsRefusedFromItsHeader) {
    const std::vector<uint8_t> header = hosttest::png_header_only(10000, 10000);
    // Built from iterators, because the header holds zero bytes that would end a C string.
    write("huge.png", std::string(header.begin(), header.end()));
    write("test.scene", "display 4 4 32\nsurface 0 file huge.png\n");
    const Result r = run("test.scene");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "test.scene:2: error: the picture in 'huge.png' is 10000x10000 pixels; surfaces are at most 4096 "
                     "on a side\n");
}

TEST_F(PreviewTool, EachWritesThePictureAfterEveryCommand) {
    // The two draws overlap in one pixel, (1, 1): the first puts 100 there, the second adds 100 to
    // make 200.
    write("test.scene",
          "display 4 4 32\nsurface 0 fill 2 2 100 100 100\nMorvaneBltFast 0 0 0 0 255\nMorvaneBlt 0 1 1 1 255\n");
    fs::create_directories(dir_ / "out");
    const Result r = run("--each -o out/step.png test.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"test.scene", "out/step-001.png", "out/step-002.png", "out/step.png"}));
    const RgbImage first = picture("out/step-001.png");
    const RgbImage second = picture("out/step-002.png");
    EXPECT_EQ(first.at(1, 1), (Rgb{100, 100, 100}));
    EXPECT_EQ(second.at(1, 1), (Rgb{200, 200, 200}));
    // The last step and the final picture show the same screen and have to match byte for byte.
    EXPECT_EQ(slurp(dir_ / "out/step-002.png"), slurp(dir_ / "out/step.png"));
}

// RGBA of a PNG file as the PNG library reads it, which knows no animation:
// an APNG's image, its first frame.
std::vector<uint8_t> libpng_rgba(const fs::path &path, int32_t *width) {
    // Zeroed, with the version set, before the first call, as libpng's simplified API requires.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return {};
    // Set after the header is read, since that call fills in the file's own format; PNG_IMAGE_SIZE
    // below goes by this one.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    *width = int32_t(png.width);
    // An empty result stands for a file that cannot be read, which matches no real picture.
    if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) return {};
    return rgba;
}

// A sprite crossing the screen while a surface is painted on and a fade
// runs: every frame from the top, as a game draws it.
const char *const kAnimated =
    "display 8 6 32\n"
    "frames 4\n"
    "fps 12\n"
    "surface 0 fill 2 2 200 100 50\n"
    "paint 0 0..1 0 fill 1 2 255 255 255\n"
    "paint screen 0 0 fill 8 6 0..90 0 0\n"
    "MorvaneBltFast 0 0..6 1 0 255\n"
    "MorvaneBlt 0 0 4 0 255..64\n";

TEST_F(PreviewTool, FramesWritesAnAnimationOfTheFramesEachFrameWrites) {
    // A ramp runs from its first value at frame 0 to its last at frame 3. In frame 2 the sprite
    // stands at 0 + 6*2/3 = 4, and the fade at 255 - 191*2/3 = 127.67, printed as 127.
    write("test.scene", kAnimated);
    const Result r = run("--frames anim.png --each-frame test.scene");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"test.scene", "anim.png", "test-frame-000.png", "test-frame-001.png",
                                              "test-frame-002.png", "test-frame-003.png"}));
    // Each frame's own numbers, under its frame.
    EXPECT_NE(r.out.find("test.scene:7[frame 0]: MorvaneBltFast 0 0 1 0 255 -> 0\n"
                         "test.scene:8[frame 0]: MorvaneBlt 0 0 4 0 255 -> 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("test.scene:7[frame 2]: MorvaneBltFast 0 4 1 0 255 -> 0\n"
                         "test.scene:8[frame 2]: MorvaneBlt 0 0 4 0 127 -> 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("wrote " + (dir_ / "anim.png").string() + " (8x6, 4 frames at 12 a second)\n"),
              std::string::npos)
        << r.out;

    const std::string bytes = slurp(dir_ / "anim.png");
    PngAnimation animation;
    std::string error;
    ASSERT_TRUE(decode_png_frames(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &animation, &error))
        << error;
    // In an APNG, 0 plays means repeat without end.
    EXPECT_EQ(animation.plays, 0u);
    ASSERT_EQ(animation.frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const std::string still = slurp(dir_ / ("test-frame-00" + std::to_string(k) + ".png"));
        RgbaPicture expected;
        ASSERT_TRUE(decode_png_rgba(reinterpret_cast<const uint8_t *>(still.data()), still.size(), &expected, &error));
        // Pixels are compared, not bytes: a frame inside an animation may be stored in other
        // chunks than a still.
        EXPECT_EQ(animation.frames[k].picture.rgba, expected.rgba) << "frame " << k;
        EXPECT_EQ(animation.frames[k].delay_numerator, 1);
        EXPECT_EQ(animation.frames[k].delay_denominator, 12);
    }
    int32_t width = 0;
    EXPECT_EQ(libpng_rgba(dir_ / "anim.png", &width), animation.frames[0].picture.rgba);
    EXPECT_EQ(width, 8);

    // Nothing carries over: in frame 3 the screen has only that frame's red
    // where the sprite was, and the surface its own colour where frame 0
    // painted it white.
    const RgbImage last = picture("test-frame-003.png");
    // Frame 3 paints the screen with the ramp's last red, 90, and the sprite has moved to x 6.
    // There the white strip covers the surface's column 1, so x 6 shows the surface's own colour
    // and x 7 the white.
    EXPECT_EQ(last.at(0, 1), (Rgb{90, 0, 0}));
    EXPECT_EQ(last.at(6, 1), (Rgb{200, 100, 50}));
    EXPECT_EQ(last.at(7, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(picture("test-frame-000.png").at(0, 1), (Rgb{255, 255, 255}));
    // The faded sprite at the bottom differs as well: both its opacity and the red behind it
    // change between frames 1 and 2.
    EXPECT_NE(picture("test-frame-001.png").at(0, 4), picture("test-frame-002.png").at(0, 4));
}

TEST_F(PreviewTool, AnAnimatedSceneWritesFrameZeroOrTheFrameAsked) {
    write("test.scene", kAnimated);
    // Writes the four stills that the later runs are compared with.
    ASSERT_EQ(run("--each-frame -q test.scene").status, 0);
    const Result first = run("test.scene");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("test.scene: 4 frames at 12 a second; wrote frame 0 alone (--frames FILE.png writes "
                             "them all"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(first.out.find("[frame 1]"), std::string::npos) << first.out;
    EXPECT_EQ(slurp(dir_ / "test.png"), slurp(dir_ / "test-frame-000.png"));

    const Result two = run("--frame 2 -o two.png test.scene");
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out.find("wrote frame 0 alone"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("test.scene:8[frame 2]: MorvaneBlt 0 0 4 0 127 -> 0\n"), std::string::npos) << two.out;
    // A frame asked for alone has to come out the same as in a run over all of them, which would
    // fail if state carried over from frame to frame.
    EXPECT_EQ(slurp(dir_ / "two.png"), slurp(dir_ / "test-frame-002.png"));

    // With --each-frame, -o names the stills beside the animation.
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(run("-q --each-frame -o out/f.png --frames out/all.png test.scene").status, 0);
    EXPECT_EQ(slurp(dir_ / "out/f-frame-003.png"), slurp(dir_ / "test-frame-003.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out/all.png"));
    // Here -o gives the stem of the frame names; no picture is written under the name itself.
    EXPECT_FALSE(fs::exists(dir_ / "out/f.png"));

    // --each with --frame: the picture after each command of that frame.
    ASSERT_EQ(run("-q --each --frame 1 -o out/e.png test.scene").status, 0);
    // The scene has two commands, its paint lines not counted, so the second step is the finished
    // frame.
    EXPECT_EQ(slurp(dir_ / "out/e-002.png"), slurp(dir_ / "test-frame-001.png"));
    EXPECT_EQ(slurp(dir_ / "out/e.png"), slurp(dir_ / "test-frame-001.png"));
    EXPECT_NE(slurp(dir_ / "out/e-001.png"), slurp(dir_ / "out/e-002.png"));
}

TEST_F(PreviewTool, HelpDocumentsEveryOption) {
    const Result r = run("--help");
    EXPECT_EQ(r.status, 0);
    // The list mixes options with the words of scene lines, so the help has to explain the scene
    // language too.
    for (const char *option : {"-o, --output FILE", "--plugin PATH", "--bits N", "--each", "--frames FILE",
                               "--each-frame", "--frame K", "frames N", "A..B", "--trace", "-q, --quiet",
                               "--print-demo", "--version", "-h, --help", "fail access", "fail lock", "fail colorkey"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;

    const Result unknown = run("--colour");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "morvane-preview: error: unknown option '--colour' (see --help)\n");
    // Options that need a scene or a value are errors without it, with the same exit status as a
    // bad scene.
    EXPECT_EQ(run("--each").status, 2);
    EXPECT_EQ(run("--bits 16").err, "morvane-preview: error: --bits needs a scene (the demo shows every format) (see --help)\n");
    EXPECT_EQ(run("--bits").status, 2);
    EXPECT_EQ(run("-o").status, 2);
}

TEST_F(PreviewTool, TheDemoNeedsNoFilesAndItsPanelsAreScenes) {
    const Result demo = run("");
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.out.find("wrote " + (dir_ / "demo.png").string() + " ("), std::string::npos) << demo.out;
    EXPECT_EQ(files(), (std::set<std::string>{"demo.png"}));

    const Result printed = run("--print-demo");
    ASSERT_EQ(printed.status, 0);
    // What --print-demo prints has to be a scene the tool can run as it stands, with no other
    // input beside it.
    write("panel.scene", printed.out);
    const Result panel = run("panel.scene");
    EXPECT_EQ(panel.status, 0) << panel.err;
    // A run succeeds even when a command returns -1, so the status alone would not show a panel
    // that failed to draw.
    EXPECT_EQ(panel.out.find("-> -1"), std::string::npos) << panel.out;
}

}  // namespace
}  // namespace preview
