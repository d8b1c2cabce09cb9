#include "mainwin/main_window_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavrix {
namespace {

constexpr double kMinWidthTwips = 6550;
constexpr double kMinHeightTwips = 4500;

// Design values of the form, twips.
constexpr double kBarHeight = 510;
constexpr double kButtonTop = 90;  // the top of the toolbar images
constexpr double kButtonHeight = 330;
constexpr std::array<double, 3> kButtonWidths = {1095, 1050, 600};
constexpr double kFileCaptionLeft = 90, kCaptionTop = 645, kFileCaptionWidth = 915, kCaptionHeight = 240;
constexpr double kFileNameLeft = 975, kBoxTop = 600, kBoxHeight = 270;
constexpr double kClockCaptionWidth = 1035, kClockWidth = 2550;
constexpr double kFrameLeft = 60, kFrameTop = 960;
constexpr double kActivityHeight = 240;
constexpr double kErrorLineHeight = 300;
constexpr double kGripSize = 135;
// The help bar's height is this many square pixels over its width, so a narrow
// window gets the lines its help texts wrap to.
constexpr double kHelpBarArea = 19251;

double Finite(double v) { return std::isfinite(v) ? v : 0; }

PixelRect At(long left, long top, long width, long height) {
    return PixelRect{left, top, left + std::max(0L, width), top + std::max(0L, height)};
}

long long Overlap(const PixelRect& a, const PixelRect& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Places one side: the stored start when the extent fits there, pulled back
// inside otherwise. Before the area's start (0 or less on the primary) means
// the area's own edge.
long PlaceSpan(long stored, long extent, long areaStart, long areaEnd) {
    if (stored <= areaStart) return areaStart;
    if (stored + extent > areaEnd) return areaEnd - extent;
    return stored;
}

}  // namespace

long TwipsToPixelsX(double twips, const TwipsScale& scale) {
    return long(std::lround(Finite(twips) / (scale.perPixelX > 0 ? scale.perPixelX : 15)));
}

long TwipsToPixelsY(double twips, const TwipsScale& scale) {
    return long(std::lround(Finite(twips) / (scale.perPixelY > 0 ? scale.perPixelY : 15)));
}

PixelSize MinimumWindowSize(const TwipsScale& scale) {
    return PixelSize{TwipsToPixelsX(kMinWidthTwips, scale), TwipsToPixelsY(kMinHeightTwips, scale)};
}

PixelRect PlaceMainWindow(const StoredPlacement& stored, const TwipsScale& scale,
                          const std::vector<PixelRect>& workAreas) {
    // Clamp before converting: a huge stored number must not overflow a long.
    auto px = [](double twips, double perPixel) {
        return long(std::clamp(Finite(twips) / (perPixel > 0 ? perPixel : 15), -1e6, 1e6));
    };
    const long left = px(stored.left, scale.perPixelX), top = px(stored.top, scale.perPixelY);
    const PixelSize minimum = MinimumWindowSize(scale);
    long width = std::max(px(stored.width, scale.perPixelX), minimum.width);
    long height = std::max(px(stored.height, scale.perPixelY), minimum.height);

    PixelRect area = workAreas.empty() ? PixelRect{0, 0, 640, 480} : workAreas.front();
    long long best = 0;
    for (const PixelRect& a : workAreas) {
        const long long o = Overlap(a, At(left, top, width, height));
        if (o > best) best = o, area = a;
    }
    width = std::min(width, area.width());
    height = std::min(height, area.height());
    const long x = PlaceSpan(left, width, area.left, area.right);
    const long y = PlaceSpan(top, height, area.top, area.bottom);
    return At(x, y, width, height);
}

MainWindowLayout LayoutMainWindow(const LayoutInput& in) {
    const TwipsScale& s = in.scale;
    auto X = [&](double tw) { return TwipsToPixelsX(tw, s); };
    auto Y = [&](double tw) { return TwipsToPixelsY(tw, s); };
    const long sw = in.clientWidth, sh = in.clientHeight;
    MainWindowLayout l;

    l.picBar = At(0, 0, sw, Y(kBarHeight));
    l.label7_0 = At(X(kFileCaptionLeft), Y(kCaptionTop), X(kFileCaptionWidth), Y(kCaptionHeight));
    l.label5 = At(X(kFileNameLeft), Y(kBoxTop), long(sw / 3.75), Y(kBoxHeight));
    l.label7_1 = At(sw - 240, Y(kCaptionTop), X(kClockCaptionWidth), Y(kCaptionHeight));
    l.label1 = At(sw - 174, Y(kBoxTop), X(kClockWidth), Y(kBoxHeight));

    l.image1 = At(sw - 9, sh - 9, X(kGripSize), Y(kGripSize));

    const long helpWidth = sw - 8;
    const long errorHeight = std::max(Y(kErrorLineHeight), std::max(1L, in.errorLines) * in.textLineHeight + 4);
    // Never lower than two lines of help above the error line, which sits at
    // its foot: on a wide window the two would otherwise print over each other.
    const long helpHeight =
        std::max(long(kHelpBarArea / std::max(1L, helpWidth)), 2 * in.textLineHeight + errorHeight + 2);
    const long helpTop = in.stopHelp ? sh : sh - helpHeight - 4;
    l.label2 = At(X(60), helpTop, helpWidth, helpHeight);
    l.label4 = At(X(120), helpTop + helpHeight - errorHeight - 2, sw - 11, errorHeight);

    const long activityHeight = Y(kActivityHeight);
    const long activityTop = helpTop - activityHeight - 4;
    l.label3 = At(X(60), activityTop, sw - 9, activityHeight);

    const long frameTop = Y(kFrameTop);
    l.picture2 = At(X(kFrameLeft), frameTop, sw - 8, activityTop - frameTop - 4);

    long x = sw + 4;
    for (int n = 2; n >= 0; --n) {
        const long width = X(kButtonWidths[std::size_t(n)]);
        const long left = x - width - 8;
        l.command1[std::size_t(n)] = At(left, Y(kButtonTop), width, Y(kButtonHeight));
        x = left;
    }
    return l;
}

}  // namespace tavrix
