/*
 * Decides whether frmEvent may close, what it asks first, and what it saves once a close is
 * accepted; it also builds the status-line, question and tray-tip texts. CloseAllowed checks the
 * lock through ExitLocked and only then asks through ExitQuestions, so a locked exit asks nothing.
 * SaveAtClose runs one save-or-ask loop for the data file, then saves the password file, then runs
 * the same loop for the settings. Every question goes through core.svc.prompt, and results go back
 * into core.settings, core.gErrorMessage and core.startup.gSavedAtExit.
 */
#include "mainwin/main_window_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "mainwin/security_state.h"

namespace tavrix {
namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    // Each char goes through unsigned char because toupper is undefined for negative values other
    // than EOF.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // An empty part is always found, since find of an empty string returns 0.
    return Upper(text).find(Upper(part)) != std::string::npos;
}

PromptRequest YesNo(std::string text, std::string title, PromptIcon icon, int defaultButton) {
    PromptRequest r;
    r.text = std::move(text);
    r.title = std::move(title);
    r.buttons = PromptButtons::YesNo;
    r.icon = icon;
    r.defaultButton = defaultButton;
    return r;
}

constexpr int kNoButton = 1;
// The Confirm bit that turns the exit question on.
constexpr long kConfirmExit = 1;

bool Ask(Core& core, const PromptRequest& request) {
    // With no prompt service the answer counts as No, so a close that needs a question is refused.
    return core.svc.prompt && core.svc.prompt->Ask(request) == PromptAnswer::Yes;
}

bool ExitQuestions(Core& core) {
    // With no run in progress, the question is asked only when the Confirm bit is set; otherwise
    // the exit goes on at once.
    if (!core.scheduler.mRunInProgress) {
        if ((core.settings.Confirm & kConfirmExit) == 0) return true;
        return Ask(core, YesNo(" Exit Program?", "Exiting " + std::string(kApplicationTitle), PromptIcon::Question,
                               kNoButton));
    }
    // Asked whatever Confirm says: the run would be cut off.
    return Ask(core, YesNo(std::string(kApplicationTitle) + " is running " + RunningEventName(core) + "\r\r" +
                               "Exiting will terminate this event.  Are you sure you want to exit?",
                           std::string(kApplicationTitle), PromptIcon::None, 0));
}

}  // namespace

// Letter case aside, as the lock reads every slot and as the runner refuses.
bool ExitLocked(const Core& core) { return core.password.gLocked && SlotHolds(core, 8, "DisExit"); }

bool CloseAllowed(Core& core, CloseReason reason, bool userExit) {
    // SessionEnding always closes. TaskManager and HandOver are refused only by the lock. FromCode
    // without userExit is the program's own end and closes. A user's FromCode close and Other both
    // need the lock open and then the questions, and && skips the questions once the lock refuses.
    switch (reason) {
        case CloseReason::SessionEnding: return true;
        case CloseReason::TaskManager:
        case CloseReason::HandOver: return !ExitLocked(core);
        case CloseReason::FromCode:
            if (!userExit) return true;
            return !ExitLocked(core) && ExitQuestions(core);
        case CloseReason::Other: return !ExitLocked(core) && ExitQuestions(core);
    }
    // Reached only with a value outside the enum.
    return false;
}

std::string RunningEventName(const Core& core) {
    const int i = core.scheduler.mRunningIndex;
    // An index out of range or an empty description falls through, so -1 gives "Event #-1".
    if (i >= 0 && std::size_t(i) < core.EventTable.size() && !core.EventTable[std::size_t(i)][fldDescription].empty())
        return core.EventTable[std::size_t(i)][fldDescription];
    return "Event #" + std::to_string(i);
}

