// The page's API over the preview library: what it prints and draws must be
// what morvane-preview would, and bad input must leave everything as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "plugin/exports.h"
#include "tests/support/json.h"
#include "tests/support/png_header.h"
#include "tools/preview/png_decode.h"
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
    std::string run_brief(const std::string &scene_text, int32_t frame) {
        return checked(page_.run_brief(scene_text, frame));
    }
    std::string printed() const { return checked(page_.printed()); }
    void focus(int32_t line) { page_.focus(line); }
    std::string frames() const { return checked(page_.frames()); }
    std::string apng(const std::string &scene_text) { return checked(page_.apng(scene_text)); }
    const std::vector<uint8_t> &apng_bytes() const { return page_.apng_bytes(); }
    std::string apng_begin(const std::string &scene_text) { return checked(page_.apng_begin(scene_text)); }
    std::string apng_next() { return checked(page_.apng_next()); }
    std::string apng_add(const std::vector<uint8_t> &stream) { return checked(page_.apng_add(stream)); }
    std::string apng_end() { return checked(page_.apng_end()); }
    std::string parse(const std::string &scene_text) const { return checked(page_.parse(scene_text)); }
    std::string inspect(int32_t x, int32_t y) { return checked(page_.inspect(x, y)); }
    std::string trace(int32_t line) const { return checked(page_.trace(line)); }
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
    EXPECT_TRUE(Contains(result, "{\"line\":5,\"text\":\"MorvaneBlt 0 8 0 0 0\",\"result\":0,\"reason\":\"\","
                                 "\"notes\":[\"opacity 0"));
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

// A brief run answers as a full one but for what is printed, which
// printed() then gives as the full run gave it: key lines, notes, a -1 and
// its reason, and another frame's numbers included.
TEST_F(PlaygroundTest, BriefRunsLeaveThePrintedLinesToPrinted) {
    ASSERT_TRUE(Contains(page_->add_image("bee.png", read_bytes(ART "/bee.png")), "\"ok\":true"));
    const std::string still =
        "display 64 48 16\n"
        "surface 0 file bee.png key auto\n"
        "MorvaneBlt 0 4 4 0 128\n"
        "MorvaneBlt 6 0 0 0 255\n"
        "MorvaneBltFast 0 900 0 0 255\n";
    const std::string animated =
        "display 16 8 32\nframes 5\nsurface 0 fill 4 4 200 10 10\nMorvaneBlt 0 -2..14 0..6..0 1 0..300\n";
    const struct {
        const std::string &scene;
        int32_t frame;
    } kCases[] = {{still, 0}, {animated, 0}, {animated, 3}};
    const auto strings = [](const testjson::Value &array) {
        std::vector<std::string> out;
        for (const testjson::Value &item : array.items) out.push_back(item.text);
        return out;
    };
    for (const auto &c : kCases) {
        const testjson::Value full = json_of(page_->run_frame(c.scene, c.frame));
        const std::vector<uint8_t> picture = page_->rgba();
        const testjson::Value brief = json_of(page_->run_brief(c.scene, c.frame));
        const testjson::Value printed = json_of(page_->printed());
        ASSERT_TRUE(brief["ok"].boolean) << c.scene;
        EXPECT_EQ(page_->rgba(), picture);
        EXPECT_TRUE(brief["lines"].items.empty());
        EXPECT_EQ(printed["serial"].number, brief["serial"].number);
        EXPECT_EQ(brief["serial"].number, full["serial"].number + 1);
        EXPECT_GE(full["lines"].items.size(), full["draws"].items.size() + (c.frame == 0 && &c.scene == &still));
        EXPECT_EQ(strings(printed["lines"]), strings(full["lines"])) << c.scene << c.frame;
        ASSERT_EQ(brief["draws"].items.size(), full["draws"].items.size());
        ASSERT_EQ(printed["texts"].items.size(), full["draws"].items.size());
        for (size_t i = 0; i < full["draws"].items.size(); ++i) {
            const testjson::Value &want = full["draws"][i];
            const testjson::Value &got = brief["draws"][i];
            if (&c.scene == &still)
                EXPECT_TRUE(got["text"].is(testjson::Value::Kind::Null));
            else
                EXPECT_EQ(got["text"].text, want["text"].text);
            EXPECT_EQ(printed["texts"][i].text, want["text"].text);
            EXPECT_EQ(got["result"].number, want["result"].number);
            EXPECT_EQ(got["reason"].text, want["reason"].text);
            EXPECT_EQ(strings(got["notes"]), strings(want["notes"]));
        }
    }
    // The reason and the note are there to compare.
    const testjson::Value still_run = json_of(page_->run(still));
    EXPECT_NE(still_run["draws"][1]["reason"].text, "");
    EXPECT_FALSE(still_run["draws"][2]["notes"].items.empty());
}

