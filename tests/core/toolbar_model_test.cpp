/*
 * Tests the toolbar model: the raised, sunken or flat look of each image as the pointer moves and
 * the button presses, the command each image sends and when a password lock allows it, and the
 * pixel rectangles, border lines and colours of the frames. Look cases are step lists replayed on
 * a fresh ToolbarModel and compared as one string per case.
 */
#include "mainwin/toolbar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "resource.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// Writes every image's look as one character, so the whole strip compares in one EXPECT_EQ; only
// image 2 raised gives "--R----".
std::string Looks(const ToolbarModel& m) {
    std::string s;
    for (int i = 0; i < kToolbarImageCount; ++i) {
        const FrameStyle look = m.Look(i);
        s += look == FrameStyle::Raised ? 'R' : look == FrameStyle::Sunken ? 'S' : '-';
    }
    return s;
}

// Move, Press and Refused map to PointerMoved, Pressed(image, true) and Pressed(image, false);
// Clear passes the image to spare, with -1 sparing none.
enum class Act { Move, Press, Refused, Clear };
struct Step {
    Act act;
    int image;
};

struct LookCase {
    const char* name;
    std::vector<Step> steps;
    const char* looks;  // per image 0..6: R raised, S sunken, - flat
};

TEST(ToolbarModel, LookFollowsPointerAndButton) {
    // A press sinks only an image that was accepted; moving to another image drops an earlier
    // pressed look and raises the new one, and Clear flattens every image except the one passed.
    const LookCase cases[] = {
        {"hover raises", {{Act::Move, 2}}, "--R----"},
        {"next image takes the frame", {{Act::Move, 0}, {Act::Move, 6}}, "------R"},
        {"press sinks", {{Act::Move, 3}, {Act::Press, 3}}, "---S---"},
        {"move on a pressed image keeps it sunken", {{Act::Move, 3}, {Act::Press, 3}, {Act::Move, 3}}, "---S---"},
        {"refused press keeps the raised look", {{Act::Move, 6}, {Act::Refused, 6}}, "------R"},
        {"moving elsewhere clears all", {{Act::Move, 4}, {Act::Press, 4}, {Act::Clear, -1}}, "-------"},
        {"clear spares the excluded image", {{Act::Press, 1}, {Act::Press, 5}, {Act::Clear, 5}}, "-----S-"},
        {"pressed then moved to another", {{Act::Press, 1}, {Act::Move, 2}}, "--R----"},
    };
    for (const LookCase& c : cases) {
        ToolbarModel m;
        for (const Step& s : c.steps) {
            switch (s.act) {
                case Act::Move: m.PointerMoved(s.image); break;
                case Act::Press: m.Pressed(s.image, true); break;
                case Act::Refused: m.Pressed(s.image, false); break;
                case Act::Clear: m.Clear(s.image); break;
            }
        }
        EXPECT_EQ(Looks(m), c.looks) << c.name;
        // State follows the look: 0 for a flat image and 2 for a raised or sunken one, checked for
        // each image of each case.
        for (int i = 0; i < kToolbarImageCount; ++i)
            EXPECT_EQ(m.State(i), m.Look(i) == FrameStyle::Flat ? 0 : 2) << c.name << " image " << i;
    }
}

// The look strings hold seven images, 0 to 6, so 7 and -1 lie outside and each entry point must
// throw out_of_range.
TEST(ToolbarModel, RejectsImagesOutsideTheStrip) {
    ToolbarModel m;
    EXPECT_THROW(m.PointerMoved(7), std::out_of_range);
    EXPECT_THROW(m.Pressed(-1, true), std::out_of_range);
    EXPECT_THROW(ToolbarImageCommand(7), std::out_of_range);
}

