#pragma once
// Where frmEvent goes on the screen and where its children go inside it.
// Stored sizes are twips, as marlek.ini keeps them; everything returned is
// pixels, as the window calls take them.
#include <array>
#include <vector>

namespace tavrix {

struct PixelRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    long width() const { return right - left; }
    long height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    long width = 0;
    long height = 0;
};

struct TwipsScale {
    double perPixelX = 15;
    double perPixelY = 15;
};

long TwipsToPixelsX(double twips, const TwipsScale& scale);
long TwipsToPixelsY(double twips, const TwipsScale& scale);

// The smallest outer size the window may be dragged to (6550 x 4500 twips).
PixelSize MinimumWindowSize(const TwipsScale& scale);

// The stored MainLeft, MainTop, MainWidth and MainHeight.
struct StoredPlacement {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The window's outer rectangle for the stored placement. workAreas are the
// monitors' work areas, the primary first. Whatever the stored numbers say
// (a monitor since removed, a size larger than the screen, garbage), the
// result lies wholly on one work area: the one the stored rectangle overlaps
// most, else the primary. A left or top before the area's start (0 or less
// on the primary) means that area's edge.
PixelRect PlaceMainWindow(const StoredPlacement& stored, const TwipsScale& scale,
                          const std::vector<PixelRect>& workAreas);

// The children that the resize handler moves, by their control names.
struct MainWindowLayout {
    PixelRect picBar;
    PixelRect label7_0, label5, label7_1, label1;
    PixelRect picture2;
    PixelRect label3, label2, label4;
    PixelRect image1;
    std::array<PixelRect, 3> command1;
};

struct LayoutInput {
    long clientWidth = 0;   // sw
    long clientHeight = 0;  // sh
    bool stopHelp = false;  // the help bar sits below the visible area
    long textLineHeight = 13;  // one line of the status lines' font
    // The lines the error line's text wraps to at its width: the line grows
    // to show them all.
    long errorLines = 1;
    TwipsScale scale;
};

MainWindowLayout LayoutMainWindow(const LayoutInput& in);

}  // namespace tavrix
