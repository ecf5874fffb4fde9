// Without a host operation table no command may call into the host: those
// that would call it refuse with -1, those that end first on a low opacity
// still return 0.
#include <algorithm>
#include <array>
#include <optional>

#include "command_harness.h"
#include "host/reference_host.h"
#include "plugin/exports.h"

namespace cmdtest {
namespace {

// Arguments that reach the host once it is configured, and where the opacity lies.
struct Reaching {
    std::vector<int32_t> args;
    std::optional<size_t> opacity_index;
};

Reaching ReachingArgs(Shape shape) {
    switch (shape) {
        case Shape::kBlt: return {{0, kX, kY, 1, 128}, 4};
        case Shape::kBltRect: return {{0, kX, kY, 0, 0, 8, 8, 1, 128}, 8};
        case Shape::kBltA: return {{0, kX, kY, 1, 128, 1}, 4};
        case Shape::kBltRectA: return {{0, kX, kY, 0, 0, 8, 8, 1, 128, 1, 0, 0}, 8};
        case Shape::kExBltA: return {{0, kX, kY, 1}, std::nullopt};
        case Shape::kExBltRectA: return {{0, kX, kY, 0, 0, 8, 8, 1, 0, 0}, std::nullopt};
    }
    return {};
}

class UnconfiguredCommands : public testing::Test {
protected:
    UnconfiguredCommands() {
        const refhost::PixelFormat format = refhost::PixelFormat::xrgb8888();
        host_.create_back_buffer(kBackBufferWidth, kBackBufferHeight, format);
        host_.add_surface(16, 16, format);
        host_.add_surface(16, 16, format);
    }

    void SetRecord(const intptr_t *record) {
        const intptr_t args[1] = {reinterpret_cast<intptr_t>(record)};
        ASSERT_EQ(ScriptSDK()(args), 0);
    }

    // Every command refuses without a call; the same arguments reach the
    // host once the real record is given, so the refusal is not vacuous.
    void ExpectRefusalThenService(const intptr_t *unusable_record) {
        for (Shape shape : kAllShapes) {
            for (const Command &command : TwinsOf(shape)) {
                SCOPED_TRACE(command.name);
                Reaching reaching = ReachingArgs(shape);
                SetRecord(unusable_record);
                host_.log().clear();
                EXPECT_EQ(refhost::call_command(command.function, reaching.args), -1);
                if (reaching.opacity_index) {
                    std::vector<int32_t> faint = reaching.args;
                    faint[*reaching.opacity_index] = 0;
                    EXPECT_EQ(refhost::call_command(command.function, faint), 0);
                }
                EXPECT_EQ(host_.log().lines(), Log{});

                ASSERT_EQ(host_.configure(ScriptSDK()), 0);
                host_.log().clear();
                refhost::call_command(command.function, reaching.args);
                ASSERT_FALSE(host_.log().lines().empty());
                EXPECT_EQ(host_.log().lines().front(), "depth");
            }
        }
    }

    refhost::ReferenceHost host_{4};
};

TEST_F(UnconfiguredCommands, NullOperationTable) {
    std::array<intptr_t, 13> record{};
    const intptr_t *real = host_.record();
    std::copy(real, real + record.size(), record.begin());
    record[0] = 0;  // surfaces and main object as before, no operations
    ExpectRefusalThenService(record.data());
}

TEST_F(UnconfiguredCommands, NullRecord) { ExpectRefusalThenService(nullptr); }

}  // namespace
}  // namespace cmdtest
