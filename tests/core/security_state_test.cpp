// The lock's one table: what each slot word allows (letter case aside), what
// the window shows, and which commands may run while locked.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "core/test_support.h"
#include "mainwin/main_window_rules.h"
#include "mainwin/security_state.h"
#include "resource.h"

namespace tavrix {
namespace {

// Returns a Core whose ten option slots are exactly the given words with the lock set; tests that
// need the unlocked case clear gLocked on the result afterwards, so both states share one setup.
Core LockedWith(std::array<std::string, 10> slots) {
    Core core;
    core.password.gPwdOptions = slots;
    core.password.gLocked = true;
    return core;
}

// Finds the view's entry for this command id. When none exists it records a non-fatal failure and
// returns a static zeroed placeholder, so the caller's expectation still gets a valid reference
// and fails on its flags instead of crashing.
const MenuItemState& Item(const SecurityView& v, int id) {
    for (const MenuItemState& i : v.items)
        if (i.id == id) return i;
    static const MenuItemState none{0, false, false};
    ADD_FAILURE() << "no item " << id;
    return none;
}

// Slot words under which every feature is allowed: each of slots 2 to 8 holds the allowing word
// that the first test pairs with it. No test here changes slot 9.
std::array<std::string, 10> AllowAll() {
    return {"True", "pw", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon", "AlwExit", "8"};
}

// What one slot decides in the view, beside the commands it governs (slots
// 4 and 8 govern only commands).
std::optional<bool> ViewAllows(const SecurityView& v, int slot) {
    // Slot 3 counts as allowed only when both the startup and log-file menus show. Slots 6 and 7
    // are negated because the view's flags name the restriction (minimise, hideWindow) rather than
    // the permission.
    switch (slot) {
        case 2: return v.fileMenu;
        case 3: return v.startupMenu && v.logFileMenu;
        case 5: return v.columns;
        case 6: return !v.minimise;
        case 7: return !v.hideWindow;
        default: return std::nullopt;
    }
}

// For each of slots 2 to 8, eight words are tried. The allowing word as written, in lower case and
// in upper case must allow. The restricting word in two cases, the empty string, the allowing word
// behind a leading space, and an unrelated word must all restrict. Each word is checked through
// SlotAllows, the view flag, every governed command and its menu item, and then again with the
// lock cleared.
TEST(SecurityState, EverySlotWordInEveryLetterCase) {
    struct Slot {
        int slot;
        std::string allow, restrict;
        std::vector<int> governed;
    };
    // IDM_FILE_PRINT sits under slots 2 and 5, and IDM_FILE_EXIT_TO_RUNNER under slots 2 and 8.
    // Such a command is refused when either of its slots restricts.
    const std::vector<Slot> slots = {
        {2, "AlwFile", "DisFile", {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, IDM_FILE_SAVE_AS, IDM_FILE_EXIT_TO_RUNNER, IDM_FILE_PRINT}},
        {3, "AlwEdit", "DisEdit", {IDM_EVENT_PROPERTIES, IDM_EVENT_ADD, IDM_EVENT_REMOVE, IDM_EVENT_CLEAR, IDM_EVENT_COPY, IDM_EVENT_PASTE,
                                   IDM_ROW_EDIT_NAME, IDM_ROW_PROPERTIES, IDM_ROW_ADD, IDM_ROW_COPY, IDM_ROW_REMOVE,
                                   IDM_ROW_PASTE, IDC_EDIT_EVENT_BUTTON, IDM_RUNNER_LOAD_AS_SERVICE, IDM_START_NORMAL}},
        {4, "AlwRun", "DisRun", {IDM_EVENT_RUN, IDM_ROW_RUN_NOW, IDC_RUN_NOW_BUTTON}},
        {5, "ShoData", "HidData", {IDM_FILE_PRINT}},
        {6, "AlwSize", "DisSize", {}},
        {7, "ShoIcon", "HidIcon", {}},
        {8, "AlwExit", "DisExit", {IDM_FILE_EXIT, IDM_TRAY_EXIT, IDC_EXIT_BUTTON, IDM_FILE_EXIT_TO_RUNNER}},
    };
    // The casts through unsigned char keep toupper and tolower defined for bytes above 127.
    auto upper = [](std::string w) {
        for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
        return w;
    };
    auto lower = [](std::string w) {
        for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
        return w;
    };
    for (const Slot& s : slots) {
        const std::vector<std::pair<std::string, bool>> words = {
            {s.allow, true},     {lower(s.allow), true}, {upper(s.allow), true}, {s.restrict, false},
            {lower(s.restrict), false}, {"", false},     {" " + s.allow, false}, {"anything", false},
        };
        for (const auto& [word, allowed] : words) {
            auto options = AllowAll();
            // Only the slot under test changes. Every other slot keeps its allowing word, so any
            // refusal seen can come only from this slot.
            options[std::size_t(s.slot)] = word;
            Core core = LockedWith(options);
            const std::string label = std::to_string(s.slot) + " '" + word + "'";
            EXPECT_EQ(SlotAllows(core, s.slot), allowed) << label;
            const SecurityView view = MakeSecurityView(core);
            // Slots 4 and 8 have no view flag, so for them only the commands and items below are
            // checked.
            if (const auto shown = ViewAllows(view, s.slot)) { EXPECT_EQ(*shown, allowed) << label; }
            for (int id : s.governed) {
                EXPECT_EQ(CommandAllowed(core, id), allowed) << label << " command " << id;
                EXPECT_EQ(Item(view, id).enabled, allowed) << label << " item " << id;
            }
            // Every other slot allows, so nothing else is restricted.
            for (const Slot& other : slots) {
                if (other.slot != s.slot && other.slot != 5 && s.slot != 5) {
                    EXPECT_NE(ViewAllows(view, other.slot), std::optional<bool>(false)) << label << " slot " << other.slot;
                }
            }

            // The restricting word stays in place. Clearing the lock alone must lift the view
            // restriction and allow every governed command.
            core.password.gLocked = false;
            const SecurityView open = MakeSecurityView(core);
            EXPECT_NE(ViewAllows(open, s.slot), std::optional<bool>(false)) << "unlocked " << label;
            for (int id : s.governed) EXPECT_TRUE(CommandAllowed(core, id)) << "unlocked " << label << " " << id;
        }
    }
}

// Only "DisExit" refuses the close itself; any other word that is not
// "AlwExit" disables Exit and leaves the close box working.
TEST(SecurityState, EmptyExitSlotDisablesExitButNotTheCloseBox) {
    auto options = AllowAll();
    // An empty exit slot matches neither "AlwExit" nor "DisExit". The Exit command is refused, but
    // ExitLocked stays false.
    options[8] = "";
    Core core = LockedWith(options);
    EXPECT_FALSE(CommandAllowed(core, IDM_FILE_EXIT));
    EXPECT_FALSE(Item(MakeSecurityView(core), IDM_FILE_EXIT).enabled);
    EXPECT_FALSE(ExitLocked(core));
    // "DisExit" in either letter case is the word that makes ExitLocked true.
    for (const char* word : {"DisExit", "disexit"}) {
        core.password.gPwdOptions[8] = word;
        EXPECT_TRUE(ExitLocked(core)) << word;
    }
    // With the lock cleared, even "disexit" leaves the close working.
    core.password.gLocked = false;
    EXPECT_FALSE(ExitLocked(core));
}

// Restoring asks for the password by the same rule the view minimises by.
TEST(SecurityState, RestoreAsksExactlyWhereTheViewMinimises) {
    // Two allowing spellings and three restricting words ("DisSize", empty, arbitrary) exercise
    // both outcomes, so RestoreNeedsPassword must match minimise whether it is true or false.
    for (const char* word : {"AlwSize", "alwsize", "DisSize", "", "x"}) {
        auto options = AllowAll();
        options[6] = word;
        const Core core = LockedWith(options);
        EXPECT_EQ(RestoreNeedsPassword(core), MakeSecurityView(core).minimise) << word;
    }
}

TEST(SecurityState, SomeCommandsNeverRunLockedAndOthersAlways) {
    // Every slot allows here, yet the first group is still refused and the second runs. These
    // commands depend on the lock alone, not on any slot word.
    const Core core = LockedWith(AllowAll());
    for (int id : {IDM_PASSWORD_OPTIONS, IDM_PASSWORD_SECURE, IDM_TRAY_SECURE, IDM_OPTIONS_LOG_VIEW, IDM_OPTIONS_LOG_ON, IDM_OPTIONS_LOG_OFF})
        EXPECT_FALSE(CommandAllowed(core, id)) << id;
    for (int id : {IDM_PASSWORD_ENTER, IDM_TRAY_ENTER_PASSWORD, IDM_EVENT_TIME, IDM_OPTIONS_PREFERENCES, IDM_OPTIONS_NOTIFICATION, IDM_HELP_ABOUT, IDM_TRAY_RESTORE})
        EXPECT_TRUE(CommandAllowed(core, id)) << id;
}

// Every command of the window, its tray menu, the list's pop-ups and the
// three buttons, under every lock: what it does when it arrives, however it
// arrives, and that the item is greyed exactly where the command is refused.
TEST(SecurityState, EveryCommandUnderEveryLockThroughTheOneTable) {
    // Each value names the rule a row follows. Always ignores the lock. Never is refused whenever
    // locked. Enter always runs. Print needs slots 2 and 5. AskWithoutEdit asks for the password
    // instead of refusing when slot 3 restricts. SlotN follows that one slot. ExitToRunner needs
    // slots 2 and 8.
    enum Who { Always, Never, Enter, Print, AskWithoutEdit, Slot2, Slot3, Slot4, Slot8, ExitToRunner };
    struct Row {
        Who who;
        std::vector<int> ids;
    };
    const std::vector<Row> rows = {
        {Slot2, {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, IDM_FILE_SAVE_AS}},
        {ExitToRunner, {IDM_FILE_EXIT_TO_RUNNER}},
        {Print, {IDM_FILE_PRINT}},
        {Slot8, {IDM_FILE_EXIT, IDM_TRAY_EXIT, IDC_EXIT_BUTTON}},
        {Slot3, {IDM_EVENT_PROPERTIES, IDM_EVENT_COPY, IDM_EVENT_PASTE, IDM_EVENT_ADD, IDM_EVENT_REMOVE, IDM_EVENT_CLEAR, IDC_EDIT_EVENT_BUTTON,
                 IDM_RUNNER_DONT_LOAD, IDM_RUNNER_LOAD_AT_STARTUP, IDM_RUNNER_LOAD_AS_SERVICE, IDM_START_NORMAL, IDM_START_MINIMIZED,
                 IDM_ROW_PROPERTIES, IDM_ROW_EDIT_NAME, IDM_ROW_ADD, IDM_ROW_REMOVE, IDM_ROW_COPY, IDM_ROW_PASTE}},
        {AskWithoutEdit, {IDM_EVENT_TIME, IDM_KIND_EVENT, IDM_KIND_ALARM, IDM_KIND_TASK, IDM_KIND_MULTI, IDM_KIND_BACKUP, IDM_KIND_INTERNET,
                          IDM_ENABLE_ON, IDM_ENABLE_OFF}},
        {Slot4, {IDM_EVENT_RUN, IDM_ROW_RUN_NOW, IDC_RUN_NOW_BUTTON}},
        {Never, {IDM_PASSWORD_OPTIONS, IDM_PASSWORD_SECURE, IDM_TRAY_SECURE, IDM_OPTIONS_LOG_VIEW, IDM_OPTIONS_LOG_ON, IDM_OPTIONS_LOG_OFF}},
        {Enter, {IDM_PASSWORD_ENTER, IDM_TRAY_ENTER_PASSWORD}},
        {Always, {IDM_EVENT_SHORTCUT, IDM_ROW_SHORTCUT, IDM_OPTIONS_PREFERENCES, IDM_OPTIONS_NOTIFICATION, IDM_OPTIONS_REMOTE, IDM_OPTIONS_TIMER,
                  IDM_HELP_ABOUT, IDM_HELP_CONTENTS, IDM_HELP_OVERVIEW, IDM_HELP_TIP_OF_THE_DAY, IDM_HELP_KEYCODES, IDM_QUEUE_VIEW,
                  IDM_QUEUE_CLEAR, IDM_TRAY_ABOUT, IDM_TRAY_RESTORE}},
    };
    struct Lock {
        std::string what;
        bool locked;
        std::array<std::string, 10> slots;
    };
    // The unlocked case uses all-empty slots, showing that unlocking overrides words that would
    // restrict everything. The loop below adds one lock per slot 2 to 8 with that slot set to
    // "Dis", which is not its allowing word and so restricts.
    std::vector<Lock> locks = {{"unlocked, nothing allowed", false, {}},
                               {"locked, everything allowed", true, AllowAll()},
                               {"locked, nothing allowed", true, {}}};
    for (int slot = 2; slot <= 8; ++slot) {
        Lock l{"locked without slot " + std::to_string(slot), true, AllowAll()};
        l.slots[std::size_t(slot)] = "Dis";
        locks.push_back(l);
    }
    for (const Lock& lock : locks) {
        // Building through LockedWith and then overwriting gLocked lets the unlocked entry reuse
        // the same construction.
        Core core = LockedWith(lock.slots);
        core.password.gLocked = lock.locked;
        const SecurityView view = MakeSecurityView(core);
        // This mirrors the rule under test: unlocked, every slot counts as allowing. For example,
        // locked without slot 3 gives AskPassword for AskWithoutEdit rows, Refuse for Slot3 rows,
        // and Run for everything else.
        auto allows = [&](int slot) { return !lock.locked || SlotAllows(core, slot); };
        for (const Row& row : rows) {
            for (int id : row.ids) {
                CommandVerdict want = CommandVerdict::Run;
                switch (row.who) {
                    case Always:
                    case Enter: break;
                    case Never: want = lock.locked ? CommandVerdict::Refuse : CommandVerdict::Run; break;
                    case Print: want = allows(2) && allows(5) ? CommandVerdict::Run : CommandVerdict::Refuse; break;
                    case AskWithoutEdit: want = allows(3) ? CommandVerdict::Run : CommandVerdict::AskPassword; break;
                    case Slot2: want = allows(2) ? CommandVerdict::Run : CommandVerdict::Refuse; break;
                    case Slot3: want = allows(3) ? CommandVerdict::Run : CommandVerdict::Refuse; break;
                    case Slot4: want = allows(4) ? CommandVerdict::Run : CommandVerdict::Refuse; break;
                    case Slot8: want = allows(8) ? CommandVerdict::Run : CommandVerdict::Refuse; break;
                    case ExitToRunner:
                        want = allows(2) && allows(8) ? CommandVerdict::Run : CommandVerdict::Refuse;
                        break;
                }
                const std::string label = lock.what + ", command " + std::to_string(id);
                EXPECT_EQ(JudgeCommand(core, id), want) << label;
                // Only Run counts as allowed, so a command that would ask for the password reports
                // false here.
                EXPECT_EQ(CommandAllowed(core, id), want == CommandVerdict::Run) << label;
                // Enter rows count as governed even though their verdict is always Run; only
                // Always rows are outside the lock.
                EXPECT_EQ(LockGoverns(id), row.who != Always) << label;
                // Ids the view does not list are checked only through the verdict calls above.
                for (const MenuItemState& item : view.items) {
                    if (item.id != id) continue;
                    // Enter Password is the other way round; the items that
                    // ask stay usable, to ask.
                    const bool enabled = row.who == Enter ? lock.locked : want != CommandVerdict::Refuse;
                    EXPECT_EQ(item.enabled, enabled) << label << " item";
                }
            }
        }
    }
}

TEST(SecurityState, ViewLockedWithoutSlotsThenUnlockedRestoresEverything) {
    // Slots 2 to 9 are empty, so every feature slot restricts. This is the same state the previous
    // test reached with "Dis" one slot at a time.
    Core core = LockedWith({"True", "pw", "", "", "", "", "", "", "", ""});
    const SecurityView locked = MakeSecurityView(core);
    EXPECT_FALSE(locked.fileMenu);
    EXPECT_FALSE(locked.startupMenu);
    EXPECT_FALSE(locked.columns);
    EXPECT_TRUE(locked.minimise);
    EXPECT_TRUE(locked.hideWindow);
    EXPECT_FALSE(Item(locked, IDM_FILE_EXIT).enabled) << "an empty slot 8 disables Exit";
    EXPECT_TRUE(Item(locked, IDM_PASSWORD_ENTER).enabled);
    // While locked, the tray offers Enter Password and hides Secure. The unlocked checks below
    // show the tray Enter Password hidden and every other item, tray Secure included, visible.
    EXPECT_TRUE(Item(locked, IDM_TRAY_ENTER_PASSWORD).visible);
    EXPECT_FALSE(Item(locked, IDM_TRAY_SECURE).visible);

    core.password.gLocked = false;
    const SecurityView open = MakeSecurityView(core);
    // Even with every slot empty, unlocking enables and shows every item except the two Enter
    // Password commands, which are only disabled.
    for (const MenuItemState& i : open.items) {
        if (i.id == IDM_PASSWORD_ENTER || i.id == IDM_TRAY_ENTER_PASSWORD) {
            EXPECT_FALSE(i.enabled) << i.id;
        } else {
            EXPECT_TRUE(i.enabled) << i.id;
            EXPECT_TRUE(i.visible) << i.id;
        }
    }
    EXPECT_FALSE(Item(open, IDM_TRAY_ENTER_PASSWORD).visible);
    EXPECT_TRUE(open.fileMenu && open.startupMenu && open.logFileMenu && open.columns);
    EXPECT_FALSE(open.minimise);
    EXPECT_FALSE(open.hideWindow);
}

}  // namespace
}  // namespace tavrix
