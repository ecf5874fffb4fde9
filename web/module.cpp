// The page's entry points: one playground over the plug-in linked in.
// Strings returned stay valid until the next call.
#include <emscripten/emscripten.h>

#include <string>

#include "plugin/exports.h"
#include "web/playground.h"

namespace {

// Built on the first call and kept for the module's life, so pictures added, the last run and a
// half-saved animation carry over between entry points.
playground::Playground &the_playground() {
    static playground::Playground instance(refhost::PluginBinding{&InquireFunction, &SetScriptSDK});
    return instance;
}

// All text answers share this one buffer: even pg_version() overwrites what pg_run() returned, so
// the page copies an answer before its next call.
const char *keep(std::string text) {
    static std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char *pg_add_image(const char *name, const uint8_t *bytes, size_t size) {
    return keep(the_playground().add_image(name, std::vector<uint8_t>(bytes, bytes + size)));
}

EMSCRIPTEN_KEEPALIVE const char *pg_run(const char *scene) { return keep(the_playground().run(scene)); }

EMSCRIPTEN_KEEPALIVE const char *pg_run_frame(const char *scene, int32_t frame) {
    return keep(the_playground().run_frame(scene, frame));
}

// Runs as pg_run_frame() does but leaves "lines" empty; pg_printed() then gives them, with the
// run's "serial" to match the two.
EMSCRIPTEN_KEEPALIVE const char *pg_run_brief(const char *scene, int32_t frame) {
    return keep(the_playground().run_brief(scene, frame));
}

EMSCRIPTEN_KEEPALIVE const char *pg_printed() { return keep(the_playground().printed()); }
// Saving goes begin, then next and add for each frame in turn, then end; next is refused while a
// frame waits for its stream.
EMSCRIPTEN_KEEPALIVE const char *pg_apng_begin(const char *scene) { return keep(the_playground().apng_begin(scene)); }

EMSCRIPTEN_KEEPALIVE const char *pg_apng_next() { return keep(the_playground().apng_next()); }

EMSCRIPTEN_KEEPALIVE const char *pg_apng_add(const uint8_t *bytes, size_t size) {
    return keep(the_playground().apng_add(std::vector<uint8_t>(bytes, bytes + size)));
}

EMSCRIPTEN_KEEPALIVE const char *pg_apng_end() { return keep(the_playground().apng_end()); }

// Holds the frame's scanlines to compress after pg_apng_next(), the finished file after
// pg_apng_end(); the length is the "size" in that call's answer.
EMSCRIPTEN_KEEPALIVE const uint8_t *pg_apng_bytes() { return the_playground().apng_bytes().data(); }

EMSCRIPTEN_KEEPALIVE const char *pg_frames() { return keep(the_playground().frames()); }

EMSCRIPTEN_KEEPALIVE const char *pg_parse(const char *scene) { return keep(the_playground().parse(scene)); }

EMSCRIPTEN_KEEPALIVE const char *pg_inspect(int32_t x, int32_t y) { return keep(the_playground().inspect(x, y)); }

EMSCRIPTEN_KEEPALIVE const char *pg_trace(int32_t line) { return keep(the_playground().trace(line)); }

EMSCRIPTEN_KEEPALIVE const char *pg_version() { return keep(playground::Playground::version()); }

// After a failed run this is still the previous picture.
EMSCRIPTEN_KEEPALIVE const uint8_t *pg_rgba() { return the_playground().rgba().data(); }

}  // extern "C"
