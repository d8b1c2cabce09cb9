#pragma once
// Start-up decisions that need no window: which Windows this is, how long the
// message loop yields, the twips scale, the single-instance name.
#include <string>
#include <string_view>

namespace tavrix {

struct WindowsVersionFlags {
    bool isNT = false;
    bool isWin95 = false;
    bool isWin2000XP = false;
};

// platformId: 1 for the 9x family, 2 for NT.
WindowsVersionFlags ClassifyWindowsVersion(unsigned long platformId, unsigned long major, unsigned long minor,
                                           unsigned long build);

// Milliseconds the message loop sleeps after each pass.
int YieldSleepMs(int yieldToOthers, long checkFreq, bool queuePending);

// Twips per pixel used for drawing the toolbar frames (large fonts scale by 1.25).
long PixelScaleFor(float twipsPerPixel);

// A kernel object name that is the same for every copy started from this path
// and differs for a copy in another folder.
std::string InstanceMutexName(std::string_view programName, std::string_view fullPath);

}  // namespace tavrix