namespace {

// Saved: written. Dropped: the user chose to exit without saving, and it was logged. NotSaved:
// failed with no one to ask. Stay: the user cancelled the close.
enum class AtClose { Saved, Dropped, NotSaved, Stay };

// Tries a save again for as long as the user asks for it; the user may also
// exit without it (logged) or stay. Without anyone to ask, a failure is left
// for the shut-down to try again.
AtClose SaveOrAskAtClose(Core& core, bool mayAsk, const std::function<bool()>& trySave,
                         const std::function<PromptRequest()>& question, const std::string& droppedText) {
    // Yes tries the save again, No logs and drops it, and any other answer stays. The prompt is
    // dereferenced unchecked, so mayAsk must be true only when core.svc.prompt is set.
    for (;;) {
        if (trySave()) return AtClose::Saved;
        if (!mayAsk) return AtClose::NotSaved;
        const PromptAnswer answer = core.svc.prompt->Ask(question());
        if (answer == PromptAnswer::Yes) continue;
        if (answer != PromptAnswer::No) return AtClose::Stay;
        WriteLog(core, kNoEvent, "[DT]" + droppedText + ": the user chose to exit without saving.", kLogError);
        return AtClose::Dropped;
    }
}

PromptRequest FailedAtCloseQuestion(const std::string& what, const std::string& path, const std::string& error,
                                    const std::string& lost, const std::string& stayHint) {
    PromptRequest q;
    // Yes, No and Cancel are spelled out because the three buttons mean retry, discard and stay
    // here.
    q.text = std::string(kApplicationTitle) + " could not save " + what + " to : " + path + "\n" + error + "\n\n" +
             "Yes: try again." + "\n" + "No: exit without saving; " + lost + "\n" + "Cancel: stay in " +
             std::string(kApplicationTitle) + stayHint + ".";
    q.title = "Exiting " + std::string(kApplicationTitle);
    q.buttons = PromptButtons::YesNoCancel;
    q.icon = PromptIcon::Exclamation;
    q.defaultButton = 0;
    return q;
}

}  // namespace

bool SaveAtClose(Core& core, const std::optional<StoredPlacement>& normalPlacement,
                 const std::function<void()>& savePasswordFile, SaveAsking asking) {
    // The placement is stored before any early return, so the lock or an earlier save never loses
    // it; the height is truncated to a long.
    if (normalPlacement) {
        core.settings.MainLeft = normalPlacement->left;
        core.settings.MainTop = normalPlacement->top;
        core.settings.MainWidth = normalPlacement->width;
        core.settings.MainHeight = long(normalPlacement->height);
    }
    // A lock that lacks either AlwFile in slot 2 or AlwEdit in slot 3 skips every save, yet the
    // close still goes on.
    if (core.password.gLocked && (core.password.gPwdOptions[2] != "AlwFile" || core.password.gPwdOptions[3] != "AlwEdit")) return true;
    if (core.startup.gSavedAtExit) return true;
    // Questions need both the MayAsk mode and a prompt service; without them a failure ends as
    // NotSaved.
    const bool mayAsk = asking == SaveAsking::MayAsk && core.svc.prompt;
    bool cancelled = false;
    std::string dataPath;
    const AtClose data = SaveOrAskAtClose(
        core, mayAsk,
        [&] {
            const SaveResult saved = SaveDataFile(core, asking);
            cancelled = saved.outcome == SaveOutcome::Cancelled;
            dataPath = saved.path;
            // A save that kept the file as it is (a load that broke off, a
            // blank list the user would not put over the file) leaves the
            // user's edits unsaved as surely as a failed write does.
            return saved.outcome != SaveOutcome::Failed &&
                   !(saved.outcome == SaveOutcome::Declined && core.EventTable.Edited());
        },
        [&] { return SaveFailedAtCloseQuestion(dataPath, core.gErrorMessage); },
        "The event list was not saved to " + DataFileSavePath(core));
    if (cancelled || data == AtClose::Stay) return false;
    // The password file is written only once the data step did not keep the window open, and
    // before the settings.
    if (savePasswordFile) savePasswordFile();
    const AtClose setup = SaveOrAskAtClose(
        core, mayAsk, [&] { return !WriteSetup(core, 0).failed(); },
        [&] { return SettingsFailedAtCloseQuestion(SettingsPath(core), core.gErrorMessage); },
        "The settings were not saved to " + SettingsPath(core));
    if (setup == AtClose::Stay) return false;
    // What the user chose to drop, Main's shut-down must not save after all.
    core.startup.gSavedAtExit = data != AtClose::NotSaved && setup != AtClose::NotSaved;
    return true;
}

PromptRequest SaveFailedAtCloseQuestion(const std::string& path, const std::string& error) {
    return FailedAtCloseQuestion("the event list", path, error, "the changes made since the last save are lost.",
                                 ", for instance to save the list elsewhere with File, Save As");
}

PromptRequest SettingsFailedAtCloseQuestion(const std::string& path, const std::string& error) {
    return FailedAtCloseQuestion("the settings", path, error, "the settings changed since the last save are lost.", "");
}

std::string ErrorLineText(const Core& core) {
    // With no message the hint is left out as well, so the line is empty.
    return core.gErrorMessage.empty() ? std::string() : core.gErrorMessage + core.gErrorHint;
}

