#pragma once
// The host builds keep Windows-style paths in memory and hand POSIX ones to
// the system.
#include <string>

namespace tavrix {

inline std::string ToPosix(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

}  // namespace tavrix
