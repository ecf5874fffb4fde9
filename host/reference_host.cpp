// The host engine's side: surface objects and the main object, whose
// operations are member functions reached through the operation table, and
// the host record that describes them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/reference_host.h"

namespace refhost {
namespace detail {

struct HostState;

// Every host object carries a tag in each of its bases, so that an operation
// called on a wrong address (a wrong stride or adjustment) is refused instead
// of working on whatever lies there.
constexpr uint64_t kSurfaceIdentityTag = 0x5346414345494431ull;
constexpr uint64_t kSurfaceDrawingTag = 0x5346414345445257ull;
constexpr uint64_t kMainDisplayTag = 0x4D41494E44495350ull;
constexpr uint64_t kMainBuffersTag = 0x4D41494E42554646ull;

// First base of a surface object: its operations need no adjustment.
struct SurfaceIdentity {
    uint64_t tag = kSurfaceIdentityTag;
    // Not owned. It points at the HostState that holds the registry this object lies in, and the
    // drawing half reaches it through the same field.
    HostState *host = nullptr;
    // Index into both HostState::surfaces and HostState::settings, and the N of "sN" in the log.
    int32_t number = 0;

    // Gives null both for a wrong tag and for an injected null interface; only the second case
    // leaves a log line.
    DisplaySurface *access() noexcept;
    int32_t size(int32_t *width, int32_t *height) noexcept;
};

// Second base: its operations are reached with a nonzero adjustment.
struct SurfaceDrawing {
    // Differs from the identity tag on purpose: a draw called with adjustment 0 finds the identity
    // tag here and returns -1 instead of drawing.
    uint64_t tag = kSurfaceDrawingTag;

    int32_t draw(int32_t x, int32_t y) noexcept;
    int32_t rect_draw(int32_t x, int32_t y, Rect rect) noexcept;
    int32_t fast_draw(int32_t x, int32_t y) noexcept;
    int32_t fast_rect_draw(int32_t x, int32_t y, Rect rect) noexcept;

private:
    // Shared body of the four draw operations. A null rect means the whole surface, and keyed says
    // whether pixels equal to the source's colour key are skipped.
    int32_t run(const char *verb, int32_t x, int32_t y, const Rect *rect, bool keyed) noexcept;
};

// The order of the bases fixes the adjustment. With 8-byte pointers the first base takes 8 + 8 + 4
// bytes, padded to 24, so the drawing base starts at offset 24 and the object is 32 bytes long.
struct SurfaceObject : SurfaceIdentity, SurfaceDrawing {
    SurfaceObject(HostState *owner, int32_t n) {
        host = owner;
        number = n;
    }
};

struct MainDisplay {
    uint64_t tag = kMainDisplayTag;
    HostState *host = nullptr;

    int32_t display_depth() noexcept;
};

// Second base of the main object, so back_buffer() needs a nonzero adjustment while
// display_depth() needs none.
struct MainBuffers {
    uint64_t tag = kMainBuffersTag;

