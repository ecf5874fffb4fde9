// Coverage-guided fuzz target for the twelve drawing commands.
//
// The input is decoded into a small world on the reference host (display
// format, back buffer and registry surfaces with any pitch, now and then a
// registry surface of another format, colour keys, faults) and a few command
// calls whose arguments lean towards the values
// where clipping and 32-bit arithmetic turn: 0, +-1, surface sizes, 2^30,
// INT_MIN, INT_MAX.  After every call the invariants below must hold, or the
// target aborts with a description on stderr:
//   - no guard byte of any surface changed, no surface is left locked, the
//     host saw no breach of the locking protocol;
//   - registry surfaces (sources and masks) are unchanged;
//   - the result is 0 or -1, or the host's draw result when a draw operation
//     was called;
//   - the back buffer changed only where the command could draw, never from
//     a colour-keyed source pixel (checked where source and mask share the
//     back buffer's format), and not at all when the command returned -1 or
//     no kernel locked it;
//   - -1 only when a surface was missing, unlockable or not in the registry
//     (or the draw operation returned it); opacity below 1 calls nothing;
//   - registry entries past the count the record gives are never touched;
//   - the same call at the scalar routine level, from the same back buffer,
//     leaves the same bytes there (the pixel oracle for the vector routines).
// Under AddressSanitizer the bytes of every surface outside its pixel rows are
// also poisoned while a command runs, so reads there are caught too.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/reference_host.h"
#include "kernels/simd_level.h"
#include "plugin/exports.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_FUZZ_ASAN 1
#endif
#endif

#if defined(MORVANE_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using refhost::PixelFormat;
using refhost::ReferenceHost;
using refhost::SoftwareSurface;

// ---------------------------------------------------------------------------
// Input decoding

