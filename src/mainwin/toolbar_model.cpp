/*
 * Keeps each toolbar image's frame state and supplies the strip's geometry and colours. Frame is
 * the only writer, keeping mButtonState and look_ in step. PointerMoved, Pressed and Clear express
 * the mouse rules through it. The free functions map images to commands, convert twip positions to
 * pixel rectangles and build border lines and colours.
 */
#include "mainwin/toolbar_model.h"

#include <stdexcept>

#include "mainwin/security_state.h"
#include "resource.h"

namespace tavrix {

int ToolbarImageCommand(int image) {
    static constexpr std::array<int, kToolbarImageCount> commands{IDM_FILE_OPEN,   IDM_FILE_SAVE, IDM_EVENT_COPY,
                                                                  IDM_EVENT_PASTE,  IDM_EVENT_REMOVE, IDM_HELP_OVERVIEW,
                                                                  IDM_FILE_NEW};
    // at() throws std::out_of_range for an image outside 0 to 6; image 6 runs New.
    return commands.at(std::size_t(image));
}

// By the lock's one table, as the menu item of the image's command.
bool ToolbarImageAllowed(const Core& core, int image) { return CommandAllowed(core, ToolbarImageCommand(image)); }

std::size_t ToolbarModel::Index(int image) {
    if (image < 0 || image >= kToolbarImageCount) throw std::out_of_range("toolbar image");
    return std::size_t(image);
}

void ToolbarModel::Frame(int image, FrameStyle style) {
    // Raised and Sunken both count as framed (2), so State alone does not tell them apart.
    mButtonState[Index(image)] = style == FrameStyle::Flat ? 0 : 2;
    look_[Index(image)] = style;
}

void ToolbarModel::PointerMoved(int image) {
    Clear(image);
    // Clearing the others first leaves this image alone, so a sunken image under the pointer stays
    // sunken.
    if (State(image) != 2) Frame(image, FrameStyle::Raised);
}

void ToolbarModel::Pressed(int image, bool allowed) {
    if (allowed) Frame(image, FrameStyle::Sunken);
}

void ToolbarModel::Clear(int exclude) {
    // Images already flat are skipped; an exclude of -1 matches no index, so all are flattened.
    for (int i = 0; i < kToolbarImageCount; ++i)
        if (i != exclude && mButtonState[std::size_t(i)] != 0) Frame(i, FrameStyle::Flat);
}

BarRect ButtonFrameRect(int image, long twipsPerPixel, long margin) {
    // A scale of zero or less falls back to 15 twips per pixel.
    const long sx = twipsPerPixel > 0 ? twipsPerPixel : 15;
    const long left = kToolbarImageLeft.at(std::size_t(image));
    const long top = kToolbarImageTop;
    // Image 0 at scale 15 with margin 1 gives left 105/15-1=6, top 90/15-1=5, right 434/15+1=29,
    // bottom 419/15+1=28: a 24 by 24 inclusive rectangle.
    return BarRect{left / sx - margin, top / sx - margin, (left + kToolbarImageSize - 1) / sx + margin,
                   (top + kToolbarImageSize - 1) / sx + margin};
}

std::vector<BarLine> BorderLines(const BarRect& r, long lineWidth) {
    std::vector<BarLine> lines;
    // Ring d sits d pixels outside the rectangle; a lineWidth of zero or less yields no lines.
    for (long d = 0; d < lineWidth; ++d) {
        lines.push_back({r.left - d, r.top - d, r.left - d, r.bottom + d, true});
        lines.push_back({r.left - d, r.top - d, r.right + d, r.top - d, true});
        // The right and bottom lines run one pixel further because LineTo leaves out the end
        // point, so the far corner gets drawn.
        lines.push_back({r.right + d, r.top - d, r.right + d, r.bottom + d + 1, false});
        lines.push_back({r.left - d, r.bottom + d, r.right + d + 1, r.bottom + d, false});
    }
    return lines;
}

FrameColours FrameColoursOf(FrameStyle style, unsigned long background) {
    switch (style) {
        case FrameStyle::Raised: return {0xFFFFFF, 0x808080};
        case FrameStyle::Sunken: return {0x808080, 0xFFFFFF};
        // Flat and any other value draw both colours as the background, which hides the frame.
        default: return {background, background};
    }
}

}  // namespace tavrix
