#pragma once
// frmEdit without its window: what its controls show, what each control event
// stores in WorkEvent, the pickers' starting points and results, the run-as
// account and OK. The dialog only moves texts between this and its controls.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/prompt.h"
#include "editors/window_list.h"
#include "editors/work_event.h"

namespace tavrix {

// The lists in list order.
inline constexpr std::array<std::string_view, 13> kEditKeyDelays = {"01", "02", "05", "10",  "15",  "30", "45",
                                                                    "60", "90", "120", "240", "480", "960"};
inline constexpr std::array<std::string_view, 8> kEditReloadDelays = {"01", "02", "05", "10", "15", "30", "45", "60"};
inline constexpr std::array<std::string_view, 5> kLaunchStyleCaptions = {"Normal", "Minimized", "Maximized",
                                                                         "Background", "Invisible"};
inline constexpr std::array<std::string_view, 5> kLaunchStyleCodes = {"1", "2", "3", "7", "0"};
inline constexpr std::array<std::string_view, 4> kEditIgnoreErrors = {"None, exit on error", "Window error",
                                                                      "Program error", "Window/Program errors"};

// The entry a stored value selects: the equal entry, else the first.
int KeyDelayIndex(std::string_view value);
int ReloadDelayIndex(std::string_view value);
// "1", "2", "3", "7", "0"; any other code shows Normal.
int LaunchStyleIndex(std::string_view code);

// fldRunAs as the dialog splits it. password is the stored part as read (or
// the protected form of one entered); it is never shown.
struct RunAsFields {
    int flag = 0;
    std::string user;
    std::string password;
    std::string rest;
};
RunAsFields SplitRunAs(std::string_view value);
std::string JoinRunAs(const RunAsFields& fields);

// A keystroke list that holds "," or ";" always ends in one: a "," is
// appended when it does not.
std::string WithClosingSeparator(std::string_view keys);

// What the controls show.
struct ProgramEditorView {
    CommonFrameView frame;
    std::string program;  // Label7
    std::string cmdLine, keystrokes, killTitle, killKeys, workDir, reloadFile;
    int keyDelay = 0, style = 0, reloadDelay = 0;
    std::optional<int> ignoreErrors;  // empty: the list has no selection
    bool runAsChecked = false;
    std::string runAsUser;
};

class ProgramEditorModel {
public:
    explicit ProgramEditorModel(Core& core) : core_(core) {}

    // Load steps 3 to 9 for the event: WorkEvent from the event, the run-as
    // parts, the controls' values, and the selections stored as clicks do.
    // Failed steps are reported on the core (ReportLoadError); the return
    // says whether the error line is to show gErrorMessage.
    bool Load(int eventIndex);
    const ProgramEditorView& view() const { return view_; }

    // Control events; each stores its slot at once.
    void NameChanged(std::string_view text);
    void CmdLineChanged(std::string_view text);
    void KillTitleChanged(std::string_view text);
    // Returns the box's text after the separator rule.
    std::string KeystrokesChanged(std::string_view text);
    void KeystrokesEdited(std::string_view text);  // LostFocus, and after the keystroke editor
    void KillKeysChanged(std::string_view text);
    void WorkDirChanged(std::string_view text);
    void ClearKillTitle();
    void ClearReload();
    void ClearProgram();
    void KeyDelayChosen(int index);
    void StyleChosen(int index);
    void ReloadDelayChosen(int index);
    void IgnoreErrorsChosen(int index);
    void AskChecked(bool checked);
    void AskChoiceChosen(int index);
    void AskTimeChosen(int index);
    void LogLevelChosen(int index);

    // Run-as.
    void RunAsChecked(bool checked);
    void RunAsUserChanged(std::string_view text);
    bool RunAsControlsEnabled() const { return runAs_.flag == 1; }
    bool PassEnabled() const { return runAs_.flag == 1 && !runAs_.user.empty(); }
    // What the account's password dialog gave back (runAs().user is the
    // account it asked about): a non-empty password is taken, protected at
    // once; nothing (Cancel) or "" keeps the old one. False when the system
    // refused to protect it (the old one stays).
    bool AccountPasswordTyped(const std::optional<std::string>& typed);
    const RunAsFields& runAs() const { return runAs_; }
    // OK while locked: a stored password with another account, or with
    // anything else run under it, than it was stored with must be entered
    // again (the write-back drops it otherwise).
    bool RunAsPasswordMustBeRetyped() const;

    // The pickers: what to show, and what an OK brings.
    FilePickRequest ProgramPick() const;
    void ProgramPicked(const OpenFileResult& result);
    FilePickRequest ReloadPick() const;
    void ReloadPicked(const OpenFileResult& result);
    FilePickRequest CommandLinePick() const;
    void CommandLinePicked(const OpenFileResult& result);
    void WorkDirBrowsed(const std::string& folder);  // "" = cancelled
    // The close-window picker: what it opens on, and after it returns (Select
    // or Cancel): the title box and the reload proposal.
    WindowPickRequest WindowPick() const;
    void AfterWindowPick();

    // The full-path box's text: folder and file of the program.
    std::string FullPath() const;

    // OK: fldRunAs rebuilt, slots 0 to 49 written into the event at the
    // selected row. The event written, or nothing when no row names one.
    std::optional<int> Ok();

private:
    EventRecord& work() { return core_.WorkEvent; }
    const EventRecord& work() const { return core_.WorkEvent; }
    std::string PickFolder(const std::string& field, const std::string& remembered) const;

    Core& core_;
    EditedEvent edited_;
    ProgramEditorView view_;
    RunAsFields runAs_;  // mRunAsFlag, mRunAsUser, mRunAsPassword, mRunAsRest
    EventRecord loaded_;  // WorkEvent as the opening found it
    bool runAsPasswordEntered_ = false;
};

}  // namespace tavrix
