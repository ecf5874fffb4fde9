// The host's operation table, record and registry as the plug-in sees them,
// and what the operations do: logging, scripted results, drawing, faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "tests/support/backend.h"
#include "tests/support/host_call.h"

namespace {

// The published entry numbers, stated here once more: the host must agree
// with them, not with whatever the plug-in's headers say.
enum class HostOp : int {
    // Entries 0 to 11 are called on a surface object, 42 and 52 on the main object. The number is
    // the index into the operation table, so a changed value calls another entry.
    SurfaceAccess = 0,
    SurfaceSize = 5,
    Draw = 8,
    RectDraw = 9,
    FastDraw = 10,
    FastRectDraw = 11,
    DisplayDepth = 42,
    BackBuffer = 52,
};
using refhost::PixelFormat;
using refhost::ReferenceHost;

// R has to be named by the caller, while the argument types are deduced and passed by value. Table
// entries share one type, so the compiler cannot check either against the operation: both must
// match its real signature.
template <typename R, typename... Args>
R call_entry(const HostOperationEntry *table, HostOp op, intptr_t object, Args... args) {
    return hosttest::call_entry<R>(table[static_cast<int>(op)], object, args...);
}

using Lines = std::vector<std::string>;

// Checks which entries are filled, then calls each of the eight operations once through the table
// and compares answers and log. After that it repeats some calls with recording paused, and last
// calls entries on an unadjusted base.
TEST(OperationTable, EntriesDispatchToMemberFunctionsThroughTheirAdjustment) {
    ReferenceHost host;
    host.create_back_buffer(4, 3, PixelFormat::rgb565());
    host.add_surface(5, 2, PixelFormat::rgb565());
    // All four draw operations must return this value. 7 cannot be mistaken for the -1 that a
    // refused call gives.
    host.set_draw_result(7);
    const HostOperationEntry *table = host.operation_table();
    const intptr_t s0 = host.surface_object_address(0);
    const intptr_t main = host.main_object_address();

    // The table is walked from 0 to 52, so the 45 entries not listed here must have a null
    // function.
    const std::vector<int> used = {0, 5, 8, 9, 10, 11, 42, 52};
    // At least one used entry must carry a non-zero adjustment; otherwise a caller that ignores
    // adjustments would pass unnoticed.
    bool some_adjusted = false;
    for (int k = 0; k <= 52; ++k) {
        const bool is_used = std::find(used.begin(), used.end(), k) != used.end();
        EXPECT_EQ(table[k].function != nullptr, is_used) << "entry " << k;
        if (is_used && table[k].adjustment != 0) some_adjusted = true;
    }
    EXPECT_TRUE(some_adjusted);

    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::SurfaceAccess, s0), host.surface(0).interface());
    int32_t w = 0, h = 0;
    call_entry<int32_t>(table, HostOp::SurfaceSize, s0, &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::Draw, s0, 1, 2), 7);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::FastDraw, s0, -3, 4), 7);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::RectDraw, s0, 1, 2, Rect{0, 1, 3, 2}), 7);
    // The rectangle is logged as passed, -1 -2 10 20, although the surface is only 5 x 2: clipping
    // does not alter what the log shows.
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::FastRectDraw, s0, 0, 0, Rect{-1, -2, 10, 20}), 7);
    // No depth was scripted, so 16 comes from the rgb565 back buffer.
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 16);
    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::BackBuffer, main), host.back_buffer().interface());
    EXPECT_EQ(host.log().lines(), (Lines{"access s0", "size s0", "draw s0 1 2", "fastdraw s0 -3 4",
                                         "rectdraw s0 1 2 0 1 3 2", "fastrectdraw s0 0 0 -1 -2 10 20", "depth",
                                         "backbuffer"}));

    // Paused, the operations still answer and log nothing.
    host.log().clear();
    host.log().set_recording(false);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::RectDraw, s0, 1, 2, Rect{0, 1, 3, 2}), 7);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 16);
    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::SurfaceAccess, s0), host.surface(0).interface());
    EXPECT_TRUE(host.log().lines().empty());
    // Recording must be on again before the refused calls, or the empty log expected after them
    // would prove nothing.
    host.log().set_recording(true);

    // A caller that ignores the adjustment reaches the wrong base and is refused.
    for (HostOp op : {HostOp::Draw, HostOp::RectDraw}) {
        const HostOperationEntry &entry = table[static_cast<int>(op)];
        // With an adjustment of 0 the plain object address is the right base, so the call would be
        // served and there is no refusal to test.
        if (entry.adjustment == 0) continue;
        // Each with its own arguments: a 32-bit callee pops what its signature says.
        void *wrong_base = reinterpret_cast<void *>(s0);
        const int32_t refused =
            op == HostOp::Draw ? hosttest::call_member<int32_t>(entry.function, wrong_base, 1, 2)
                               : hosttest::call_member<int32_t>(entry.function, wrong_base, 1, 2, Rect{0, 0, 1, 1});
        EXPECT_EQ(refused, -1);
    }
    EXPECT_TRUE(host.log().lines().empty()) << "the refused calls log nothing";
}

