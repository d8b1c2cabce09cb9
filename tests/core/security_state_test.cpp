// The lock's one table: what each slot word allows (letter case aside), what
// the window shows, and which commands may run while locked.
#include <gtest/gtest.h>

#include "core/test_support.h"
#include "mainwin/security_state.h"
#include "resource.h"

namespace tavrix {
namespace {

Core LockedWith(std::array<std::string, 10> slots) {
    Core core;
    core.gPwdOptions = slots;
    core.gLocked = true;
    return core;
}

const MenuItemState& Item(const SecurityView& v, int id) {
    for (const MenuItemState& i : v.items)
        if (i.id == id) return i;
    static const MenuItemState none{0, false, false};
    ADD_FAILURE() << "no item " << id;
    return none;
}

std::array<std::string, 10> AllowAll() {
    return {"True", "pw", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon", "AlwExit", "8"};
}

TEST(SecurityState, EachSlotGovernsItsCommandsAndLetterCaseDoesNotMatter) {
    struct Case {
        int slot;
        std::string restrictWord;
        std::vector<int> governed;
    };
    const std::vector<Case> cases = {
        {2, "DisFile", {IDM_MNUNEW, IDM_MNUOPEN, IDM_MNUSAVE, IDM_MNUSAVEAS, IDM_MNUPRINT}},
        {3, "DisEdit", {IDM_MNUEDIT, IDM_MNUADD, IDM_MNUREMOVE, IDM_MNUCLEAR, IDM_MNUPASTE, IDM_MNUEPNAME, IDC_COMMAND1_0,
                        IDM_MNUSTARTUPLOADSVC}},
        {4, "DisRun", {IDM_MNURUN, IDM_MNUEPRUN, IDC_COMMAND1_1, IDM_MNUSHORTCUT, IDM_MNUEPSHORTCUT}},
        {5, "HidData", {IDM_MNUPRINT}},
        {8, "DisExit", {IDM_MNUEXIT, IDM_MNUTBEX, IDC_COMMAND1_2}},
    };
    for (const Case& c : cases) {
        auto slots = AllowAll();
        Core allowed = LockedWith(slots);
        for (int id : c.governed) EXPECT_TRUE(CommandAllowed(allowed, id)) << c.slot << " " << id;
        slots[std::size_t(c.slot)] = c.restrictWord;
        Core restricted = LockedWith(slots);
        for (int id : c.governed) EXPECT_FALSE(CommandAllowed(restricted, id)) << c.slot << " " << id;
        slots[std::size_t(c.slot)] = "";  // an empty slot restricts too
        Core empty = LockedWith(slots);
        for (int id : c.governed) EXPECT_FALSE(CommandAllowed(empty, id)) << c.slot << " " << id;
        restricted.gLocked = false;
        for (int id : c.governed) EXPECT_TRUE(CommandAllowed(restricted, id)) << "unlocked: " << id;
    }
    auto lower = AllowAll();
    lower[2] = "alwfile";
    EXPECT_TRUE(CommandAllowed(LockedWith(lower), IDM_MNUOPEN));
}

TEST(SecurityState, SomeCommandsNeverRunLockedAndOthersAlways) {
    const Core core = LockedWith(AllowAll());
    for (int id : {IDM_MNUPWDOPT, IDM_MNUSECURE, IDM_MNUTBPS, IDM_MNULOGVIEW, IDM_MNULOGON, IDM_MNULOGOFF})
        EXPECT_FALSE(CommandAllowed(core, id)) << id;
    for (int id : {IDM_MNUPWDENTER, IDM_MNUTBPE, IDM_MNUTIME, IDM_MNUPROMPT, IDM_MNUNOTIFY, IDM_MNUABOUT, IDM_MNUTBRES})
        EXPECT_TRUE(CommandAllowed(core, id)) << id;
}

TEST(SecurityState, ViewLockedWithoutSlotsThenUnlockedRestoresEverything) {
    Core core = LockedWith({"True", "pw", "", "", "", "", "", "", "", ""});
    const SecurityView locked = MakeSecurityView(core);
    EXPECT_FALSE(locked.fileMenu);
    EXPECT_FALSE(locked.startupMenu);
    EXPECT_FALSE(locked.columns);
    EXPECT_TRUE(locked.minimise);
    EXPECT_TRUE(locked.hideWindow);
    EXPECT_FALSE(Item(locked, IDM_MNUEXIT).enabled) << "an empty slot 8 disables Exit";
    EXPECT_TRUE(Item(locked, IDM_MNUPWDENTER).enabled);
    EXPECT_TRUE(Item(locked, IDM_MNUTBPE).visible);
    EXPECT_FALSE(Item(locked, IDM_MNUTBPS).visible);

    core.gLocked = false;
    const SecurityView open = MakeSecurityView(core);
    for (const MenuItemState& i : open.items) {
        if (i.id == IDM_MNUPWDENTER || i.id == IDM_MNUTBPE) {
            EXPECT_FALSE(i.enabled) << i.id;
        } else {
            EXPECT_TRUE(i.enabled) << i.id;
            EXPECT_TRUE(i.visible) << i.id;
        }
    }
    EXPECT_FALSE(Item(open, IDM_MNUTBPE).visible);
    EXPECT_TRUE(open.fileMenu && open.startupMenu && open.logFileMenu && open.columns);
    EXPECT_FALSE(open.minimise);
    EXPECT_FALSE(open.hideWindow);
}

}  // namespace
}  // namespace tavrix
