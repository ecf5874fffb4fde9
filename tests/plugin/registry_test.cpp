// SetScriptSDK and the surface registry built from the host record.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "plugin/exports.h"
#include "plugin/plugin_state.h"

namespace {

using Record = std::array<intptr_t, 13>;

// Words the plug-in does not use are filled with junk, so that reading the
// wrong word shows.
Record make_record(intptr_t first, intptr_t count, intptr_t stride) {
    Record record;
    record.fill(-0x5a5a);
    record[0] = 0;  // no operation table: these tests never call the host
    record[1] = first;
    record[2] = count;
    record[3] = stride;
    record[7] = 0;
    return record;
}

int32_t set_record(const Record &record) {
    const intptr_t args[1] = {reinterpret_cast<intptr_t>(record.data())};
    return SetScriptSDK(args);
}

// Word-sized wrap-around, as the registry's entries are defined.
intptr_t entry_address(intptr_t first, intptr_t stride, uintptr_t n) {
    return static_cast<intptr_t>(static_cast<uintptr_t>(first) + n * static_cast<uintptr_t>(stride));
}

struct RegistryCase {
    const char *what;
    intptr_t first;
    intptr_t count;
    intptr_t stride;
    std::vector<intptr_t> entries;
};

TEST(Registry, EntriesFromFirstAddressCountAndStride) {
    const RegistryCase cases[] = {
        {"three", 1000, 3, 40, {1000, 1040, 1080}},
        {"stride 0", 1000, 4, 0, {1000, 1000, 1000, 1000}},
        {"negative stride", 1000, 3, -40, {1000, 960, 920}},
        {"null first address", 0, 2, 24, {0, 24}},
        {"count 0", 1000, 0, 40, {}},
        {"negative count", 1000, -3, 40, {}},
        {"most negative count", 1000, INTPTR_MIN, 40, {}},
    };
    for (const RegistryCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(set_record(make_record(5000, 7, 8)), 0);  // something else first
        ASSERT_EQ(set_record(make_record(c.first, c.count, c.stride)), 0);
        ASSERT_EQ(morvane::registry_size(), static_cast<intptr_t>(c.entries.size()));
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            intptr_t object = 0;
            ASSERT_TRUE(morvane::lookup_surface(static_cast<int32_t>(i), &object)) << i;
            EXPECT_EQ(object, c.entries[i]) << i;
        }
        for (int32_t outside : {static_cast<int32_t>(c.entries.size()), -1, INT32_MIN, INT32_MAX}) {
            intptr_t object = 777;
            EXPECT_FALSE(morvane::lookup_surface(outside, &object)) << outside;
            EXPECT_EQ(object, 777) << outside;
        }
    }
}

// The registry must not depend on storage per entry: any count a record
// claims is accepted, and its last entry is still computed right.
TEST(Registry, HugeCountsNeedNoStorage) {
    ASSERT_EQ(set_record(make_record(1000, INT32_MAX, 40)), 0);
    EXPECT_EQ(morvane::registry_size(), INT32_MAX);
    intptr_t object = 0;
    ASSERT_TRUE(morvane::lookup_surface(INT32_MAX - 1, &object));
    EXPECT_EQ(object, entry_address(1000, 40, INT32_MAX - 1));
    EXPECT_FALSE(morvane::lookup_surface(INT32_MAX, &object));  // one past the end

    if (sizeof(intptr_t) == 8) {
        // A count no memory could hold; a negative stride wraps below 0.
        ASSERT_EQ(set_record(make_record(4096, INTPTR_MAX, -24)), 0);
        EXPECT_EQ(morvane::registry_size(), INTPTR_MAX);
        ASSERT_TRUE(morvane::lookup_surface(INT32_MAX, &object));
        EXPECT_EQ(object, entry_address(4096, -24, INT32_MAX));
    }
}

TEST(Registry, SecondRecordReplacesTheFirst) {
    const CommandEntry *table = InquireFunction();
    HostOperationEntry first_ops[53] = {};
    HostOperationEntry second_ops[53] = {};

    Record first = make_record(1000, 5, 8);
    first[0] = reinterpret_cast<intptr_t>(first_ops);
    first[7] = 7777;
    ASSERT_EQ(set_record(first), 0);
    ASSERT_EQ(morvane::registry_size(), 5);

    Record second = make_record(5000, 2, 16);
    second[0] = reinterpret_cast<intptr_t>(second_ops);
    second[7] = 8888;
    ASSERT_EQ(set_record(second), 0);
    EXPECT_EQ(morvane::registry_size(), 2);
    intptr_t object = 0;
    ASSERT_TRUE(morvane::lookup_surface(0, &object));
    EXPECT_EQ(object, 5000);
    ASSERT_TRUE(morvane::lookup_surface(1, &object));
    EXPECT_EQ(object, 5016);
    EXPECT_FALSE(morvane::lookup_surface(2, &object));
    EXPECT_FALSE(morvane::lookup_surface(4, &object));
    EXPECT_EQ(morvane::plugin_state().operations, second_ops);
    EXPECT_EQ(morvane::plugin_state().main_object, 8888);
    EXPECT_TRUE(morvane::host_ready());

    // A record without an operation table takes the plug-in out of service.
    ASSERT_EQ(set_record(make_record(1000, 3, 40)), 0);
    EXPECT_FALSE(morvane::host_ready());

    EXPECT_EQ(InquireFunction(), table);
}

}  // namespace
