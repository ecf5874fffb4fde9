/*
 * Turns the record of one finished command into short sentences saying why it failed, fell back or
 * drew nothing. A nonzero result goes to failure_reason, which matches the logged host calls
 * against the host's present state. Otherwise explain works from the log to the geometry and then
 * to the pixels: it reads which path the plug-in took, replays the clipping with visited, and
 * counts the pixels that could have shown. Earlier tests guard later ones, since surface numbers
 * must be in range before a surface is fetched, and the pixel loops need the clipped ranges.
 */
#include "tools/preview/notes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace preview {
namespace {

// 32-bit wrap-around, as the host's rectangles and the plug-in compute them.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

std::string size_text(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Reads a step's arguments by name, keeping "not given" (get) apart from "given or a default"
// (get_or). It holds a reference, so the step must outlive it.
class Arguments {
public:
    explicit Arguments(const CommandStep &step) : step_(step) {}
    std::optional<int32_t> get(const char *name) const { return argument(step_, name); }
    int32_t get_or(const char *name, int32_t otherwise) const { return get(name).value_or(otherwise); }

private:
    const CommandStep &step_;
};

// Matches the whole logged line, so "access s1" is not found in a log that holds just "access
// s12".
bool has_call(const std::vector<std::string> &calls, const std::string &line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

// The match is anchored at the start of the line: "draw " does not match a line that begins
// "fastdraw ".
bool has_call_starting(const std::vector<std::string> &calls, const std::string &start) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string &c) { return c.rfind(start, 0) == 0; });
}

// The pixels the blend frame visits: column i of row j reads source
// (sl + i, st + j) and mask (ml + i, mt + j) and writes (dx + i, dy + j).
// Worked out as the plug-in does, in 32-bit wrap-around arithmetic for the
// edges, then kept inside every surface.
struct Visited {
    int64_t dx = 0, dy = 0, sl = 0, st = 0, ml = 0, mt = 0;
    // Both ranges are half-open: columns i0 up to but not including i1, rows j0 up to but not
    // including j1.
    int64_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    bool empty() const { return i0 >= i1 || j0 >= j1; }
};

// The command's rectangle as asked, before any clipping; one width and height serve the back
// buffer, the source and the mask.
struct Geometry {
    int32_t x, y, left, top, width, height, mask_left, mask_top;
};

// Narrows the index range [lo, hi) so that origin + index stays within [0, extent). With origin -3
// and extent 10, lo rises to at least 3 and hi falls to at most 13. It can leave lo at or above
// hi, which Visited::empty reports as no pixels.
void keep_inside(int64_t origin, int64_t extent, int64_t *lo, int64_t *hi) {
    *lo = std::max(*lo, -origin);
    *hi = std::min(*hi, extent - origin);
}

Visited visited(const Geometry &g, const refhost::SoftwareSurface &back, const refhost::SoftwareSurface &source,
                const refhost::SoftwareSurface *mask) {
    int32_t dx = g.x, dy = g.y, sl = g.left, st = g.top, ml = g.mask_left, mt = g.mask_top;
    // The far edges are taken from the original position, before dx and dy can be moved to 0
    // below; taken afterwards, a rectangle hanging off the left or top would come out too large.
    int32_t right = wrap(int64_t(dx) + g.width), bottom = wrap(int64_t(dy) + g.height);
    const int32_t left_overhang = wrap(0 - int64_t(dx)), top_overhang = wrap(0 - int64_t(dy));
    // The part cut off at the left is skipped in the source and the mask too, so the pixels stay
    // aligned. For x = -5, width 20 and left 2, right is 15, sl becomes 7, dx becomes 0 and the
    // columns run from 0 to 15.
    if (left_overhang > 0) sl = wrap(int64_t(sl) + left_overhang), ml = wrap(int64_t(ml) + left_overhang), dx = 0;
    if (top_overhang > 0) st = wrap(int64_t(st) + top_overhang), mt = wrap(int64_t(mt) + top_overhang), dy = 0;
    right = std::min(right, back.width());
    bottom = std::min(bottom, back.height());
    Visited v{dx, dy, sl, st, ml, mt, 0, wrap(int64_t(right) - dx), 0, wrap(int64_t(bottom) - dy)};
    // Each surface trims the same two ranges, so what is left is valid in all of them at once. The
    // pixel loops in explain read without further bounds checks and depend on this.
    keep_inside(v.dx, back.width(), &v.i0, &v.i1);
    keep_inside(v.dy, back.height(), &v.j0, &v.j1);
    keep_inside(v.sl, source.width(), &v.i0, &v.i1);
    keep_inside(v.st, source.height(), &v.j0, &v.j1);
    if (mask != nullptr) {
        keep_inside(v.ml, mask->width(), &v.i0, &v.i1);
        keep_inside(v.mt, mask->height(), &v.j0, &v.j1);
    }
    return v;
}