    DisplaySurface *back_buffer() noexcept;
};

struct MainObject : MainDisplay, MainBuffers {
    explicit MainObject(HostState *owner) { host = owner; }
};

// Turns &Base::method into the table entry for calls on a Derived object:
// the pointer to member converted to Derived is exactly {function, adjustment}.
template <typename Derived, typename Base, typename R, typename... Args>
HostOperationEntry operation_entry(R (Base::*method)(Args...) noexcept) {
    // The conversion to Derived makes the compiler work out the base's offset; without it the
    // adjustment would be 0 for a method of the second base too.
    R (Derived::*converted)(Args...) noexcept = method;
    static_assert(sizeof converted == sizeof(HostOperationEntry), "Itanium pointer-to-member layout");
    struct {
        uintptr_t function;
        intptr_t adjustment;
    } raw;
    // Copying the bytes is the way to see the two halves, as the language has no cast from a
    // pointer to member to integers.
    std::memcpy(&raw, &converted, sizeof raw);
#if defined(__arm__) || defined(__aarch64__) || defined(__wasm__)
    // ARM's variant (WebAssembly's too) keeps the virtual flag in bit 0 of a
    // doubled adjustment.
    if ((raw.adjustment & 1) != 0) throw std::logic_error("host operations must not be virtual");
    // The flag bit was found clear above, so halving gives the byte offset exactly: a stored 48
    // means an adjustment of 24.
    raw.adjustment /= 2;
#else
    // In this layout a virtual function is stored as 1 plus its vtable offset, so an odd value
    // would be no address a caller could jump to.
    if ((raw.function & 1) != 0) throw std::logic_error("host operations must not be virtual");
#endif
    HostOperationEntry entry;
    // The function half moves as raw bytes too, so its type in the table entry does not matter
    // here.
    std::memcpy(&entry.function, &raw.function, sizeof entry.function);
    entry.adjustment = raw.adjustment;
    return entry;
}

// The host's own statement of its table and record, in the published
// numbers; deliberately not taken from the plug-in's headers, so that a wrong
// number on either side makes the two disagree instead of mirroring.
enum OperationEntry : std::size_t {
    // These values are positions in the table, so a changed number moves the operation to another
    // slot. Slots without a name here stay null.
    kEntrySurfaceAccess = 0,
    kEntrySurfaceSize = 5,
    kEntryDraw = 8,
    kEntryRectDraw = 9,
    kEntryFastDraw = 10,
    kEntryFastRectDraw = 11,
    kEntryDisplayDepth = 42,
    kEntryBackBuffer = 52,
};
// Positions in record_words. Words 0 to 7 have a meaning; words 8 to 12 get filler values in
// record().
enum RecordWord : std::size_t {
    kWordOperationTable = 0,
    kWordFirstSurface = 1,
    kWordSurfaceCount = 2,
    kWordSurfaceStride = 3,
    kWordSecondArray = 4,
    kWordSecondArrayCount = 5,
    kWordSecondArrayStride = 6,
    kWordMainObject = 7,
    kRecordWords = 13,
};

// One more than the highest entry, 52. The constructor fills the table with at(), so an entry
// beyond this size throws instead of writing past the array.
constexpr std::size_t kOperationCount = 53;
constexpr std::size_t kRegistryAlignment = 64;
// Bytes between registry objects beyond their size, so that a plug-in that
// steps by the object size instead of the recorded stride is caught.  The
// stride is no multiple of the size on 32- or 64-bit builds either.
constexpr std::size_t kRegistryGap = 40;
// Slots without an object keep this byte, so a tag read from one is 0xCD eight times over, matches
// no tag constant and the call is refused.
constexpr uint8_t kRegistryFill = 0xCD;
constexpr intptr_t kSecondArrayCount = 4;
constexpr intptr_t kSecondArrayStride = 40;

// Memory from the aligned operator new must go back through the aligned operator delete with the
// same alignment. It frees bytes only; the destructors of the objects inside are run by
// ~HostState.
struct AlignedFree {
    void operator()(uint8_t *p) const { ::operator delete(p, std::align_val_t(kRegistryAlignment)); }
};

struct HostState {
    struct SurfaceSettings {
        // Empty means the size operation reports the real size. The value changes the report
        // alone: drawing still uses the surface's own width and height.
        std::optional<std::pair<int32_t, int32_t>> reported_size;
        bool null_interface = false;
    };

