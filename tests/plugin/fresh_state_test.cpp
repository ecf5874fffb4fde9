// The plug-in as the host finds it right after loading.  No test in this
// binary may call SetScriptSDK: each relies on the state being untouched.
#include <gtest/gtest.h>

#include "command_rows.h"
#include "host/reference_host.h"
#include "plugin/exports.h"
#include "plugin/host_ops.h"
#include "plugin/plugin_state.h"

namespace {

using plugin_test::command_args;
using plugin_test::kCommandRows;

TEST(FreshPlugin, CommandTableIsThereBeforeSetScriptSDK) {
    const CommandEntry *table = InquireFunction();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(InquireFunction(), table);
    for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_NE(table[i].name, nullptr) << "row " << i;
        EXPECT_STREQ(table[i].name, kCommandRows[i].name) << "row " << i;
        EXPECT_EQ(table[i].function, kCommandRows[i].function) << "row " << i;
    }
    EXPECT_EQ(table[12].name, nullptr);
    EXPECT_EQ(table[12].function, nullptr);
}

TEST(FreshPlugin, RegistryIsEmpty) {
    EXPECT_EQ(morvane::registry_size(), 0);
    intptr_t object = 12345;
    EXPECT_FALSE(morvane::lookup_surface(0, &object));
    EXPECT_EQ(object, 12345);
}

// A host exists, with surfaces and a back buffer, but has not handed over its
// record: the plug-in must not reach it (the operation table is still null).
TEST(FreshPlugin, NothingReachesTheHostBeforeSetScriptSDK) {
    refhost::ReferenceHost host;
    host.create_back_buffer(64, 48, refhost::PixelFormat::xrgb8888());
    host.add_surface(16, 16, refhost::PixelFormat::xrgb8888());

    int32_t width = -7;
    int32_t height = -9;
    EXPECT_EQ(morvane::ProbeScreenSize(&width, &height), -1);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -9);

    for (const auto &row : kCommandRows) {
        const auto args = command_args(row, 128);
        EXPECT_EQ(row.function(args.data()), -1) << row.name;
    }
    EXPECT_TRUE(host.log().lines().empty());
    EXPECT_EQ(host.back_buffer().lock_calls(), 0);
}

TEST(FreshPlugin, OpacityBelowOneReturnsZeroBeforeSetScriptSDK) {
    for (const auto &row : kCommandRows) {
        if (row.opacity_index < 0) continue;
        for (int32_t opacity : {0, -5}) {
            const auto args = command_args(row, opacity);
            EXPECT_EQ(row.function(args.data()), 0) << row.name << " opacity " << opacity;
        }
    }
}

}  // namespace