// Tests whether [start, start + length) meets [0, extent). The sum is 64-bit, so coordinates from
// 32-bit arguments do not wrap here, unlike in visited.
bool overlaps(int64_t start, int64_t length, int64_t extent) { return length > 0 && start < extent && start + length > 0; }

std::string empty_rectangle(const Geometry &g) {
    return "nothing drawn: the rectangle is empty (width " + std::to_string(g.width) + ", height " +
           std::to_string(g.height) + ")";
}

std::string outside_back_buffer(const Geometry &g, const refhost::SoftwareSurface &back) {
    // Tested first because explain also calls this directly, and a rectangle without area should
    // be reported as empty and not as misplaced.
    if (g.width <= 0 || g.height <= 0) return empty_rectangle(g);
    std::string note = "nothing drawn: the rectangle " + size_text(g.width, g.height) + " at (" +
                       std::to_string(g.x) + ", " + std::to_string(g.y) + ") lies wholly outside the " +
                       size_text(back.width(), back.height()) + " back buffer";
    // The unwrapped sums show whether the 32-bit edge overflowed. With x = 2147483600 and width
    // 100, right is 2147483700, which wraps to -2147483596. If both axes overflow, the x one is
    // reported.
    const int64_t right = int64_t(g.x) + g.width, bottom = int64_t(g.y) + g.height;
    if (right > INT32_MAX)
        note += " (x + width = " + std::to_string(right) + " passes 2147483647 and wraps round to " +
                std::to_string(wrap(right)) + ")";
    else if (bottom > INT32_MAX)
        note += " (y + height = " + std::to_string(bottom) + " passes 2147483647 and wraps round to " +
                std::to_string(wrap(bottom)) + ")";
    return note;
}

// Why a rectangle that passed the plug-in's first test visits no pixel.
std::string why_empty(const Geometry &g, const Arguments &a, const refhost::SoftwareSurface &back,
                      const refhost::SoftwareSurface &source, const refhost::SoftwareSurface *mask) {
    // The tests below run from the plainest cause to the least obvious, and the first that holds
    // gives the note.
    const std::string s = std::to_string(a.get_or("SURFACE", 0));
    if (g.width <= 0 || g.height <= 0) return empty_rectangle(g);
    if (!overlaps(g.x, g.width, back.width()) || !overlaps(g.y, g.height, back.height()))
        return outside_back_buffer(g, back);
    if (!overlaps(g.left, g.width, source.width()) || !overlaps(g.top, g.height, source.height()))
        return "nothing drawn: the rectangle " + size_text(g.width, g.height) + " at (" + std::to_string(g.left) +
               ", " + std::to_string(g.top) + ") lies outside surface " + s + " (" +
               size_text(source.width(), source.height()) + ")";
    if (mask != nullptr &&
        (!overlaps(g.mask_left, g.width, mask->width()) || !overlaps(g.mask_top, g.height, mask->height())))
        return "nothing drawn: the mask rectangle " + size_text(g.width, g.height) + " at (" +
               std::to_string(g.mask_left) + ", " + std::to_string(g.mask_top) + ") lies outside surface " +
               std::to_string(a.get_or("MASK", 0)) + " (" + size_text(mask->width(), mask->height()) + ")";
    // Reached when the rectangle meets each surface separately but no pixel satisfies all of them.
    // With a back buffer 100 wide, x = 90, width 50 and left = -20, the back buffer allows columns
    // 0 to 9 while the source starts at column 20.
    return "nothing drawn: the rectangle " + size_text(g.width, g.height) + " at (" + std::to_string(g.x) + ", " +
           std::to_string(g.y) + ") and the parts of its surfaces it reads do not overlap on the back buffer";
}

std::string mode_note(int32_t mode) {
    return "mode " + std::to_string(mode) +
           " draws nothing: the modes are 0 (translucent), 1 (additive) and 2 (subtractive)";
}

// The surface number a host call names ("lock s3" -> 3); -1 for the back
// buffer or a call that names none.
int32_t called_surface(const std::string &call, const char *operation) {
    const size_t length = std::strlen(operation);
    // The space after the operation must be there, so a longer operation name with the same
    // beginning is not taken for this one, and at least one character must follow the "s".
    if (call.compare(0, length, operation) != 0 || call.size() < length + 3 || call[length] != ' ' ||
        call[length + 1] != 's')
        return -1;
    int32_t number = 0;
    for (size_t i = length + 2; i < call.size() && call[i] != ' '; ++i) {
        // The size check comes before the next digit is added, so a long run of digits ends in -1
        // and does not keep growing the number.
        if (call[i] < '0' || call[i] > '9' || number > kMaxSurfaces) return -1;
        number = number * 10 + (call[i] - '0');
    }
    return number;
}

}  // namespace

