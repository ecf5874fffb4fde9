// ProbeScreenSize, and the commands while the plug-in has no host to call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"
#include "host/reference_host.h"
#include "plugin/exports.h"
#include "plugin/host_ops.h"
#include "plugin/plugin_state.h"

namespace {

using plugin_test::command_args;
using plugin_test::kCommandRows;
using refhost::PixelFormat;
using refhost::ReferenceHost;
using Lines = std::vector<std::string>;

// One back buffer to probe. The pitch goes to the host as it stands: 0 in the plain case, -80 in
// the other, where a row of 33 RGB565 pixels fills 66 bytes and leaves 14 of padding. A width
// worked out from that pitch would come out as 40, not 33.
struct ProbeCase {
    const char *what;
    int32_t width;
    int32_t height;
    PixelFormat format;
    int32_t pitch;
};

TEST(ProbeScreenSize, ReportsTheBackBufferSizeAndUnlocksIt) {
    const ProbeCase cases[] = {
        {"800 x 600", 800, 600, PixelFormat::xrgb8888(), 0},
        {"bottom-up, padded rows", 33, 7, PixelFormat::rgb565(), -80},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(c.what);
        ReferenceHost host;
        refhost::SoftwareSurface &back = host.create_back_buffer(c.width, c.height, c.format, c.pitch);
        ASSERT_EQ(host.configure(SetScriptSDK), 0);
        // Configuring may itself call the host, so the log starts empty here and the exact
        // comparison below sees the probe's calls alone.
        host.log().clear();

        // -1 is no case's size, so an output left unwritten shows.
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(morvane::ProbeScreenSize(&width, &height), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_FALSE(back.locked());
        EXPECT_EQ(back.lock_calls(), 1);
        EXPECT_EQ(back.unlock_calls(), 1);
        EXPECT_EQ(host.log().lines(), (Lines{"backbuffer", "lock bb", "unlock bb"}));
        EXPECT_TRUE(back.protocol_errors().empty());
        EXPECT_TRUE(back.guards_intact());
    }
}

TEST(ProbeScreenSize, FailingLockLeavesWidthAndHeightAlone) {
    ReferenceHost host;
    refhost::SoftwareSurface &back = host.create_back_buffer(800, 600, PixelFormat::xrgb8888());
    ASSERT_EQ(host.configure(SetScriptSDK), 0);
    host.log().clear();
    // Set after configuring, so that the failure meets the probe's own lock.
    back.set_fail_lock(true);

    // Two different values, so that a write to one output or a swap of the two shows.
    int32_t width = -7;
    int32_t height = -9;
    EXPECT_EQ(morvane::ProbeScreenSize(&width, &height), -1);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -9);
    // A lock that failed holds nothing, so an unlock after it would be one too many.
    EXPECT_EQ(back.unlock_calls(), 0);
    EXPECT_EQ(host.log().lines(), (Lines{"backbuffer", "lock bb"}));
}

TEST(ProbeScreenSize, NoBackBufferInterface) {
    ReferenceHost host;
    refhost::SoftwareSurface &back = host.create_back_buffer(800, 600, PixelFormat::xrgb8888());
    ASSERT_EQ(host.configure(SetScriptSDK), 0);
    host.log().clear();
    host.set_null_back_buffer(true);

    int32_t width = -7;
    int32_t height = -9;
    EXPECT_EQ(morvane::ProbeScreenSize(&width, &height), -1);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -9);
    EXPECT_EQ(back.lock_calls(), 0);
    EXPECT_EQ(host.log().lines(), (Lines{"backbuffer"}));
}

// Configured once properly, then handed a record that leaves no operation
// table: every command must refuse without calling the host, except that an
// opacity below 1 still returns 0 before any call.
TEST(CommandsWithoutHost, CallNothingAfterARecordWithoutOperationTable) {
    ReferenceHost host;
    host.create_back_buffer(64, 48, PixelFormat::xrgb8888());
    host.add_surface(16, 16, PixelFormat::xrgb8888());

    // A copy of the record's 13 words, so that word 0 can be cleared without touching the host's
    // own. It has to outlive the loop, since the record is passed by address.
    std::vector<intptr_t> no_table(host.record(), host.record() + 13);
    no_table[0] = 0;  // the surfaces and the main object are all still there
    const intptr_t null_record[1] = {0};
    const intptr_t no_table_record[1] = {reinterpret_cast<intptr_t>(no_table.data())};

    for (const intptr_t *args : {null_record, no_table_record}) {
        SCOPED_TRACE(args == null_record ? "null record" : "record without table");
        // Each round first gives the plug-in a working table. If the second call kept the old one,
        // the commands below would reach the host and fill the log.
        ASSERT_EQ(host.configure(SetScriptSDK), 0);
        ASSERT_EQ(SetScriptSDK(args), 0);
        host.log().clear();

        for (const auto &row : kCommandRows) {
            const auto drawing = command_args(row, 128);
            EXPECT_EQ(row.function(drawing.data()), -1) << row.name;
            // A negative index marks a row without an opacity argument, which has no faint form to
            // try.
            if (row.opacity_index >= 0) {
                const auto faint = command_args(row, 0);
                EXPECT_EQ(row.function(faint.data()), 0) << row.name;
            }
        }
        int32_t width = -7;
        int32_t height = -9;
        EXPECT_EQ(morvane::ProbeScreenSize(&width, &height), -1);
        EXPECT_EQ(width, -7);
        EXPECT_TRUE(host.log().lines().empty());
        EXPECT_EQ(host.back_buffer().lock_calls(), 0);
    }
}

}  // namespace
