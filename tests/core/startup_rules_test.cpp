/*
 * Checks the startup decisions that need no running system, each called with fixed inputs and
 * compared with fixed results: the version flags from a platform, major, minor and build number,
 * the yield sleep, the pixel scale for a font measure, and the name of the single-instance mutex.
 * The tests share no state and may run in any order.
 */
#include "core/startup_rules.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

// In these rows the 2000/XP flag is set for every NT row from major 5 up, including 6.1 and 10.0,
// and the Win95 flag only for platform 1 with minor 0.
TEST(StartupRules, WindowsVersionFlags) {
    struct Case {
        unsigned long platform, major, minor, build;
        bool nt, win95, win2000xp;
    } cases[] = {
        {1, 4, 0, 950, false, true, false},     // Windows 95
        {1, 4, 10, 1998, false, false, false},  // Windows 98
        {2, 4, 0, 1381, true, false, false},    // NT 4
        {2, 5, 0, 2195, true, false, true},     // 2000
        {2, 5, 1, 2600, true, false, true},     // XP
        {2, 6, 1, 7601, true, false, true},     // 7: the old build test missed it
        {2, 10, 0, 19045, true, false, true},   // 10
    };
    for (const auto& c : cases) {
        const auto f = ClassifyWindowsVersion(c.platform, c.major, c.minor, c.build);
        EXPECT_EQ(f.isNT, c.nt) << c.major << "." << c.minor << "." << c.build;
        EXPECT_EQ(f.isWin95, c.win95) << c.major << "." << c.minor << "." << c.build;
        EXPECT_EQ(f.isWin2000XP, c.win2000xp) << c.major << "." << c.minor << "." << c.build;
    }
}

// With a first argument of 1, a second of 250 gives 75, 100 gives 90 and 1000 gives 0; with 2 a
// sleep comes only when the third argument is true, and with 0 none comes even then.
TEST(StartupRules, YieldSleep) {
    EXPECT_EQ(YieldSleepMs(1, 250, false), 75);
    EXPECT_EQ(YieldSleepMs(1, 100, false), 90);
    EXPECT_EQ(YieldSleepMs(1, 1000, false), 0);
    EXPECT_EQ(YieldSleepMs(0, 250, true), 0);
    EXPECT_EQ(YieldSleepMs(2, 250, false), 0);
    EXPECT_EQ(YieldSleepMs(2, 250, true), 75);
}

TEST(StartupRules, PixelScale) {
    EXPECT_EQ(PixelScaleFor(15.0f), 15);
    EXPECT_EQ(PixelScaleFor(12.0f), 15);  // large fonts
}

// Letter case in the path does not change the name, but another folder or another program name
// does.
TEST(StartupRules, InstanceNameFollowsTheFolderNotTheCase) {
    const auto a = InstanceMutexName("Marlek", "C:\\Tavrix\\Marlek.exe");
    EXPECT_EQ(a, InstanceMutexName("Marlek", "c:\\tavrix\\MARLEK.EXE"));
    EXPECT_NE(a, InstanceMutexName("Marlek", "D:\\Copy\\Marlek.exe"));
    EXPECT_NE(a, InstanceMutexName("Wexlo", "C:\\Tavrix\\Marlek.exe"));
    EXPECT_EQ(a.find('\\', 6), std::string::npos) << a;  // only the namespace separator
}

}  // namespace
}  // namespace tavrix
