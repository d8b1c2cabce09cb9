#pragma once
// The toolbar strip's seven image buttons without their window: which look
// each image has (flat, raised under the pointer, sunken while pressed), which
// command it runs and when the lock refuses it, and where its frame lies.
#include <array>
#include <optional>
#include <vector>

#include "core/core_state.h"

namespace tavrix {

inline constexpr int kToolbarImageCount = 7;

// The frame styles, numbered as the drawing routine takes them.
enum class FrameStyle { Raised = 0, Sunken = 1, Flat = 3 };

// Image positions on the strip in twips; the order on screen is 0, 1, 6, 2, 3, 4, 5.
inline constexpr std::array<long, kToolbarImageCount> kToolbarImageLeft{105, 510, 1440, 1845, 2250, 2760, 915};
inline constexpr long kToolbarImageTop = 90;
inline constexpr long kToolbarImageSize = 330;

// The menu command an image runs.
int ToolbarImageCommand(int image);
// False while the lock refuses the image: the file images need "AlwFile",
// the edit images "AlwEdit"; help always runs.
bool ToolbarImageAllowed(const Core& core, int image);

class ToolbarModel {
public:
    // 0 = flat, 2 = framed (raised or sunken).
    int State(int image) const { return mButtonState[Index(image)]; }
    FrameStyle Look(int image) const { return look_[Index(image)]; }

    // The pointer moved over the image: every other one goes flat, this one
    // is raised unless it is framed already (a pressed image stays sunken).
    void PointerMoved(int image);
    // A mouse button went down on the image; a refused image keeps its look.
    void Pressed(int image, bool allowed);
    // Flattens every framed image but `exclude` (-1 = all).
    void Clear(int exclude);

private:
    static std::size_t Index(int image);
    void Frame(int image, FrameStyle style);

    std::array<int, kToolbarImageCount> mButtonState{};
    std::array<FrameStyle, kToolbarImageCount> look_{FrameStyle::Flat, FrameStyle::Flat, FrameStyle::Flat,
                                                     FrameStyle::Flat, FrameStyle::Flat, FrameStyle::Flat,
                                                     FrameStyle::Flat};
};

// Inclusive pixel rectangle on the strip.
struct BarRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BarRect&) const = default;
};

// The rectangle a frame is drawn on: the image's twips in pixels of
// `twipsPerPixel`, widened by margin pixels.
BarRect ButtonFrameRect(int image, long twipsPerPixel, long margin);

// One line in pixels; like LineTo it leaves out its end point.
struct BarLine {
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool light = false;  // the light colour of the style, else the dark one
    bool operator==(const BarLine&) const = default;
};

// The lines of a 3-D border of lineWidth rings round rect: left and top in
// the light colour, right and bottom (reaching their far corner) in the dark.
std::vector<BarLine> BorderLines(const BarRect& rect, long lineWidth);

// Light and dark colours (&HBBGGRR) of a style; Flat gives `background` for both.
struct FrameColours {
    unsigned long light = 0, dark = 0;
};
FrameColours FrameColoursOf(FrameStyle style, unsigned long background);

}  // namespace tavrix
