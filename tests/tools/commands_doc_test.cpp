// docs/commands.md shows example calls with their results and the notes the
// tool prints; every one is run here against the real plug-in on the
// surfaces the page shows, so that the page stays true.
//
// A block of examples follows a line "<!-- examples: display W H BITS -->":
// each line is "COMMAND ARGS -> RESULT", optionally followed by lines
// "    note: TEXT", the notes the tool prints under it, all of them; a line
// "surface ..." declares one more surface for the calls after it in the
// block.  Each call runs as the scene line it is, after the display, the
// page's surfaces and the block's, as the tool would run it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tools/preview/runner.h"
#include "tools/preview/scene.h"

namespace preview {
namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Example {
    int line = 0;  // in the page
    std::string display;
    std::string declarations;  // the block's surface lines before the call
    std::string call;
    int32_t result = 0;
    std::vector<std::string> notes;
};

std::vector<Example> examples_in(const std::string &page) {
    static const std::regex marker(R"(^<!-- examples: (display \d+ \d+ \d+) -->$)");
    static const std::regex call(R"(^(\w+(?: -?\d+)+) -> (-?\d+)$)");
    std::vector<Example> examples;
    std::istringstream lines(page);
    std::string line, display, declarations;
    bool in_block = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch m;
        if (std::regex_match(line, m, marker)) {
            display = m[1];
        } else if (line.rfind("```", 0) == 0 && !display.empty()) {
            in_block = !in_block;
            declarations.clear();
            if (!in_block) display.clear();
        } else if (in_block) {
            if (line.rfind("surface ", 0) == 0) {
                declarations += line + "\n";
            } else if (std::regex_match(line, m, call)) {
                examples.push_back({number, display, declarations, m[1], std::stoi(m[2]), {}});
            } else if (line.rfind("    note: ", 0) == 0 && !examples.empty()) {
                examples.back().notes.push_back(line.substr(10));
            } else {
                ADD_FAILURE() << "commands.md:" << number << ": not an example call or note: " << line;
            }
        }
    }
    return examples;
}

TEST(CommandsPage, EveryExampleCallGivesTheResultAndNotesItShows) {
    const std::string page = slurp(DOCS "/commands.md");
    const std::string surfaces = slurp(DOCS "/scenes/examples.inc");
    ASSERT_FALSE(surfaces.empty());
    EXPECT_NE(page.find(surfaces), std::string::npos) << "commands.md does not show scenes/examples.inc as it is";

    const std::vector<Example> examples = examples_in(page);
    ASSERT_FALSE(examples.empty()) << "no example blocks found in commands.md";
    const std::unique_ptr<refhost::LoadedPlugin> plugin = load_plugin(PLUGIN);
    for (const Example &e : examples) {
        SCOPED_TRACE("commands.md:" + std::to_string(e.line) + ": " + e.call);
        const Scene scene = parse_scene_text(e.display + "\ninclude examples.inc\n" + e.declarations + e.call + "\n",
                                             "commands.md", DOCS "/scenes");
        const auto *call = std::get_if<CommandStep>(&scene.steps.back().action);
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(command_text(*call), e.call);

        SceneRun run(scene, plugin->binding());
        int32_t result = 0;
        std::vector<std::string> notes;
        RunEvents events;
        events.after_command = [&](const Step &, const CommandStep &, int32_t r) { result = r; };
        events.note = [&](const Step &, const std::string &note) { notes.push_back(note); };
        run.run(events);
        // As the page writes it, so that a failure shows the line to fix.
        const auto shown = [&](int32_t r, const std::vector<std::string> &n) {
            std::string text = e.call + " -> " + std::to_string(r) + "\n";
            for (const std::string &note : n) text += "    note: " + note + "\n";
            return text;
        };
        EXPECT_EQ(shown(result, notes), shown(e.result, e.notes));
    }
}

}  // namespace
}  // namespace preview
