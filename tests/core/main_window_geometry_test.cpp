/*
 * Tests how the main window is placed and laid out. A stored placement in twips becomes a pixel
 * rectangle that must sit wholly on one monitor work area, and the minimum size follows the
 * twips-per-pixel scale. The child controls are laid out for a given client size. Layout cases
 * come from Input and are checked either as exact rectangles or as spacing rules that must hold at
 * every width.
 */
#include "mainwin/main_window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tavrix {
namespace {

// 15 twips per pixel on each axis, the usual 96-dpi screen, so 1500 twips is 100 pixels.
const TwipsScale k96Dpi{15, 15};
const PixelRect kPrimary{0, 0, 1280, 984};     // task bar along the bottom
const PixelRect kSecond{1280, 0, 2560, 1024};  // a monitor to the right

// Rectangles hold left, top, right and bottom; r counts as inside when it lies wholly in area,
// shared edges allowed.
bool Inside(const PixelRect& r, const PixelRect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

TEST(PlaceMainWindow, PutsTheWindowWhollyOnAWorkArea) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        StoredPlacement stored;
        std::vector<PixelRect> areas;
        PixelRect expected;
    };
    // Stored values are left, top, width and height in twips. At 15 per pixel, {1500, 1500, 7500,
    // 7500} gives left 100, top 100 and 500 pixels square, hence {100, 100, 600, 600}. Past the
    // right edge, left 1000 would end at 1500, so the window is moved back to end at 1280. With
    // two monitors, left 1200 leaves 80 pixels on the first and 420 on the second, so the window
    // moves onto the second.
    const std::vector<Case> cases = {
        {"fits where stored", {1500, 1500, 7500, 7500}, {kPrimary}, {100, 100, 600, 600}},
        {"left 0 is the left edge", {0, 1500, 7500, 7500}, {kPrimary}, {0, 100, 500, 600}},
        {"negative left and top are the edges", {-4000, -900, 7500, 7500}, {kPrimary}, {0, 0, 500, 500}},
        {"past the right edge is pulled back", {15000, 1500, 7500, 7500}, {kPrimary}, {780, 100, 1280, 600}},
        {"past the bottom is pulled up", {1500, 12000, 7500, 7500}, {kPrimary}, {100, 484, 600, 984}},
        // Kept as wide as the screen, its left edge must not go negative.
        {"wider than the screen", {3000, 0, 30000, 7500}, {kPrimary}, {0, 0, 1280, 500}},
        {"taller than the screen", {1500, 1500, 7500, 30000}, {kPrimary}, {100, 0, 600, 984}},
        {"smaller than the minimum", {1500, 1500, 1000, 1000}, {kPrimary}, {100, 100, 537, 400}},
        {"on a monitor since removed", {40000, 1500, 7500, 7500}, {kPrimary}, {780, 100, 1280, 600}},
        {"on the second monitor", {21000, 1500, 7500, 7500}, {kPrimary, kSecond}, {1400, 100, 1900, 600}},
        {"straddling mostly onto the second", {18000, 1500, 7500, 7500}, {kPrimary, kSecond}, {1280, 100, 1780, 600}},
        {"task bar on the left", {0, 0, 7500, 7500}, {{60, 0, 1280, 1024}}, {60, 0, 560, 500}},
        {"garbage numbers", {kNaN, kInf, -kInf, kNaN}, {kPrimary}, {0, 0, 437, 300}},
        {"huge numbers", {1e300, 1e300, 1e300, 1e300}, {kPrimary}, {0, 0, 1280, 984}},
    };
    // Besides matching the exact rectangle, each result must also lie wholly on one of the given
    // work areas.
    for (const Case& c : cases) {
        const PixelRect r = PlaceMainWindow(c.stored, k96Dpi, c.areas);
        EXPECT_EQ(r, c.expected) << c.what << ": got " << r.left << "," << r.top << " " << r.width() << "x"
                                 << r.height();
        bool onOne = false;
        for (const PixelRect& a : c.areas) onOne = onOne || Inside(r, a);
        EXPECT_TRUE(onOne) << c.what;
    }
}

TEST(PlaceMainWindow, MinimumFollowsTheScreenScale) {
    // 6550 twips at 15 per pixel is 436.67, expected as 437; at 12 per pixel it is 545.83,
    // expected as 546.
    const PixelSize at96 = MinimumWindowSize(k96Dpi);
    EXPECT_EQ(at96.width, 437);  // 6550 twips
    EXPECT_EQ(at96.height, 300);  // 4500 twips
    const PixelSize at120 = MinimumWindowSize({12, 12});
    EXPECT_EQ(at120.width, 546);
    EXPECT_EQ(at120.height, 375);
}

// Fixes a 13-pixel text line and the 96-dpi scale; errorLines keeps its default.
LayoutInput Input(long sw, long sh, bool stopHelp = false) {
    LayoutInput in;
    in.clientWidth = sw;
    in.clientHeight = sh;
    in.stopHelp = stopHelp;
    in.textLineHeight = 13;
    in.scale = k96Dpi;
    return in;
}

