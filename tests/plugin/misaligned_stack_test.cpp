// A 32-bit Windows host promises only 4-byte stack alignment at the exports.
// Every export of both DLLs is called here from a stack 4 bytes off a 16-byte
// boundary, with the vector routines in use, so that code which assumes an
// aligned stack (an aligned spill of a vector register) faults in this test.
// Each drawing call is checked against the same call made normally.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command_rows.h"
#include "host/reference_host.h"
#include "kernels/simd_level.h"

// Calls function(argument) as cdecl with ESP = 4 (mod 16) at the call
// instruction, where a GCC-built caller would have 0; records that ESP.
extern "C" intptr_t misaligned_call(const void *function, const void *argument);
extern "C" uintptr_t misaligned_esp;
uintptr_t misaligned_esp = 0;

asm(R"(
    .text
    .globl _misaligned_call
_misaligned_call:
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    andl $-16, %esp
    subl $8, %esp
    pushl %ecx
    movl %esp, _misaligned_esp
    call *%eax
    movl %ebp, %esp
    popl %ebp
    ret
)");

namespace {

using refhost::LoadedPlugin;
using refhost::PixelFormat;
using refhost::ReferenceHost;

template <typename Function>
intptr_t call_off_alignment(Function function, const void *argument) {
    misaligned_esp = 0;
    const intptr_t result = misaligned_call(reinterpret_cast<const void *>(function), argument);
    EXPECT_EQ(misaligned_esp % 16, 4u) << "the thunk did not misalign the stack";
    return result;
}

std::unique_ptr<LoadedPlugin> open_plugin(const char *path) {
    std::string error;
    auto plugin = LoadedPlugin::open(path, &error);
    EXPECT_NE(plugin, nullptr) << path << ": " << error;
    return plugin;
}

// A back buffer and two sources with distinct pixels everywhere, wide
// enough for the vector routines' full steps and a scalar tail.
void build_world(ReferenceHost &host, PixelFormat format) {
    refhost::SoftwareSurface &back = host.create_back_buffer(64, 48, format);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) back.set_pixel(x, y, 0x00406080u + static_cast<uint32_t>(x * 0x10305 + y * 0x301));
    }
    for (int n = 0; n < 2; ++n) {
        const int32_t s = host.add_surface(23, 11, format);
        for (int32_t y = 0; y < 11; ++y) {
            for (int32_t x = 0; x < 23; ++x) {
                host.surface(s).set_pixel(x, y, 0x00C08040u ^ static_cast<uint32_t>((x * 0x3197 + y * 0x1F3 + n * 0x7777)));
            }
        }
    }
    host.surface(0).set_color_key(host.surface(0).pixel(3, 3));
}

TEST(MisalignedStack, EveryExportWorksFromAStackFourBytesOffAlignment) {
    ASSERT_GE(morvane::cpu_simd_level(), morvane::SimdLevel::SSE2) << "the vector routines must be in use";
    auto morvane = open_plugin(MORVANE_LIBRARY);
    auto quenrith = open_plugin(QUENRITH_LIBRARY);
    ASSERT_TRUE(morvane && quenrith);
    const refhost::PluginBinding &blend = morvane->binding();

    const auto *table = reinterpret_cast<const CommandEntry *>(call_off_alignment(blend.inquire, nullptr));
    EXPECT_EQ(table, blend.inquire());
    const int32_t distance[] = {-3, 4};
    EXPECT_EQ(call_off_alignment(quenrith->binding().find("GetKyori"), distance), 5);
    EXPECT_EQ(call_off_alignment(quenrith->binding().inquire, nullptr),
              reinterpret_cast<intptr_t>(quenrith->binding().inquire()));

    for (PixelFormat format : {PixelFormat::xrgb8888(), PixelFormat::rgb565()}) {
        for (std::size_t i = 0; i < 12; ++i) {
            const plugin_test::CommandRow &row = plugin_test::kCommandRows[i];
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(format.bits) + " bits");
            CommandFunction command = blend.find(row.name);
            ASSERT_NE(command, nullptr);
            std::array<int32_t, 12> args = plugin_test::command_args(row, 128);
            // The masked forms (the second four and the last four) take
            // surface 1 as their mask.
            if (i >= 4) args[i >= 8 ? (row.rect ? 7 : 3) : (row.rect ? 9 : 5)] = 1;

            ReferenceHost expected_host, host;
            build_world(expected_host, format);
            build_world(host, format);
            ASSERT_EQ(expected_host.configure(blend), 0);
            const int32_t expected = command(args.data());

            const intptr_t sdk_args[1] = {reinterpret_cast<intptr_t>(host.record())};
            ASSERT_EQ(call_off_alignment(blend.set_script_sdk, sdk_args), 0);
            EXPECT_EQ(call_off_alignment(command, args.data()), expected);
            EXPECT_EQ(host.back_buffer().pixels(), expected_host.back_buffer().pixels());
            EXPECT_NE(host.back_buffer().pixels(), [&] {
                ReferenceHost untouched;
                build_world(untouched, format);
                return untouched.back_buffer().pixels();
            }()) << "the command must really draw";
        }
    }
}

}  // namespace