    HostState(int32_t registry_capacity, Backend surface_backend)
        : capacity(registry_capacity), backend(surface_backend), main(this) {
        if (capacity < 0) throw std::invalid_argument("negative registry capacity");
        // Rounds size plus gap up to the object's alignment so that each slot is aligned. With a
        // 32-byte object aligned to 8 this is (32 + 40 + 7) / 8 * 8 = 72.
        stride = (sizeof(SurfaceObject) + kRegistryGap + alignof(SurfaceObject) - 1) / alignof(SurfaceObject) *
                 alignof(SurfaceObject);
        // The whole block is allocated at once and does not grow, so object addresses given to the
        // plug-in stay valid while surfaces are added. A capacity of 0 still gets one byte.
        const std::size_t bytes = std::max<std::size_t>(1, stride * static_cast<std::size_t>(capacity));
        registry.reset(static_cast<uint8_t *>(::operator new(bytes, std::align_val_t(kRegistryAlignment))));
        std::memset(registry.get(), kRegistryFill, bytes);
        second_array.assign(static_cast<std::size_t>(kSecondArrayCount * kSecondArrayStride), 0x5E);

        // Entries the host does not offer are null with adjustment 0; the lines below overwrite
        // the eight it does offer.
        table.fill(HostOperationEntry{nullptr, 0});
        table.at(kEntrySurfaceAccess) = operation_entry<SurfaceObject>(&SurfaceIdentity::access);
        table.at(kEntrySurfaceSize) = operation_entry<SurfaceObject>(&SurfaceIdentity::size);
        table.at(kEntryDraw) = operation_entry<SurfaceObject>(&SurfaceDrawing::draw);
        table.at(kEntryRectDraw) = operation_entry<SurfaceObject>(&SurfaceDrawing::rect_draw);
        table.at(kEntryFastDraw) = operation_entry<SurfaceObject>(&SurfaceDrawing::fast_draw);
        table.at(kEntryFastRectDraw) = operation_entry<SurfaceObject>(&SurfaceDrawing::fast_rect_draw);
        table.at(kEntryDisplayDepth) = operation_entry<MainObject>(&MainDisplay::display_depth);
        table.at(kEntryBackBuffer) = operation_entry<MainObject>(&MainBuffers::back_buffer);
        // Guards the test's purpose: if the drawing base ever landed at offset 0, a plug-in that
        // ignores adjustments would pass unnoticed.
        if (table[kEntryDraw].adjustment == 0) {
            throw std::logic_error("the drawing operations were meant to need an adjustment");
        }
    }

    ~HostState() {
        // Only slots below count hold constructed objects. This runs before the members are
        // destroyed, so the registry memory is still there.
        for (int32_t n = 0; n < count; ++n) object(n)->~SurfaceObject();
    }

    HostState(const HostState &) = delete;
    HostState &operator=(const HostState &) = delete;

    // Plain address arithmetic without a range check; add_surface() relies on that to get the slot
    // at index count before the object exists.
    SurfaceObject *object(int32_t n) const {
        return static_cast<SurfaceObject *>(static_cast<void *>(registry.get() + stride * static_cast<std::size_t>(n)));
    }

    void check_number(int32_t n) const {
        // Compares with count, not capacity, so a slot that is reserved but still empty is refused
        // as well.
        if (n < 0 || n >= count) throw std::out_of_range("no registry surface " + std::to_string(n));
    }

