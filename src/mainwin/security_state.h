#pragma once
// What the password lock allows: one table answers both what the window shows
// enabled, hidden or shown, and whether a command may run now (a posted
// WM_COMMAND for a greyed item still reaches its handler, so the dispatcher
// asks first).
#include <string_view>
#include <vector>

#include "core/core_state.h"

namespace tavrix {

// What governs a command while the window is locked.
enum class LockRule {
    Always,     // no slot governs it
    Never,      // disabled while locked (the password options, secure, the log)
    File,       // slot 2 "AlwFile"
    Edit,       // slot 3 "AlwEdit"
    Run,        // slot 4 "AlwRun"
    FileAndSee, // slots 2 and 5: printing shows the list
    Exit,       // slot 8 "AlwExit"
    FileAndExit, // slots 2 and 8: Exit to the runner is a file command and an exit
    Unlocked,   // enabled only while unlocked... and Enter Password the other way round
    // Editing too, but the item stays usable: while editing is not allowed it
    // asks for the password in place of its action (Time, and the list's Type
    // and Enable items).
    EditOrUnlock,
};

// What a command does when it arrives now, by menu, key, button, list,
// pop-up, tray or a posted message.
enum class CommandVerdict {
    Run,
    Refuse,
    AskPassword,  // the unlock step instead of the action
};

// A slot holds its allowing word, letter case aside.
bool SlotAllows(const Core& core, int slot);
// A slot holds this word, letter case aside.
bool SlotHolds(const Core& core, int slot, std::string_view word);
// The lock hides the event list: its rows show nothing to anyone, on the
// screen or to another program asking for their texts.
bool EventListHidden(const Core& core);
LockRule RuleOf(int commandId);
// The lock governs the command (any rule but Always).
bool LockGoverns(int commandId);
// Whether the command may run now; Enter Password always may.
bool CommandAllowed(const Core& core, int commandId);
CommandVerdict JudgeCommand(const Core& core, int commandId);

struct MenuItemState {
    int id;
    bool enabled;
    bool visible;
};

struct SecurityView {
    std::vector<MenuItemState> items;  // menu items and the three buttons, by ID
    bool fileMenu = true;              // the File menu itself
    bool startupMenu = true;           // Options > Startup
    bool logFileMenu = true;           // Options > Log File
    bool columns = true;               // the five list columns and their headers
    bool minimise = false;             // locked without "AlwSize"
    bool hideWindow = false;           // locked without "ShoIcon"
};

// ApplySecurityState's decisions from gLocked and the slots.
SecurityView MakeSecurityView(const Core& core);

}  // namespace tavrix
