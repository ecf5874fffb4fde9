// The peers' nearest operations to each case, on the same surfaces.  Each
// library is optional (MORVANE_BENCH_HAVE_LIBYUV, _PIXMAN, _SDL2 come from
// bench/CMakeLists.txt); a case a library has no operation for gets none.
//
// None of them is the same operation: libyuv rounds its blends and weighs by
// 8-bit alpha planes, pixman works in premultiplied alpha with its own
// rounding, SDL2 approximates its 16-bit blends, and only SDL2 honours a
// colour key.  They show what this machine does with these bytes, not what
// the result should be.
#include <cstring>

#include "side_cases.h"

#if defined(MORVANE_BENCH_HAVE_LIBYUV)
#include <libyuv.h>
#endif
#if defined(MORVANE_BENCH_HAVE_PIXMAN)
#include <pixman.h>
#endif
#if defined(MORVANE_BENCH_HAVE_SDL2)
#define SDL_MAIN_HANDLED
#include <SDL.h>
#endif

namespace bench {
namespace {

using morvane::BlendMode;

// Rows of one draw (a tile or the whole screen) as byte pointers and pitches.
struct Planes {
    uint8_t *dst;
    int dst_pitch;
    const uint8_t *src;
    int src_pitch;
    const uint8_t *alpha;  // null when unweighted
    int alpha_pitch;
    int width;  // pixels
    int height;
};

template <typename Draw>
std::function<void()> per_draw(World &world, Draw draw) {
    return [&world, draw] {
        const auto bytes = static_cast<int>(world.side_case().format->bytes);
        refhost::SoftwareSurface *w = world.weights();
        world.for_each_draw([&](int32_t x, int32_t y) {
            Planes p{world.back().row(y) + x * bytes,
                     world.back().pitch(),
                     world.source().row(0),
                     world.source().pitch(),
                     w != nullptr ? w->row(0) : nullptr,
                     w != nullptr ? w->pitch() : 0,
                     world.draw_width(),
                     world.draw_height()};
            draw(p, bytes);
        });
    };
}

#if defined(MORVANE_BENCH_HAVE_LIBYUV)
// 32-bit pixels as libyuv's 4-byte pixels; every other format as a plane
// of bytes (24-bit rows are byte streams; libyuv has no 16-bit blend).
void add_libyuv(World &world, std::vector<Contender> *out) {
    const SideCase &c = world.side_case();
    const bool bytes3 = c.format->bits == 24;
    if (!c.is_32bit() && !bytes3) return;
    auto add = [&](const char *name, auto draw) {
        out->push_back(Contender{std::string("libyuv ") + name, Contender::Peer, [] {}, per_draw(world, draw)});
    };
    if (c.weight != Weight::None) {
        // The source (self) or the mask surface's bytes as the alpha plane.
        if (c.mode != BlendMode::Normal) return;
        add("BlendPlane", [](const Planes &p, int bytes) {
            libyuv::BlendPlane(p.src, p.src_pitch, p.dst, p.dst_pitch, p.alpha, p.alpha_pitch, p.dst, p.dst_pitch,
                               p.width * bytes, p.height);
        });
        return;
    }
    switch (c.mode) {
        case BlendMode::Normal:
            if (bytes3) {
                add("InterpolatePlane", [](const Planes &p, int bytes) {
                    libyuv::InterpolatePlane(p.dst, p.dst_pitch, p.src, p.src_pitch, p.dst, p.dst_pitch,
                                             p.width * bytes, p.height, side_opacity());
                });
            } else {
                add("ARGBInterpolate", [](const Planes &p, int) {
                    libyuv::ARGBInterpolate(p.dst, p.dst_pitch, p.src, p.src_pitch, p.dst, p.dst_pitch, p.width,
                                            p.height, side_opacity());
                });
            }
            break;
        case BlendMode::Add:
            // Saturating byte adds without weights; 24-bit rows as 4-byte groups.
            add("ARGBAdd", [](const Planes &p, int bytes) {
                libyuv::ARGBAdd(p.dst, p.dst_pitch, p.src, p.src_pitch, p.dst, p.dst_pitch, p.width * bytes / 4,
                                p.height);
            });
            break;
        case BlendMode::Sub:
            add("ARGBSubtract", [](const Planes &p, int bytes) {
                libyuv::ARGBSubtract(p.dst, p.dst_pitch, p.src, p.src_pitch, p.dst, p.dst_pitch,
                                     p.width * bytes / 4, p.height);
            });
            break;
    }
}
#endif

#if defined(MORVANE_BENCH_HAVE_PIXMAN)
pixman_format_code_t pixman_format(const Format &f) {
    switch (f.bits) {
        case 24: return PIXMAN_r8g8b8;
        case 32: return PIXMAN_x8r8g8b8;
        default: return f.channel[0] == 0xF800u ? PIXMAN_r5g6b5 : PIXMAN_x1r5g5b5;
    }
}

pixman_image_t *wrap(refhost::SoftwareSurface &s, pixman_format_code_t format) {
    return pixman_image_create_bits(format, s.width(), s.height(), reinterpret_cast<uint32_t *>(s.row(0)),
                                    s.pitch());
}

// OVER (opacity) and ADD with a solid mask of alpha 128, or with the mask
// surface (or the source itself) as a per-channel (component-alpha) mask.
void add_pixman(World &world, std::vector<Contender> *out) {
    const SideCase &c = world.side_case();
    if (c.mode == BlendMode::Sub) return;  // pixman has no saturating subtract
    // pixman addresses rows in 32-bit words.
    for (refhost::SoftwareSurface *s : {&world.back(), &world.source(), &world.mask()}) {
        if (reinterpret_cast<uintptr_t>(s->row(0)) % 4 != 0 || s->pitch() % 4 != 0) return;
    }
    struct Images {
        pixman_image_t *dst = nullptr, *src = nullptr, *mask = nullptr;
        ~Images() {
            for (pixman_image_t *i : {dst, src, mask}) {
                if (i != nullptr) pixman_image_unref(i);
            }
        }
    };
    auto images = std::make_shared<Images>();
    const pixman_format_code_t f = pixman_format(*c.format);
    images->dst = wrap(world.back(), f);
    images->src = wrap(world.source(), f);
    if (c.weight == Weight::None) {
        const pixman_color_t half{0, 0, 0, static_cast<uint16_t>(side_opacity() * 0x101)};
        images->mask = pixman_image_create_solid_fill(&half);
    } else {
        // A 32-bit mask needs its alpha byte named for component alpha.
        images->mask = wrap(*world.weights(), c.is_32bit() ? PIXMAN_a8r8g8b8 : f);
        pixman_image_set_component_alpha(images->mask, 1);
    }
    const pixman_op_t op = c.mode == BlendMode::Normal ? PIXMAN_OP_OVER : PIXMAN_OP_ADD;
    World *w = &world;
    out->push_back(Contender{std::string("pixman ") + (op == PIXMAN_OP_OVER ? "OVER" : "ADD"), Contender::Peer,
                             [] {}, [w, images, op] {
                                 w->for_each_draw([&](int32_t x, int32_t y) {
                                     pixman_image_composite32(op, images->src, images->mask, images->dst, 0, 0, 0,
                                                              0, x, y, w->draw_width(), w->draw_height());
                                 });
                             }});
}
#endif

#if defined(MORVANE_BENCH_HAVE_SDL2)
Uint32 sdl_format(const Format &f) {
    switch (f.bits) {
        case 24: return SDL_PIXELFORMAT_BGR24;  // bytes B, G, R, as ours
        case 32: return SDL_PIXELFORMAT_RGB888;
        default: return f.channel[0] == 0xF800u ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    }
}

SDL_Surface *wrap_sdl(refhost::SoftwareSurface &s, Uint32 format, int bits) {
    return SDL_CreateRGBSurfaceWithFormatFrom(s.row(0), s.width(), s.height(), bits, s.pitch(), format);
}

// A surface blit at alpha mod 128 with the source's colour key, blended or
// added; SDL2's surfaces have neither subtract nor a mask.
void add_sdl(World &world, std::vector<Contender> *out) {
    const SideCase &c = world.side_case();
    if (c.mode == BlendMode::Sub || c.weight != Weight::None) return;
    struct Surfaces {
        SDL_Surface *dst = nullptr, *src = nullptr;
        ~Surfaces() {
            if (dst != nullptr) SDL_FreeSurface(dst);
            if (src != nullptr) SDL_FreeSurface(src);
        }
    };
    auto s = std::make_shared<Surfaces>();
    const Uint32 f = sdl_format(*c.format);
    s->dst = wrap_sdl(world.back(), f, c.format->bits);
    s->src = wrap_sdl(world.source(), f, c.format->bits);
    if (s->dst == nullptr || s->src == nullptr) return;
    SDL_SetSurfaceBlendMode(s->src, c.mode == BlendMode::Normal ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD);
    SDL_SetSurfaceAlphaMod(s->src, static_cast<Uint8>(side_opacity()));
    SDL_SetColorKey(s->src, SDL_TRUE, c.format->key);
    World *w = &world;
    out->push_back(Contender{"SDL2 BlitSurface", Contender::Peer, [] {}, [w, s] {
                                 w->for_each_draw([&](int32_t x, int32_t y) {
                                     SDL_Rect to{x, y, w->draw_width(), w->draw_height()};
                                     SDL_BlitSurface(s->src, nullptr, s->dst, &to);
                                 });
                             }});
}
#endif

}  // namespace

std::vector<std::string> peers_present() {
    std::vector<std::string> out;
#if defined(MORVANE_BENCH_HAVE_LIBYUV)
    out.push_back("libyuv");
#endif
#if defined(MORVANE_BENCH_HAVE_PIXMAN)
    out.push_back("pixman");
#endif
#if defined(MORVANE_BENCH_HAVE_SDL2)
    out.push_back("SDL2");
#endif
    return out;
}

std::vector<std::string> peers_missing() {
    std::vector<std::string> out;
#if !defined(MORVANE_BENCH_HAVE_LIBYUV)
    out.push_back("libyuv");
#endif
#if !defined(MORVANE_BENCH_HAVE_PIXMAN)
    out.push_back("pixman");
#endif
#if !defined(MORVANE_BENCH_HAVE_SDL2)
    out.push_back("SDL2");
#endif
    return out;
}

void add_peer_contenders([[maybe_unused]] World &world, [[maybe_unused]] std::vector<Contender> *out) {
#if defined(MORVANE_BENCH_HAVE_LIBYUV)
    add_libyuv(world, out);
#endif
#if defined(MORVANE_BENCH_HAVE_PIXMAN)
    add_pixman(world, out);
#endif
#if defined(MORVANE_BENCH_HAVE_SDL2)
    add_sdl(world, out);
#endif
}

}  // namespace bench