// At the 484 by 400 design size, the help bar ends 4 pixels above the foot, at 396. The buttons
// run right to left from 480 with 8-pixel gaps: 440, then 432 down to 362, then 354 down to 281.
TEST(LayoutMainWindow, DesignWindowPlacesEveryChild) {
    const MainWindowLayout l = LayoutMainWindow(Input(484, 400));
    EXPECT_EQ(l.label2, (PixelRect{4, 348, 480, 396})) << "help bar: two lines and the error line, 4 above the foot";
    EXPECT_EQ(l.label4, (PixelRect{8, 374, 481, 394})) << "error line at the foot of the help bar";
    EXPECT_EQ(l.label3, (PixelRect{4, 328, 479, 344})) << "activity line 4 above the help bar";
    EXPECT_EQ(l.picture2, (PixelRect{4, 64, 480, 324})) << "list frame down to 4 above the activity line";
    EXPECT_EQ(l.command1[2], (PixelRect{440, 6, 480, 28}));
    EXPECT_EQ(l.command1[1], (PixelRect{362, 6, 432, 28}));
    EXPECT_EQ(l.command1[0], (PixelRect{281, 6, 354, 28}));
    EXPECT_EQ(l.label1.left, 310);
    EXPECT_EQ(l.label7_1.left, 244);
    EXPECT_EQ(l.label5, (PixelRect{65, 40, 65 + 129, 58})) << "a third of the width and a bit";
    EXPECT_EQ(l.image1, (PixelRect{475, 391, 484, 400})) << "size grip in the corner";
    EXPECT_EQ(l.picBar, (PixelRect{0, 0, 484, 34}));
}

// These spacing rules are checked at each width. 26 is two 13-pixel help lines kept above the
// error line. The help bar ends at 596 in a 600-high client, and the activity line and the list
// frame each sit 4 pixels above the control below them.
TEST(LayoutMainWindow, StatusLinesStackWithoutOverlapAtAnyWidth) {
    for (long sw : {300L, 421L, 484L, 700L, 1000L, 1600L, 2500L}) {
        const MainWindowLayout l = LayoutMainWindow(Input(sw, 600));
        const std::string at = "width " + std::to_string(sw);
        // Two lines of help text stay visible above the error line.
        EXPECT_GE(l.label4.top, l.label2.top + 26) << at;
        EXPECT_LE(l.label4.bottom, l.label2.bottom) << at;
        EXPECT_EQ(l.label2.bottom, 596) << at;
        EXPECT_EQ(l.label3.bottom + 4, l.label2.top) << at;
        EXPECT_EQ(l.picture2.bottom + 4, l.label3.top) << at;
        EXPECT_EQ(l.command1[2].right, sw - 4) << at;
        EXPECT_EQ(l.command1[1].right + 8, l.command1[2].left) << at;
        EXPECT_EQ(l.command1[0].right + 8, l.command1[1].left) << at;
    }
}

// With errorLines at 1, 2 or 3, the error line must be at least that many 13-pixel lines tall and
// still leave two help lines above it inside the help bar.
TEST(LayoutMainWindow, ErrorLineGrowsToTheLinesItsTextWrapsTo) {
    for (long lines : {1L, 2L, 3L}) {
        LayoutInput in = Input(484, 400);
        in.errorLines = lines;
        const MainWindowLayout l = LayoutMainWindow(in);
        const std::string at = std::to_string(lines) + " lines";
        EXPECT_GE(l.label4.height(), lines * 13) << at;
        EXPECT_GE(l.label4.top, l.label2.top + 26) << "two lines of help stay above it, " << at;
        EXPECT_LE(l.label4.bottom, l.label2.bottom) << at;
        EXPECT_EQ(l.picture2.bottom + 4, l.label3.top) << at;
    }
}

// With stopHelp, the help bar starts at the client's bottom edge of 400, out of view, and the
// activity line drops to the foot.
TEST(LayoutMainWindow, StopHelpPutsTheHelpBarBelowTheVisibleArea) {
    const MainWindowLayout l = LayoutMainWindow(Input(484, 400, true));
    EXPECT_EQ(l.label2.top, 400);
    EXPECT_EQ(l.label3.bottom, 396) << "the activity line moves down to the foot";
    EXPECT_EQ(l.picture2.bottom, 376);
    // The narrow case, without stopHelp, expects the help bar height to be the integer quotient
    // 19251 / 292, which is 65.
    const MainWindowLayout narrow = LayoutMainWindow(Input(300, 400));
    EXPECT_EQ(narrow.label2.height(), 19251 / 292) << "a narrow window gets the lines its help wraps to";
}

// At a zero client area only sizes are checked; positions are not.
TEST(LayoutMainWindow, TinyClientAreaGivesNoNegativeSizes) {
    const MainWindowLayout l = LayoutMainWindow(Input(0, 0));
    EXPECT_GE(l.picture2.height(), 0);
    EXPECT_GE(l.label2.width(), 0);
    EXPECT_GE(l.label3.width(), 0);
}

}  // namespace
}  // namespace tavrix