    // The host's own drawing: the rectangle (or the whole surface) copied
    // pixel for pixel to (x, y), kept inside the source and the back buffer.
    // 0, or the error of a DirectDraw blit.
    int32_t copy_to_back_buffer(int32_t number, int32_t x, int32_t y, const Rect *rect, bool keyed) {
        // Without a back buffer a draw does nothing and counts as a success, so the caller goes on
        // to return the configured draw result.
        if (!back) return 0;
        const SoftwareSurface &src = *surfaces[static_cast<std::size_t>(number)];
        // Kept in 64 bits because left - x can leave the 32-bit range when the plug-in passes
        // extreme coordinates.
        const int64_t left = rect ? rect->left : 0;
        const int64_t top = rect ? rect->top : 0;
        const int64_t right = rect ? rect->right : src.width();
        const int64_t bottom = rect ? rect->bottom : src.height();
        // Source pixel (sx, sy) lands on (x + sx - left, y + sy - top).
        const int64_t sx0 = std::max({left, int64_t{0}, left - x});
        // Example: a source 100 wide drawn whole at x = -20 on a back buffer 50 wide gives sx0 =
        // max(0, 0, 20) = 20 and sx1 = min(100, 100, 70) = 70, so 50 pixels land at 0 to 49.
        const int64_t sx1 = std::min({right, int64_t{src.width()}, left - x + back->width()});
        const int64_t sy0 = std::max({top, int64_t{0}, top - y});
        const int64_t sy1 = std::min({bottom, int64_t{src.height()}, top - y + back->height()});

#if defined(_WIN32)
        if (back->backend() == Backend::DirectDraw) {
            // An empty clip is a success; returning here keeps an inverted rectangle away from
            // DirectDraw, which would report an error for it.
            if (sx0 >= sx1 || sy0 >= sy1) return 0;
            SoftwareSurface &source = *surfaces[static_cast<std::size_t>(number)];
            RECT from{static_cast<LONG>(sx0), static_cast<LONG>(sy0), static_cast<LONG>(sx1), static_cast<LONG>(sy1)};
            // Clipping has made both values zero or more, so the casts to DWORD below keep them.
            const LONG to_x = static_cast<LONG>(x + sx0 - left), to_y = static_cast<LONG>(y + sy0 - top);
            IDirectDrawSurface *target = back->interface();
            if (!keyed) {
                return static_cast<int32_t>(target->BltFast(static_cast<DWORD>(to_x), static_cast<DWORD>(to_y),
                                                            source.interface(), &from,
                                                            DDBLTFAST_WAIT | DDBLTFAST_NOCOLORKEY));
            }
            // The key as the real surface has it now.
            DDCOLORKEY key{};
            // A surface whose key was removed makes GetColorKey fail, and the blit then copies
            // every pixel, as the software path does for an empty key.
            const bool has_key = SUCCEEDED(source.interface()->GetColorKey(DDCKEY_SRCBLT, &key));
            RECT to{to_x, to_y, to_x + (from.right - from.left), to_y + (from.bottom - from.top)};
            return static_cast<int32_t>(
                target->Blt(&to, source.interface(), &from, DDBLT_WAIT | (has_key ? DDBLT_KEYSRC : 0), nullptr));
        }
#endif
        const uint32_t bpp = src.format().bytes_per_pixel();
        // Two bytes give 0xFFFF. Four bytes are a case of their own because shifting a 32-bit one
        // by 32 is undefined.
        const uint32_t value_mask = bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
        const std::optional<uint32_t> key = src.color_key();
        const bool skip_keyed = keyed && key.has_value();
        // Compares the pixel size, not the masks: values are copied as they are, with no
        // conversion between formats.
        if (bpp == back->format().bytes_per_pixel() && bpp <= 4) {
            // The same bytes as the pixel-by-pixel copy below, a row at a
            // time: a full-screen picture is drawn on every preview run.
            const std::size_t span = sx0 < sx1 ? static_cast<std::size_t>(sx1 - sx0) * bpp : 0;
            // A span of 0 ends the loop at once. The span is set to 0 when the columns are clipped
            // away, since a negative difference would become a huge size.
            for (int64_t sy = sy0; sy < sy1 && span != 0; ++sy) {
                const uint8_t *from = src.row(static_cast<int32_t>(sy)) + static_cast<std::size_t>(sx0) * bpp;
                uint8_t *to = back->row(static_cast<int32_t>(y + sy - top)) +
                              static_cast<std::size_t>(x + sx0 - left) * bpp;
                if (!skip_keyed) {
                    std::memcpy(to, from, span);
                    continue;
                }
                // Key and pixel are both cut to the pixel's width, so a 16-bit surface with key
                // 0x1F81F skips the pixels 0xF81F.
                const uint32_t skipped = *key & value_mask;
                for (std::size_t at = 0; at < span; at += bpp) {
                    uint32_t value = 0;
                    for (uint32_t i = 0; i < bpp; ++i) value |= static_cast<uint32_t>(from[at + i]) << (8 * i);
                    if (value != skipped) std::memcpy(to + at, from + at, bpp);
                }
            }
            return 0;
        }
        // Reached when the pixel sizes differ. set_pixel() writes the low bytes of the value, so
        // 0x12345678 becomes 0x5678 on a 16-bit back buffer, and a narrower value is widened with
        // zeros.
        for (int64_t sy = sy0; sy < sy1; ++sy) {
            for (int64_t sx = sx0; sx < sx1; ++sx) {
                const uint32_t value = src.pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                if (skip_keyed && (value & value_mask) == (*key & value_mask)) continue;
                back->set_pixel(static_cast<int32_t>(x + sx - left), static_cast<int32_t>(y + sy - top), value);
            }
        }
        return 0;
    }