// The log tells which surfaces were touched, and the host's state at the time of this call tells
// what was wrong with them, so call it before that state changes. outcome.command must be set, as
// it is dereferenced at once.
std::string failure_reason(const CommandOutcome &outcome, refhost::ReferenceHost &host) {
    const Arguments a(*outcome.command);
    const int32_t s = a.get_or("SURFACE", 0);
    const std::optional<int32_t> m = a.get("MASK");
    const auto declared = [&](int32_t n) { return n >= 0 && n < host.surface_count(); };
    // The plug-in checks the numbers before it calls the host for them.
    if (!declared(s)) return "no surface has number " + std::to_string(s);
    if (m && !declared(*m)) return "no surface has number " + std::to_string(*m) + " (the mask)";
    // Any number other than the source's is called the mask; when both arguments name the same
    // surface, it is reported as the source.
    const auto named = [&](int32_t n) { return (n == s ? "surface " : "mask surface ") + std::to_string(n); };
    // A refused colour key is not fatal by itself (the plug-in draws
    // unkeyed), so it is the cause only when nothing else failed.
    std::string key_refused;
    // Calls are examined in log order, and the first lost surface or refused lock ends the search.
    // called_surface gives -1 for lines that do not fit, and declared rejects that before the host
    // is asked for the surface.
    for (const std::string &call : outcome.host_calls) {
        const int32_t accessed = called_surface(call, "access");
        if (declared(accessed) && host.null_surface_interface(accessed)) return named(accessed) + " was lost";
        const int32_t locked = called_surface(call, "lock");
        if (declared(locked) && host.surface(locked).fails_lock()) return "the lock of " + named(locked) + " was refused";
        const int32_t keyed = called_surface(call, "colorkey");
        // The first refused key is remembered while the search goes on, since a later call may
        // show a lost surface or a refused lock.
        if (declared(keyed) && host.surface(keyed).fails_get_color_key() && key_refused.empty())
            key_refused = "the key of " + named(keyed) + " could not be read";
    }
    return key_refused;
}

