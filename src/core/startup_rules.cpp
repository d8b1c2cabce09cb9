#include "core/startup_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavrix {

WindowsVersionFlags ClassifyWindowsVersion(unsigned long platformId, unsigned long major, unsigned long minor,
                                           unsigned long /*build*/) {
    WindowsVersionFlags f;
    if (platformId == 2) {
        f.isNT = true;
        // Every NT release from 2000 on has the remote-session and hibernation
        // calls; matching the 2000 and XP build numbers alone switched them off
        // on every later Windows.
        f.isWin2000XP = major >= 5;
    } else if (platformId == 1) {
        f.isWin95 = minor == 0;
    }
    return f;
}

int YieldSleepMs(int yieldToOthers, long checkFreq, bool queuePending) {
    if (yieldToOthers == 1 || (yieldToOthers == 2 && queuePending)) {
        const long ms = std::lround((1000.0 - double(checkFreq)) / 10.0);
        return ms < 0 ? 0 : int(ms);
    }
    return 0;
}

long PixelScaleFor(float twipsPerPixel) {
    return twipsPerPixel == 12.0f ? long(1.25f * twipsPerPixel) : long(twipsPerPixel);
}

std::string InstanceMutexName(std::string_view programName, std::string_view fullPath) {
    // Windows paths compare without regard to case; the hash keeps the name
    // short and free of backslashes (which would name a namespace).
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : fullPath) {
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "Local\\Tavrix-" + std::string(programName) + "-" + hex;
}

}  // namespace tavrix
