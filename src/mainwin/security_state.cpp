#include "mainwin/security_state.h"

#include "core/path_routines.h"
#include "resource.h"

namespace tavrix {
namespace {

constexpr std::string_view kAllowWords[10] = {"", "", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                                              "AlwExit", ""};

struct Governed {
    int id;
    LockRule rule;
};
// Every command the lock governs; any other command stays usable.
constexpr Governed kGoverned[] = {
    {IDM_MNUPWDOPT, LockRule::Never},      {IDM_MNUSECURE, LockRule::Never},      {IDM_MNUTBPS, LockRule::Never},
    {IDM_MNULOGVIEW, LockRule::Never},     {IDM_MNULOGON, LockRule::Never},       {IDM_MNULOGOFF, LockRule::Never},
    {IDC_COMMAND1_2, LockRule::Exit},      {IDM_MNUEXIT, LockRule::Exit},         {IDM_MNUTBEX, LockRule::Exit},
    {IDM_MNUNEW, LockRule::File},          {IDM_MNUOPEN, LockRule::File},         {IDM_MNUSAVE, LockRule::File},
    {IDM_MNUSAVEAS, LockRule::File},       {IDM_MNUEXR, LockRule::FileAndExit},       {IDM_MNUPRINT, LockRule::FileAndSee},
    {IDC_COMMAND1_0, LockRule::Edit},      {IDM_MNUEDIT, LockRule::Edit},         {IDM_MNUCOPY, LockRule::Edit},
    {IDM_MNUPASTE, LockRule::Edit},        {IDM_MNUADD, LockRule::Edit},          {IDM_MNUREMOVE, LockRule::Edit},
    {IDM_MNUCLEAR, LockRule::Edit},        {IDM_MNUEPEDIT, LockRule::Edit},       {IDM_MNUEPNAME, LockRule::Edit},
    {IDM_MNUEPADD, LockRule::Edit},        {IDM_MNUEPCOPY, LockRule::Edit},       {IDM_MNUEPREMOVE, LockRule::Edit},
    {IDM_MNUEPPASTE, LockRule::Edit},      {IDM_MNUSTARTUPLOADNOT, LockRule::Edit}, {IDM_MNUSTARTUPLOADNRM, LockRule::Edit},
    {IDM_MNUSTARTUPLOADSVC, LockRule::Edit}, {IDM_MNUMAX, LockRule::Edit},        {IDM_MNUMIN, LockRule::Edit},
    {IDC_COMMAND1_1, LockRule::Run},       {IDM_MNURUN, LockRule::Run},           {IDM_MNUEPRUN, LockRule::Run},
    {IDM_MNUTIME, LockRule::EditOrUnlock}, {IDM_MNUTPE, LockRule::EditOrUnlock},  {IDM_MNUTPA, LockRule::EditOrUnlock},
    {IDM_MNUTPT, LockRule::EditOrUnlock},  {IDM_MNUTPM, LockRule::EditOrUnlock},  {IDM_MNUTPB, LockRule::EditOrUnlock},
    {IDM_MNUTPI, LockRule::EditOrUnlock},  {IDM_MNUENPON, LockRule::EditOrUnlock}, {IDM_MNUENPOFF, LockRule::EditOrUnlock},
    {IDM_MNUPWDENTER, LockRule::Unlocked}, {IDM_MNUTBPE, LockRule::Unlocked},
};
// Make Shortcut stays usable while locked: the link only starts this program
// with "/r<n> /x", which anyone who may start it can type.

bool AllowedWhileLocked(const Core& core, LockRule rule) {
    switch (rule) {
        case LockRule::Always: return true;
        case LockRule::Never: return false;
        case LockRule::File: return SlotAllows(core, 2);
        case LockRule::Edit:
        case LockRule::EditOrUnlock: return SlotAllows(core, 3);
        case LockRule::Run: return SlotAllows(core, 4);
        case LockRule::FileAndSee: return SlotAllows(core, 2) && SlotAllows(core, 5);
        case LockRule::Exit: return SlotAllows(core, 8);
        case LockRule::FileAndExit: return SlotAllows(core, 2) && SlotAllows(core, 8);
        case LockRule::Unlocked: return true;
    }
    return true;
}

}  // namespace

bool SlotAllows(const Core& core, int slot) {
    if (slot < 2 || slot > 8) return true;
    return SlotHolds(core, slot, kAllowWords[slot]);
}

bool EventListHidden(const Core& core) { return core.password.gLocked && !SlotAllows(core, 5); }

bool SlotHolds(const Core& core, int slot, std::string_view word) {
    return slot >= 0 && slot < 10 && SameTextNoCase(core.password.gPwdOptions[std::size_t(slot)], word);
}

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
    return RuleOf(commandId) == LockRule::EditOrUnlock ? CommandVerdict::AskPassword : CommandVerdict::Refuse;
}

SecurityView MakeSecurityView(const Core& core) {
    SecurityView v;
    const bool locked = core.password.gLocked;
    for (const Governed& g : kGoverned) {
        MenuItemState item{g.id, true, true};
        if (g.rule == LockRule::Unlocked) {
            item.enabled = locked;
            item.visible = locked || g.id != IDM_MNUTBPE;
        } else if (locked && g.rule != LockRule::EditOrUnlock) {
            item.enabled = AllowedWhileLocked(core, g.rule);
            if (g.id == IDM_MNUTBPS) item.visible = false;
        }
        v.items.push_back(item);
    }
    if (locked) {
        v.fileMenu = SlotAllows(core, 2);
        v.startupMenu = v.logFileMenu = SlotAllows(core, 3);
        v.columns = !EventListHidden(core);
        v.minimise = !SlotAllows(core, 6);
        v.hideWindow = !SlotAllows(core, 7);
    }
    return v;
}

}  // namespace tavrix