// Runs after the command, on surfaces as they then stand. Most branches return as soon as a cause
// is found; the note about an unused mask is the one that can be followed by a second.
std::vector<std::string> explain(const CommandOutcome &outcome, refhost::ReferenceHost &host, DisplayFormat format) {
    std::vector<std::string> notes;
    if (outcome.result != 0) {
        std::string reason = failure_reason(outcome, host);
        if (!reason.empty()) notes.push_back(std::move(reason));
        return notes;
    }
    const CommandStep &step = *outcome.command;
    const Arguments a(step);
    const std::vector<std::string> &calls = outcome.host_calls;

    const std::optional<int32_t> opacity = a.get("OPACITY");
    // With an empty log the plug-in stopped before reaching the host. Only an opacity below 1 is
    // explained here; otherwise the list stays empty.
    if (calls.empty()) {
        if (opacity && *opacity < 1)
            notes.push_back("opacity " + std::to_string(*opacity) +
                            " draws nothing: opacities run from 1 (faintest) to 255 (full strength)");
        return notes;
    }

    const int32_t s = a.get_or("SURFACE", 0);
    const std::optional<int32_t> m = a.get("MASK");
    // The absence of LEFT marks the whole-surface form, whose size later comes from the source
    // surface and not from WIDTH and HEIGHT.
    const bool whole = !a.get("LEFT").has_value();
    const bool host_drew = has_call_starting(calls, "draw ") || has_call_starting(calls, "fastdraw ") ||
                           has_call_starting(calls, "rectdraw ") || has_call_starting(calls, "fastrectdraw ");
    // An access to the source is taken as the sign that the plug-in's own blend got as far as
    // reading pixels.
    const bool blended = has_call(calls, "access s" + std::to_string(s));

    if (format == DisplayFormat::Indexed8 && host_drew) {
        notes.push_back(std::string("8-bit display: the plug-in handed the draw to the host's own draw, which copies "
                                    "the surface without blending") +
                        (m ? " or mask" : ""));
        return notes;
    }

    const std::optional<int32_t> mode = a.get("MODE");
    // An out-of-range mode counts as the cause only when neither the blend nor the host's draw
    // shows in the log.
    const bool draws_nothing_in_mode = mode && (*mode < 0 || *mode > 2) && !blended && !host_drew;
    const auto names_a_surface = [&](int32_t n) { return n >= 0 && n < host.surface_count(); };
    refhost::SoftwareSurface &back = host.back_buffer();
    // This must come before host.surface is called below, which needs a number within the host's
    // count.
    if (!names_a_surface(s) || (m && !names_a_surface(*m))) {
        // Only the rectangle forms get this far with such a number, and they
        // stop before needing it.
        if (draws_nothing_in_mode)
            notes.push_back(mode_note(*mode));
        else if (!whole && !blended && !host_drew)
            notes.push_back(outside_back_buffer(Geometry{a.get_or("X", 0), a.get_or("Y", 0), 0, 0,
                                                         a.get_or("WIDTH", 0), a.get_or("HEIGHT", 0), 0, 0},
                                                back));
        return notes;
    }

    refhost::SoftwareSurface &source = host.surface(s);
    // A whole-surface masked command whose mask surface is smaller than the
    // source draws unmasked: it asks both sizes, then never reaches the mask.
    const bool mask_dropped = [&] {
        // With the same surface as source and mask, the log lines could not be told apart, and a
        // surface is not smaller than itself.
        if (!m || !whole || *m == s || !has_call(calls, "size s" + std::to_string(*m))) return false;
        if (has_call(calls, "access s" + std::to_string(*m))) return false;
        const refhost::SoftwareSurface &mask = host.surface(*m);
        return source.width() > mask.width() || source.height() > mask.height();
    }();
    if (mask_dropped) {
        const refhost::SoftwareSurface &mask = host.surface(*m);
        notes.push_back("mask surface " + std::to_string(*m) + " (" + size_text(mask.width(), mask.height()) +
                        ") is smaller than surface " + std::to_string(s) + " (" +
                        size_text(source.width(), source.height()) + "): the mask is not used" +
                        (host_drew ? ", the host copies the surface whole" : ""));
    }
    // Something was drawn, so the remaining reasons for drawing nothing do not apply; a note about
    // the unused mask is still returned.
    if (outcome.back_buffer_changed) return notes;

    if (draws_nothing_in_mode) {
        notes.push_back(mode_note(*mode));
        return notes;
    }

    const Geometry g{a.get_or("X", 0),
                     a.get_or("Y", 0),
                     a.get_or("LEFT", 0),
                     a.get_or("TOP", 0),
                     whole ? source.width() : a.get_or("WIDTH", 0),
                     whole ? source.height() : a.get_or("HEIGHT", 0),
                     a.get_or("MASKLEFT", 0),
                     a.get_or("MASKTOP", 0)};
    if (!blended && !host_drew) {
        // The plug-in stopped after measuring the screen: the rectangle lies
        // wholly to one side of it.
        notes.push_back(outside_back_buffer(g, back));
        return notes;
    }

    // The host's own copy has no mask and clips as the blend does.
    const refhost::SoftwareSurface *mask = !m || mask_dropped || host_drew ? nullptr : &host.surface(*m);
    const Visited v = visited(g, back, source, mask);
    if (v.empty()) {
        notes.push_back(why_empty(g, a, back, source, mask));
        return notes;
    }

    // Packed white serves as a bit mask: bits it leaves clear do not count when a pixel is
    // compared with the key or a mask pixel with black.
    const uint32_t channels = pack(format, {255, 255, 255});
    // The Fast commands ignore the key.
    const bool keyed = std::strstr(step.command->name, "Fast") == nullptr && source.color_key().has_value();
    const uint32_t key = keyed ? *source.color_key() : 0;
    // drawn counts visited pixels that the key does not remove, and weighed counts those of them
    // whose mask pixel is not black.
    int64_t drawn = 0, weighed = 0;
    for (int64_t j = v.j0; j < v.j1; ++j) {
        for (int64_t i = v.i0; i < v.i1; ++i) {
            const uint32_t pixel = source.pixel(int32_t(v.sl + i), int32_t(v.st + j));
            // Keyed pixels are skipped before the mask is read, so mask pixels over transparent
            // source pixels do not count towards weighed.
            if (keyed && (pixel & channels) == (key & channels)) continue;
            ++drawn;
            if (mask != nullptr && (mask->pixel(int32_t(v.ml + i), int32_t(v.mt + j)) & channels) != 0) ++weighed;
        }
    }
    // The visited range is not empty here, so a count of zero can come only from the key test, and
    // key therefore holds a real colour key.
    if (drawn == 0) {
        const Rgb k = unpack(format, key);
        notes.push_back("nothing drawn: every pixel the rectangle covers on surface " + std::to_string(s) +
                        " equals its colour key (" + std::to_string(k.r) + " " + std::to_string(k.g) + " " +
                        std::to_string(k.b) + ")");
    } else if (mask != nullptr && weighed == 0) {
        // The position given is the one the command asked for, not the one shifted by clipping, so
        // that it matches the script.
        notes.push_back("nothing drawn: the mask (surface " + std::to_string(*m) + " from (" + std::to_string(g.mask_left) +
                        ", " + std::to_string(g.mask_top) + ")) is black wherever it was read");
    }
    // The list may be empty here: pixels were drawn and weighed, yet the back buffer did not
    // change, and none of the causes above accounts for it.
    return notes;
}

}  // namespace preview
