// The reference host: plays the engine's side of the plug-in interface for the
// tests, the preview tool and the benchmarks.
//
// It owns software surfaces (8, 16, 24 and 32 bits, any pitch, bottom-up
// included) that implement the portable DisplaySurface interface, surface
// objects and a main object whose operations are real member functions placed
// in an operation table as {function, adjustment}, the host record, a log of
// every call the plug-in makes, lock accounting and fault injection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host_abi.h"
#include "plugin/surface_api.h"

// The platform's COM headers define `interface` as a keyword-like macro.
#ifdef interface
#undef interface
#endif

namespace refhost {

struct PixelFormat {
    uint32_t bits = 32;  // 8, 16, 24 or 32 (anything else is reported as it is)
    uint32_t r_mask = 0;
    uint32_t g_mask = 0;
    uint32_t b_mask = 0;

    static PixelFormat indexed8();   // 8 bits, no masks
    static PixelFormat rgb565();     // 0xF800 0x07E0 0x001F
    static PixelFormat rgb555();     // 0x7C00 0x03E0 0x001F
    static PixelFormat rgb24();      // bytes B, G, R at increasing addresses; masks 0xFF0000 0xFF00 0xFF
    static PixelFormat xrgb8888();   // 0xFF0000 0xFF00 0xFF, top byte unused
    static PixelFormat masks32(uint32_t r, uint32_t g, uint32_t b);  // 32 bits, any masks
    uint32_t bytes_per_pixel() const;  // bits / 8 rounded up, at least 1
};

// Every call the plug-in makes into the host, one line each, in order.
// Lines (n is the registry number, "bb" the back buffer):
//   "depth"                      display-depth operation
//   "backbuffer"                 back-buffer operation
//   "access sN"                  surface-access operation
//   "size sN"                    surface-size operation
//   "draw sN X Y"                draw operation (likewise "fastdraw")
//   "rectdraw sN X Y L T R B"    rectangle draw (likewise "fastrectdraw")
//   "colorkey NAME FLAGS"        GetColorKey on the surface NAME
//   "lock NAME"                  Lock (logged also when it is made to fail)
//   "unlock NAME"                Unlock
class CallLog {
public:
    void add(std::string line);
    void clear();
    const std::vector<std::string> &lines() const;
    // Called with every line as it is added (the preview tool's --trace).
    void set_echo(std::function<void(const std::string &)> echo);
    // While off, calls are not logged and their lines not even built, so
    // that a benchmark measures the plug-in rather than the host's strings.
    void set_recording(bool on);
    bool recording() const;

private:
    bool recording_ = true;
    std::vector<std::string> lines_;
    std::function<void(const std::string &)> echo_;
};

// Where the host's surfaces live.  Software surfaces are the host's own
// memory, with guard bands, any pitch, lock accounting, protocol checks and
// injected faults.  DirectDraw surfaces (Windows builds only) are real
// off-screen system-memory surfaces of the platform's DirectDraw: the plug-in
// gets their real interface, their pitch is DirectDraw's, the host's draw
// operations are real Blt / BltFast calls, and only the faults a real surface
// allows are injected (a lock the host holds makes the plug-in's Lock fail; a
// removed colour key makes GetColorKey fail).  Their calls are not logged,
// counted or checked: the plug-in talks to DirectDraw directly.
enum class Backend { Software, DirectDraw };

// Software, unless the environment variable MORVANE_HOST_BACKEND is
// "directdraw" (Windows builds only), so that a whole test program can run on
// either backend.  Any other value throws std::runtime_error.
Backend default_backend();
const char *backend_name(Backend backend);
// DirectDraw makes surfaces of 8-bit indexed, 5-6-5, 5-5-5, 24-bit and
// x8r8g8b8 formats only; software surfaces take any format.
bool backend_supports(Backend backend, const PixelFormat &format);
#if defined(_WIN32)
// What the DirectDraw backend asks DirectDraw for: a plain off-screen surface
// of this size and format in system memory.  A surface a display driver puts
// in video memory may move between locks, and the host reads and writes the
// pixels of its surfaces between locks.
DDSURFACEDESC directdraw_surface_description(int32_t width, int32_t height, const PixelFormat &format);
#endif

class SoftwareSurface {
public:
    // pitch 0 means rows of exactly width * bytes_per_pixel; otherwise
    // |pitch| must be at least that.  A negative pitch makes the surface
    // bottom-up: lpSurface points at the top row, which lies last in memory.
    // Guard bytes surround the pixel memory and fill the padding of each row.
    // On the DirectDraw backend the pitch is DirectDraw's own and `pitch` is
    // not used; sizes and formats DirectDraw refuses throw
    // std::invalid_argument.
    SoftwareSurface(std::string name, int32_t width, int32_t height, PixelFormat format,
                    int32_t pitch = 0, CallLog *log = nullptr, Backend backend = Backend::Software);
    ~SoftwareSurface();
    SoftwareSurface(const SoftwareSurface &) = delete;
    SoftwareSurface &operator=(const SoftwareSurface &) = delete;

    DisplaySurface *interface();
    const std::string &name() const;
    int32_t width() const;
    int32_t height() const;
    int32_t pitch() const;
    const PixelFormat &format() const;
    Backend backend() const;

