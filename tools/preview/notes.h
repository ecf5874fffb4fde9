// Notes under a command that took a fall-back, drew nothing or returned
// -1, so that a script author sees why without --trace.  Each is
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
// command drew as asked.  For a -1 the one note is failure_reason's.
std::vector<std::string> explain(const CommandOutcome &outcome, refhost::ReferenceHost &host, DisplayFormat format);

// Why a command returned -1: "no surface has number N", "surface N was
// lost", "the lock of surface N was refused", "the key of surface N could
// not be read" (with "mask surface N" and "(the mask)" for the mask); empty
// when the host's state shows no cause.
std::string failure_reason(const CommandOutcome &outcome, refhost::ReferenceHost &host);

}  // namespace preview
