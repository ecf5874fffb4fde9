// The notes the tool prints under a command that took a fall-back or drew
// nothing, each from a scene run against the real plug-in.
#include <gtest/gtest.h>

#include "tools/preview/png_io.h"
#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

namespace preview {
namespace {

// Surface 0 a 16x16 sprite keyed on a colour it does not use, 1 an 8x8
// white mask, 2 a black 16x16 surface, 3 one whose every pixel is keyed,
// and 4 and 5 white masks as wide and as tall as surface 0, but not both.
#define WORLD(bits)                                 \
    "display 64 48 " #bits                          \
    "\n"                                            \
    "surface 0 fill 16 16 200 100 50 key 0 0 0\n"   \
    "surface 1 fill 8 8 255 255 255\n"              \
    "surface 2 fill 16 16 0 0 0\n"                  \
    "surface 3 fill 16 16 0 0 0 key 0 0 0\n"       \
    "surface 4 fill 16 8 255 255 255\n"             \
    "surface 5 fill 8 16 255 255 255\n"

// Runs short scene texts through a loaded plug-in and compares what the run reports, draws and
// reads with what is expected. A text goes through parse_scene_text into a SceneRun, which is
// bound to the plug-in and then run; notes arrive through a callback, and the finished screen is
// fetched with picture(). The note cases share their surfaces through the macros, so that a case
// adds little more than the command it is about. The later tests use the same path with two
// optional arguments of SceneRun: a reader that supplies picture files from memory, and a cache
// that carries surfaces and patterns from one run to the next.
struct NoteCase {
    const char *name;
    const char *scene;  // the world and one command
    // In the order they are raised. An empty list is a real expectation: the command must raise no
    // note.
    std::vector<std::string> notes;
};

class Notes : public testing::TestWithParam<NoteCase> {};

TEST_P(Notes, SayWhatThePluginDid) {
    const NoteCase &c = GetParam();
    // The name stands in for a file name, which scene errors put before the line number.
    const Scene scene = parse_scene_text(c.scene, "n.scene");
    std::string error;
    // Declared before the run that uses its binding, so that it is destroyed after it.
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);
    SceneRun run(scene, plugin->binding());
    std::vector<std::string> notes;
    RunEvents events;
    // Notes of all steps go into one list, so a note raised by a paint line of the scene would
    // also make the case fail.
    events.note = [&](const Step &, const std::string &note) { notes.push_back(note); };
    run.run(events);
    // The whole list is compared, which catches an extra or reordered note as well as a missing
    // one.
    EXPECT_EQ(notes, c.notes);
}

// The commands take surface, x, y, then for the Rect forms left, top, width and height, then mode
// and opacity for the Morvane ones, then the mask and, for RectA, its left and top. The wrapping
// case adds 10 + 2147483647 = 2147483657, which less 2^32 is -2147483639. The cases beside it add
// 100 + 2147483547 = 2147483647, the largest 32-bit value, and must not mention wrapping. A
// 16-pixel sprite at x = -16 ends at column 0 and one at x = 64 starts just past the last column,
// so neither shows a pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, Notes,
    testing::Values(
        NoteCase{"DrawnAsAsked", WORLD(32) "MorvaneBlt 0 8 8 0 128\n", {}},
        NoteCase{"FullStrengthIsTheHostsCopy", WORLD(32) "MorvaneBlt 0 8 8 0 255\n", {}},
        NoteCase{"MaskTooSmallDrawsUnmasked", WORLD(32) "paint screen 0 0 fill 64 48 1 1 1\n"
                                                               "MorvaneBltA 0 8 8 0 128 1\n",
                 {"mask surface 1 (8x8) is smaller than surface 0 (16x16): the mask is not used"}},
        NoteCase{"MaskOnlyShorterDrawsUnmasked", WORLD(32) "paint screen 0 0 fill 64 48 1 1 1\n"
                                                                  "MorvaneBltA 0 8 8 0 128 4\n",
                 {"mask surface 4 (16x8) is smaller than surface 0 (16x16): the mask is not used"}},
        NoteCase{"MaskOnlyNarrowerDrawsUnmasked", WORLD(32) "paint screen 0 0 fill 64 48 1 1 1\n"
                                                                   "MorvaneBltA 0 8 8 0 128 5\n",
                 {"mask surface 5 (8x16) is smaller than surface 0 (16x16): the mask is not used"}},
        NoteCase{"OpacityZero", WORLD(32) "MorvaneBlt 0 8 8 0 0\n",
                 {"opacity 0 draws nothing: opacities run from 1 (faintest) to 255 (full strength)"}},
        NoteCase{"OpacityNegative", WORLD(32) "MorvaneBltRectA 0 8 8 0 0 4 4 1 -5 1 0 0\n",
                 {"opacity -5 draws nothing: opacities run from 1 (faintest) to 255 (full strength)"}},
        NoteCase{"UnknownMode", WORLD(32) "MorvaneBltA 0 8 8 -1 128 0\n",
                 {"mode -1 draws nothing: the modes are 0 (translucent), 1 (additive) and 2 (subtractive)"}},
        NoteCase{"OutsideTheBackBuffer", WORLD(32) "MorvaneBltFast 0 -16 8 1 128\n",
                 {"nothing drawn: the rectangle 16x16 at (-16, 8) lies wholly outside the 64x48 back buffer"}},
        NoteCase{"WrappingPastTwoToThe31", WORLD(32) "MorvaneBltRect 0 10 0 0 0 2147483647 8 1 128\n",
                 {"nothing drawn: the rectangle 2147483647x8 at (10, 0) lies wholly outside the 64x48 back buffer "
                  "(x + width = 2147483657 passes 2147483647 and wraps round to -2147483639)"}},
        // x + width and y + height exactly 2147483647: no wrap round.
        NoteCase{"RightEdgeAtTwoToThe31MinusOne", WORLD(32) "MorvaneBltRect 0 100 0 0 0 2147483547 8 1 128\n",
                 {"nothing drawn: the rectangle 2147483547x8 at (100, 0) lies wholly outside the 64x48 back buffer"}},
        NoteCase{"BottomEdgeAtTwoToThe31MinusOne", WORLD(32) "MorvaneBltRect 0 0 100 0 0 8 2147483547 1 128\n",
                 {"nothing drawn: the rectangle 8x2147483547 at (0, 100) lies wholly outside the 64x48 back buffer"}},
        NoteCase{"FullStrengthCopyOutside", WORLD(32) "MorvaneBltRect 0 8 100 0 0 8 8 0 255\n",
                 {"nothing drawn: the rectangle 8x8 at (8, 100) lies wholly outside the 64x48 back buffer"}},
        NoteCase{"EmptyRectangle", WORLD(32) "MorvaneBltRect 0 8 8 0 0 -4 8 1 128\n",
                 {"nothing drawn: the rectangle is empty (width -4, height 8)"}},
        NoteCase{"RectangleOutsideItsSurface", WORLD(32) "ExBltRectA 0 8 8 0 20 8 8 0 0 0\n",
                 {"nothing drawn: the rectangle 8x8 at (0, 20) lies outside surface 0 (16x16)"}},
        NoteCase{"MaskRectangleOutsideItsSurface", WORLD(32) "MorvaneBltRectA 0 8 8 0 0 8 8 0 128 1 40 0\n",
                 {"nothing drawn: the mask rectangle 8x8 at (40, 0) lies outside surface 1 (8x8)"}},
        NoteCase{"MaskTooSmallHandsOverToTheHost", WORLD(32) "ExBltFastA 0 8 8 1\n",
                 {"mask surface 1 (8x8) is smaller than surface 0 (16x16): the mask is not used, the host copies "
                  "the surface whole"}},
        NoteCase{"MaskTooSmallOutside", WORLD(32) "MorvaneBltA 0 64 0 1 128 1\n",
                 {"mask surface 1 (8x8) is smaller than surface 0 (16x16): the mask is not used",
                  "nothing drawn: the rectangle 16x16 at (64, 0) lies wholly outside the 64x48 back buffer"}},
        NoteCase{"BlackMask", WORLD(32) "MorvaneBltA 0 8 8 1 255 2\n",
                 {"nothing drawn: the mask (surface 2 from (0, 0)) is black wherever it was read"}},
        NoteCase{"BlackWhereTheRectangleReadsIt", WORLD(32) "paint 2 8 0 fill 8 16 255 255 255\n"
                                                            "MorvaneBltRectA 0 8 8 0 0 8 16 0 200 2 0 0\n",
                 {"nothing drawn: the mask (surface 2 from (0, 0)) is black wherever it was read"}},
        NoteCase{"EveryPixelKeyed", WORLD(32) "MorvaneBlt 3 8 8 1 128\n",
                 {"nothing drawn: every pixel the rectangle covers on surface 3 equals its colour key (0 0 0)"}},
        NoteCase{"FastIgnoresTheKey", WORLD(32) "paint screen 0 0 fill 64 48 9 9 9\nMorvaneBltFast 3 8 8 0 128\n",
                 {}},
        // Drawn, though black added to black changes nothing: the key is not
        // what kept the screen as it was.
        NoteCase{"FastOverAWhollyKeyedSource", WORLD(32) "MorvaneBltFast 3 8 8 1 128\n", {}},
        NoteCase{"EightBitDisplay", WORLD(8) "MorvaneBltRectA 0 8 8 0 0 8 8 0 128 1 0 0\n",
                 {"8-bit display: the plug-in handed the draw to the host's own draw, which copies the surface "
                  "without blending or mask"}},
        NoteCase{"EightBitDisplayEvenOutside", WORLD(8) "MorvaneBlt 0 100 8 0 128\n",
                 {"8-bit display: the plug-in handed the draw to the host's own draw, which copies the surface "
                  "without blending"}}),
    [](const testing::TestParamInfo<NoteCase> &param) { return std::string(param.param.name); });

