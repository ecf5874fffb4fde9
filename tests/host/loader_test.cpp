// Loading plug-ins as the engine does, through dlopen and InquireFunction.
#include <gtest/gtest.h>

#include "host/reference_host.h"

namespace {

using refhost::LoadedPlugin;

TEST(LoadedPlugin, FindsCommandsByNameAndConfiguresThroughTheRecord) {
    // A non-empty start gives the check below its meaning: it passes only if a successful open
    // clears the string.
    std::string error = "stale";
    auto plugin = LoadedPlugin::open(FAKE_FULL_PATH, &error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_TRUE(error.empty());
    const refhost::PluginBinding &binding = plugin->binding();
    ASSERT_NE(binding.set_script_sdk, nullptr);
    EXPECT_EQ(binding.find("Missing"), nullptr);
    EXPECT_EQ(binding.find("echo"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(refhost::call_command(binding.find("Echo"), {40, 2}), 42);

    refhost::ReferenceHost host;
    host.create_back_buffer(2, 2, refhost::PixelFormat::rgb555());
    host.add_surface(1, 1, refhost::PixelFormat::rgb555());
    host.add_surface(1, 1, refhost::PixelFormat::rgb555());
    // The count is 2 although three images exist: the back buffer is not among the record's
    // surfaces.
    EXPECT_EQ(host.configure(binding), 2) << "the fake returns the record's surface count";
    EXPECT_EQ(refhost::call_command(binding.find("HostDepth"), {}), 16);
    // The whole log is compared: everything since the host was built, surfaces and configuration
    // included, may leave this one line and no other.
    EXPECT_EQ(host.log().lines(), std::vector<std::string>{"depth"});
}

TEST(LoadedPlugin, ReportsWhatIsMissing) {
    std::string error;
    EXPECT_EQ(LoadedPlugin::open("/nonexistent/libnothing.so", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/libnothing.so"), std::string::npos) << error;

    error.clear();
    EXPECT_EQ(LoadedPlugin::open(FAKE_NO_INQUIRE_PATH, &error), nullptr);
    EXPECT_NE(error.find("InquireFunction"), std::string::npos) << error;

    // A null error pointer is accepted. A library without the SDK entry still opens; the refusal
    // comes from configure, which throws when set_script_sdk is null.
    auto distance_like = LoadedPlugin::open(FAKE_NO_SDK_PATH, nullptr);
    ASSERT_NE(distance_like, nullptr);
    EXPECT_EQ(distance_like->binding().set_script_sdk, nullptr);
    refhost::ReferenceHost host;
    EXPECT_THROW(host.configure(distance_like->binding()), std::invalid_argument);
    EXPECT_EQ(refhost::PluginBinding{}.find("Echo"), nullptr);
}

}  // namespace
