// Notes under a command that returned 0 but took a fall-back or drew
// nothing, so that a script author sees why without --trace.  Each is
// derived from what the tool can see: the command's arguments, the host
// calls the plug-in made, and the surfaces' pixels before and after.
#pragma once

#include <string>
#include <vector>

#include "host/reference_host.h"
#include "tools/preview/pixels.h"
#include "tools/preview/scene.h"

namespace preview {

struct CommandOutcome {
    const CommandStep *command = nullptr;
    int32_t result = 0;
    std::vector<std::string> host_calls;  // as the reference host logs them
    bool back_buffer_changed = false;
};

// The notes for one command, in the order they are printed; none when the
// command drew as asked (or returned -1, which speaks for itself).
std::vector<std::string> explain(const CommandOutcome &outcome, refhost::ReferenceHost &host, DisplayFormat format);

}  // namespace preview