// Reads the input front to back; past its end every read gives 0, so any
// input, however short, decodes to a world.
class Input {
public:
    Input(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    const uint8_t *rest() const { return data_ + at_; }
    std::size_t rest_size() const { return size_ - at_; }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// An int32 where the arithmetic of clipping turns.  `sizes` are the extents
// of the world's surfaces, so that values just inside and just past an edge
// come up often.
int32_t interesting(Input &in, const std::vector<int32_t> &sizes) {
    const uint8_t sel = in.byte();
    const int32_t delta = static_cast<int32_t>(in.byte() % 7) - 3;  // -3 .. 3
    const int32_t size = sizes.empty() ? 0 : sizes[static_cast<std::size_t>(in.byte()) % sizes.size()];
    switch (sel % 16) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        case 3: return static_cast<int32_t>(sel / 16) - 4;  // -4 .. 11
        case 4: return size + delta;
        case 5: return -size + delta;
        case 6: return INT_MIN + (delta < 0 ? -delta : delta);
        case 7: return INT_MAX - (delta < 0 ? -delta : delta);
        case 8: return (1 << 30) + delta;
        case 9: return -(1 << 30) + delta;
        case 10: return wrap_add(INT_MIN, size + delta);  // wraps back into range when a size is added
        case 11: return wrap_sub(INT_MAX, size + delta);
        case 12: return in.i32();
        case 13: return size / 2 + delta;
        default: return static_cast<int32_t>(in.byte() % 48) - 4;  // -4 .. 43
    }
}

// ---------------------------------------------------------------------------
// The world

struct FormatChoice {
    const char *name;
    PixelFormat format;
};

FormatChoice pick_format(Input &in) {
    switch (in.byte() % 14) {
        case 0: return {"5-6-5", PixelFormat::rgb565()};
        case 1: return {"5-5-5", PixelFormat::rgb555()};
        case 2: return {"24-bit", PixelFormat::rgb24()};
        case 3: return {"x8-8-8", PixelFormat::xrgb8888()};
        case 4: return {"8-8-8-x (top bytes)", PixelFormat::masks32(0xFF000000u, 0x00FF0000u, 0x0000FF00u)};
        case 5: return {"2-10-10-10", PixelFormat::masks32(0x3FF00000u, 0x000FFC00u, 0x000003FFu)};
        case 6: return {"10-10-10-2", PixelFormat::masks32(0xFFC00000u, 0x003FF000u, 0x00000FFCu)};
        case 7: return {"x8-8-8 reversed", PixelFormat::masks32(0x000000FFu, 0x0000FF00u, 0x00FF0000u)};
        case 8: return {"8-bit", PixelFormat::indexed8()};
        case 9: {
            const uint32_t r = in.u32(), g = in.u32(), b = in.u32();
            return {"32-bit, masks from the input", PixelFormat::masks32(r, g, b)};
        }
        case 10: {
            const uint32_t r = in.u32() & 0xFFFFu, g = in.u32() & 0xFFFFu, b = in.u32() & 0xFFFFu;
            return {"16-bit, masks from the input", PixelFormat{16, r, g, b}};
        }
        case 11: return {"15-bit count, 5-5-5 masks", PixelFormat{15, 0x7C00u, 0x03E0u, 0x001Fu}};
        case 12: return {"24-bit without masks", PixelFormat{24, 0, 0, 0}};
        default: return {"x8-8-8", PixelFormat::xrgb8888()};
    }
}

int32_t pick_extent(Input &in) {
    const uint8_t b = in.byte();
    if (b < 16) return b % 4;  // tiny surfaces, 0 included
    return 1 + b % 40;         // 1 .. 40
}

int32_t pick_pitch(Input &in, int32_t width, uint32_t bytes_per_pixel) {
    const uint8_t b = in.byte();
    const int32_t row = width * static_cast<int32_t>(bytes_per_pixel);
    const int32_t pad = 1 + (b >> 2) % 16;
    switch (b % 4) {
        case 0: return 0;
        case 1: return row + pad;
        case 2: return -row;
        default: return -(row + pad);
    }
}

struct SurfacePlan {
    int32_t width = 0, height = 0, pitch = 0;
    int key_mode = 0;  // 0 none, 1 pixel (0, 0) after the fill, 2 the raw value below
    uint32_t key = 0;
    bool null_interface = false;
    bool fail_lock = false;
    bool fail_get_color_key = false;
    std::optional<std::pair<int32_t, int32_t>> reported_size;
    // A registry surface of another format than the back buffer: the plug-in
    // reads it in the back buffer's layout and must still stay inside its rows.
    std::optional<FormatChoice> own_format;
};

enum class Config { kRecord, kFewerEntries, kNullRecord, kNullArgs };

// Argument roles, so that each argument is drawn from the values that
// matter for it.
enum Role { kS, kX, kY, kL, kT, kW, kH, kMode, kOpacity, kM, kML, kMT };

struct CommandInfo {
    const char *name;
    int32_t (*function)(const int32_t *);
    std::vector<Role> layout;
    bool masked;  // names a mask surface
    bool whole;   // draws the whole surface, whose size it asks
};

const std::vector<CommandInfo> &commands() {
    static const std::vector<CommandInfo> table = {
        {"MorvaneBlt", fMorvaneBlt, {kS, kX, kY, kMode, kOpacity}, false, true},
        {"MorvaneBltFast", fMorvaneBltFast, {kS, kX, kY, kMode, kOpacity}, false, true},
        {"MorvaneBltRect", fMorvaneBltRect, {kS, kX, kY, kL, kT, kW, kH, kMode, kOpacity}, false, false},
        {"MorvaneBltFastRect", fMorvaneBltFastRect, {kS, kX, kY, kL, kT, kW, kH, kMode, kOpacity}, false, false},
        {"MorvaneBltA", fMorvaneBltA, {kS, kX, kY, kMode, kOpacity, kM}, true, true},
        {"MorvaneBltFastA", fMorvaneBltFastA, {kS, kX, kY, kMode, kOpacity, kM}, true, true},
        {"MorvaneBltRectA", fMorvaneBltRectA, {kS, kX, kY, kL, kT, kW, kH, kMode, kOpacity, kM, kML, kMT}, true,
         false},
        {"MorvaneBltFastRectA",
         fMorvaneBltFastRectA,
         {kS, kX, kY, kL, kT, kW, kH, kMode, kOpacity, kM, kML, kMT},
         true,
         false},
        {"ExBltA", fExBltA, {kS, kX, kY, kM}, true, true},
        {"ExBltFastA", fExBltFastA, {kS, kX, kY, kM}, true, true},
        {"ExBltRectA", fExBltRectA, {kS, kX, kY, kL, kT, kW, kH, kM, kML, kMT}, true, false},
        {"ExBltFastRectA", fExBltFastRectA, {kS, kX, kY, kL, kT, kW, kH, kM, kML, kMT}, true, false},
    };
    return table;
}

int32_t arg_of(const CommandInfo &c, const std::vector<int32_t> &args, Role role) {
    for (std::size_t i = 0; i < c.layout.size(); ++i) {
        if (c.layout[i] == role) return args[i];
    }
    return 0;
}

bool has_role(const CommandInfo &c, Role role) {
    return std::find(c.layout.begin(), c.layout.end(), role) != c.layout.end();
}

struct CallPlan {
    std::size_t command = 0;
    std::vector<int32_t> args;
    // Applied just before the call, so that a sequence can meet a fault midway.
    int tweak = 0;  // 0 none, 1 toggle back-buffer lock failure, 2 toggle source lock failure, 3 clear faults
};

struct World {
    FormatChoice format{};
    SurfacePlan back;
    bool null_back_buffer = false;
    std::vector<SurfacePlan> surfaces;
    std::optional<int32_t> depth;
    int32_t draw_result = 0;
    Config config = Config::kRecord;
    intptr_t recorded_count = 0;  // kFewerEntries: what the record claims
    std::vector<CallPlan> calls;
};

int32_t pick_surface_number(Input &in, int32_t count, const std::vector<int32_t> &sizes) {
    const uint8_t b = in.byte();
    switch (b % 10) {
        case 6: return count;  // one past the end
        case 7: return -1;
        case 8: return b < 128 ? INT_MIN : INT_MAX;
        case 9: return interesting(in, sizes);
        default: return count > 0 ? static_cast<int32_t>(in.byte() % count) : 0;
    }
}

int32_t pick_opacity(Input &in, const std::vector<int32_t> &sizes) {
    const uint8_t b = in.byte();
    switch (b % 12) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 254;
        case 3:
        case 4: return 255;
        case 5: return 256;
        case 6: return -1;
        case 7: return interesting(in, sizes);
        default: return 1 + in.byte();  // 1 .. 256
    }
}