// Surface 1 is lost, 2 refuses its lock, 3 its colour key, 4 both.
#define FAULTS                                                   \
    "display 32 32 32\n"                                          \
    "surface 0 fill 8 8 255 0 0 key 0 0 0\n"                      \
    "surface 1 fill 8 8 255 255 255 fail access\n"                \
    "surface 2 fill 8 8 255 255 255 key 1 1 1 fail lock\n"        \
    "surface 3 fill 8 8 255 255 255 key 1 1 1 fail colorkey\n"    \
    "surface 4 fill 8 8 255 255 255 key 1 1 1 fail lock fail colorkey\n"

// A -1 names its cause, for the surface and for the mask.
INSTANTIATE_TEST_SUITE_P(
    Failures, Notes,
    testing::Values(NoteCase{"UndeclaredSurface", FAULTS "MorvaneBlt 7 0 0 0 128\n", {"no surface has number 7"}},
                    NoteCase{"NegativeSurface", FAULTS "MorvaneBltFast -1 0 0 0 128\n", {"no surface has number -1"}},
                    NoteCase{"UndeclaredRectangleSource", FAULTS "MorvaneBltRect 7 0 0 0 0 4 4 0 128\n",
                             {"no surface has number 7"}},
                    NoteCase{"UndeclaredMask", FAULTS "MorvaneBltA 0 0 0 0 128 7\n",
                             {"no surface has number 7 (the mask)"}},
                    NoteCase{"LostSurface", FAULTS "MorvaneBlt 1 0 0 0 128\n", {"surface 1 was lost"}},
                    NoteCase{"LostMask", FAULTS "MorvaneBltA 0 0 0 0 128 1\n", {"mask surface 1 was lost"}},
                    NoteCase{"LockRefused", FAULTS "MorvaneBlt 2 0 0 0 128\n", {"the lock of surface 2 was refused"}},
                    NoteCase{"MaskLockRefused", FAULTS "ExBltA 0 0 0 2\n", {"the lock of mask surface 2 was refused"}},
                    NoteCase{"SelfMaskLockRefused", FAULTS "ExBltA 2 0 0 2\n", {"the lock of surface 2 was refused"}},
                    // The refused key only makes the draw unkeyed; the lock is what failed.
                    NoteCase{"LockRefusedAfterTheKey", FAULTS "MorvaneBlt 4 0 0 0 128\n",
                             {"the lock of surface 4 was refused"}},
                    NoteCase{"KeyRefusedAloneDraws", FAULTS "MorvaneBlt 3 0 0 0 128\n", {}}),
    [](const testing::TestParamInfo<NoteCase> &param) { return std::string(param.param.name); });

