// The window picker's list over a made-up desktop, and what Select writes.
#include "editors/window_list.h"

#include <gtest/gtest.h>

#include <map>

#include "core/test_support.h"

namespace tavrix {
namespace {

// A parent of 0 means the window has none. child is only what FirstChild reports for the window.
struct FakeWindow {
    std::string title;
    WindowTree::Id parent = 0, owner = 0, child = 0;
};

// Top-level windows in Z order, ids from 1; extra windows (parents that are
// not in the Z order) from 100.
class FakeDesktop : public WindowTree {
public:
    std::vector<Id> zOrder;
    std::map<Id, FakeWindow> windows;
    int pumps = 0;

    Id Add(FakeWindow w, bool topLevel = true) {
        // Top-level ids follow the Z order from 1. Other ids are 100 plus the number of windows so
        // far, so the frame in SampleDesktop, added after ten top-level windows, gets id 110.
        const Id id = topLevel ? Id(zOrder.size() + 1) : Id(100 + windows.size());
        windows[id] = std::move(w);
        if (topLevel) zOrder.push_back(id);
        return id;
    }
    Id First() override { return zOrder.empty() ? 0 : zOrder.front(); }
    // Linear search. It returns 0 after the last window or for an id not in the Z order, which
    // ends a walk.
    Id Next(Id w) override {
        for (std::size_t i = 0; i + 1 < zOrder.size(); ++i)
            if (zOrder[i] == w) return zOrder[i + 1];
        return 0;
    }
    // operator[] inserts a default window for an unknown id, so such an id reads as parentless,
    // ownerless, childless and untitled.
    Id Parent(Id w) override { return windows[w].parent; }
    Id Owner(Id w) override { return windows[w].owner; }
    Id FirstChild(Id w) override { return windows[w].child; }
    std::string Title(Id w) override { return windows[w].title; }
    void PumpMessages() override { ++pumps; }
};

FakeDesktop SampleDesktop() {
    FakeDesktop d;
    d.Add({"Untitled - Notepad", 0, 0, 900});
    // A child of 0 is reported as having no children.
    d.Add({"Tool palette", 0, 0, 0});             // no children
    d.Add({"Find", 0, 1, 901});                   // owned
    d.Add({"Untitled - Notepad", 0, 0, 902});     // same title again
    d.Add({"Tavrix Professional", 0, 0, 903});    // the main window
    d.Add({"tavrix helper", 0, 0, 904});
    d.Add({"Event Properties", 0, 0, 905});
    d.Add({"multi-list properties", 0, 0, 906});
    d.Add({"Window List", 0, 0, 907});            // the picker itself
    d.Add({"", 0, 0, 908});                       // untitled, or gone
    const auto frame = d.Add({"Outer Frame", 0, 0, 0}, false);
    d.Add({"inner pane", frame, 0, 909});         // counts as its parent's title
    d.Add({"Calculator", 0, 0, 910});
    return d;
}

TEST(WindowList, ListsTitledTopLevelWindowsOnce) {
    FakeDesktop d = SampleDesktop();
    EXPECT_EQ(ListWindowTitles(d, false),
              (std::vector<std::string>{"Untitled - Notepad", "Outer Frame", "Calculator"}));
    // ListWindowTitles pumps messages once for each top-level window it visits.
    EXPECT_EQ(d.pumps, int(d.zOrder.size()));
    // showAll brings back the childless and the owned windows. Duplicates, untitled windows and
    // this program's own windows stay hidden either way.
    EXPECT_EQ(ListWindowTitles(d, true), (std::vector<std::string>{"Untitled - Notepad", "Tool palette", "Find",
                                                                   "Outer Frame", "Calculator"}));
}

TEST(WindowList, ParentChainTitleThatIsListedGivesNoSecondEntry) {
    FakeDesktop d;
    const auto top = d.Add({"Main App", 0, 0, 0}, false);
    const auto mid = d.Add({"middle", top, 0, 0}, false);
    d.Add({"Main App", 0, 0, 1});
    // The chain runs from dialog to middle to Main App, which is already listed, so dialog adds
    // nothing.
    d.Add({"dialog", mid, 0, 2});
    const auto blank = d.Add({"", 0, 0, 0}, false);
    d.Add({"has a title", blank, 0, 3});  // the outermost title is empty
    EXPECT_EQ(ListWindowTitles(d, true), (std::vector<std::string>{"Main App"}));
}

TEST(WindowPicker, FillHighlightsTheCallersTitleAndSelectWritesItsField) {
    const struct {
        WindowPickField pick;
        Field field;
    } cases[] = {{WindowPickField::KillTitle, fldKillTitle},
                 {WindowPickField::TaskWindow, fldTaskWindow},
                 {WindowPickField::WatchTarget, fldWatchTarget}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        test::CoreFixture f;
        FakeDesktop d = SampleDesktop();
        f.core.WorkEvent[fldKillTitle] = f.core.WorkEvent[fldTaskWindow] = f.core.WorkEvent[fldWatchTarget] = "before";
        WindowPickerModel picker(f.core, {c.pick, "Calculator"});
        // Fill returns the index of the caller's title in the list: Calculator is third, at index
        // 2. The match also becomes the pick and gLastPickedTitle.
        EXPECT_EQ(picker.Fill(d), 2);
        EXPECT_EQ(picker.picked(), "Calculator");
        EXPECT_EQ(f.core.editors.gLastPickedTitle, "Calculator");
        picker.Highlight(1);
        // Index 1 is Outer Frame, and Select writes it only into the field named by the
        // WindowPickField.
        picker.Select();
        for (Field field : {fldKillTitle, fldTaskWindow, fldWatchTarget})
            EXPECT_EQ(f.core.WorkEvent[field], field == c.field ? "Outer Frame" : "before") << field;
    }
}

TEST(WindowPicker, SelectWithoutAHighlightKeepsTheFieldAndCancelKeepsTheLastClick) {
    test::CoreFixture f;
    FakeDesktop d = SampleDesktop();
    f.core.editors.gLastPickedTitle = "from an earlier use";
    f.core.WorkEvent[fldKillTitle] = "before";
    WindowPickerModel picker(f.core, {WindowPickField::KillTitle, "No such window"});
    // Without a match, Fill returns -1 and leaves gLastPickedTitle from the earlier use alone.
    EXPECT_EQ(picker.Fill(d), -1);
    EXPECT_EQ(f.core.editors.gLastPickedTitle, "from an earlier use");
    EXPECT_FALSE(picker.HasPick());
    EXPECT_FALSE(picker.Select());
    EXPECT_EQ(f.core.WorkEvent[fldKillTitle], "before") << "nothing highlighted must not wipe the field";

    // A refill that does not find the pick again leaves nothing highlighted.
    picker.Highlight(0);
    EXPECT_TRUE(picker.HasPick());
    picker.Fill(d);
    EXPECT_FALSE(picker.HasPick());
    EXPECT_FALSE(picker.Select());
    EXPECT_EQ(f.core.WorkEvent[fldKillTitle], "before");

    WindowPickerModel cancelled(f.core, {WindowPickField::KillTitle, "No such window"});
    cancelled.Fill(d);
    cancelled.Highlight(0);
    // Highlight records gLastPickedTitle at once, so a dialog that is later cancelled still keeps
    // its last click.
    EXPECT_EQ(f.core.editors.gLastPickedTitle, "Untitled - Notepad");
    cancelled.Highlight(99);  // no such entry: nothing changes
    EXPECT_EQ(cancelled.picked(), "Untitled - Notepad");
}

TEST(WindowPicker, ShowAllTasksRefillsAndHighlightsAgain) {
    test::CoreFixture f;
    FakeDesktop d = SampleDesktop();
    WindowPickerModel picker(f.core, {WindowPickField::TaskWindow, "Find"});
    // Find is an owned window, so it is hidden until ShowAllTasks. In the full list it is at index
    // 2, after the two entries before it.
    EXPECT_EQ(picker.Fill(d), -1);
    picker.ShowAllTasks(true);
    EXPECT_EQ(picker.Fill(d), 2);
    EXPECT_EQ(picker.picked(), "Find");
}

}  // namespace
}  // namespace tavrix