int32_t pick_mode(Input &in, const std::vector<int32_t> &sizes) {
    const uint8_t b = in.byte();
    switch (b % 10) {
        case 7: return 3;
        case 8: return -1;
        case 9: return interesting(in, sizes);
        default: return b % 3;
    }
}

World decode(Input &in) {
    World w;
    w.format = pick_format(in);
    const uint32_t bpp = w.format.format.bytes_per_pixel();
    const int count = 1 + (in.byte() + 1) % 3;  // two surfaces unless the input says otherwise

    auto plan_surface = [&](bool registry) {
        SurfacePlan p;
        p.width = pick_extent(in);
        p.height = pick_extent(in);
        if (registry && (in.byte() & 7) == 0) p.own_format = pick_format(in);
        p.pitch = pick_pitch(in, p.width, p.own_format ? p.own_format->format.bytes_per_pixel() : bpp);
        if (registry) {
            const uint8_t key = in.byte();
            if (key % 4 == 1) {
                p.key_mode = 1;
            } else if (key % 4 == 2) {
                p.key_mode = 2;
                switch ((key >> 2) % 4) {
                    case 0: p.key = 0xFFFFFFFFu; break;
                    case 1: p.key = 0; break;
                    default: p.key = in.u32(); break;
                }
            }
            const uint8_t faults = in.byte();
            // Faults are rare, so that most inputs reach the pixels.
            if (faults >= 0xE0) {
                p.null_interface = (faults & 1) != 0;
                p.fail_lock = (faults & 2) != 0;
                p.fail_get_color_key = (faults & 4) != 0;
                if ((faults & 8) != 0) {
                    const std::vector<int32_t> own = {p.width, p.height};
                    const int32_t rw = interesting(in, own);
                    const int32_t rh = interesting(in, own);
                    p.reported_size = std::make_pair(rw, rh);
                }
            }
        }
        return p;
    };

    w.back = plan_surface(false);
    for (int i = 0; i < count; ++i) w.surfaces.push_back(plan_surface(true));

    const uint8_t back_faults = in.byte();
    if (back_faults >= 0xF0) {
        w.null_back_buffer = (back_faults & 1) != 0;
        w.back.fail_lock = (back_faults & 2) != 0;
    }

    std::vector<int32_t> sizes = {w.back.width, w.back.height};
    for (const SurfacePlan &p : w.surfaces) {
        sizes.push_back(p.width);
        sizes.push_back(p.height);
    }

    const uint8_t depth = in.byte();
    if (depth >= 0xC0) {
        switch (depth % 6) {
            case 0: w.depth = 8; break;
            case 1: w.depth = 16; break;
            case 2: w.depth = 24; break;
            case 3: w.depth = 32; break;
            case 4: w.depth = 15; break;
            default: w.depth = interesting(in, sizes); break;
        }
    }

    const uint8_t draw = in.byte();
    if (draw >= 0x80) w.draw_result = draw >= 0xC0 ? 42 : (draw >= 0xA0 ? -1 : interesting(in, sizes));

    const uint8_t config = in.byte();
    if (config >= 0xF8) {
        w.config = (config & 1) != 0 ? Config::kNullRecord : Config::kNullArgs;
    } else if (config >= 0xE8) {
        w.config = Config::kFewerEntries;
        switch (config % 4) {
            case 0: w.recorded_count = 0; break;
            case 1: w.recorded_count = -1; break;
            case 2: w.recorded_count = INTPTR_MIN; break;
            default: w.recorded_count = count - 1; break;
        }
    }

    const int calls = 1 + in.byte() % 4;
    for (int i = 0; i < calls; ++i) {
        CallPlan call;
        call.command = in.byte() % commands().size();
        const CommandInfo &info = commands()[call.command];
        int32_t source = 0;
        for (Role role : info.layout) {
            int32_t v = 0;
            switch (role) {
                case kS: v = source = pick_surface_number(in, count, sizes); break;
                case kM: {
                    // The source itself (self mask), the next surface (a mask
                    // surface), or any number.
                    const uint8_t b = in.byte();
                    if (b < 96) {
                        v = source;
                    } else if (b < 192 && source >= 0 && source < count) {
                        v = (source + 1) % count;
                    } else {
                        v = pick_surface_number(in, count, sizes);
                    }
                    break;
                }
                case kMode: v = pick_mode(in, sizes); break;
                case kOpacity: v = pick_opacity(in, sizes); break;
                default: v = interesting(in, sizes); break;
            }
            call.args.push_back(v);
        }
        const uint8_t tweak = in.byte();
        call.tweak = tweak >= 0xF0 ? 1 + tweak % 3 : 0;
        w.calls.push_back(call);
    }
    return w;
}