#undef FAULTS
#undef WORLD

// A page hands the run its files from memory: the reader is asked for each
// `file NAME`, and its failure is the scene line's error.
TEST(SceneRunReader, ReadsPicturesThroughTheGivenReader) {
    RgbImage sprite(2, 1);
    // Replaces the pixels the constructor made; the count must stay width times height, here 2.
    sprite.pixels = {{255, 0, 0}, {0, 0, 255}};
    const std::vector<uint8_t> png = encode_png(sprite);
    std::vector<std::string> asked;
    const FileReader reader = [&](const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
        // Recorded before the name is checked, so that the refused request appears in the list
        // compared at the end.
        asked.push_back(name);
        if (name != "sprite.png") {
            *error = "no such picture";
            // The text set in the error just before this return ends up as the tail of the
            // SceneError's message.
            return false;
        }
        *bytes = png;
        return true;
    };
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);

    const Scene scene =
        parse_scene_text("display 3 1 32\nsurface 0 file sprite.png\nMorvaneBltFast 0 1 0 0 255\n", "m.scene");
    SceneRun run(scene, plugin->binding(), reader);
    // Default events: nothing listens, and the result is taken from picture() instead.
    run.run({});
    const RgbImage picture = run.picture();
    // The sprite is drawn at x = 1 on a screen three pixels wide, so pixel 0 keeps its initial
    // black while red and blue fill pixels 1 and 2.
    EXPECT_EQ(picture.at(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.at(1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(picture.at(2, 0), (Rgb{0, 0, 255}));

    const Scene missing = parse_scene_text("display 3 1 32\nsurface 0 file other.png\n", "m.scene");
    try {
        // Constructing the run is what reads the pictures: the error must come from here, with no
        // call to run().
        SceneRun failed(missing, plugin->binding(), reader);
        ADD_FAILURE() << "a picture the reader does not have was read";
    } catch (const SceneError &e) {
        EXPECT_STREQ(e.what(), "m.scene:2: error: cannot read PNG file 'other.png': no such picture");
    }
    // One request for each `file` line, in the order of the two runs.
    EXPECT_EQ(asked, (std::vector<std::string>{"sprite.png", "other.png"}));
}

// A cache spares the reading and converting of surfaces whose lines a scene
// run before had, and holds only the last scene's.
TEST(SceneRunCache, MakesOnlyTheSurfacesWhoseLinesChanged) {
    // Every name gets the same picture, so the list of names asked for, not the pixels, tells what
    // was read again.
    const std::vector<uint8_t> png = encode_png(RgbImage(2, 2, {10, 20, 30}));
    std::vector<std::string> asked;
    const FileReader reader = [&](const std::string &name, std::vector<uint8_t> *bytes, std::string *) {
        asked.push_back(name);
        *bytes = png;
        return true;
    };
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);
    // Lives outside the lambda below, since it has to carry surfaces from one run to the next;
    // each run gets a pointer to it.
    SurfaceCache cache;
    // Makes a new scene and a new run on each call, so the cache is the one thing that can spare a
    // read. The pixels are returned by value because the run ends with the call.
    const auto run = [&](const std::string &text) {
        const Scene scene = parse_scene_text(text, "c.scene");
        SceneRun r(scene, plugin->binding(), reader, &cache);
        r.run({});
        return r.picture().pixels;
    };
    const std::string two = "display 4 2 32\nsurface 0 file a.png\nsurface 1 file b.png key 1 2 3\n";
    const std::vector<Rgb> first = run(two + "MorvaneBltFast 0 0 0 0 255\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"a.png", "b.png"}));
    // One entry for each of the two surface lines; the command line adds none.
    EXPECT_EQ(cache.size(), 2u);
    // From here the list shows what later runs read, without the two files of the first.
    asked.clear();
    // Same lines, other commands: nothing read, and the same picture as without a cache.
    EXPECT_EQ(run(two + "MorvaneBltFast 1 2 0 0 255\n"), run(two + "MorvaneBltFast 1 2 0 0 255\n"));
    EXPECT_TRUE(asked.empty());
    // One line changed: that surface only; the one no line names any more is dropped.
    run("display 4 2 32\nsurface 0 file a.png key 0 0 0\nsurface 1 file b.png key 1 2 3\n");
    // Surface 0 gained a colour key, so its line differs and a.png is read again; surface 1 kept
    // its line and is not.
    EXPECT_EQ(asked, (std::vector<std::string>{"a.png"}));
    // Had the entry for the old line of surface 0 stayed, there would be three.
    EXPECT_EQ(cache.size(), 2u);
    run("display 4 2 32\nsurface 0 file b.png key 1 2 3\n");
    // The last scene has one surface line, so one entry remains of the two.
    EXPECT_EQ(cache.size(), 1u);
}

// Painted patterns come from the cache too, placed and clipped as without it.
TEST(SceneRunCache, PaintsAsWithoutIt) {
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);
    // Shared by all four depths, so a surface or pattern kept from one depth must not appear
    // wrongly at the next.
    SurfaceCache cache;
    for (const char *bits : {"8", "16", "24", "32"}) {
        // The paints clip at different sides: the checker starts above and to the left of the
        // screen, the gradient runs off the right and bottom, the large fill starts at x = 12,
        // just past a screen 12 wide, and the radial starts one row above surface 0.
        const std::string scene_text = std::string("display 12 9 ") + bits +
                                       "\nsurface 0 fill 6 6 1 2 3\n"
                                       "paint screen -3 -2 checker 80 70 2 200 0 0 0 0 200\n"
                                       "paint screen 7 5 gradient 90 90 0 255 0 255 255 255\n"
                                       "paint screen 12 0 fill 100 100 9 9 9\n"
                                       "paint screen 1 1 fill 3 3 9 9 9\n"
                                       "paint 0 2 -1 radial 70 70 255 255 0 0 0 0\n"
                                       "MorvaneBltFast 0 4 1 0 255\n";
        const Scene scene = parse_scene_text(scene_text, "p.scene");
        // The reference picture, drawn without a cache.
        SceneRun plain(scene, plugin->binding());
        plain.run({});
        for (int i = 0; i < 2; ++i) {  // made, then from the cache
            // The reader is left empty: this scene has no `file` line, so there is nothing for it
            // to read.
            SceneRun cached(scene, plugin->binding(), {}, &cache);
            cached.run({});
            EXPECT_EQ(cached.picture().pixels, plain.picture().pixels) << bits << " bits, run " << i;
        }
        // The count includes the fill that lies wholly off the screen but not the 3x3 one. It is 5
        // at every depth, so entries do not pile up from one display line to the next.
        EXPECT_EQ(cache.size(), 5u) << "the surface and the four large patterns";
    }
}

}  // namespace
}  // namespace preview
