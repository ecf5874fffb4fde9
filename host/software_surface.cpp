// Software surfaces: pixel memory with guard bands, and the portable surface
// interface (GetColorKey, Lock, Unlock) that the plug-in calls on them.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "host/reference_host.h"

namespace refhost {

// ---------------------------------------------------------------------------
// PixelFormat

PixelFormat PixelFormat::indexed8() { return PixelFormat{8, 0, 0, 0}; }
PixelFormat PixelFormat::rgb565() { return PixelFormat{16, 0xF800, 0x07E0, 0x001F}; }
PixelFormat PixelFormat::rgb555() { return PixelFormat{16, 0x7C00, 0x03E0, 0x001F}; }
// Shares its masks with xrgb8888(); the bit count alone tells the two apart.
PixelFormat PixelFormat::rgb24() { return PixelFormat{24, 0xFF0000, 0xFF00, 0xFF}; }
PixelFormat PixelFormat::xrgb8888() { return PixelFormat{32, 0xFF0000, 0xFF00, 0xFF}; }
PixelFormat PixelFormat::masks32(uint32_t r, uint32_t g, uint32_t b) { return PixelFormat{32, r, g, b}; }

// Rounds up, so 24 bits give 3 bytes and 15 bits give 2. The lower bound of 1 keeps a format of 0
// bits from producing pixels without any bytes.
uint32_t PixelFormat::bytes_per_pixel() const { return std::max<uint32_t>(1, (bits + 7) / 8); }

// ---------------------------------------------------------------------------
// CallLog

void CallLog::add(std::string line) {
    // With recording off the line is dropped and the echo is not called either.
    if (!recording_) return;
    lines_.push_back(std::move(line));
    // The echo gets the stored copy, because the parameter was moved from on the line above.
    if (echo_) echo_(lines_.back());
}

// Empties the lines only; the echo and the recording switch stay as they were.
void CallLog::clear() { lines_.clear(); }

const std::vector<std::string> &CallLog::lines() const { return lines_; }

void CallLog::set_echo(std::function<void(const std::string &)> echo) { echo_ = std::move(echo); }

void CallLog::set_recording(bool on) { recording_ = on; }

bool CallLog::recording() const { return recording_; }

// ---------------------------------------------------------------------------
// Backends

#if defined(_WIN32)
namespace directdraw {

std::string hex(HRESULT status) {
    char text[16];
    // "0x" and eight digits with the terminator need 11 bytes, so the buffer has room to spare.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

// One DirectDraw object for the process, windowless, made on first use.
IDirectDraw *device() {
    // The initialiser runs once and its result is shared. If it throws, the static stays
    // uninitialised and the next call tries again.
    static IDirectDraw *const object = [] {
        IDirectDraw *dd = nullptr;
        HRESULT status = DirectDrawCreate(nullptr, &dd, nullptr);
        if (FAILED(status)) throw std::runtime_error("DirectDrawCreate failed: " + hex(status));
        // DirectDraw wants a cooperative level before it creates surfaces, and DDSCL_NORMAL is the
        // one that works without a window.
        status = dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        if (FAILED(status)) throw std::runtime_error("SetCooperativeLevel failed: " + hex(status));
        return dd;
    }();
    return object;
}

// On success the caller owns one reference and has to Release it. On failure the result is null
// and *status says why.
IDirectDrawSurface *create_surface(int32_t width, int32_t height, const PixelFormat &format, HRESULT *status) {
    DDSURFACEDESC desc = directdraw_surface_description(width, height, format);
    IDirectDrawSurface *surface = nullptr;
    *status = device()->CreateSurface(&desc, &surface, nullptr);
    return SUCCEEDED(*status) ? surface : nullptr;
}

}  // namespace directdraw

DDSURFACEDESC directdraw_surface_description(int32_t width, int32_t height, const PixelFormat &format) {
    // Clears the description first, so that the fields not set below reach DirectDraw as zeros.
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    // Names the fields that are valid. The pitch is not among them, which leaves its choice to
    // DirectDraw; the constructor reads it back with a lock.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    pf.dwSize = sizeof pf;
    // An 8-bit surface has to be marked as palette-indexed; the bit count alone does not say so.
    pf.dwFlags = format.bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
    pf.dwRGBBitCount = format.bits;
    pf.dwRBitMask = format.r_mask;
    pf.dwGBitMask = format.g_mask;
    pf.dwBBitMask = format.b_mask;
    return desc;
}
#endif

Backend default_backend() {
    const char *name = std::getenv("MORVANE_HOST_BACKEND");
    // Unset, empty and "software" all mean the same, so clearing the variable is enough to get the
    // default.
    if (name == nullptr || *name == '\0' || std::strcmp(name, "software") == 0) return Backend::Software;
#if defined(_WIN32)
    if (std::strcmp(name, "directdraw") == 0) return Backend::DirectDraw;
#endif
    // Outside Windows "directdraw" ends up here too, so a test run cannot silently use a backend
    // other than the one asked for.
    throw std::runtime_error(std::string("MORVANE_HOST_BACKEND=") + name + " is no backend of this build");
}

const char *backend_name(Backend backend) { return backend == Backend::DirectDraw ? "directdraw" : "software"; }

bool backend_supports(Backend backend, const PixelFormat &format) {
    if (backend == Backend::Software) return true;
#if defined(_WIN32)
    // Asked once per format: a probe surface costs as much as a real one.
    struct Known {
        // The format as it was asked for. All four fields are compared, since 5-6-5 and 5-5-5
        // differ in their masks only.
        PixelFormat format;
        bool made;
    };
    static std::vector<Known> known;
    for (const Known &k : known) {
        if (k.format.bits == format.bits && k.format.r_mask == format.r_mask && k.format.g_mask == format.g_mask &&
            k.format.b_mask == format.b_mask) {
            return k.made;
        }
    }
    HRESULT status = DD_OK;
    // A surface of one pixel is enough to learn whether the format is accepted; it is released at
    // once.
    IDirectDrawSurface *probe = directdraw::create_surface(1, 1, format, &status);
    if (probe != nullptr) probe->Release();
    // Refusals are remembered as well, so an unsupported format is not tried again.
    known.push_back({format, probe != nullptr});
    return probe != nullptr;
#else
    static_cast<void>(format);
    return false;
#endif
}

// ---------------------------------------------------------------------------
// SoftwareSurface

namespace {

// Equal to the memory alignment, so the pixel rows that follow the front band start on an aligned
// address as well.
constexpr std::size_t kGuardBand = 64;  // bytes before and after the pixel memory
constexpr std::size_t kMemoryAlignment = 64;

// Position-dependent, so that bytes copied from one guard area into another
// are noticed too.
uint8_t guard_byte(std::size_t offset) { return static_cast<uint8_t>(0xA5u ^ (offset * 0x3Bu)); }

struct AlignedDelete {
    void operator()(uint8_t *p) const { ::operator delete(p, std::align_val_t(kMemoryAlignment)); }
};

}  // namespace

struct SoftwareSurface::Impl {
#if defined(_WIN32)
    // The platform's COM interface: the three methods the plug-in calls go
    // to the software surface, every other one reports DDERR_UNSUPPORTED.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // COM objects are released, never deleted through the base
    class Interface final : public IDirectDrawSurface {
    public:
        // The way back from the interface to the surface's state, set by the SoftwareSurface
        // constructor. The three working methods reach everything through it.
        Impl *owner = nullptr;