TEST(ToolbarModel, CommandsAndLockRules) {
    struct Row {
        int image;
        int command;
        bool needsFile, needsEdit;
    };
    // Images 0, 1 and 6 need the file permission when locked, images 2 to 4 need the edit
    // permission, and image 5 needs neither.
    const Row rows[] = {
        {0, IDM_FILE_OPEN, true, false},   {1, IDM_FILE_SAVE, true, false},  {2, IDM_EVENT_COPY, false, true},
        {3, IDM_EVENT_PASTE, false, true},  {4, IDM_EVENT_REMOVE, false, true}, {5, IDM_HELP_OVERVIEW, false, false},
        {6, IDM_FILE_NEW, true, false},
    };
    struct Lock {
        bool locked;
        const char* file;
        const char* edit;
        bool fileOk, editOk;
    };
    // Unlocked, everything is allowed whatever the options; locked, slot 2 must hold AlwFile and
    // slot 3 AlwEdit, compared without letter case but as the whole text, so a trailing space
    // fails and swapped slots allow neither.
    const Lock locks[] = {
        {false, "", "", true, true},
        {true, "", "", false, false},
        {true, "AlwFile", "", true, false},
        {true, "", "AlwEdit", false, true},
        {true, "AlwFile", "AlwEdit", true, true},
        {true, "alwfile", "AlwEdit ", true, false},  // letter case aside, but the whole word
        {true, "AlwEdit", "AlwFile", false, false},   // each option in its own slot
    };
    // One fixture serves all rows, which is sound because each lock row overwrites the locked flag
    // and both option slots before its checks.
    CoreFixture f;
    for (const Lock& lock : locks) {
        f.core.password.gLocked = lock.locked;
        f.core.password.gPwdOptions[2] = lock.file;
        f.core.password.gPwdOptions[3] = lock.edit;
        for (const Row& r : rows) {
            EXPECT_EQ(ToolbarImageCommand(r.image), r.command) << r.image;
            // An image is allowed when each permission it needs is granted: image 2 under the
            // AlwFile-only row needs edit, which is refused, so want is false.
            const bool want = (!r.needsFile || lock.fileOk) && (!r.needsEdit || lock.editOk);
            EXPECT_EQ(ToolbarImageAllowed(f.core, r.image), want)
                << "image " << r.image << " locked " << lock.locked << " [" << lock.file << "][" << lock.edit << "]";
        }
    }
}

TEST(ToolbarModel, FrameRectangles) {
    struct Row {
        int image;
        long scale, margin;
        BarRect rect;
    };
    // Each edge is a twip coordinate divided by scale with integer division, then moved out by
    // margin; at scale 12, image 0 gives 105/12-1=7, 90/12-1=6, 434/12+1=37, 419/12+1=35.
    const Row rows[] = {
        {0, 15, 1, {6, 5, 29, 28}},       // 105\15-1, 90\15-1, 434\15+1, 419\15+1
        {6, 15, 1, {60, 5, 83, 28}},      // the new-file image sits between 1 and 2
        {5, 15, 0, {184, 6, 205, 27}},
        {0, 12, 1, {7, 6, 37, 35}},       // large fonts: 12 twips per pixel
        {2, 18, 2, {78, 3, 100, 25}},      // 1440\18-2, 90\18-2, 1769\18+2, 419\18+2
    };
    for (const Row& r : rows) EXPECT_EQ(ButtonFrameRect(r.image, r.scale, r.margin), r.rect) << r.image << "/" << r.scale;
}

TEST(ToolbarModel, BorderLinesReachTheirCorners) {
    const BarRect rect{10, 20, 30, 40};
    // With width 1 the left and top lines are flagged true and stop at the corners, while right
    // and bottom are flagged false and run one pixel further, to 41 and 31.
    const std::vector<BarLine> one = BorderLines(rect, 1);
    const std::vector<BarLine> wantOne = {
        {10, 20, 10, 40, true}, {10, 20, 30, 20, true}, {30, 20, 30, 41, false}, {10, 40, 31, 40, false}};
    EXPECT_EQ(one, wantOne);
    const std::vector<BarLine> two = BorderLines(rect, 2);
    ASSERT_EQ(two.size(), 8u);
    // Width 2 yields eight lines; the second four repeat the first set one pixel further out on
    // each side, e.g. left at x=9 from y=19 to 41.
    const std::vector<BarLine> outer(two.begin() + 4, two.end());
    const std::vector<BarLine> wantOuter = {
        {9, 19, 9, 41, true}, {9, 19, 31, 19, true}, {31, 19, 31, 42, false}, {9, 41, 32, 41, false}};
    EXPECT_EQ(outer, wantOuter);
    // Width 0 yields no lines at all.
    EXPECT_TRUE(BorderLines(rect, 0).empty());
}

TEST(ToolbarModel, FrameColours) {
    struct Row {
        FrameStyle style;
        unsigned long light, dark;
    };
    // Raised draws white light edges and grey dark edges, sunken swaps the two, and flat draws
    // both edges in the face colour passed in.
    const Row rows[] = {{FrameStyle::Raised, 0xFFFFFF, 0x808080},
                        {FrameStyle::Sunken, 0x808080, 0xFFFFFF},
                        {FrameStyle::Flat, 0xE0E0E0, 0xE0E0E0}};
    for (const Row& r : rows) {
        const FrameColours c = FrameColoursOf(r.style, 0xE0E0E0);
        EXPECT_EQ(c.light, r.light);
        EXPECT_EQ(c.dark, r.dark);
    }
}

}  // namespace
}  // namespace tavrix
