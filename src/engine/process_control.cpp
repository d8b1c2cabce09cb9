#include "engine/process_control.h"

namespace tavrix {

std::string QuoteProgramPath(std::string_view path) {
    const bool quoted = path.size() >= 2 && path.front() == '"' && path.back() == '"';
    if (quoted || path.find(' ') == std::string_view::npos) return std::string(path);
    return std::string("\"").append(path).append("\"");
}

}  // namespace tavrix