        STDMETHOD(QueryInterface)(REFIID riid, void **object) override {
            if (object == nullptr) return E_POINTER;
            if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectDrawSurface)) {
                *object = this;
                // By COM's rules a pointer handed out by QueryInterface carries its own reference,
                // which the caller releases.
                AddRef();
                return S_OK;
            }
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The software surface owns the object; references only count.
        STDMETHOD_(ULONG, AddRef)() override { return ++references; }
        // The count stops at 1 and nothing is deleted here, so one Release too many by the plug-in
        // cannot destroy the surface.
        STDMETHOD_(ULONG, Release)() override { return references > 1 ? --references : 1; }

        STDMETHOD(GetColorKey)(DWORD flags, LPDDCOLORKEY key) override {
            // Forwards to the same static function that the method table uses on other platforms,
            // so both builds share one behaviour.
            return Impl::get_color_key(this, static_cast<uint32_t>(flags), key);
        }
        STDMETHOD(Lock)(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) override {
            return Impl::lock(this, rect, desc, static_cast<uint32_t>(flags), event);
        }
        STDMETHOD(Unlock)(LPVOID rect) override { return Impl::unlock(this, rect); }

        STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(AddOverlayDirtyRect)(LPRECT) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(Blt)(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(BltBatch)(LPDDBLTBATCH, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(BltFast)(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(DeleteAttachedSurface)(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(EnumAttachedSurfaces)(LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(EnumOverlayZOrders)(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(Flip)(LPDIRECTDRAWSURFACE, DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetAttachedSurface)(LPDDSCAPS, LPDIRECTDRAWSURFACE *) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetBltStatus)(DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetCaps)(LPDDSCAPS) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER *) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetDC)(HDC *) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetFlipStatus)(DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetOverlayPosition)(LPLONG, LPLONG) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE *) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(Initialize)(LPDIRECTDRAW, LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(IsLost)() override { return DDERR_UNSUPPORTED; }
        STDMETHOD(ReleaseDC)(HDC) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(Restore)() override { return DDERR_UNSUPPORTED; }
        STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(SetColorKey)(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(SetOverlayPosition)(LONG, LONG) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(UpdateOverlay)(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override {
            return DDERR_UNSUPPORTED;
        }
        STDMETHOD(UpdateOverlayDisplay)(DWORD) override { return DDERR_UNSUPPORTED; }
        STDMETHOD(UpdateOverlayZOrder)(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }

    private:
        ULONG references = 1;
    };
#pragma GCC diagnostic pop

    DisplaySurface *handle() { return &iface; }
    // Valid only for pointers that came from handle(). An interface of a real DirectDraw surface
    // has no owner field behind it.
    static Impl *from(DisplaySurface *self) { return static_cast<Interface *>(self)->owner; }
#else
    // The interface handed to the plug-in; `base` must stay the first member
    // so that a DisplaySurface* leads back here.
    struct Interface {
        DisplaySurface base;
        Impl *owner;
    };

    DisplaySurface *handle() { return &iface.base; }
    static Impl *from(DisplaySurface *self) { return reinterpret_cast<Interface *>(self)->owner; }
#endif

    Interface iface{};
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // Signed: negative for a bottom-up surface, where each next row lies at a lower address.
    int32_t pitch = 0;
    PixelFormat format;
    // Not owned and may be null, in which case nothing is logged.
    CallLog *log = nullptr;

    Backend backend = Backend::Software;
    std::unique_ptr<uint8_t, AlignedDelete> memory;  // software surfaces
    uint8_t *region = nullptr;    // first byte of the guarded memory
    std::size_t band = 0;         // guard bytes before and after the rows
    std::size_t memory_size = 0;  // band + |pitch| * height + band
    std::size_t row_bytes = 0;    // width * bytes_per_pixel
    // Distance between neighbouring rows in memory whatever their direction; is_guard() and the
    // guard writing count with this one.
    std::size_t abs_pitch = 0;
    // Address of the top row's first pixel. In a bottom-up surface that is the start of the last
    // row in memory, not the start of the pixel area.
    uint8_t *top_left = nullptr;
#if defined(_WIN32)
    IDirectDrawSurface *real = nullptr;  // DirectDraw surfaces
    bool holding_lock = false;           // the host's own lock, held to make the plug-in's fail

    ~Impl() {
        if (real == nullptr) return;
        // The host's own lock has to be undone before the reference is given up.
        if (holding_lock) real->Unlock(nullptr);
        real->Release();
    }

    // The key as DirectDraw should report it: none while GetColorKey is to fail.
    void apply_color_key() {
        if (real == nullptr) return;
        if (color_key && !fail_get_color_key) {
            // DirectDraw keys are ranges; the same value at both ends selects exactly one colour.
            DDCOLORKEY key{*color_key, *color_key};
            real->SetColorKey(DDCKEY_SRCBLT, &key);
        } else {
            // A null key removes the one that is set, after which GetColorKey on the real surface
            // fails, as the injected fault requires.
            real->SetColorKey(DDCKEY_SRCBLT, nullptr);
        }
    }
#endif

    std::optional<uint32_t> color_key;
    // State of the software backend only; a DirectDraw surface is asked directly in locked().
    bool is_locked = false;
    int lock_count = 0;
    int unlock_count = 0;
    bool fail_lock = false;
    bool fail_get_color_key = false;
    std::vector<std::string> protocol_errors;

    // Callers test this before they build a line, so a run without recording pays for no strings.
    bool logging() const { return log != nullptr && log->recording(); }
    void note(const std::string &line) {
        if (logging()) log->add(line);
    }

    // A breach is collected for the test to read later. Whether the call then fails is decided by
    // the caller.
    void breach(const std::string &what) { protocol_errors.push_back(what); }

    bool is_guard(std::size_t offset) const {
        // Also protects the remainder below: a surface without rows, or one with a pitch of 0,
        // consists of the two bands alone, so the division is not reached.
        if (offset < band || offset >= memory_size - band) return true;
        // With a band of 64, rows of 9 bytes and a pitch of 12, offset 73 gives 9 and is padding,
        // while offset 76 gives 0 and is the next row's first pixel.
        return (offset - band) % abs_pitch >= row_bytes;
    }

    uint8_t *pixel_address(int32_t x, int32_t y) const {
        if (x < 0 || x >= width || y < 0 || y >= height) throw std::out_of_range("pixel outside the surface " + name);
        // The signed pitch covers both directions. With height 3 and pitch -16 the top row lies 32
        // bytes into the pixel area, row 1 at 16 and row 2 at 0. The product is formed in
        // ptrdiff_t, so it does not overflow 32 bits on a 64-bit build.
        return top_left + static_cast<std::ptrdiff_t>(y) * pitch +
               static_cast<std::ptrdiff_t>(x) * static_cast<std::ptrdiff_t>(format.bytes_per_pixel());
    }

    // A pixel value is 32 bits, so bytes past the fourth cannot be part of it; shifting them in
    // would shift by 32 or more, which is undefined.
    std::size_t value_bytes() const { return std::min<std::size_t>(format.bytes_per_pixel(), 4); }

    // The three surface methods.  They are called by the plug-in and must not throw.
    static int32_t get_color_key(DisplaySurface *self, uint32_t flags, DDCOLORKEY *key) noexcept;
    static int32_t lock(DisplaySurface *self, Rect *rect, DDSURFACEDESC *desc, uint32_t flags, void *event) noexcept;
    static int32_t unlock(DisplaySurface *self, void *rect) noexcept;
#if !defined(_WIN32)
    // One table serves all surfaces, since the methods find their surface through the self
    // argument.
    static const DisplaySurfaceMethods methods;
#endif
};

#if !defined(_WIN32)
const DisplaySurfaceMethods SoftwareSurface::Impl::methods = {&get_color_key, &lock, &unlock};
#endif

namespace {

// Nonzero results, as the platform's error codes would be.
#if defined(_WIN32)
constexpr int32_t kFailed = static_cast<int32_t>(DDERR_GENERIC);
#else
// Callers are only promised a nonzero result on failure.
constexpr int32_t kFailed = -1;
#endif

// The surface description as the host publishes it, byte by byte: 32-bit
// fields, the surface pointer at the first pointer-aligned offset after
// dwReserved, and every later field moved by that pointer's extra width.
// Written here from the published offsets, not through the plug-in's
// structure, so that a field swapped on either side shows.
namespace desc {
constexpr bool kWide = sizeof(void *) == 8;
constexpr std::size_t kSizeField = 0;
constexpr std::size_t kHeight = 8;
constexpr std::size_t kWidth = 12;
constexpr std::size_t kPitch = 16;
constexpr std::size_t kReservedEnd = 36;  // end of dwReserved
// Offset 36 rounded up to the 8-byte alignment of a 64-bit pointer is 40, which leaves the four
// bytes from 36 to 39 as padding.
constexpr std::size_t kSurface = kWide ? 40 : 36;
// Eight further on than in the 32-bit layout: four bytes of padding before the pointer and four
// for its greater width.
constexpr std::size_t kPixelFormat = kWide ? 80 : 72;
constexpr std::size_t kFormatSize = kPixelFormat + 0;
constexpr std::size_t kFormatFlags = kPixelFormat + 4;
// Offset 8 of the pixel format, which holds the FourCC code, is left out because the host does not
// write it.
constexpr std::size_t kFormatBits = kPixelFormat + 12;
constexpr std::size_t kFormatRed = kPixelFormat + 16;
constexpr std::size_t kFormatGreen = kPixelFormat + 20;
constexpr std::size_t kFormatBlue = kPixelFormat + 24;
constexpr uint32_t kPixelFormatBytes = 32;
// The pixel format ends at 112 and the four bytes of caps at 116; pointer alignment rounds that up
// to 120. In 32 bits it is 72 + 32 + 4 = 108.
constexpr std::size_t kBytes = kWide ? 120 : 108;
constexpr uint32_t kRgbFlag = 0x40;
}  // namespace desc

static_assert(sizeof(DDSURFACEDESC) == desc::kBytes, "the description the plug-in hands over has the published size");
#if defined(_WIN32)
// There the description is the platform's own; the published offsets are its.
static_assert(offsetof(DDSURFACEDESC, dwWidth) == desc::kWidth && offsetof(DDSURFACEDESC, dwHeight) == desc::kHeight &&
                  offsetof(DDSURFACEDESC, lpSurface) == desc::kSurface &&
                  offsetof(DDSURFACEDESC, ddpfPixelFormat) == desc::kPixelFormat,
              "the platform's DDSURFACEDESC has the published layout");
#endif

void put32(void *description, std::size_t offset, uint32_t value) {
    // memcpy works at any offset and breaks no aliasing rule, whatever type the memory was
    // declared with.
    std::memcpy(static_cast<unsigned char *>(description) + offset, &value, sizeof value);
}

uint32_t get32(const void *description, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char *>(description) + offset, sizeof value);
    return value;
}

// True when every byte of the description except dwSize and the padding a
// 64-bit layout has before the surface pointer is zero.  Padding is left out
// because copying a structure need not preserve it.
bool desc_is_clear(const void *description) {
    // Word by word and with no library call: every lock of every draw checks
    // it, and a C runtime may compare a byte at a time.
    static_assert(desc::kReservedEnd % 4 == 0 && desc::kSurface % 4 == 0 && desc::kBytes % 4 == 0);
    const auto *bytes = static_cast<const unsigned char *>(description);
    // With 64-bit pointers the ranges are 4 to 36 and 40 to 120, which leaves out the padding at
    // 36. With 32-bit pointers they meet at 36 and skip nothing after dwSize.
    const std::pair<std::size_t, std::size_t> fields[] = {
        {desc::kSizeField + 4, desc::kReservedEnd},
        {desc::kSurface, desc::kBytes},
    };
    // Collects the bits of every word and is compared once at the end; a single set bit anywhere
    // leaves it nonzero.
    uint32_t any = 0;
    for (const auto &range : fields) {
        for (std::size_t i = range.first; i < range.second; i += 4) {
            uint32_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            any |= word;
        }
    }
    return any == 0;
}

}  // namespace

int32_t SoftwareSurface::Impl::get_color_key(DisplaySurface *self, uint32_t flags, DDCOLORKEY *key) noexcept {
    try {
        Impl *s = from(self);
        if (s->logging()) s->note("colorkey " + s->name + " " + std::to_string(flags));
        // Logged before this test, so failed calls show too. A surface without a key fails just as
        // DirectDraw does, and the caller's key stays unwritten.
        if (flags != DDCKEY_SRCBLT || key == nullptr || s->fail_get_color_key || !s->color_key) return kFailed;
        // The key is the low value; a high value unlike it shows a caller
        // that reads the wrong one.
        key->dwColorSpaceLowValue = *s->color_key;
        // For the key 0x0000F81F the high value is 0xFFFF07E0, so the two differ in every bit.
        key->dwColorSpaceHighValue = ~*s->color_key;
        return 0;
    } catch (...) {
        return kFailed;
    }
}

int32_t SoftwareSurface::Impl::lock(DisplaySurface *self, Rect *rect, DDSURFACEDESC *desc, uint32_t flags,
                                    void *event) noexcept {
    try {
        Impl *s = from(self);
        if (s->logging()) s->note("lock " + s->name);
        // Counted before any check, so lock_calls() includes the locks that fail.
        ++s->lock_count;
        // Built only for a breach: a sprite's lock must stay cheap.
        const auto where = [s] { return "lock " + s->name + ": "; };
        // Breaches of the arguments are noted and the call goes on, so one call can report several
        // of them.
        if (rect != nullptr) s->breach(where() + "rectangle is not null");
        if (event != nullptr) s->breach(where() + "event is not null");
        if (flags != DDLOCK_WAIT) s->breach(where() + "flags " + std::to_string(flags) + " instead of DDLOCK_WAIT");
        // Has to return here, because everything below reads or writes the description.
        if (desc == nullptr) {
            s->breach(where() + "description is null");
            return kFailed;
        }
        const uint32_t size = get32(desc, desc::kSizeField);
        if (size != desc::kBytes) {
            s->breach(where() + "dwSize " + std::to_string(size) + " instead of " + std::to_string(desc::kBytes));
        }
        if (!desc_is_clear(desc)) s->breach(where() + "description is not cleared");
        // Tested before the injected fault, so a double lock is noted even while locks are set to
        // fail.
        if (s->is_locked) {
            // A surface cannot be locked twice; the second lock fails as it would on a display.
            s->breach(where() + "surface is already locked");
            return kFailed;
        }
        // Comes after the protocol checks, which therefore apply to failing locks too. The
        // description stays untouched and the surface unlocked, so no Unlock may follow.
        if (s->fail_lock) return kFailed;

        put32(desc, desc::kHeight, static_cast<uint32_t>(s->height));
        put32(desc, desc::kWidth, static_cast<uint32_t>(s->width));
        // A negative pitch goes in as its two's complement bits and reads back as negative through
        // the signed field.
        put32(desc, desc::kPitch, static_cast<uint32_t>(s->pitch));
        uint8_t *surface = s->top_left;
        // Copies the pointer itself, 4 or 8 bytes of it, not the pixels. For a bottom-up surface
        // it points at the last row in memory.
        std::memcpy(reinterpret_cast<unsigned char *>(desc) + desc::kSurface, &surface, sizeof surface);
        put32(desc, desc::kFormatSize, desc::kPixelFormatBytes);
        put32(desc, desc::kFormatFlags, desc::kRgbFlag);
        put32(desc, desc::kFormatBits, s->format.bits);
        put32(desc, desc::kFormatRed, s->format.r_mask);
        put32(desc, desc::kFormatGreen, s->format.g_mask);
        put32(desc, desc::kFormatBlue, s->format.b_mask);
        // Set only when the description is complete, so each failing path leaves the lock state
        // alone.
        s->is_locked = true;
        return 0;
    } catch (...) {
        return kFailed;
    }
}

int32_t SoftwareSurface::Impl::unlock(DisplaySurface *self, void *rect) noexcept {
    try {
        Impl *s = from(self);
        if (s->logging()) s->note("unlock " + s->name);
        // Counts failed calls too, as lock_count does, so equal counts alone do not prove that
        // locks and unlocks were paired.
        ++s->unlock_count;
        const auto where = [s] { return "unlock " + s->name + ": "; };
        if (rect != nullptr) s->breach(where() + "rectangle is not null");
        // An Unlock without a lock fails and changes nothing but the count, the log and the list
        // of breaches.
        if (!s->is_locked) {
            s->breach(where() + "surface is not locked");
            return kFailed;
        }
        s->is_locked = false;
        return 0;
    } catch (...) {
        return kFailed;
    }
}

SoftwareSurface::SoftwareSurface(std::string name, int32_t width, int32_t height, PixelFormat format,
                                 int32_t pitch, CallLog *log, Backend backend)
    : impl_(std::make_unique<Impl>()) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative surface size for " + name);
    // Multiplied in 64 bits and checked below, because the result has to fit the 32-bit pitch.
    const int64_t row_bytes = static_cast<int64_t>(width) * format.bytes_per_pixel();
    if (row_bytes > std::numeric_limits<int32_t>::max()) throw std::invalid_argument("rows too wide for " + name);

    Impl &s = *impl_;
#if !defined(_WIN32)
    s.iface.base.methods = &Impl::methods;
#endif
    // Must be set before interface() gives the object out, as from() follows it on every call.
    s.iface.owner = &s;
    // The parameter is empty after the move, so messages from here on use s.name.
    s.name = std::move(name);
    s.width = width;
    s.height = height;
    s.format = format;
    s.log = log;
    s.backend = backend;
    s.row_bytes = static_cast<std::size_t>(row_bytes);

    if (backend == Backend::DirectDraw) {
#if defined(_WIN32)
        HRESULT status = DD_OK;
        // Stored in Impl at once: if a later step throws, the destruction of Impl releases the
        // surface.
        s.real = directdraw::create_surface(width, height, format, &status);
        if (s.real == nullptr) {
            throw std::invalid_argument("DirectDraw cannot make the surface " + s.name + ": error " +
                                        directdraw::hex(status));
        }
        // A system-memory surface keeps its memory for its lifetime (every
        // Lock gives the same address), so the host reads and writes pixels
        // between locks; the plug-in always locks.
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // The first lock is made only to learn the pitch and the address of the pixels.
        status = s.real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (FAILED(status)) throw std::runtime_error("cannot lock the new surface " + s.name + ": " + directdraw::hex(status));
        s.pitch = static_cast<int32_t>(desc.lPitch);
        s.top_left = static_cast<uint8_t *>(desc.lpSurface);
        s.real->Unlock(nullptr);
        if (s.pitch < row_bytes) throw std::runtime_error("DirectDraw gave " + s.name + " a pitch narrower than a row");
        s.abs_pitch = static_cast<std::size_t>(s.pitch);
        s.region = s.top_left;
        // The memory is DirectDraw's, so there is no room for bands before and after it; the rows'
        // padding alone is guarded.
        s.band = 0;
        s.memory_size = s.abs_pitch * static_cast<std::size_t>(height);
#else
        throw std::invalid_argument("DirectDraw surfaces exist in Windows builds only");
#endif
    } else {
        // Rows without padding. This is done after the width check, so the cast keeps the value.
        if (pitch == 0) pitch = static_cast<int32_t>(row_bytes);
        // Widened before the sign is changed, since the lowest 32-bit number has no positive
        // counterpart in 32 bits.
        const int64_t abs_pitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
        if (abs_pitch < row_bytes) throw std::invalid_argument("pitch narrower than a row for " + s.name);
        s.pitch = pitch;
        s.abs_pitch = static_cast<std::size_t>(abs_pitch);
        s.band = kGuardBand;
        // A height of 0 leaves just the two bands. The top row is then not moved either, as height
        // - 1 would wrap around as an unsigned number.
        s.memory_size = 2 * kGuardBand + s.abs_pitch * static_cast<std::size_t>(height);
        s.memory.reset(static_cast<uint8_t *>(::operator new(s.memory_size, std::align_val_t(kMemoryAlignment))));
        s.region = s.memory.get();
        // A bottom-up surface keeps its top row last in memory.
        s.top_left = s.region + kGuardBand +
                     (pitch < 0 && height > 0 ? s.abs_pitch * static_cast<std::size_t>(height - 1) : 0);
    }
    // The bytes is_guard() names get their guard values, the rows' pixels 0;
    // written band by band and row by row, not tested byte by byte, since a
    // large surface is made on every run of a scene.
    const auto guard = [&s](std::size_t from, std::size_t to) {
        // Offsets count from region, just as in guards_intact(); any other base would give other
        // bytes and report damage that is not there.
        for (std::size_t i = from; i < to; ++i) s.region[i] = guard_byte(i);
    };
    guard(0, s.band);
    // Goes through the rows in memory order, which for a bottom-up surface is from the bottom row
    // to the top one.
    for (std::size_t row = 0, start = s.band; row < static_cast<std::size_t>(height); ++row, start += s.abs_pitch) {
        std::memset(s.region + start, 0, s.row_bytes);
        // Empty when the pitch equals the row's bytes.
        guard(start + s.row_bytes, start + s.abs_pitch);
    }
    guard(s.memory_size - s.band, s.memory_size);
}

SoftwareSurface::~SoftwareSurface() = default;

DisplaySurface *SoftwareSurface::interface() {
#if defined(_WIN32)
    // The plug-in then calls DirectDraw itself, so none of the methods in Impl see those calls.
    if (impl_->real != nullptr) return impl_->real;
#endif
    return impl_->handle();
}
Backend SoftwareSurface::backend() const { return impl_->backend; }
const std::string &SoftwareSurface::name() const { return impl_->name; }
int32_t SoftwareSurface::width() const { return impl_->width; }
int32_t SoftwareSurface::height() const { return impl_->height; }
int32_t SoftwareSurface::pitch() const { return impl_->pitch; }
const PixelFormat &SoftwareSurface::format() const { return impl_->format; }

uint32_t SoftwareSurface::pixel(int32_t x, int32_t y) const {
    const uint8_t *p = impl_->pixel_address(x, y);
    uint32_t value = 0;
    // Puts the value together from its bytes, lowest address first, so 1F F8 reads as 0xF81F
    // whatever the byte order of the machine.
    for (std::size_t i = 0; i < impl_->value_bytes(); ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void SoftwareSurface::set_pixel(int32_t x, int32_t y, uint32_t value) {
    uint8_t *p = impl_->pixel_address(x, y);
    const std::size_t bpp = impl_->format.bytes_per_pixel();
    // Bits beyond the pixel's width are dropped, so 0x12345678 on a 16-bit surface stores 78 56.
    // Bytes past the fourth become 0.
    for (std::size_t i = 0; i < bpp; ++i) p[i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

// The bytes set_pixel writes, a row at a time: the preview fills whole back
// buffers on every run.  The first pixel is written as set_pixel writes it,
// the rest of the first row copied from it in doubling runs and every other
// row from the first.
void SoftwareSurface::fill(uint32_t value) {
    // Without this an empty surface would make row(0) throw, or have a pixel written to a row that
    // has no width.
    if (impl_->width <= 0 || impl_->height <= 0) return;
    const std::size_t bpp = impl_->format.bytes_per_pixel();
    const std::size_t row_bytes = static_cast<std::size_t>(impl_->width) * bpp;
    uint8_t *first = row(0);
    for (std::size_t i = 0; i < bpp; ++i) first[i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
    for (std::size_t done = bpp; done < row_bytes;) {
        // A row of 20 bytes with 4-byte pixels grows from 4 to 8, 16 and 20. Taking no more than
        // is already done keeps source and target from overlapping, which memcpy requires.
        const std::size_t n = std::min(done, row_bytes - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    // Copies the pixels only and not the whole pitch, so the guard bytes in the padding stay as
    // they are.
    for (int32_t y = 1; y < impl_->height; ++y) std::memcpy(row(y), first, row_bytes);
}

uint8_t *SoftwareSurface::row(int32_t y) {
    // Checks the row alone; callers have to stay within the row's pixel bytes themselves.
    if (y < 0 || y >= impl_->height) throw std::out_of_range("row outside the surface " + impl_->name);
    return impl_->top_left + static_cast<std::ptrdiff_t>(y) * impl_->pitch;
}

// The cast only lends the other overload, which changes nothing itself, and the result is const
// again.
const uint8_t *SoftwareSurface::row(int32_t y) const { return const_cast<SoftwareSurface *>(this)->row(y); }

std::vector<uint32_t> SoftwareSurface::pixels() const {
    std::vector<uint32_t> all;
    all.reserve(static_cast<std::size_t>(impl_->width) * static_cast<std::size_t>(impl_->height));
    // Runs from top to bottom whatever the sign of the pitch, so pictures of surfaces with
    // different pitches compare directly.
    for (int32_t y = 0; y < impl_->height; ++y) {
        for (int32_t x = 0; x < impl_->width; ++x) all.push_back(pixel(x, y));
    }
    return all;
}

void SoftwareSurface::set_color_key(std::optional<uint32_t> key) {
    impl_->color_key = key;
#if defined(_WIN32)
    // Hands the key on to the real surface, unless GetColorKey is set to fail; then the key is
    // only remembered here.
    impl_->apply_color_key();
#endif
}
std::optional<uint32_t> SoftwareSurface::color_key() const { return impl_->color_key; }

bool SoftwareSurface::locked() const {
#if defined(_WIN32)
    if (impl_->real != nullptr) {
        if (impl_->holding_lock) return false;  // the host's own lock, not the plug-in's
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // Tries a lock of its own: if that is refused, the surface counts as locked, and if it
        // succeeds, it is undone on the next line.
        if (FAILED(impl_->real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return true;
        impl_->real->Unlock(nullptr);
        return false;
    }
#endif
    return impl_->is_locked;
}
int SoftwareSurface::lock_calls() const { return impl_->lock_count; }
int SoftwareSurface::unlock_calls() const { return impl_->unlock_count; }

void SoftwareSurface::set_fail_lock(bool fail) {
    impl_->fail_lock = fail;
#if defined(_WIN32)
    Impl &s = *impl_;
    // Holding is one state and not a count, so repeating the same setting neither locks twice nor
    // unlocks too often.
    if (s.real == nullptr || fail == s.holding_lock) return;
    if (fail) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        const HRESULT status = s.real->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (FAILED(status)) throw std::runtime_error("the host cannot lock " + s.name + ": " + directdraw::hex(status));
        // Set only after the lock has succeeded, because the destructor and the other branch
        // unlock on the strength of it.
        s.holding_lock = true;
    } else {
        s.real->Unlock(nullptr);
        s.holding_lock = false;
    }
#endif
}

bool SoftwareSurface::fails_lock() const { return impl_->fail_lock; }
bool SoftwareSurface::fails_get_color_key() const { return impl_->fail_get_color_key; }

void SoftwareSurface::set_fail_get_color_key(bool fail) {
    impl_->fail_get_color_key = fail;
#if defined(_WIN32)
    // Turning the fault off puts the remembered key back on the real surface, so callers need not
    // set it again.
    impl_->apply_color_key();
#endif
}

bool SoftwareSurface::guards_intact() const {
    const uint8_t *base = impl_->region;
    // Visits every byte of the region and compares the guards only. A stray write that happens to
    // store the very value a guard already has does not show.
    for (std::size_t i = 0; i < impl_->memory_size; ++i) {
        if (impl_->is_guard(i) && base[i] != guard_byte(i)) return false;
    }
    return true;
}

const std::vector<std::string> &SoftwareSurface::protocol_errors() const { return impl_->protocol_errors; }

}  // namespace refhost