    // Fixed at construction, since the registry block is sized from it.
    int32_t capacity;
    Backend backend;
    std::size_t stride = 0;
    // Raw storage: add_surface() constructs the objects in place, and the deleter does not know
    // about them.
    std::unique_ptr<uint8_t, AlignedFree> registry;
    // Number of constructed objects; surfaces and settings have an entry for each of the same
    // numbers.
    int32_t count = 0;
    std::vector<std::unique_ptr<SoftwareSurface>> surfaces;
    std::vector<SurfaceSettings> settings;
    std::unique_ptr<SoftwareSurface> back;
    // A direct member, so its address stays the same for the life of this uncopyable host and can
    // be given out in the record.
    MainObject main;
    std::vector<uint8_t> second_array;  // words 4 to 6; the plug-in does not use it
    std::array<HostOperationEntry, kOperationCount> table{};
    std::array<intptr_t, kRecordWords> record_words{};
    // Kept here rather than on the stack of configure(), so the argument array outlives the
    // SetScriptSDK call.
    std::array<intptr_t, 1> sdk_args{};
    CallLog log;
    std::optional<int32_t> display_depth;
    // Returned by the draw operations after the drawing is done, unless the blit itself failed.
    int32_t draw_result = 0;
    bool null_back_buffer = false;
};

DisplaySurface *SurfaceIdentity::access() noexcept {
    if (tag != kSurfaceIdentityTag) return nullptr;
    try {
        // The test avoids building the string when recording is off. Logging comes before the null
        // check, so an access that is made to fail is still in the log.
        if (host->log.recording()) host->log.add("access s" + std::to_string(number));
        if (host->settings[static_cast<std::size_t>(number)].null_interface) return nullptr;
        return host->surfaces[static_cast<std::size_t>(number)]->interface();
    } catch (...) {
        return nullptr;
    }
}

int32_t SurfaceIdentity::size(int32_t *width, int32_t *height) noexcept {
    if (tag != kSurfaceIdentityTag) return -1;
    try {
        if (host->log.recording()) host->log.add("size s" + std::to_string(number));
        const SoftwareSurface &surface = *host->surfaces[static_cast<std::size_t>(number)];
        const auto &reported = host->settings[static_cast<std::size_t>(number)].reported_size;
        // Either pointer may be null; the other value is still stored.
        if (width != nullptr) *width = reported ? reported->first : surface.width();
        if (height != nullptr) *height = reported ? reported->second : surface.height();
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t SurfaceDrawing::run(const char *verb, int32_t x, int32_t y, const Rect *rect, bool keyed) noexcept {
    // Must come before the downcast: from a wrong address the cast would only yield another wrong
    // address.
    if (tag != kSurfaceDrawingTag) return -1;
    // A SurfaceDrawing only ever exists as part of a SurfaceObject.
    SurfaceObject &self = static_cast<SurfaceObject &>(*this);
    // The cast steps back by the base's offset; checking the first base's tag as well proves that
    // both halves belong to a real object.
    if (self.SurfaceIdentity::tag != kSurfaceIdentityTag) return -1;
    try {
        HostState &host = *self.host;
        if (host.log.recording()) {
            std::string line = std::string(verb) + " s" + std::to_string(self.number) + " " + std::to_string(x) +
                               " " + std::to_string(y);
            if (rect != nullptr) {
                line += " " + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
                        std::to_string(rect->right) + " " + std::to_string(rect->bottom);
            }
            host.log.add(std::move(line));
        }
        const int32_t drawn = host.copy_to_back_buffer(self.number, x, y, rect, keyed);
        // A blit's own error wins over the configured result. With the default of 0, a successful
        // draw returns 0.
        return drawn != 0 ? drawn : host.draw_result;
    } catch (...) {
        // The operations are noexcept, so an exception that got past this point would end the
        // process.
        return -1;
    }
}

int32_t SurfaceDrawing::draw(int32_t x, int32_t y) noexcept { return run("draw", x, y, nullptr, true); }
int32_t SurfaceDrawing::rect_draw(int32_t x, int32_t y, Rect rect) noexcept {
    // The rectangle came by value, so its address is good for as long as run() needs it.
    return run("rectdraw", x, y, &rect, true);
}
int32_t SurfaceDrawing::fast_draw(int32_t x, int32_t y) noexcept { return run("fastdraw", x, y, nullptr, false); }
int32_t SurfaceDrawing::fast_rect_draw(int32_t x, int32_t y, Rect rect) noexcept {
    return run("fastrectdraw", x, y, &rect, false);
}

int32_t MainDisplay::display_depth() noexcept {
    if (tag != kMainDisplayTag) return -1;
    try {
        if (host->log.recording()) host->log.add("depth");
        // A configured depth wins, then the back buffer's bits, then 32. The bits are passed on as
        // stated, so a 5-5-5 buffer reports 16, not 15.
        if (host->display_depth) return *host->display_depth;
        return host->back ? static_cast<int32_t>(host->back->format().bits) : 32;
    } catch (...) {
        return -1;
    }
}

DisplaySurface *MainBuffers::back_buffer() noexcept {
    if (tag != kMainBuffersTag) return nullptr;
    MainObject &self = static_cast<MainObject &>(*this);
    if (self.MainDisplay::tag != kMainDisplayTag) return nullptr;
    try {
        HostState &host = *self.host;
        if (host.log.recording()) host.log.add("backbuffer");
        // Answers null in two cases, when the fault is injected and when no back buffer was
        // created. Both are logged first.
        if (host.null_back_buffer || !host.back) return nullptr;
        return host.back->interface();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace detail

// Gives HostState the private name the header declares, while the objects in detail can keep using
// HostState itself.
struct ReferenceHost::Impl : detail::HostState {
    using detail::HostState::HostState;
};

ReferenceHost::ReferenceHost(int32_t capacity, Backend backend) : impl_(std::make_unique<Impl>(capacity, backend)) {}

Backend ReferenceHost::backend() const { return impl_->backend; }

ReferenceHost::~ReferenceHost() = default;

SoftwareSurface &ReferenceHost::create_back_buffer(int32_t width, int32_t height, PixelFormat format,
                                                   int32_t pitch) {
    // The new surface is complete before the old one is dropped, so a failing construction leaves
    // the old back buffer in place. After a success, references to the old one are dead.
    impl_->back = std::make_unique<SoftwareSurface>("bb", width, height, format, pitch, &impl_->log, impl_->backend);
    return *impl_->back;
}

SoftwareSurface &ReferenceHost::back_buffer() {
    if (!impl_->back) throw std::logic_error("no back buffer has been created");
    return *impl_->back;
}

int32_t ReferenceHost::add_surface(int32_t width, int32_t height, PixelFormat format, int32_t pitch) {
    Impl &h = *impl_;
    if (h.count >= h.capacity) throw std::length_error("the surface registry is full");
    const int32_t number = h.count;
    // The vector holds pointers, so a reference from surface() survives the vector's growth.
    h.surfaces.push_back(
        std::make_unique<SoftwareSurface>("s" + std::to_string(number), width, height, format, pitch, &h.log, h.backend));
    h.settings.emplace_back();
    // Constructs into the reserved slot, overwriting the fill pattern there.
    new (static_cast<void *>(h.object(number))) detail::SurfaceObject(&h, number);
    // Raised last, since the destructor and check_number() take every slot below count for a
    // finished object.
    ++h.count;
    return number;
}

SoftwareSurface &ReferenceHost::surface(int32_t number) {
    impl_->check_number(number);
    return *impl_->surfaces[static_cast<std::size_t>(number)];
}

int32_t ReferenceHost::surface_count() const { return impl_->count; }

const intptr_t *ReferenceHost::record() {
    Impl &h = *impl_;
    auto address = [](const void *p) { return reinterpret_cast<intptr_t>(p); };
    using namespace detail;
    // Each call rewrites the same array, so a plug-in that kept the pointer sees the new words,
    // and the pointer stays the same between calls.
    h.record_words[kWordOperationTable] = address(h.table.data());
    h.record_words[kWordFirstSurface] = address(h.registry.get());
    h.record_words[kWordSurfaceCount] = h.count;
    h.record_words[kWordSurfaceStride] = static_cast<intptr_t>(h.stride);
    h.record_words[kWordSecondArray] = address(h.second_array.data());
    h.record_words[kWordSecondArrayCount] = kSecondArrayCount;
    h.record_words[kWordSecondArrayStride] = kSecondArrayStride;
    h.record_words[kWordMainObject] = address(&h.main);
    // Word 8 becomes 0x7E57F008 and so on. The values are nonzero, differ from each other and fit
    // a 32-bit intptr_t.
    for (std::size_t i = kWordMainObject + 1; i < kRecordWords; ++i) {
        h.record_words[i] = static_cast<intptr_t>(0x7E57F000 + i);  // words the plug-in does not read
    }
    return h.record_words.data();
}

int32_t ReferenceHost::configure(const PluginBinding &plugin) { return configure(plugin.set_script_sdk); }

int32_t ReferenceHost::configure(int32_t (*set_script_sdk)(const intptr_t *args)) {
    // A plug-in without this function, as PluginBinding allows, is reported by an exception rather
    // than by a call through null.
    if (set_script_sdk == nullptr) throw std::invalid_argument("the plug-in has no SetScriptSDK");
    // Calls record() afresh, so the plug-in gets the surfaces as they are now.
    impl_->sdk_args[0] = reinterpret_cast<intptr_t>(record());
    return set_script_sdk(impl_->sdk_args.data());
}

intptr_t ReferenceHost::surface_object_address(int32_t number) const {
    impl_->check_number(number);
    return reinterpret_cast<intptr_t>(impl_->object(number));
}

intptr_t ReferenceHost::surface_stride() const { return static_cast<intptr_t>(impl_->stride); }

intptr_t ReferenceHost::surface_object_size() const { return static_cast<intptr_t>(sizeof(detail::SurfaceObject)); }

const HostOperationEntry *ReferenceHost::operation_table() const { return impl_->table.data(); }

intptr_t ReferenceHost::main_object_address() const { return reinterpret_cast<intptr_t>(&impl_->main); }

// An empty value brings back the depth taken from the back buffer.
void ReferenceHost::set_display_depth(std::optional<int32_t> bits) { impl_->display_depth = bits; }

void ReferenceHost::set_draw_result(int32_t result) { impl_->draw_result = result; }

void ReferenceHost::set_reported_size(int32_t number, int32_t width, int32_t height) {
    impl_->check_number(number);
    impl_->settings[static_cast<std::size_t>(number)].reported_size = std::make_pair(width, height);
}

void ReferenceHost::set_null_back_buffer(bool null_interface) { impl_->null_back_buffer = null_interface; }

// Affects only the access operation; size and draw calls on this surface go on working.
void ReferenceHost::set_null_surface_interface(int32_t number, bool null_interface) {
    impl_->check_number(number);
    impl_->settings[static_cast<std::size_t>(number)].null_interface = null_interface;
}

bool ReferenceHost::null_surface_interface(int32_t number) const {
    impl_->check_number(number);
    return impl_->settings[static_cast<std::size_t>(number)].null_interface;
}

CallLog &ReferenceHost::log() { return impl_->log; }

}  // namespace refhost