// Edits of arguments run from the picture kept before the focused draw
// (or the last change): every answer and picture must be what a fresh
// playground gives for the same scene, whatever was edited, focused or
// replaced before.  The scene paints and writes on a surface between draws,
// so that those are kept too, and has draws that fail and notes.
TEST_F(PlaygroundTest, RunsResumedFromTheFocusedDrawAnswerAsFreshOnes) {
    const std::vector<uint8_t> bee = read_bytes(ART "/bee.png");
    ASSERT_TRUE(Contains(page_->add_image("bee.png", bee), "\"ok\":true"));
    std::vector<std::string> lines = {
        "display 64 48 16",
        "surface 0 file bee.png key auto",
        "surface 1 radial 24 24 255 255 255 0 0 0",
        "surface 2 fill 16 16 200 40 40",
        "clear 10 20 30",
        "MorvaneBlt 0 4 4 0 128",
        "paint 2 4 4 checker 8 8 2 0 0 0 255 255 255",
        "MorvaneBltA 2 20 10 1 200 1",
        "text 2 0 0 9 9 9 A",
        "MorvaneBltFast 0 30 20 2 90",
        "MorvaneBlt 7 0 0 0 255",
        "ExBltA 0 10 30 1",
        "MorvaneBltRect 2 40 0 2 2 10 10 0 60",
    };
    const auto text = [&] {
        std::string out;
        for (const std::string &line : lines) out += line + "\n";
        return out;
    };
    const auto fresh = [&](const std::string &scene) {
        CheckedPlayground other(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
        other.add_image("bee.png", bee);
        std::string answer = other.run(scene);
        return std::make_pair(answer, other.rgba());
    };
    // The serial differs by design; the rest must not.
    const auto without_serial = [](std::string answer) { return answer.substr(0, answer.rfind(",\"serial\":")); };
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const int draw_lines[] = {6, 8, 10, 11, 12, 13};
    for (int step = 0; step < 60; ++step) {
        const int line = draw_lines[next(6)];
        if (next(3) == 0) page_->focus(draw_lines[next(6)]);
        // Another x, or another opacity where the draw has one.
        std::vector<std::string> words;
        std::istringstream in(lines[size_t(line - 1)]);
        for (std::string w; in >> w;) words.push_back(w);
        const size_t at = next(2) == 0 ? 2 : (words[0] == "ExBltA" ? 3 : 5);
        words[at] = std::to_string(int(next(70)) - 10 + (at == 5 ? 200 : 0));
        std::string rebuilt;
        for (const std::string &w : words) rebuilt += (rebuilt.empty() ? "" : " ") + w;
        lines[size_t(line - 1)] = rebuilt;
        if (step == 30) {
            ASSERT_TRUE(Contains(page_->add_image("bee.png", bee), "\"ok\":true"));
        }
        const std::string scene = text();
        const std::string answer = page_->run(scene);
        const auto expected = fresh(scene);
        ASSERT_EQ(without_serial(answer), without_serial(expected.first)) << "step " << step << ":\n" << scene;
        ASSERT_EQ(page_->rgba(), expected.second) << "step " << step << ":\n" << scene;
        // The inspector reads the run's surfaces as the fresh run left them.
        EXPECT_EQ(page_->inspect(22, 12).substr(0, 60), [&] {
            CheckedPlayground other(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
            other.add_image("bee.png", bee);
            other.run(scene);
            return other.inspect(22, 12).substr(0, 60);
        }()) << "step " << step;
    }
}

// A long scene also keeps the picture at each quarter: edits anywhere, with
// the focus elsewhere or nowhere, still draw what a fresh run draws.
TEST_F(PlaygroundTest, LongScenesResumeFromTheirQuartersAsFreshRunsDraw) {
    std::vector<std::string> lines = {"display 96 64 32", "surface 0 radial 16 16 255 255 255 0 0 0",
                                      "surface 1 fill 8 8 40 200 40"};
    for (int i = 0; i < 1200; ++i) {
        if (i == 700) lines.push_back("paint 1 2 2 fill 4 4 250 0 0");
        lines.push_back("MorvaneBlt " + std::to_string(i % 2) + " " + std::to_string(i * 7 % 90) + " " +
                        std::to_string(i * 13 % 60) + " " + std::to_string(i % 3) + " 40");
    }
    uint32_t seed = 99;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 12; ++step) {
        size_t line = 4 + next(uint32_t(lines.size() - 3));
        if (lines[line - 1].rfind("paint", 0) == 0) ++line;
        lines[line - 1] = "MorvaneBlt 1 " + std::to_string(next(90)) + " " + std::to_string(next(60)) + " 1 90";
        page_->focus(step % 3 == 0 ? 0 : int32_t(4 + next(1200)));
        std::string scene;
        for (const std::string &l : lines) scene += l + "\n";
        ASSERT_TRUE(Contains(page_->run_brief(scene, 0), "\"ok\":true"));
        CheckedPlayground other(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
        ASSERT_TRUE(Contains(other.run(scene), "\"ok\":true"));
        ASSERT_EQ(page_->rgba(), other.rgba()) << "step " << step << ", line " << line;
    }
}

// The animation the page saves holds every frame as run_frame draws it, at
// the scene's rate, and leaves the frame on show and what it kept alone.
TEST_F(PlaygroundTest, SavesEveryFrameAsAnAnimatedPng) {
    ASSERT_TRUE(Contains(page_->add_image("bee.png", read_bytes(ART "/bee.png")), "\"ok\":true"));
    const std::string scene =
        "display 24 16 16\n"
        "frames 5\n"
        "fps 8\n"
        "surface 0 file bee.png key auto\n"
        "paint screen 0 0 fill 24 16 0..200 40 90\n"
        "MorvaneBlt 0 -30..20 -4 0..2 1..255..1\n";
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(Contains(page_->run_frame(scene, frame), "\"ok\":true"));
        frames.push_back(page_->rgba());
    }
    ASSERT_TRUE(Contains(page_->run_frame(scene, 3), "\"ok\":true"));
    const std::string inspected = page_->inspect(12, 8);

    EXPECT_TRUE(Contains(page_->apng(scene), "\"ok\":true"));
    preview::PngAnimation animation;
    std::string error;
    ASSERT_TRUE(preview::decode_png_frames(page_->apng_bytes().data(), page_->apng_bytes().size(), &animation, &error))
        << error;
    EXPECT_EQ(animation.width, 24);
    EXPECT_EQ(animation.plays, 0u);
    ASSERT_EQ(animation.frames.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(animation.frames[k].picture.rgba, frames[k]) << "frame " << k;
        EXPECT_EQ(animation.frames[k].delay_numerator * 8, animation.frames[k].delay_denominator) << "frame " << k;
    }
    EXPECT_EQ(page_->rgba(), frames[3]);
    EXPECT_EQ(page_->inspect(12, 8), inspected);

    // A scene that does not run saves nothing and says why.
    EXPECT_TRUE(Contains(page_->apng("display 4 4 32\nframes 0\n"), "\"ok\":false"));
    EXPECT_TRUE(page_->apng_bytes().empty());

    // The same frames when the caller compresses each part (as the page does
    // with the browser's zlib), with runs of the page between them.
    EXPECT_TRUE(Contains(page_->apng_begin(scene), "\"ok\":true,\"error\":\"\",\"frames\":5,\"fps\":8"));
    EXPECT_TRUE(Contains(page_->apng_end(), "the animation is not complete"));
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(Contains(page_->apng_next(), "\"frame\":" + std::to_string(frame)));
        EXPECT_TRUE(Contains(page_->apng_next(), "waits for its compressed data"));
        const std::vector<uint8_t> raw = page_->apng_bytes();
        ASSERT_TRUE(Contains(page_->run_frame(scene, 4 - frame), "\"ok\":true"));
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<uint8_t> stream(size);
        ASSERT_EQ(compress(stream.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
        stream.resize(size);
        EXPECT_TRUE(Contains(page_->apng_add(stream), "\"ok\":true"));
    }
    EXPECT_TRUE(Contains(page_->apng_next(), "every frame was added"));
    EXPECT_TRUE(Contains(page_->apng_end(), "\"ok\":true"));
    preview::PngAnimation again;
    ASSERT_TRUE(preview::decode_png_frames(page_->apng_bytes().data(), page_->apng_bytes().size(), &again, &error))
        << error;
    ASSERT_EQ(again.frames.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(again.frames[k].picture.rgba, frames[k]) << "frame " << k;
    EXPECT_EQ(page_->rgba(), frames[0]);  // the page's last run
    EXPECT_TRUE(Contains(page_->apng_add({}), "no frame waits"));
    EXPECT_TRUE(Contains(page_->apng_begin("display 4 4 32\nframes 0\n"), "\"ok\":false"));
    EXPECT_TRUE(Contains(page_->apng_next(), "no animation is being saved"));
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
    EXPECT_TRUE(Contains(parsed, "\"command\":\"MorvaneBltRectA\",\"args\":[0,-5,6,1,2,3,4,0,2147483647,0,7,8],"
                                  "\"ramps\":[]"));
    EXPECT_TRUE(Contains(parsed, "\"frames\":1,\"fps\":30,"));
    // Ramps come with the argument they stand for, as written; args hold frame 0's numbers.
    const std::string animated = page_->parse("display 8 8 32\nframes 9\nfps 24\nsurface 0 fill 2 2 1 2 3\n"
                                              "MorvaneBlt 0 -4..12 3 0 0+-48%192\nMorvaneBlt 0 1 1 0 10..250..10\n");
    EXPECT_TRUE(Contains(animated, "\"frames\":9,\"fps\":24,"));
    EXPECT_TRUE(Contains(animated, "\"args\":[0,-4,3,0,0],\"ramps\":[{\"arg\":1,\"text\":\"-4..12\"},"
                                   "{\"arg\":4,\"text\":\"0+-48%192\"}]"));
    EXPECT_TRUE(Contains(animated, "\"args\":[0,1,1,0,10],\"ramps\":[{\"arg\":4,\"text\":\"10..250..10\"}]"));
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

// A run keeps the surfaces it made for the next run with the same surface
// lines; what it draws must be what a fresh playground draws, whatever the
// previous run painted on its surfaces or which pictures were replaced since.
TEST_F(PlaygroundTest, KeptSurfacesDrawAsNewOnes) {
    const std::vector<uint8_t> bee = read_bytes(ART "/bee.png");
    preview::RgbImage plain(48, 48, {0, 200, 0});
    const std::vector<uint8_t> green = preview::encode_png(plain);
    const std::string surfaces = "display 64 48 32\nsurface 0 file bee.png key auto\nsurface 1 radial 20 20 255 255 255 0 0 0\n";
    const auto fresh = [&](const std::vector<uint8_t> &picture, const std::string &scene) {
        playground::Playground other(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
        other.add_image("bee.png", picture);
        EXPECT_TRUE(Contains(other.run(scene), "\"ok\":true"));
        return other.rgba();
    };
    ASSERT_TRUE(Contains(page_->add_image("bee.png", bee), "\"ok\":true"));
    // Painted over, then drawn: the next run must not see the paint.
    ASSERT_TRUE(Contains(page_->run(surfaces + "paint 0 0 0 fill 48 48 9 9 9\npaint 1 0 0 fill 20 20 0 0 0\n"
                                               "MorvaneBlt 0 0 0 0 200\n"),
                         "\"ok\":true"));
    // The Fast draws show the key colour the transparent pixels became.
    const std::string draws = "MorvaneBltFast 0 9 3 0 255\nMorvaneBltA 1 2 2 1 255 1\n";
    const std::vector<std::string> scenes = {
        surfaces + "MorvaneBlt 0 4 0 0 200\nMorvaneBltA 1 30 10 1 255 1\n",
        surfaces + draws,
        // One surface line changed, one kept.
        "display 64 48 32\nsurface 0 file bee.png key 255 0 255\nsurface 1 radial 20 20 255 255 255 0 0 0\n" + draws,
        "display 64 48 32\nsurface 0 file bee.png key 0 0 250\nsurface 1 radial 20 20 255 255 255 0 0 0\n" + draws,
        "display 64 48 32\nsurface 0 file bee.png key 0 0 250 threshold 250\n"
        "surface 1 radial 20 20 255 255 255 0 0 0\n" + draws,
        // Another display format converts anew.
        "display 64 48 16\nsurface 0 file bee.png key 0 0 250 threshold 250\n"
        "surface 1 radial 20 20 255 255 255 0 0 0\n" + draws,
        surfaces + draws,
    };
    for (const std::string &scene : scenes) {
        ASSERT_TRUE(Contains(page_->run(scene), "\"ok\":true")) << scene;
        EXPECT_EQ(page_->rgba(), fresh(bee, scene)) << scene;
    }
    // A picture replaced under its name is drawn, not the one before.
    ASSERT_TRUE(Contains(page_->add_image("bee.png", green), "\"ok\":true"));
    ASSERT_TRUE(Contains(page_->run(scenes[0]), "\"ok\":true"));
    EXPECT_EQ(page_->rgba(), fresh(green, scenes[0]));
}

// The inspector answers from the last run: the back buffer before the first
// command, and the surfaces as the draws read them (painted on by the scene).
TEST_F(PlaygroundTest, InspectsWhatTheLastRunKept) {
    ASSERT_TRUE(Contains(page_->run("display 8 8 32\n"
                                    "surface 0 fill 8 8 10 20 30\n"
                                    "clear 1 2 3\n"
                                    "paint 0 0 0 fill 2 2 40 50 60\n"
                                    "MorvaneBltFast 0 0 0 0 255\n"
                                    "clear 7 7 7\n"),
                         "\"ok\":true"));
    const std::string corner = page_->inspect(1, 1);
    EXPECT_TRUE(Contains(corner, "\"before\":{\"value\":66051,")) << corner;  // 1 2 3
    EXPECT_TRUE(Contains(corner, "\"after\":{\"value\":460551,")) << corner;  // 7 7 7
    EXPECT_TRUE(Contains(corner, "\"surface\":0,\"x\":1,\"y\":1,\"pixel\":{\"value\":2634300,")) << corner;
    // A failed run leaves the last one to inspect.
    EXPECT_TRUE(Contains(page_->run("display 4 4 32\nsurface 0 file none.png\n"), "\"ok\":false"));
    EXPECT_EQ(page_->inspect(1, 1), corner);
}

// A -1 says why, in the draw's reason and in the printed lines; the trace of
// a draw is what --trace prints for it.
TEST_F(PlaygroundTest, SaysWhyADrawFailedAndTracesIt) {
    const std::string result = page_->run("display 8 8 32\n"
                                          "surface 0 fill 4 4 255 255 255 fail lock\n"
                                          "MorvaneBlt 6 0 0 0 128\n"
                                          "MorvaneBltFast 0 0 0 0 128\n"
                                          "MorvaneBlt 0 0 0 0 0\n");
    EXPECT_TRUE(Contains(result, "{\"line\":3,\"text\":\"MorvaneBlt 6 0 0 0 128\",\"result\":-1,"
                                 "\"reason\":\"no surface has number 6\",\"notes\":[]}"));
    EXPECT_TRUE(Contains(result, "\"result\":-1,\"reason\":\"the lock of surface 0 was refused\",\"notes\":[]}"));
    EXPECT_TRUE(Contains(result, "\"playground.scene:3: MorvaneBlt 6 0 0 0 128 -> -1\","
                                 "\"    note: no surface has number 6\","));
    EXPECT_TRUE(Contains(result, "\"result\":0,\"reason\":\"\",\"notes\":[\"opacity 0 draws nothing"));
    EXPECT_EQ(page_->trace(3), "{\"ok\":true,\"error\":\"\",\"lines\":[\"playground.scene:3: MorvaneBlt 6 0 0 0 128\","
                               "\"    host: depth\",\"    result -1\",\"    note: no surface has number 6\"]}");
    const std::string locked = page_->trace(4);
    EXPECT_TRUE(Contains(locked, "\"    host: access s0\",")) << locked;
    EXPECT_TRUE(Contains(locked, "\"    host: lock s0\",\"    host: unlock bb\",\"    result -1\","
                                 "\"    note: the lock of surface 0 was refused\"]}"))
        << locked;
    for (int line : {1, 2, 6})
        EXPECT_TRUE(Contains(page_->trace(line), "\"ok\":false,\"error\":\"line " + std::to_string(line) +
                                                     " of the last scene run calls no command\",\"lines\":[]"));
}

// Every missing picture is listed by line; the first is the error.  A path
// with folders finds a picture added under its last part.
TEST_F(PlaygroundTest, ListsMissingPicturesAndFindsThemByLastPart) {
    ASSERT_TRUE(Contains(page_->add_image("bee.png", read_bytes(ART "/bee.png")), "\"ok\":true"));
    const std::string result = page_->run("display 8 8 32\n"
                                          "surface 0 file art/frog.png\n"
                                          "surface 1 file art/bee.png\n"
                                          "surface 2 file ../pictures/moon.png as alpha\n"
                                          "surface 3 file art\\bee.png\n");
    EXPECT_TRUE(Contains(result, "\"ok\":false,\"error\":\"playground.scene:2: error: cannot read PNG file "
                                 "'art/frog.png': No such file or directory\","
                                 "\"missing\":[{\"line\":2,\"name\":\"art/frog.png\"},"
                                 "{\"line\":4,\"name\":\"../pictures/moon.png\"}]}"))
        << result;
    const std::string found = page_->run("display 8 8 32\nsurface 0 file art/bee.png\nsurface 1 file art\\bee.png\n"
                                         "surface 2 file bee.png\n");
    EXPECT_TRUE(Contains(found, "\"ok\":true,\"error\":\"\",\"missing\":[],")) << found;
}

TEST_F(PlaygroundTest, TellsWhetherAPictureHasTransparency) {
    EXPECT_TRUE(Contains(page_->add_image("bee.png", read_bytes(ART "/bee.png")), "\"transparent\":true"));
    EXPECT_TRUE(Contains(page_->add_image("plain.png", preview::encode_png(preview::RgbImage(4, 4))),
                         "\"transparent\":false"));
}

TEST_F(PlaygroundTest, RefusesUTF16Scenes) {
    const std::string text("\xFF\xFE" "d\0i\0s\0p\0l\0a\0y\0", 16);
    EXPECT_TRUE(Contains(page_->run(text), "\"ok\":false,\"error\":\"playground.scene: error: this scene is UTF-16 "
                                           "text (little-endian); save it as UTF-8"));
    EXPECT_TRUE(Contains(page_->parse(text), "this scene is UTF-16 text"));
}

TEST(PlaygroundVersion, NamesTheProjectsVersion) {
    const std::string version = playground::Playground::version();
    EXPECT_TRUE(Contains(version, "{\"version\":\"" MORVANE_TEST_VERSION "\",\"source\":\"")) << version;
}

}  // namespace