void TakeOverStoredError(Core& core) {
    // The match ignores case. Clearing NotifyMode also makes NotifiesSystemEvents false from then
    // on.
    if (!ContainsNoCase(core.gErrorMessage, "MAPI err:")) return;
    core.gErrorMessage = "MAPI notification crashed QV on last run, notification has been turned off.";
    core.settings.NotifyMode.clear();
}

std::string LoadErrorText(long number, std::string_view description) {
    return " Error #" + std::to_string(number) + " " + std::string(description) + " In frmEvent.Load";
}

bool NotifiesSystemEvents(const Core& core) {
    // Index 2 is the third flag character, and the size check keeps a short string from being read
    // past its end.
    return !core.settings.NotifyMode.empty() && core.settings.NotifyFlags.size() > 2 &&
           core.settings.NotifyFlags[2] == '1';
}

std::string SystemEventBody(const Core& core, std::string_view what) {
    // Needs both the clock and the format services to be set.
    const LocalDateTime now = core.svc.clock->Now();
    return core.svc.format->ShortDate(now) + " at " + core.svc.format->TimeText(now) + ": " + std::string(what);
}

bool WindowStyleIsNormal(std::string_view windowStyle) { return Upper(windowStyle) == "NORMAL"; }

Activity CurrentActivity(const Core& core) {
    // Checked in this order, so a backup wins over a transfer, and a transfer over a queued event.
    if (core.backup.gBackupRunning) return Activity::Backup;
    if (core.engine.gTransferRunning) return Activity::Transfer;
    if (core.engine.gQueueInUse) return Activity::QueuedEvent;
    return Activity::None;
}

std::string ActivityHelpText(Activity activity) {
    const char* what = nullptr;
    switch (activity) {
        // No activity gives an empty help text instead of a sentence.
        case Activity::None: return "";
        case Activity::Backup: what = "a backup."; break;
        case Activity::Transfer: what = "a file transfer."; break;
        case Activity::QueuedEvent: what = "an Event."; break;
    }
    return std::string(kApplicationTitle) + " is currently running " + what + " Double click to cancel.";
}

std::string HelpBarHoverText(std::string_view errorLine) {
    // Only whether the error line is empty matters; its text is not shown here.
    if (errorLine.empty()) return "";
    return "This box shows the last error incurred when running an event.  Messages will remain until you "
           "double-click to remove them.";
}

PromptRequest RemoteTimerQuestion() {
    return YesNo(std::string("This copy of Tavrix is running in a remote session.\r") +
                     "If another copy is running on the host, it is recommended that\r" +
                     "you disable the event timer to prevent duplicate events.\r\r" +
                     "Do you want to disable the timer?",
                 "Remote Session", PromptIcon::None, 0);
}

PromptRequest AbortQuestion(const Core& core, Activity activity) {
    return YesNo("Are you sure you want to abort " + RunningEventName(core) + "?",
                 activity == Activity::Backup ? "Terminate Backup" : "Terminate Download", PromptIcon::Exclamation,
                 kNoButton);
}

PromptRequest ClearQueueQuestion(int queuedCount) {
    return YesNo(std::string("Are you sure you want to do this?\n") + "There are " + std::to_string(queuedCount) +
                     " events scheduled to be terminated." + "  Clearing the event Que will stop " +
                     std::string(kApplicationTitle) + " from shutting them down.",
                 "Clear Event Que", PromptIcon::Question, kNoButton);
}

PromptRequest RestoreLockedQuestion() {
    return YesNo("Password Protection is enabled.  Do you want to enter your password?", "", PromptIcon::None, 0);
}

PromptRequest SecureNeedsPasswordNotice() {
    return {"No password has been set, so the window could not be opened again once it is secured.  Please set a "
            "password in the \"Password Options\" dialog first.",
            "Enable Password Protection", PromptButtons::Ok, PromptIcon::Exclamation, 0};
}

// Slot 6 decides whether a locked window may be restored without the password.
bool RestoreNeedsPassword(const Core& core) { return core.password.gLocked && !SlotAllows(core, 6); }

std::string TrayTipText(std::string_view activity) {
    return activity.empty() ? std::string("Tavrix (idle)") : std::string(activity);
}

void CopyTrayTip(char* buffer, std::size_t size, std::string_view tip) {
    if (size == 0) return;
    // With size 64 and a 100-character tip, 63 bytes are copied and byte 63 stays zero from the
    // memset; size 0 writes nothing.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, tip.data(), std::min(tip.size(), size - 1));
}

}  // namespace tavrix