// Pixel contents: the rest of the input, over and over, or a fixed pattern
// when nothing is left.
class PixelSource {
public:
    PixelSource(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    uint8_t next() {
        if (size_ == 0) {
            state_ = state_ * 1103515245u + 12345u;
            return static_cast<uint8_t>(state_ >> 16);
        }
        const uint8_t b = data_[at_];
        at_ = (at_ + 1) % size_;
        return b;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
    uint32_t state_ = 0x2545F491u;
};

void fill(SoftwareSurface &s, PixelSource &bytes) {
    const uint32_t bpp = s.format().bytes_per_pixel();
    for (int32_t y = 0; y < s.height(); ++y) {
        for (int32_t x = 0; x < s.width(); ++x) {
            uint32_t v = 0;
            for (uint32_t i = 0; i < bpp && i < 4; ++i) v |= static_cast<uint32_t>(bytes.next()) << (8 * i);
            s.set_pixel(x, y, v);
        }
    }
}

// ---------------------------------------------------------------------------
// Poisoning the bytes outside the pixel rows (AddressSanitizer builds only)

class OutsideRows {
public:
    void add(const SoftwareSurface &s) {
#if defined(MORVANE_FUZZ_ASAN)
        if (s.height() <= 0) return;  // no row to find the memory by
        const auto row_bytes = static_cast<std::size_t>(s.width()) * s.format().bytes_per_pixel();
        const uint8_t *first = s.row(0);
        const uint8_t *last = s.row(s.height() - 1);
        const uint8_t *low = std::min(first, last);
        const uint8_t *high = std::max(first, last) + row_bytes;
        // The surface's allocation ends where ASan's red zones begin.  Addresses
        // outside it are only ever handed to ASan, as integers.
        auto poisoned = [](uintptr_t a) { return __asan_address_is_poisoned(reinterpret_cast<const void *>(a)) != 0; };
        uintptr_t begin = reinterpret_cast<uintptr_t>(low);
        for (int i = 0; i < 4096 && !poisoned(begin - 1); ++i) --begin;
        uintptr_t end = reinterpret_cast<uintptr_t>(high);
        for (int i = 0; i < 4096 && !poisoned(end); ++i) ++end;
        regions_.push_back({reinterpret_cast<const uint8_t *>(begin), low});
        regions_.push_back({high, reinterpret_cast<const uint8_t *>(end)});
        const std::ptrdiff_t pitch = s.pitch() < 0 ? -static_cast<std::ptrdiff_t>(s.pitch()) : s.pitch();
        for (const uint8_t *row = low; row + pitch < high; row += pitch) {
            regions_.push_back({row + row_bytes, row + pitch});
        }
#else
        (void)s;
#endif
    }

    void poison() {
#if defined(MORVANE_FUZZ_ASAN)
        for (const auto &r : regions_) {
            if (r.second > r.first) __asan_poison_memory_region(r.first, static_cast<std::size_t>(r.second - r.first));
        }
#endif
    }

    void unpoison() {
#if defined(MORVANE_FUZZ_ASAN)
        for (const auto &r : regions_) {
            if (r.second > r.first) {
                __asan_unpoison_memory_region(r.first, static_cast<std::size_t>(r.second - r.first));
            }
        }
#endif
    }

private:
    std::vector<std::pair<const uint8_t *, const uint8_t *>> regions_;
};

// Unpoisons on every way out, so that the host can free and check its memory.
class Poisoned {
public:
    explicit Poisoned(OutsideRows &rows) : rows_(rows) { rows_.poison(); }
    ~Poisoned() { rows_.unpoison(); }
    Poisoned(const Poisoned &) = delete;
    Poisoned &operator=(const Poisoned &) = delete;

private:
    OutsideRows &rows_;
};

// ---------------------------------------------------------------------------
// Reporting

std::string describe_world(const World &w) {
    std::ostringstream out;
    auto plan = [&out](const char *name, const SurfacePlan &p) {
        out << "  " << name << ": " << p.width << "x" << p.height << " pitch " << p.pitch;
        if (p.own_format) out << ", format " << p.own_format->name;
        if (p.key_mode == 1) out << ", key = pixel (0,0)";
        if (p.key_mode == 2) out << ", key 0x" << std::hex << p.key << std::dec;
        if (p.null_interface) out << ", null interface";
        if (p.fail_lock) out << ", lock fails at the start";
        if (p.fail_get_color_key) out << ", GetColorKey fails";
        if (p.reported_size) out << ", reports size " << p.reported_size->first << "x" << p.reported_size->second;
        out << "\n";
    };
    const PixelFormat &f = w.format.format;
    out << "world: " << w.format.name << " (" << f.bits << " bits, masks 0x" << std::hex << f.r_mask << " 0x"
        << f.g_mask << " 0x" << f.b_mask << std::dec << ")";
    if (w.depth) out << ", display depth reported as " << *w.depth;
    out << ", draw result " << w.draw_result;
    switch (w.config) {
        case Config::kRecord: break;
        case Config::kFewerEntries: out << ", record claims " << w.recorded_count << " surfaces"; break;
        case Config::kNullRecord: out << ", unconfigured (null record)"; break;
        case Config::kNullArgs: out << ", unconfigured (null arguments)"; break;
    }
    out << "\n";
    plan(w.null_back_buffer ? "bb (null interface)" : "bb", w.back);
    for (std::size_t i = 0; i < w.surfaces.size(); ++i) plan(("s" + std::to_string(i)).c_str(), w.surfaces[i]);
    return out.str();
}

struct Context {
    const World *world = nullptr;
    std::size_t call_index = 0;
    const CallPlan *call = nullptr;
    std::vector<std::string> log;
    int32_t result = 0;
    std::string locks;  // which locks fail during this call
};

[[noreturn]] void violated(const Context &ctx, const std::string &what) {
    std::ostringstream out;
    out << "\n==== morvane fuzz: invariant violated: " << what << "\n";
    if (ctx.call != nullptr) {
        const CommandInfo &info = commands()[ctx.call->command];
        out << "call " << ctx.call_index << ": " << info.name;
        for (std::size_t i = 0; i < ctx.call->args.size(); ++i) out << (i == 0 ? " " : ", ") << ctx.call->args[i];
        out << " -> " << ctx.result;
        out << "\n";
        if (!ctx.locks.empty()) out << "locks failing during the call:" << ctx.locks << "\n";
    }
    if (ctx.world != nullptr) out << describe_world(*ctx.world);
    out << "host calls:";
    for (const std::string &line : ctx.log) out << "\n  " << line;
    out << "\n";
    std::fputs(out.str().c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------------------
// Where a kernel may draw

// The kernel a call reaches when it does not hand over to a draw operation.
struct KernelShape {
    bool reaches = false;  // false: no kernel can run (a surface number names no surface)
    int mask_surface = -1;  // -1 unmasked, else the registry number weighing the pixels
    int32_t source = 0;
    Rect src{};
    int32_t ml = 0, mt = 0;
};

// `reported` gives what the host's size operation answers for surface n.
template <typename Reported>
KernelShape kernel_shape(const CommandInfo &c, const std::vector<int32_t> &args, int32_t count,
                         Reported reported) {
    KernelShape k;
    const int32_t s = arg_of(c, args, kS);
    const int32_t m = arg_of(c, args, kM);
    if (s < 0 || s >= count) return k;
    k.source = s;
    if (c.whole) {
        const auto size = reported(s);
        k.src = Rect{0, 0, size.first, size.second};
    } else {
        const int32_t l = arg_of(c, args, kL), t = arg_of(c, args, kT);
        k.src = Rect{l, t, wrap_add(l, arg_of(c, args, kW)), wrap_add(t, arg_of(c, args, kH))};
    }
    if (!c.masked) {
        k.reaches = true;
        return k;
    }
    if (m < 0 || m >= count) {
        // Only the unmasked fall-back could draw, and it needs the mask's size.
        return k;
    }
    k.ml = c.whole ? 0 : arg_of(c, args, kML);
    k.mt = c.whole ? 0 : arg_of(c, args, kMT);
    if (m != s && c.whole) {
        const auto msize = reported(m);
        const bool too_small = k.src.right > msize.first || k.src.bottom > msize.second;
        if (too_small) {
            k.reaches = true;  // unmasked kernel (or a draw operation, which the log shows)
            return k;
        }
    }
    k.mask_surface = m;
    k.reaches = true;
    return k;
}

bool inside32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A source pixel equal to the key, compared as the kernels' pixel path does.
bool keyed(const PixelFormat &f, uint32_t pixel, uint32_t key) {
    const uint32_t channels = f.r_mask | f.g_mask | f.b_mask;
    switch (f.bits) {
        case 16: return (pixel & channels & 0xFFFFu) == (key & channels & 0xFFFFu);
        case 24: return (pixel & 0xFFFFFFu) == (key & 0xFFFFFFu);
        default: return (pixel & channels) == (key & channels);
    }
}

// Checks every changed back-buffer pixel against the area the kernel frame
// computes in 32-bit wrap-around arithmetic, narrowed to the back buffer.
// Where the source (or mask) coordinate of a pixel is an ordinary int32, it
// must also lie inside that surface, and the source pixel must not be one
// that `key` (the colour key the kernel honours, if any) skips.
void check_kernel_area(const Context &ctx, const KernelShape &k, const SoftwareSurface &bb,
                       const std::vector<uint32_t> &before, const std::vector<uint32_t> &after,
                       const SoftwareSurface &src, const SoftwareSurface *mask, std::optional<uint32_t> key) {
    const uint32_t bits = bb.format().bits;
    if (bits != 16 && bits != 24 && bits != 32) {
        violated(ctx, "back buffer of " + std::to_string(bits) + " bits drawn on by a kernel");
    }
    const Rect clip{0, 0, bb.width(), bb.height()};
    int32_t dx = arg_of(commands()[ctx.call->command], ctx.call->args, kX);
    int32_t dy = arg_of(commands()[ctx.call->command], ctx.call->args, kY);
    int32_t sl = k.src.left, st = k.src.top, ml = k.ml, mt = k.mt;
    int32_t right = wrap_add(dx, wrap_sub(k.src.right, k.src.left));
    int32_t bottom = wrap_add(dy, wrap_sub(k.src.bottom, k.src.top));
    const bool rejected = right < clip.left || bottom < clip.top || dx >= clip.right || dy >= clip.bottom;
    const int32_t lo = wrap_sub(clip.left, dx);
    if (lo > 0) {
        sl = wrap_add(sl, lo);
        ml = wrap_add(ml, lo);
        dx = clip.left;
    }
    const int32_t to = wrap_sub(clip.top, dy);
    if (to > 0) {
        st = wrap_add(st, to);
        mt = wrap_add(mt, to);
        dy = clip.top;
    }
    right = std::min<int32_t>(right, clip.right);
    bottom = std::min<int32_t>(bottom, clip.bottom);
    const int32_t width = wrap_sub(right, dx), height = wrap_sub(bottom, dy);

    for (int32_t y = 0; y < bb.height(); ++y) {
        for (int32_t x = 0; x < bb.width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(bb.width()) +
                                   static_cast<std::size_t>(x);
            if (before[at] == after[at]) continue;
            const std::string where = "back-buffer pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (rejected) violated(ctx, where + " changed although the area lies outside the clip rectangle");
            const int64_t i = static_cast<int64_t>(x) - dx, j = static_cast<int64_t>(y) - dy;
            if (width <= 0 || height <= 0 || i < 0 || i >= width || j < 0 || j >= height) {
                violated(ctx, where + " changed outside the area the command draws");
            }
            const int64_t sx = sl + i, sy = st + j;
            if (inside32(sx) && (sx < 0 || sx >= src.width())) {
                violated(ctx, where + " changed from source column " + std::to_string(sx) + ", outside the source");
            }
            if (inside32(sy) && (sy < 0 || sy >= src.height())) {
                violated(ctx, where + " changed from source row " + std::to_string(sy) + ", outside the source");
            }
            if (key && inside32(sx) && inside32(sy)) {
                const uint32_t pixel = src.pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                if (keyed(bb.format(), pixel, *key)) {
                    violated(ctx, where + " changed from a source pixel equal to the colour key");
                }
            }
            if (mask != nullptr) {
                const int64_t mx = ml + i, my = mt + j;
                if (inside32(mx) && (mx < 0 || mx >= mask->width())) {
                    violated(ctx, where + " changed from mask column " + std::to_string(mx) + ", outside the mask");
                }
                if (inside32(my) && (my < 0 || my >= mask->height())) {
                    violated(ctx, where + " changed from mask row " + std::to_string(my) + ", outside the mask");
                }
            }
        }
    }
}

// The bytes of a surface's rows, padding excluded.
std::vector<uint8_t> row_bytes(const SoftwareSurface &s) {
    const std::size_t row = static_cast<std::size_t>(s.width()) * s.format().bytes_per_pixel();
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < s.height(); ++y) bytes.insert(bytes.end(), s.row(y), s.row(y) + row);
    return bytes;
}

void restore_row_bytes(SoftwareSurface &s, const std::vector<uint8_t> &bytes) {
    const std::size_t row = static_cast<std::size_t>(s.width()) * s.format().bytes_per_pixel();
    for (int32_t y = 0; y < s.height(); ++y) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row, s.row(y));
    }
}

bool is_draw_operation(const std::string &line) {
    return line.rfind("draw ", 0) == 0 || line.rfind("rectdraw ", 0) == 0 || line.rfind("fastdraw ", 0) == 0 ||
           line.rfind("fastrectdraw ", 0) == 0;
}

// The registry number a log line names ("access s2", "lock s0", ...), or -1.
int32_t named_surface(const std::string &line) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        if (word.size() >= 2 && word[0] == 's' && std::all_of(word.begin() + 1, word.end(), digit)) {
            return static_cast<int32_t>(std::stol(word.substr(1)));
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// One input

void run(const uint8_t *data, std::size_t size) {
    Input in(data, size);
    const World w = decode(in);
    Context ctx;
    ctx.world = &w;

    ReferenceHost host(static_cast<int32_t>(w.surfaces.size()));
    SoftwareSurface &bb = host.create_back_buffer(w.back.width, w.back.height, w.format.format, w.back.pitch);
    for (const SurfacePlan &p : w.surfaces) {
        host.add_surface(p.width, p.height, p.own_format ? p.own_format->format : w.format.format, p.pitch);
    }
    const auto count = static_cast<int32_t>(w.surfaces.size());

    PixelSource bytes(in.rest(), in.rest_size());
    fill(bb, bytes);
    for (int32_t n = 0; n < count; ++n) {
        SoftwareSurface &s = host.surface(n);
        const SurfacePlan &p = w.surfaces[static_cast<std::size_t>(n)];
        fill(s, bytes);
        if (p.key_mode == 1) s.set_color_key(s.width() > 0 && s.height() > 0 ? s.pixel(0, 0) : 0u);
        if (p.key_mode == 2) s.set_color_key(p.key);
        s.set_fail_get_color_key(p.fail_get_color_key);
        if (p.null_interface) host.set_null_surface_interface(n, true);
        if (p.reported_size) host.set_reported_size(n, p.reported_size->first, p.reported_size->second);
    }
    host.set_null_back_buffer(w.null_back_buffer);
    host.set_display_depth(w.depth);
    host.set_draw_result(w.draw_result);

    // The registry as the plug-in sees it.
    int32_t visible = count;
    bool configured = true;
    const intptr_t *words = host.record();
    std::vector<intptr_t> record(words, words + morvane::kRecordWordCount);
    intptr_t sdk_args[1] = {reinterpret_cast<intptr_t>(record.data())};
    switch (w.config) {
        case Config::kRecord: break;
        case Config::kFewerEntries:
            record[morvane::kRecordSurfaceCount] = w.recorded_count;
            visible = static_cast<int32_t>(std::max<intptr_t>(0, w.recorded_count));
            break;
        case Config::kNullRecord:
            sdk_args[0] = 0;
            configured = false;
            break;
        case Config::kNullArgs: configured = false; break;
    }
    if (SetScriptSDK(w.config == Config::kNullArgs ? nullptr : sdk_args) != 0) {
        violated(ctx, "SetScriptSDK did not return 0");
    }

    OutsideRows outside;
    outside.add(bb);
    for (int32_t n = 0; n < count; ++n) outside.add(host.surface(n));

    std::vector<std::vector<uint32_t>> registry_pixels;
    for (int32_t n = 0; n < count; ++n) registry_pixels.push_back(host.surface(n).pixels());

    bool fail_back_lock = w.back.fail_lock;
    std::vector<bool> fail_lock_now;
    for (const SurfacePlan &p : w.surfaces) fail_lock_now.push_back(p.fail_lock);
    for (std::size_t index = 0; index < w.calls.size(); ++index) {
        const CallPlan &call = w.calls[index];
        const CommandInfo &info = commands()[call.command];
        ctx.call_index = index;
        ctx.call = &call;
        ctx.log.clear();

        const int32_t s = arg_of(info, call.args, kS);
        switch (call.tweak) {
            case 1: fail_back_lock = !fail_back_lock; break;
            case 2:
                if (s >= 0 && s < count) fail_lock_now[static_cast<std::size_t>(s)].flip();
                break;
            case 3:
                fail_back_lock = false;
                std::fill(fail_lock_now.begin(), fail_lock_now.end(), false);
                break;
            default: break;
        }
        bb.set_fail_lock(fail_back_lock);
        ctx.locks = fail_back_lock ? " bb" : "";
        for (int32_t n = 0; n < count; ++n) {
            const bool fails = fail_lock_now[static_cast<std::size_t>(n)];
            host.surface(n).set_fail_lock(fails);
            if (fails) ctx.locks += " s" + std::to_string(n);
        }

        const std::vector<uint32_t> before = bb.pixels();
        const std::vector<uint8_t> before_bytes = row_bytes(bb);
        const int back_locks = bb.lock_calls();
        std::vector<int> hidden_locks;
        for (int32_t n = visible; n < count; ++n) hidden_locks.push_back(host.surface(n).lock_calls());
        // Exactly as many arguments as the layout names: a read past them is
        // a heap overflow.
        const std::unique_ptr<int32_t[]> args(new int32_t[call.args.size()]);
        std::copy(call.args.begin(), call.args.end(), args.get());

        host.log().clear();
        int32_t result = 0;
        {
            Poisoned guard(outside);
            result = info.function(args.get());
        }
        ctx.result = result;
        ctx.log = host.log().lines();

        // Memory and locking.
        auto settled = [&ctx](const SoftwareSurface &surface) {
            if (!surface.guards_intact()) violated(ctx, "guard bytes of " + surface.name() + " changed");
            if (surface.locked()) violated(ctx, surface.name() + " left locked");
            if (!surface.protocol_errors().empty()) {
                violated(ctx, "locking protocol breached: " + surface.protocol_errors().front());
            }
        };
        settled(bb);
        for (int32_t n = 0; n < count; ++n) settled(host.surface(n));
        for (int32_t n = 0; n < count; ++n) {
            if (host.surface(n).pixels() != registry_pixels[static_cast<std::size_t>(n)]) {
                violated(ctx, "registry surface s" + std::to_string(n) + " was written");
            }
        }

        // Registry entries the record does not name are never reached.
        for (const std::string &line : ctx.log) {
            const int32_t named = named_surface(line);
            if (named >= visible) violated(ctx, "host call on s" + std::to_string(named) + ", not in the registry");
        }
        for (int32_t n = visible; n < count; ++n) {
            if (host.surface(n).lock_calls() != hidden_locks[static_cast<std::size_t>(n - visible)]) {
                violated(ctx, "s" + std::to_string(n) + " locked though not in the registry");
            }
        }

        // The result.
        const bool drew_by_host = std::any_of(ctx.log.begin(), ctx.log.end(), is_draw_operation);
        if (drew_by_host) {
            if (result != w.draw_result) violated(ctx, "the draw operation's result was not returned unchanged");
        } else if (result != 0 && result != -1) {
            violated(ctx, "result neither 0 nor -1");
        }
        if (!configured) {
            if (!ctx.log.empty()) violated(ctx, "an unconfigured plug-in called the host");
            if (result != 0 && result != -1) violated(ctx, "unconfigured: result neither 0 nor -1");
        }
        if (has_role(info, kOpacity) && arg_of(info, call.args, kOpacity) < 1) {
            if (result != 0) violated(ctx, "opacity below 1 did not return 0");
            if (!ctx.log.empty()) violated(ctx, "opacity below 1 called the host");
        }
        // With every surface the command names reachable and lockable, only a
        // draw operation can make the result -1.
        const int32_t m = info.masked ? arg_of(info, call.args, kM) : s;
        auto healthy = [&](int32_t n) {
            return n >= 0 && n < visible && !w.surfaces[static_cast<std::size_t>(n)].null_interface &&
                   !fail_lock_now[static_cast<std::size_t>(n)];
        };
        if (configured && !w.null_back_buffer && !fail_back_lock && healthy(s) && healthy(m)) {
            if (result == -1 && !(drew_by_host && w.draw_result == -1)) {
                violated(ctx, "-1 although every surface could be reached and locked");
            }
        }

        // The back buffer.
        const std::vector<uint32_t> after = bb.pixels();
        if (!drew_by_host && after != before) {
            if (result == -1) violated(ctx, "back buffer changed by a command that returned -1");
            if (bb.lock_calls() - back_locks < 2) violated(ctx, "back buffer changed without a kernel locking it");
            const KernelShape k = kernel_shape(info, call.args, visible, [&](int32_t n) {
                const SurfacePlan &p = w.surfaces[static_cast<std::size_t>(n)];
                return p.reported_size ? *p.reported_size : std::make_pair(p.width, p.height);
            });
            if (!k.reaches) violated(ctx, "back buffer changed although no kernel could run");
            const SoftwareSurface &src = host.surface(k.source);
            const SoftwareSurface *mask = k.mask_surface >= 0 ? &host.surface(k.mask_surface) : nullptr;
            // A keyed command with a key that GetColorKey reports skips its pixels.
            std::optional<uint32_t> key;
            const SurfacePlan &sp = w.surfaces[static_cast<std::size_t>(k.source)];
            if (std::string(info.name).find("Fast") == std::string::npos && !sp.fail_get_color_key &&
                src.color_key() && *src.color_key() != 0xFFFFFFFFu) {
                key = src.color_key();
            }
            // Which pixels may change follows from the surfaces' sizes in the
            // back buffer's layout; for a surface of another format only the
            // memory checks above apply.
            const bool same_layout =
                !sp.own_format && (k.mask_surface < 0 || !w.surfaces[static_cast<std::size_t>(k.mask_surface)].own_format);
            if (same_layout) check_kernel_area(ctx, k, bb, before, after, src, mask, key);
        }

        // The pixel oracle: the call again from the same back buffer, at the
        // scalar level, must leave the same bytes.  Nothing else it changes
        // (the host's log and lock counts) is checked after this.
        const morvane::SimdLevel level = morvane::active_simd_level();
        if (level != morvane::SimdLevel::Scalar) {
            const std::vector<uint8_t> drawn = row_bytes(bb);
            restore_row_bytes(bb, before_bytes);
            morvane::set_simd_level_cap(morvane::SimdLevel::Scalar);
            {
                Poisoned guard(outside);
                info.function(args.get());
            }
            morvane::set_simd_level_cap(level);
            const std::vector<uint8_t> scalar = row_bytes(bb);
            if (scalar != drawn) {
                const auto differ = std::mismatch(drawn.begin(), drawn.end(), scalar.begin()).first - drawn.begin();
                const auto row = static_cast<std::ptrdiff_t>(bb.width()) * bb.format().bytes_per_pixel();
                violated(ctx, "back buffer differs from the scalar routines' at byte " + std::to_string(differ % row) +
                                  " of row " + std::to_string(differ / row) + " (" + simd_level_name(level) + ")");
            }
        }
    }

    // The plug-in must not keep this host, which is about to go.
    SetScriptSDK(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run(data, size);
    return 0;
}