// Surfaces must be reached as record[1] + n * record[3]. The stride is larger than the object, so
// code that steps by object size fails here instead of working by luck.
TEST(HostRecord, DescribesTheRegistryWithAStrideThatIsNotTheObjectSize) {
    ReferenceHost host(4);
    // Widths 2, 3 and 4 tell the surfaces apart, so the width of 4 read further down proves that
    // surface 2 was reached.
    for (int i = 0; i < 3; ++i) host.add_surface(2 + i, 1, PixelFormat::xrgb8888());
    const intptr_t *record = host.record();
    EXPECT_EQ(record[0], reinterpret_cast<intptr_t>(host.operation_table()));
    EXPECT_EQ(record[1], host.surface_object_address(0));
    EXPECT_EQ(record[2], 3);
    EXPECT_EQ(record[3], host.surface_stride());
    EXPECT_NE(record[4], 0);
    EXPECT_NE(record[4], record[1]);
    EXPECT_EQ(record[7], host.main_object_address());
    for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(host.surface_object_address(n), record[1] + n * record[3]);

    // A caller that steps by the object size, or by any other wrong stride,
    // lands between objects where no operation answers; the recorded stride
    // reaches surface 2.
    EXPECT_LT(host.surface_object_size(), host.surface_stride());
    const HostOperationEntry *table = host.operation_table();
    // Two steps are taken with each wrong stride, so being 8 bytes off puts the address 16 bytes
    // away from surface 2. The log checked below holds only the later size call, so these attempts
    // must leave no line.
    for (intptr_t wrong : {host.surface_object_size(), record[3] - 8, record[3] + 8}) {
        EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::SurfaceAccess, record[1] + 2 * wrong), nullptr)
            << "stride " << wrong;
    }
    int32_t w = 0, h = 0;
    call_entry<int32_t>(table, HostOp::SurfaceSize, record[1] + 2 * record[3], &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(host.log().lines(), Lines{"size s2"});

    // The host was built for four surfaces. The fourth raises the recorded count from 3 to 4, the
    // fifth throws, and surface(4) is out of range because the last valid index is 3.
    host.add_surface(1, 1, PixelFormat::xrgb8888());
    EXPECT_EQ(host.record()[2], 4);
    EXPECT_THROW(host.add_surface(1, 1, PixelFormat::xrgb8888()), std::length_error);
    EXPECT_THROW(host.surface(4), std::out_of_range);
}

