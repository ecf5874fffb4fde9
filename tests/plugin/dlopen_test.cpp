// Both plug-ins loaded with dlopen and driven as the engine drives them:
// through InquireFunction and the command names only.  This binary links
// neither plug-in's code, so everything it calls comes from the libraries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "command_names.h"
#include "host/reference_host.h"

namespace {

using refhost::LoadedPlugin;
using Lines = std::vector<std::string>;

std::unique_ptr<LoadedPlugin> open_plugin(const char *path) {
    std::string error;
    auto plugin = LoadedPlugin::open(path, &error);
    EXPECT_NE(plugin, nullptr) << path << ": " << error;
    return plugin;
}

TEST(LoadedPlugins, EachFindsOnlyItsOwnCommands) {
    auto morvane = open_plugin(MORVANE_LIBRARY);
    auto quenrith = open_plugin(QUENRITH_LIBRARY);
    ASSERT_TRUE(morvane && quenrith);
    const refhost::PluginBinding &blend = morvane->binding();
    const refhost::PluginBinding &distance = quenrith->binding();

    // Same export name in both libraries, two different tables.
    ASSERT_NE(blend.inquire, nullptr);
    ASSERT_NE(distance.inquire, nullptr);
    EXPECT_NE(blend.inquire, distance.inquire);
    EXPECT_NE(blend.set_script_sdk, nullptr);
    EXPECT_EQ(distance.set_script_sdk, nullptr);

    const CommandEntry *table = blend.inquire();
    std::set<CommandFunction> seen;
    for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_NE(table[i].name, nullptr) << i;
        EXPECT_STREQ(table[i].name, plugin_test::kCommandNames[i]);
        const CommandFunction found = blend.find(plugin_test::kCommandNames[i]);
        EXPECT_NE(found, nullptr) << plugin_test::kCommandNames[i];
        seen.insert(found);
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(table[12].name, nullptr);
    EXPECT_EQ(table[12].function, nullptr);
    EXPECT_EQ(blend.find("GetKyori"), nullptr);

    const CommandFunction get_kyori = distance.find("GetKyori");
    ASSERT_NE(get_kyori, nullptr);
    EXPECT_EQ(distance.inquire()[1].name, nullptr);
    EXPECT_EQ(distance.find("MorvaneBlt"), nullptr);
    EXPECT_EQ(refhost::call_command(get_kyori, {-3, 4}), 5);
    EXPECT_EQ(refhost::call_command(get_kyori, {30000, 40000}), 50000);
}

// The record and the operation table cross the library boundary intact: an
// 8-bit display hands the drawing to the host's draw operation.
TEST(LoadedPlugins, BlendPluginDrivesTheHostThroughItsRecord) {
    auto morvane = open_plugin(MORVANE_LIBRARY);
    ASSERT_TRUE(morvane);
    const refhost::PluginBinding &blend = morvane->binding();
    const CommandFunction blt = blend.find("MorvaneBlt");
    ASSERT_NE(blt, nullptr);

    refhost::ReferenceHost host;
    host.create_back_buffer(64, 48, refhost::PixelFormat::xrgb8888());
    host.add_surface(8, 8, refhost::PixelFormat::xrgb8888());
    host.add_surface(8, 8, refhost::PixelFormat::xrgb8888());
    host.set_display_depth(8);
    host.set_draw_result(7);

    // Freshly loaded: no record yet, so nothing may reach the host.
    EXPECT_EQ(refhost::call_command(blt, {1, 3, 4, 0, 128}), -1);
    EXPECT_TRUE(host.log().lines().empty());

    ASSERT_EQ(host.configure(blend), 0);
    host.log().clear();
    EXPECT_EQ(refhost::call_command(blt, {1, 3, 4, 0, 128}), 7);
    EXPECT_EQ(host.log().lines(), (Lines{"depth", "draw s1 3 4"}));
}

}  // namespace