    // Pixel values as little-endian words of bytes_per_pixel bytes.
    uint32_t pixel(int32_t x, int32_t y) const;
    void set_pixel(int32_t x, int32_t y, uint32_t value);
    void fill(uint32_t value);
    uint8_t *row(int32_t y);  // first byte of row y (top is 0)
    const uint8_t *row(int32_t y) const;
    // All pixel values, row by row (for comparing whole pictures).
    std::vector<uint32_t> pixels() const;

    // Source-blit colour key; nullopt (the default) makes GetColorKey fail.
    void set_color_key(std::optional<uint32_t> key);
    std::optional<uint32_t> color_key() const;

    // Lock accounting.  On the DirectDraw backend locked() asks DirectDraw
    // (by trying a lock of its own), and the counts stay 0.
    bool locked() const;
    int lock_calls() const;    // every Lock call, failed ones included
    int unlock_calls() const;
    void set_fail_lock(bool fail);  // every Lock fails (returns non-zero) while set
    void set_fail_get_color_key(bool fail);
    bool fails_lock() const;
    bool fails_get_color_key() const;

    // True when no guard byte (before, after, and in each row's padding) changed.
    // DirectDraw surfaces have guards in their rows' padding only.
    bool guards_intact() const;
    // Breaches of the calling protocol seen so far: a Lock with a non-null
    // rectangle or event, flags other than DDLOCK_WAIT, a description that is
    // not zero apart from dwSize or whose dwSize is not sizeof(DDSURFACEDESC);
    // a Lock while locked, an Unlock while not locked or with a non-null rect.
    // Always empty on the DirectDraw backend.
    const std::vector<std::string> &protocol_errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A plug-in as the engine sees it: its table, and SetScriptSDK if it has one.
struct PluginBinding {
    const CommandEntry *(*inquire)() = nullptr;
    int32_t (*set_script_sdk)(const intptr_t *args) = nullptr;  // null for the distance plug-in

    CommandFunction find(const std::string &command_name) const;  // via the table; null if absent
};

// A plug-in loaded with LoadLibrary (dlopen elsewhere), found through InquireFunction as the engine does.
class LoadedPlugin {
public:
    // Null with *error set when the library or InquireFunction is missing.
    static std::unique_ptr<LoadedPlugin> open(const std::string &path, std::string *error);
    ~LoadedPlugin();
    const PluginBinding &binding() const;

private:
    LoadedPlugin() = default;
    void *handle_ = nullptr;
    PluginBinding binding_;
};

// Calls a command with the given script arguments.
int32_t call_command(CommandFunction function, const std::vector<int32_t> &args);

class ReferenceHost {
public:
    // capacity: how many registry surfaces add_surface may create.
    explicit ReferenceHost(int32_t capacity = 16, Backend backend = default_backend());
    ~ReferenceHost();
    ReferenceHost(const ReferenceHost &) = delete;
    ReferenceHost &operator=(const ReferenceHost &) = delete;

    Backend backend() const;
    SoftwareSurface &create_back_buffer(int32_t width, int32_t height, PixelFormat format, int32_t pitch = 0);
    SoftwareSurface &back_buffer();
    // Adds a surface to the registry and returns its surface number (0, 1, ...).
    int32_t add_surface(int32_t width, int32_t height, PixelFormat format, int32_t pitch = 0);
    SoftwareSurface &surface(int32_t number);
    int32_t surface_count() const;

    // The host record (13 words) describing the current surfaces.  Build it
    // (and configure the plug-in) after the surfaces have been added.
    const intptr_t *record();
    // Hands the record to the plug-in's SetScriptSDK and returns its result.
    int32_t configure(const PluginBinding &plugin);
    int32_t configure(int32_t (*set_script_sdk)(const intptr_t *args));

    // Byte address of registry entry n and the registry stride; the stride
    // is deliberately not the size of a surface object.
    intptr_t surface_object_address(int32_t number) const;
    intptr_t surface_stride() const;
    intptr_t surface_object_size() const;  // sizeof a surface object, less than the stride
    const HostOperationEntry *operation_table() const;
    intptr_t main_object_address() const;

    // Display depth reported by the display-depth operation; by default the
    // back buffer's bits per pixel (32 when there is no back buffer).
    void set_display_depth(std::optional<int32_t> bits);
    // Result of the four draw operations (default 0).  The draw operations
    // also really draw: the whole surface or the rectangle, clipped to the
    // back buffer, copied pixel by pixel; the non-fast ones skip pixels equal
    // to the source's colour key.  On the DirectDraw backend they are Blt
    // (with the source key when the source has one) and BltFast (without),
    // and a failing blit's error is returned instead.
    void set_draw_result(int32_t result);
    // Width and height the surface-size operation reports for surface n
    // (default: its real size).
    void set_reported_size(int32_t number, int32_t width, int32_t height);

    // Fault injection.
    void set_null_back_buffer(bool null_interface);
    void set_null_surface_interface(int32_t number, bool null_interface);
    bool null_surface_interface(int32_t number) const;

    CallLog &log();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace refhost
