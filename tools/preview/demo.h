// The built-in demo: every command in every blend mode, once for each
// display format, from surfaces the tool makes itself.
#pragma once

#include <functional>
#include <string>

#include "host/reference_host.h"
#include "tools/preview/pixels.h"
#include "tools/preview/runner.h"

namespace preview {

// The scene of one panel: the twelve commands by the three blend modes on a
// display of `format`.  It is an ordinary scene (see --print-demo).
std::string demo_scene_text(DisplayFormat format);

// Renders the legend and one panel per display format, three panels a row,
// into one picture.  `events` sees every panel's commands; `panel_done` is
// called after each panel with its name and scene.
RgbImage render_demo(const refhost::PluginBinding &plugin, const RunEvents &events,
                     const std::function<void(const std::string &name, const Scene &scene)> &panel_done);

}  // namespace preview
