// The page's API over the preview library: what it prints and draws must be
// what morvane-preview would, and bad input must leave everything as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "plugin/exports.h"
#include "tests/support/json.h"
#include "tests/support/png_header.h"
#include "tools/preview/png_io.h"
#include "web/playground.h"

namespace {

testjson::Value json_of(const std::string &text) {
    testjson::Value value;
    std::string error;
    EXPECT_TRUE(testjson::parse(text, &value, &error)) << "not JSON: " << error;
    return value;
}

// The page's API with every JSON answer read by a strict JSON parser, as
// the page's own JSON.parse reads it.
class CheckedPlayground {
public:
    explicit CheckedPlayground(refhost::PluginBinding plugin) : page_(plugin) {}

    std::string add_image(const std::string &name, const std::vector<uint8_t> &bytes) {
        return checked(page_.add_image(name, bytes));
    }
    std::string run(const std::string &scene_text) { return checked(page_.run(scene_text)); }
    std::string run_frame(const std::string &scene_text, int32_t frame) {
        return checked(page_.run_frame(scene_text, frame));
    }
    std::string frames() const { return checked(page_.frames()); }
    std::string parse(const std::string &scene_text) const { return checked(page_.parse(scene_text)); }
    std::string inspect(int32_t x, int32_t y) { return checked(page_.inspect(x, y)); }
    const std::vector<uint8_t> &rgba() const { return page_.rgba(); }
    int32_t width() const { return page_.width(); }
    int32_t height() const { return page_.height(); }

private:
    static std::string checked(const std::string &answer) {
        json_of(answer);
        return answer;
    }
    playground::Playground page_;
};

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult Contains(const std::string &text, const std::string &part) {
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << part << "' is not in " << text;
}

class PlaygroundTest : public ::testing::Test {
protected:
    std::unique_ptr<CheckedPlayground> page_ =
        std::make_unique<CheckedPlayground>(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
};

TEST_F(PlaygroundTest, PrintsWhatTheToolPrintsAndDraws) {
    ASSERT_TRUE(Contains(page_->add_image("bee.png", read_bytes(ART "/bee.png")), "\"width\":48,\"height\":48"));
    const std::string result = page_->run(
        "display 64 48 32\n"
        "surface 0 file bee.png key auto\n"
        "clear 10 20 30\n"
        "MorvaneBlt 0 8 0 0 255\n"
        "MorvaneBlt 0 8 0 0 0\n");
    EXPECT_TRUE(Contains(result, "\"ok\":true"));
    EXPECT_TRUE(Contains(result, 
        "\"lines\":[\"playground.scene:2: surface 0: key auto chose 255 0 255, a colour the picture does not use\","
        "\"playground.scene:4: MorvaneBlt 0 8 0 0 255 -> 0\","
        "\"playground.scene:5: MorvaneBlt 0 8 0 0 0 -> 0\","
        "\"    note: opacity 0 draws nothing: opacities run from 1 (faintest) to 255 (full strength)\"]"));
    EXPECT_TRUE(Contains(result, "{\"line\":5,\"text\":\"MorvaneBlt 0 8 0 0 0\",\"result\":0,\"notes\":[\"opacity 0"));
    ASSERT_EQ(page_->width(), 64);
    ASSERT_EQ(page_->rgba().size(), 64u * 48u * 4u);
    // Left of the bee the clear colour; the bee's transparent corner keyed away.
    const auto at = [&](int x, int y) {
        const uint8_t *p = &page_->rgba()[size_t(y * 64 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(at(8, 0), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_NE(at(32, 24), (std::vector<int>{10, 20, 30, 255}));
}

TEST_F(PlaygroundTest, RunsAnyFrameOfAnAnimatedScene) {
    EXPECT_EQ(page_->frames(), "{\"count\":1,\"fps\":30}");
    const std::string scene =
        "display 4 2 32\n"
        "frames 4\n"
        "fps 12\n"
        "paint screen 0 0 fill 4 2 0..90 0 0\n"
        "surface 0 fill 1 1 255 255 255\n"
        "MorvaneBltFast 0 0..3 0 0 255\n";
    const auto red = [&](int x) { return int(page_->rgba()[size_t(x) * 4]); };
    EXPECT_TRUE(Contains(page_->run_frame(scene, 2), "\"lines\":[\"playground.scene:6[frame 2]: MorvaneBltFast 0 2 0 0 255 -> 0\"]"));
    EXPECT_EQ(page_->frames(), "{\"count\":4,\"fps\":12}");
    EXPECT_EQ(red(0), 60);   // that frame's paint, nothing left of frame 0's sprite
    EXPECT_EQ(red(2), 255);  // the sprite where that frame put it

    EXPECT_TRUE(Contains(page_->run_frame(scene, 4), "frame 4: the scene has 4 frames, 0 to 3"));
    EXPECT_EQ(red(0), 60);  // the last picture stays
    EXPECT_TRUE(Contains(page_->run(scene), "playground.scene:6[frame 0]: MorvaneBltFast 0 0 0 0 255 -> 0"));
    EXPECT_EQ(red(0), 255);
    EXPECT_EQ(red(1), 0);
    EXPECT_TRUE(Contains(page_->run_frame("display 4 2 32\n", 1), "frame 1: the scene has one frame, frame 0"));
}

TEST_F(PlaygroundTest, BadFilesAndScenesLeaveEverythingAsItWas) {
    const std::vector<uint8_t> bee = read_bytes(ART "/bee.png");
    ASSERT_TRUE(Contains(page_->add_image("bee.png", bee), "\"ok\":true"));
    ASSERT_TRUE(Contains(page_->run("display 16 16 16\nsurface 0 file bee.png\nMorvaneBltFast 0 -8 -8 0 255\n"),
                "\"ok\":true"));
    const std::vector<uint8_t> picture = page_->rgba();

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *error;
    };
    const std::vector<Case> files = {
        {"bee.png", {'G', 'I', 'F', '8', '9', 'a'}, "'bee.png' is not a PNG that can be read"},
        {"bee.png", std::vector<uint8_t>(bee.begin(), bee.begin() + long(bee.size() / 2)), "is not a PNG"},
        {"../bee.png", bee, "is not a plain file name"},
        {"", bee, "is not a plain file name"},
        {"big.png", std::vector<uint8_t>(playground::kMaxFileBytes + 1), "pictures are at most 64 MiB"},
        {"wide.png", preview::encode_png(preview::RgbImage(4097, 1)), "'wide.png' is 4097x1 pixels; surfaces are at most 4096"},
        // Refused from the header: the file holds no image data to decode.
        {"huge.png", hosttest::png_header_only(10000, 10000),
         "'huge.png' is 10000x10000 pixels; surfaces are at most 4096 on a side"},
    };
    for (const Case &c : files) {
        const std::string result = page_->add_image(c.name, c.bytes);
        EXPECT_TRUE(Contains(result, "\"ok\":false")) << c.name;
        EXPECT_TRUE(Contains(result, c.error)) << c.name;
    }
    // The bee is still there to draw.
    ASSERT_TRUE(Contains(page_->run("display 16 16 16\nsurface 0 file bee.png\nMorvaneBltFast 0 -8 -8 0 255\n"),
                         "\"ok\":true"));
    EXPECT_EQ(page_->rgba(), picture);

    struct SceneCase {
        const char *scene;
        const char *error;
        bool parses;  // the mistake shows only when the scene runs
    };
    const std::vector<SceneCase> scenes = {
        {"display 16 16 16\nMorvaneBlt 0 0 0 0\n", "playground.scene:2: error: MorvaneBlt takes 5 arguments", false},
        {"display 16 16 16\nsurface 0 file missing.png\n", "playground.scene:2: error: cannot read PNG file", true},
        {"surface 0 fill 4 4 1 2 3\n", "playground.scene:1: error: ", false},
    };
    for (const SceneCase &c : scenes) {
        const std::string result = page_->run(c.scene);
        EXPECT_TRUE(Contains(result, "\"ok\":false")) << c.scene;
        EXPECT_TRUE(Contains(result, c.error)) << c.scene;
        EXPECT_TRUE(Contains(page_->parse(c.scene), c.parses ? "\"ok\":true" : c.error)) << c.scene;
    }
    EXPECT_EQ(page_->rgba(), picture);
    EXPECT_EQ(page_->width(), 16);
}

TEST_F(PlaygroundTest, ParsesScenesIntoTheirParts) {
    const std::string parsed = page_->parse(
        "display 320 200 15\n"
        "surface 0 checker 8 8 2 0 0 0 255 255 255 key 0 0 0 fail lock fail colorkey\n"
        "# a comment\n"
        "clear 1 2 3\n"
        "MorvaneBltRectA 0 -5 6 1 2 3 4 0 2147483647 0 7 8\n");
    EXPECT_TRUE(Contains(parsed, "\"display\":{\"width\":320,\"height\":200,\"bits\":15}"));
    EXPECT_TRUE(Contains(parsed, "{\"number\":0,\"line\":2,\"file\":null,\"pattern\":\"checker\",\"use\":\"picture\","
                                  "\"key\":[0,0,0],\"auto\":false,\"threshold\":128,\"fail\":[\"lock\",\"colorkey\"]}"));
    EXPECT_TRUE(Contains(parsed, "{\"line\":4,\"file\":\"playground.scene\",\"kind\":\"clear\",\"colour\":[1,2,3]}"));
    EXPECT_TRUE(Contains(parsed, "\"command\":\"MorvaneBltRectA\",\"args\":[0,-5,6,1,2,3,4,0,2147483647,0,7,8]"));
}

// The inspector reports pixels in the display's own channel values, the
// source and mask pixels at the place each draw reads them.
TEST_F(PlaygroundTest, InspectsTheBackBufferAndTheReads) {
    ASSERT_TRUE(Contains(page_->run("display 8 8 16\n"
                           "surface 0 gradient 8 1 0 0 0 255 255 255\n"
                           "surface 1 fill 8 8 255 255 255\n"
                           "clear 255 0 0\n"
                           "MorvaneBltRectA 0 2 3 4 0 2 1 0 255 1 1 1\n"),
                "\"ok\":true"));
    EXPECT_EQ(page_->inspect(8, 0), "{\"inside\":false}");
    // (3, 3) is the rectangle's second pixel: source (5, 0), mask (2, 1).
    const std::string at = page_->inspect(3, 3);
    EXPECT_TRUE(Contains(at, "\"before\":{\"value\":63488,\"channels\":[31,0,0]}"));
    EXPECT_TRUE(Contains(at, "{\"line\":5,\"role\":\"source\",\"surface\":0,\"x\":5,\"y\":0,\"pixel\""));
    EXPECT_TRUE(Contains(at, "{\"line\":5,\"role\":\"mask\",\"surface\":1,\"x\":2,\"y\":1,\"pixel\":{\"value\":65535,"
                              "\"channels\":[31,63,31]}}"));
    // Drawn at full strength through a white mask, the screen shows the source.
    const std::string source = at.substr(at.find("\"role\":\"source\""));
    const std::string after = at.substr(at.find("\"after\":") + 8, at.find("\"reads\"") - at.find("\"after\":") - 9);
    EXPECT_TRUE(Contains(source, after));
    // Outside the rectangle nothing is read.
    EXPECT_TRUE(Contains(page_->inspect(1, 3), "\"reads\":[]"));
}

// A draw naming a surface no line declares returned -1 and read nothing.
TEST_F(PlaygroundTest, InspectsDrawsOfUndeclaredSurfaces) {
    ASSERT_TRUE(Contains(page_->run("display 8 8 32\n"
                                    "surface 0 fill 8 8 255 255 255\n"
                                    "MorvaneBltA 6 0 0 0 128 0\n"
                                    "MorvaneBltA 0 0 0 0 128 -1\n"),
                         "\"ok\":true"));
    const std::string at = page_->inspect(2, 2);
    EXPECT_TRUE(Contains(at, "\"inside\":true")) << at;
    EXPECT_TRUE(Contains(at, "{\"line\":3,\"role\":\"mask\",\"surface\":0")) << at;
    EXPECT_FALSE(Contains(at, "\"surface\":6")) << at;
    EXPECT_FALSE(Contains(at, "\"surface\":-1")) << at;
}

// Names and paths with the characters JSON escapes come back as they were.
TEST_F(PlaygroundTest, AnswersKeepQuotesBackslashesAndNewlines) {
    const std::vector<uint8_t> bee = read_bytes(ART "/bee.png");
    for (const std::string name : {"say \"hi\".png", "back\\slash.png"})
        EXPECT_EQ(json_of(page_->add_image(name, bee))["name"].text, name);
    EXPECT_EQ(json_of(page_->add_image("new\nline.png", bee))["error"].text,
              "'new\nline.png' is not a plain file name");
    // A backslash is part of the name, not a folder: the picture draws.
    EXPECT_TRUE(json_of(page_->run("display 8 8 32\nsurface 0 file \"back\\\\slash.png\"\n"
                                   "MorvaneBltFast 0 0 0 0 255\n"))["ok"].boolean);
    const testjson::Value parsed =
        json_of(page_->parse("display 8 8 32\nsurface 0 file \"dir\\\\a \\\"b\\\".png\"\n"));
    EXPECT_EQ(parsed["surfaces"][0]["file"].text, "dir\\a \"b\".png");
    EXPECT_EQ(json_of(page_->run("display 8 8 32\nsurface 0 file \"a\\\\\\\"b.png\"\n"))["error"].text,
              "playground.scene:2: error: cannot read PNG file 'a\\\"b.png': No such file or directory");
}

// A rectangle's draw reads only inside it: one pixel right of it or below
// it nothing is read.
TEST_F(PlaygroundTest, InspectsNothingJustPastARectangle) {
    ASSERT_TRUE(Contains(page_->run("display 8 8 32\n"
                                    "surface 0 gradient 8 8 0 0 0 255 255 255\n"
                                    "surface 1 fill 8 8 255 255 255\n"
                                    "MorvaneBltRectA 0 2 3 1 1 2 2 0 255 1 1 1\n"),
                         "\"ok\":true"));
    const struct {
        int32_t x, y;
        size_t reads;
    } kCases[] = {{2, 3, 2}, {3, 4, 2}, {4, 3, 0}, {4, 4, 0}, {2, 5, 0}, {3, 5, 0}, {4, 5, 0}};
    for (const auto &c : kCases) {
        const testjson::Value at = json_of(page_->inspect(c.x, c.y));
        EXPECT_TRUE(at["inside"].boolean) << c.x << ", " << c.y;
        EXPECT_EQ(at["reads"].items.size(), c.reads) << "at " << c.x << ", " << c.y << ": " << page_->inspect(c.x, c.y);
    }
}

// An 8-bit display holds 3 bits of red, 3 of green and 2 of blue.
TEST_F(PlaygroundTest, InspectsAnEightBitDisplayInItsOwnChannels) {
    const struct {
        const char *clear;
        int64_t value;
        std::vector<int64_t> channels;
    } kCases[] = {
        {"255 255 255", 255, {7, 7, 3}},
        {"255 0 0", 0xE0, {7, 0, 0}},
        {"0 255 0", 0x1C, {0, 7, 0}},
        {"0 0 255", 0x03, {0, 0, 3}},
    };
    for (const auto &c : kCases) {
        ASSERT_TRUE(Contains(page_->run(std::string("display 4 4 8\nclear ") + c.clear + "\n"), "\"ok\":true"));
        const testjson::Value after = json_of(page_->inspect(1, 1))["after"];
        EXPECT_EQ(int64_t(after["value"].number), c.value) << c.clear;
        EXPECT_EQ(after["channels"].integers(), c.channels) << c.clear;
    }
}

// The test's JSON reader refuses what is not JSON, so that the answers
// above are seen to be JSON.
TEST(StrictJson, RefusesWhatIsNotJson) {
    testjson::Value value;
    std::string error;
    const char *const kGood[] = {"{\"a\":[1,-0.5e3,true,false,null],\"b\":\"\\u00e9\\ud83d\\ude00\\\\\\\"\\n\"}",
                                 " [ ] ", "\"caf\xc3\xa9\"", "0"};
    for (const char *text : kGood) EXPECT_TRUE(testjson::parse(text, &value, &error)) << text << ": " << error;
    EXPECT_EQ(testjson::parse(kGood[0], &value, &error) ? value["b"].text : "", "\xc3\xa9\xf0\x9f\x98\x80\\\"\n");
    const char *const kBad[] = {
        "", "nul", "'a'", "{a:1}", "[1] [2]",                     // no JSON, or more than one value
        "{\"a\":1,}", "[1,]", "{\"a\":1 \"b\":2}",                // commas
        "[01]", "[1.]",                                           // numbers
        "\"a\nb\"", "\"a\\c\"", "\"\\ud800\"", "\"\xc0\xaf\"",    // strings
        "{\"a\":1,\"a\":2}",                                      // a key twice
    };
    for (const char *text : kBad) EXPECT_FALSE(testjson::parse(text, &value, &error)) << text;
}

}  // namespace
