// What the notes compare before and after a command is only the part of the
// back buffer the command can reach; every pixel a command really changes
// must lie inside it, for any arguments, on the blend and the host's draws.
#include <gtest/gtest.h>

#include <random>

#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

namespace preview {
namespace {

// The parameter is the display's bits per pixel. It also seeds the random generator, so each depth
// gets its own list of commands and repeats it on every run.
class Reach : public testing::TestWithParam<int> {};

TEST_P(Reach, HoldsEveryPixelACommandChanges) {
    const std::string bits = std::to_string(GetParam());
    // Sources smaller and larger than the display, keyed and not, a sheet.
    const Scene scene = parse_scene_text("display 40 30 " + bits +
                                             "\n"
                                             "surface 0 wheel 16 12 9 9 9 key 9 9 9\n"
                                             "surface 1 radial 60 50 255 255 255 20 20 20\n"
                                             "surface 2 gradient 32 8 200 40 40 40 40 200\n"
                                             "paint 2 16 0 fill 16 8 255 255 255\n"
                                             "paint screen 0 0 checker 40 30 4 30 60 90 90 60 30\n",
                                         "reach.scene");
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);
    // Values close to either 32-bit limit overflow if a width is simply added to them; the others
    // fall off, across or inside the edges of the 40 by 30 display.
    const std::vector<int32_t> positions = {INT32_MIN, INT32_MIN + 8, -2147483640, -70, -16, -5, 0, 3, 16, 28,
                                            39, 40, 2147483600, INT32_MAX};
    const std::vector<int32_t> corners = {INT32_MIN, -2147483640, -20, -5, -1, 0, 3, 8, 16, 40, INT32_MAX};
    const std::vector<int32_t> sizes = {INT32_MIN, -8, 0, 1, 8, 16, 60, 2147483647};
    std::mt19937 random(GetParam());
    const auto pick = [&](const std::vector<int32_t> &from) { return from[random() % from.size()]; };

    Scene commands = scene;
    for (int n = 0; n < 600; ++n) {
        const CommandSyntax &syntax = command_syntax()[random() % command_syntax().size()];
        CommandStep step{&syntax, {}};
        // The syntax table gives the number, order and names of the arguments, so a new command is
        // covered without a change here. A name not matched below takes a value from positions.
        for (const char *name : syntax.arguments) {
            const std::string a = name;
            if (a == "SURFACE" || a == "MASK") step.args.push_back(int32_t(random() % 4));  // 3 names none
            else if (a == "WIDTH" || a == "HEIGHT") step.args.push_back(pick(sizes));
            else if (a == "LEFT" || a == "TOP" || a == "MASKLEFT" || a == "MASKTOP") step.args.push_back(pick(corners));
            else if (a == "MODE") step.args.push_back(int32_t(random() % 4));
            else if (a == "OPACITY") step.args.push_back(pick({0, 1, 100, 128, 255, 300}));
            else step.args.push_back(pick(positions));
        }
        commands.steps.push_back(Step{{"reach.scene", 100 + n}, step});
    }

    SceneRun run(commands, plugin->binding());
    RgbImage before;
    int changed = 0;
    RunEvents events;
    events.before_command = [&](const Step &, const CommandStep &) { before = run.picture(); };
    events.after_command = [&](const Step &step, const CommandStep &command, int32_t) {
        const RgbImage after = run.picture();
        // The area is half-open: right and bottom are the first column and row outside it, so an
        // empty area holds no pixel at all.
        const Area area = run.reach(command);
        for (int32_t y = 0; y < after.height; ++y)
            for (int32_t x = 0; x < after.width; ++x) {
                if (after.at(x, y) == before.at(x, y)) continue;
                ++changed;
                const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                // A failed ASSERT returns from this lambda only. One stray pixel is reported for
                // the command, and the run goes on with the next one.
                ASSERT_TRUE(inside) << "line " << step.where.line << ": " << command_text(command) << " changed ("
                                    << x << ", " << y << ") outside [" << area.left << ", " << area.right
                                    << ") x [" << area.top << ", " << area.bottom << ")";
            }
    };
    events.note = [](const Step &, const std::string &) {};
    run.run(events);
    // Commands that draw nothing satisfy the check above trivially. The count, taken over all 600
    // commands, makes such a run fail.
    EXPECT_GT(changed, 1000) << "the commands drew too little to show anything";
}

INSTANTIATE_TEST_SUITE_P(Displays, Reach, testing::Values(8, 16, 24, 32));

}  // namespace
}  // namespace preview
