// The lines the preview tool prints for a scene, written once so that every
// front end (the command line, the browser playground) prints the same.
#pragma once

#include <cstdint>
#include <string>

#include "tools/preview/pixels.h"
#include "tools/preview/scene.h"

namespace preview {

// "FILE:LINE", or "FILE:LINE[frame K]" for a step of an animated scene
std::string location_text(const Location &where);
// "FILE:LINE: surface N: key auto chose R G B, a colour the picture does not use"
std::string key_auto_line(const SurfaceDecl &decl, Rgb key);
// "FILE:LINE: COMMAND ARGS -> RESULT"
std::string result_line(const Step &step, const CommandStep &command, int32_t result);
// "    note: NOTE", under its command's result line.
std::string note_line(const std::string &note);
// What --trace prints for a command: "FILE:LINE: COMMAND ARGS", then
// "    host: CALL" for each host call, then "    result RESULT" and the notes.
std::string trace_command_line(const Step &step, const CommandStep &command);
std::string trace_host_line(const std::string &call);
std::string trace_result_line(int32_t result);

}  // namespace preview