// Both hosts have a surface 0, of different widths. Reading 2 through b while a's log stays empty
// shows that neither objects nor logs are shared.
TEST(HostRecord, TwoHostsKeepTheirOwnObjectsAndLogs) {
    ReferenceHost a, b;
    a.add_surface(1, 1, PixelFormat::rgb565());
    b.add_surface(2, 2, PixelFormat::rgb565());
    int32_t w = 0, h = 0;
    call_entry<int32_t>(b.operation_table(), HostOp::SurfaceSize, b.surface_object_address(0), &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_TRUE(a.log().lines().empty());
    EXPECT_EQ(b.log().lines(), Lines{"size s0"});
}

TEST(HostFaults, ScriptedValuesAndNullInterfaces) {
    ReferenceHost host;
    const HostOperationEntry *table = host.operation_table();
    const intptr_t main = host.main_object_address();
    // Without a back buffer the depth operation answers 32 and the back buffer operation null,
    // whereas the direct accessor throws.
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 32) << "no back buffer";
    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::BackBuffer, main), nullptr) << "no back buffer";
    EXPECT_THROW(host.back_buffer(), std::logic_error);

    host.create_back_buffer(8, 8, PixelFormat::rgb24());
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 24);
    // A scripted depth overrides the back buffer's 24 until std::nullopt clears it, after which 24
    // is reported again.
    host.set_display_depth(8);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 8);
    host.set_display_depth(std::nullopt);
    EXPECT_EQ(call_entry<int32_t>(table, HostOp::DisplayDepth, main), 24);

    // The flag only hides the interface: once it is cleared, the operation returns a non-null one
    // without the buffer being created again.
    host.set_null_back_buffer(true);
    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::BackBuffer, main), nullptr);
    host.set_null_back_buffer(false);
    EXPECT_NE(call_entry<DisplaySurface *>(table, HostOp::BackBuffer, main), nullptr);

    host.add_surface(3, 3, PixelFormat::rgb24());
    host.add_surface(3, 3, PixelFormat::rgb24());
    host.set_null_surface_interface(1, true);
    EXPECT_NE(call_entry<DisplaySurface *>(table, HostOp::SurfaceAccess, host.surface_object_address(0)), nullptr);
    EXPECT_EQ(call_entry<DisplaySurface *>(table, HostOp::SurfaceAccess, host.surface_object_address(1)), nullptr);

    // The reported size is independent of the real 3 x 3 surface and may be negative, which lets a
    // test feed a command sizes that no surface has.
    host.set_reported_size(0, 1000, -5);
    int32_t w = 0, h = 0;
    call_entry<int32_t>(table, HostOp::SurfaceSize, host.surface_object_address(0), &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, -5);
    // Ten calls went through the table: four for depth, three for the back buffer, two for surface
    // access and one for size. The throwing back_buffer() accessor adds no line.
    EXPECT_EQ(host.log().lines().size(), 10u) << "faulted calls are logged too";
}

