/*
 * Builds program paths for command lines: QuoteProgramPath quotes a path holding a blank unless
 * quotes already close both ends, and SystemProgram first joins the name to the system folder.
 */
#include "engine/process_control.h"

#include "core/core_state.h"
#include "core/path_routines.h"

namespace tavrix {

std::string QuoteProgramPath(std::string_view path) {
    const bool quoted = path.size() >= 2 && path.front() == '"' && path.back() == '"';
    if (quoted || path.find(' ') == std::string_view::npos) return std::string(path);
    return std::string("\"").append(path).append("\"");
}

std::string SystemProgram(const Core& core, std::string_view exeName) {
    if (core.system.gSystemDir.empty()) return "";
    return QuoteProgramPath(JoinPath(core.system.gSystemDir, exeName));
}

}  // namespace tavrix
