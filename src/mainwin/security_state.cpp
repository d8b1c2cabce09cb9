/*
 * Decides which window commands the password lock leaves usable. kGoverned maps each governed
 * command id to a LockRule. Each rule is settled by SlotAllows, which compares one entry of
 * core.password.gPwdOptions case-insensitively against that slot's allow word. CommandAllowed and
 * JudgeCommand answer for a single command. MakeSecurityView gives the enabled and visible state
 * of every governed item, plus whole-menu and window options. While unlocked, every command is
 * allowed.
 */
#include "mainwin/security_state.h"

#include "core/path_routines.h"
#include "resource.h"

namespace tavrix {
namespace {

// Indexed by slot number; SlotAllows consults only slots 2 to 8.
constexpr std::string_view kAllowWords[10] = {"", "", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                                              "AlwExit", ""};

struct Governed {
    int id;
    LockRule rule;
};
// Every command the lock governs; any other command stays usable.
constexpr Governed kGoverned[] = {
    {IDM_PASSWORD_OPTIONS, LockRule::Never},      {IDM_PASSWORD_SECURE, LockRule::Never},      {IDM_TRAY_SECURE, LockRule::Never},
    {IDM_OPTIONS_LOG_VIEW, LockRule::Never},     {IDM_OPTIONS_LOG_ON, LockRule::Never},       {IDM_OPTIONS_LOG_OFF, LockRule::Never},
    {IDC_EXIT_BUTTON, LockRule::Exit},      {IDM_FILE_EXIT, LockRule::Exit},         {IDM_TRAY_EXIT, LockRule::Exit},
    {IDM_FILE_NEW, LockRule::File},          {IDM_FILE_OPEN, LockRule::File},         {IDM_FILE_SAVE, LockRule::File},
    {IDM_FILE_SAVE_AS, LockRule::File},       {IDM_FILE_EXIT_TO_RUNNER, LockRule::FileAndExit},       {IDM_FILE_PRINT, LockRule::FileAndSee},
    {IDC_EDIT_EVENT_BUTTON, LockRule::Edit},      {IDM_EVENT_PROPERTIES, LockRule::Edit},         {IDM_EVENT_COPY, LockRule::Edit},
    {IDM_EVENT_PASTE, LockRule::Edit},        {IDM_EVENT_ADD, LockRule::Edit},          {IDM_EVENT_REMOVE, LockRule::Edit},
    {IDM_EVENT_CLEAR, LockRule::Edit},        {IDM_ROW_PROPERTIES, LockRule::Edit},       {IDM_ROW_EDIT_NAME, LockRule::Edit},
    {IDM_ROW_ADD, LockRule::Edit},        {IDM_ROW_COPY, LockRule::Edit},       {IDM_ROW_REMOVE, LockRule::Edit},
    {IDM_ROW_PASTE, LockRule::Edit},      {IDM_RUNNER_DONT_LOAD, LockRule::Edit}, {IDM_RUNNER_LOAD_AT_STARTUP, LockRule::Edit},
    {IDM_RUNNER_LOAD_AS_SERVICE, LockRule::Edit}, {IDM_START_NORMAL, LockRule::Edit},        {IDM_START_MINIMIZED, LockRule::Edit},
    {IDC_RUN_NOW_BUTTON, LockRule::Run},       {IDM_EVENT_RUN, LockRule::Run},           {IDM_ROW_RUN_NOW, LockRule::Run},
    {IDM_EVENT_TIME, LockRule::EditOrUnlock}, {IDM_KIND_EVENT, LockRule::EditOrUnlock},  {IDM_KIND_ALARM, LockRule::EditOrUnlock},
    {IDM_KIND_TASK, LockRule::EditOrUnlock},  {IDM_KIND_MULTI, LockRule::EditOrUnlock},  {IDM_KIND_BACKUP, LockRule::EditOrUnlock},
    {IDM_KIND_INTERNET, LockRule::EditOrUnlock},  {IDM_ENABLE_ON, LockRule::EditOrUnlock}, {IDM_ENABLE_OFF, LockRule::EditOrUnlock},
    {IDM_PASSWORD_ENTER, LockRule::Unlocked}, {IDM_TRAY_ENTER_PASSWORD, LockRule::Unlocked},
};
// Make Shortcut stays usable while locked: the link only starts this program
// with "/r<n> /x", which anyone who may start it can type.

bool AllowedWhileLocked(const Core& core, LockRule rule) {
    // Slot 2 files, 3 editing, 4 running, 5 showing data, 8 exit. FileAndSee needs both 2 and 5,
    // so Print stays refused when only slot 2 holds its word.
    switch (rule) {
        case LockRule::Always: return true;
        case LockRule::Never: return false;
        case LockRule::File: return SlotAllows(core, 2);
        case LockRule::Edit:
        // EditOrUnlock is judged like Edit here; JudgeCommand is where it differs.
        case LockRule::EditOrUnlock: return SlotAllows(core, 3);
        case LockRule::Run: return SlotAllows(core, 4);
        case LockRule::FileAndSee: return SlotAllows(core, 2) && SlotAllows(core, 5);
        case LockRule::Exit: return SlotAllows(core, 8);
        case LockRule::FileAndExit: return SlotAllows(core, 2) && SlotAllows(core, 8);
        // For Unlocked items, MakeSecurityView takes the enabled state from the lock itself
        // instead.
        case LockRule::Unlocked: return true;
    }
    // Reached only for a value outside the listed enumerators.
    return true;
}

}  // namespace

bool SlotAllows(const Core& core, int slot) {
    // Slots outside 2..8 always allow; SlotAllows(core, 9) is true.
    if (slot < 2 || slot > 8) return true;
    return SlotHolds(core, slot, kAllowWords[slot]);
}

bool EventListHidden(const Core& core) { return core.password.gLocked && !SlotAllows(core, 5); }

bool SlotHolds(const Core& core, int slot, std::string_view word) {
    // The 0..9 bound keeps the index inside gPwdOptions.
    return slot >= 0 && slot < 10 && SameTextNoCase(core.password.gPwdOptions[std::size_t(slot)], word);
}

// Linear search; an id not in kGoverned gets Always and is never restricted.
LockRule RuleOf(int commandId) {
    for (const Governed& g : kGoverned)
        if (g.id == commandId) return g.rule;
    return LockRule::Always;
}

bool LockGoverns(int commandId) { return RuleOf(commandId) != LockRule::Always; }

bool CommandAllowed(const Core& core, int commandId) {
    return !core.password.gLocked || AllowedWhileLocked(core, RuleOf(commandId));
}

CommandVerdict JudgeCommand(const Core& core, int commandId) {
    if (CommandAllowed(core, commandId)) return CommandVerdict::Run;
    // A refused EditOrUnlock command asks for the password instead of being refused outright.
    return RuleOf(commandId) == LockRule::EditOrUnlock ? CommandVerdict::AskPassword : CommandVerdict::Refuse;
}

SecurityView MakeSecurityView(const Core& core) {
    SecurityView v;
    const bool locked = core.password.gLocked;
    for (const Governed& g : kGoverned) {
        // Each item starts enabled and visible.
        MenuItemState item{g.id, true, true};
        if (g.rule == LockRule::Unlocked) {
            // Password-entry items are enabled only while locked; the tray one is also hidden
            // while unlocked.
            item.enabled = locked;
            item.visible = locked || g.id != IDM_TRAY_ENTER_PASSWORD;
        } else if (locked && g.rule != LockRule::EditOrUnlock) {
            item.enabled = AllowedWhileLocked(core, g.rule);
            if (g.id == IDM_TRAY_SECURE) item.visible = false;
        }
        v.items.push_back(item);
    }
    // While unlocked, these keep the values SecurityView starts with.
    if (locked) {
        v.fileMenu = SlotAllows(core, 2);
        v.startupMenu = v.logFileMenu = SlotAllows(core, 3);
        v.columns = !EventListHidden(core);
        // minimise is true when slot 6 lacks its allow word, and hideWindow when slot 7 lacks its.
        v.minimise = !SlotAllows(core, 6);
        v.hideWindow = !SlotAllows(core, 7);
    }
    return v;
}

}  // namespace tavrix
