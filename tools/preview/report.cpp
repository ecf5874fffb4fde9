/*
 * Each function builds one line of text and returns it without a newline; lines about a surface or
 * command open with location_text, those beneath a command with four spaces.
 */
#include "tools/preview/report.h"

namespace preview {

std::string location_text(const Location &where) {
    const std::string at = where.file + ":" + std::to_string(where.line);
    return where.frame < 0 ? at : at + "[frame " + std::to_string(where.frame) + "]";
}

// The key is passed in because the run chooses it and leaves decl unchanged.
std::string key_auto_line(const SurfaceDecl &decl, Rgb key) {
    return location_text(decl.where) + ": surface " + std::to_string(decl.number) + ": key auto chose " +
           std::to_string(key.r) + " " + std::to_string(key.g) + " " + std::to_string(key.b) + ", a colour the " +
           (decl.file.empty() ? "pattern" : "picture") + " does not use";
}

std::string result_line(const Step &step, const CommandStep &command, int32_t result) {
    return location_text(step.where) + ": " + command_text(command) + " -> " + std::to_string(result);
}

std::string note_line(const std::string &note) { return "    note: " + note; }

std::string trace_command_line(const Step &step, const CommandStep &command) {
    return location_text(step.where) + ": " + command_text(command);
}

std::string trace_host_line(const std::string &call) { return "    host: " + call; }

std::string trace_result_line(int32_t result) { return "    result " + std::to_string(result); }

}  // namespace preview