TEST(HostDrawing, CopiesClippedToTheBackBufferAndHonoursTheKeyUnlessFast) {
    // Source 3 x 2 with key 9:   1 2 9
    //                            4 9 6
    // Back buffer 4 x 3 of zeros.
    struct Case {
        // The rect is passed only for the two rectangle operations; the others leave it empty. The
        // expected pixels are the 12 of the back buffer, row by row.
        const char *label;
        HostOp op;
        int32_t x, y;
        Rect rect;
        std::vector<uint32_t> expected;
    };
    // In the first row, drawing at (2, 1) puts 1 2 in the last two columns of row 1 and cuts off
    // the 9; in row 2 the 4 lands and the keyed 9 is skipped, where the fast form writes it. In
    // rect_beyond_source the rectangle's corner (-1, -1) maps to (0, 0), so source pixel (0, 0)
    // lands at (1, 1).
    const std::vector<Case> cases = {
        {"draw_clipped_right", HostOp::Draw, 2, 1, {}, {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 0}},
        {"fastdraw_clipped_right", HostOp::FastDraw, 2, 1, {}, {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 9}},
        {"rectdraw_clipped_left", HostOp::RectDraw, -1, 0, {1, 0, 3, 2}, {0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"rect_beyond_source", HostOp::FastRectDraw, 0, 0, {-1, -1, 10, 10}, {0, 0, 0, 0, 0, 1, 2, 9, 0, 4, 9, 6}},
        {"rect_inverted", HostOp::FastRectDraw, 0, 0, {2, 0, 1, 2}, std::vector<uint32_t>(12, 0)},
        {"far_away", HostOp::FastDraw, -2147483647, 2147483647, {}, std::vector<uint32_t>(12, 0)},
    };
    // Each backend must give the same pixels. A new host per case keeps one drawing from showing
    // through in the next.
    for (const refhost::Backend backend : hosttest::all_backends()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(refhost::backend_name(backend));
            ReferenceHost host(16, backend);
            host.create_back_buffer(4, 3, PixelFormat::xrgb8888(), 20);
            host.add_surface(3, 2, PixelFormat::xrgb8888());
            const uint32_t source[] = {1, 2, 9, 4, 9, 6};
            for (int i = 0; i < 6; ++i) host.surface(0).set_pixel(i % 3, i / 3, source[i]);
            host.surface(0).set_color_key(9u);
            // The scripted result comes back even from rows that draw nothing, such as
            // rect_inverted, so it says nothing about how much was copied.
            host.set_draw_result(-4);
            const intptr_t s0 = host.surface_object_address(0);
            // The rectangle forms take one more argument, so the call has to be chosen by
            // operation to match the callee's signature.
            const bool with_rect = c.op == HostOp::RectDraw || c.op == HostOp::FastRectDraw;
            const int32_t result = with_rect ? call_entry<int32_t>(host.operation_table(), c.op, s0, c.x, c.y, c.rect)
                                             : call_entry<int32_t>(host.operation_table(), c.op, s0, c.x, c.y);
            EXPECT_EQ(result, -4) << c.label;
            EXPECT_EQ(host.back_buffer().pixels(), c.expected) << c.label;
            EXPECT_TRUE(host.back_buffer().guards_intact()) << c.label;
        }
    }
}

TEST(HostDrawing, KeyComparesOnlyTheBytesOfAPixel) {
    // Bits of the key above a pixel's bytes do not count; a pixel one bit
    // from the key is drawn.  Every width of pixel, rows copied whole.
    for (const PixelFormat format :
         {PixelFormat::indexed8(), PixelFormat::rgb565(), PixelFormat::rgb24(), PixelFormat::xrgb8888()}) {
        SCOPED_TRACE(format.bits);
        // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is written out for
        // that width. For 8 bits the shift gives 0xFF.
        const uint32_t mask = format.bits >= 32 ? 0xFFFFFFFFu : (1u << format.bits) - 1;
        // The key fills the bytes that the format has: 0x81 for 8 bits, 0xFF81 for 16, 0xC0FF81
        // for 24 and 0x00C0FF81 for 32.
        const uint32_t key = 0x81u | (mask & 0x00C0FF00u);
        ReferenceHost host;
        host.create_back_buffer(4, 1, format);
        host.add_surface(3, 1, format);
        host.surface(0).set_pixel(0, 0, key);
        // Flipping bit 7 turns the low byte 0x81 into 0x01, a near miss that must still be drawn.
        host.surface(0).set_pixel(1, 0, key ^ 0x80u);
        host.surface(0).set_pixel(2, 0, key);
        // Sets the bits above the pixel's width, making 0xFFFFFF81 of the 8-bit key. A comparison
        // of whole 32-bit values would then match no pixel. At 32 bits the mask covers everything
        // and the key is unchanged.
        host.surface(0).set_color_key(key | ~mask);
        call_entry<int32_t>(host.operation_table(), HostOp::Draw, host.surface_object_address(0), 1, 0);
        EXPECT_EQ(host.back_buffer().pixels(), (std::vector<uint32_t>{0, 0, key ^ 0x80u, 0}));
        // The back buffer is not cleared between the calls: the two pixels that were skipped and
        // stayed 0 now receive the key value, because the fast form ignores the key.
        call_entry<int32_t>(host.operation_table(), HostOp::FastDraw, host.surface_object_address(0), 1, 0);
        EXPECT_EQ(host.back_buffer().pixels(), (std::vector<uint32_t>{0, key, key ^ 0x80u, key}));
        EXPECT_TRUE(host.back_buffer().guards_intact());
    }
}

}  // namespace
