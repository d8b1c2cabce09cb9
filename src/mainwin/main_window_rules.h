#pragma once
// The decisions of frmEvent that need no window: whether a close may go on and
// what it asks, what it saves, and the texts of the status lines and questions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/application_title.h"
#include "core/core_state.h"
#include "core/data_file.h"
#include "core/prompt.h"
#include "mainwin/main_window_geometry.h"

namespace tavrix {

inline constexpr std::string_view kMainWindowTitle = "Tavrix Professional";

// Why the window is asked to close.
enum class CloseReason {
    SessionEnding,  // Windows is ending the session: nothing is asked, nothing refuses
    TaskManager,
    FromCode,       // Exit, Exit to Brastel, the end of the program
    Other,          // close box, system menu, WM_CLOSE from another program
    HandOver,       // a starting runner takes the scheduling over: nothing is asked, the lock may refuse
};

// The lock refuses exits (password option 8).
bool ExitLocked(const Core& core);

// Whether the close goes on, after the questions its reason calls for. userExit
// is set once Exit was chosen (menu, button or tray menu).
bool CloseAllowed(Core& core, CloseReason reason, bool userExit);

// The running event's name in questions: its description, or "Event #<n>".
std::string RunningEventName(const Core& core);

// The saves of an accepted close. normalPlacement is the window's outer
// rectangle in twips when it is in its normal state. Nothing is saved while
// the lock forbids files or edits, or when the files were saved already.
// gSavedAtExit is set only when everything was written, so the program's own
// shut-down tries once more after a failure.
//
// When the data file or the settings cannot be saved the user is told and
// chooses: try again, exit without saving, or stay (and save elsewhere). False when the program
// is to stay open: the user chose so there, or chose to save nothing over
// another program's changes. An unattended close (the session ends) asks
// nothing and always goes on; the log has the failure.
bool SaveAtClose(Core& core, const std::optional<StoredPlacement>& normalPlacement,
                 const std::function<void()>& savePasswordFile, SaveAsking asking = SaveAsking::MayAsk);

// The question after a failed save at close.
PromptRequest SaveFailedAtCloseQuestion(const std::string& path, const std::string& error);
// The same question when the settings file could not be written.
PromptRequest SettingsFailedAtCloseQuestion(const std::string& path, const std::string& error);

// The error line: the last error text and the hint that it can be removed;
// empty when there is no error.
std::string ErrorLineText(const Core& core);

// At load: a notification crash recorded by the last run replaces the stored
// error text and switches notification off.
void TakeOverStoredError(Core& core);

// " Error #<n> <description> In frmEvent.Load"
std::string LoadErrorText(long number, std::string_view description);

// Shut-down and start-up notifications are on (channel set, flag 3 on).
bool NotifiesSystemEvents(const Core& core);
// "<date> at <time>: <what>"
std::string SystemEventBody(const Core& core, std::string_view what);

// "Normal" in any letter case checks the State > Normal item.
bool WindowStyleIsNormal(std::string_view windowStyle);

// What the activity line stands for while the pointer is over it.
enum class Activity { None, Backup, Transfer, QueuedEvent };
Activity CurrentActivity(const Core& core);
// The help bar's text while the pointer is over the activity line.
std::string ActivityHelpText(Activity activity);
// The help bar's text while the pointer is over it.
std::string HelpBarHoverText(std::string_view errorLine);

PromptRequest RemoteTimerQuestion();
PromptRequest AbortQuestion(const Core& core, Activity activity);
PromptRequest ClearQueueQuestion(int queuedCount);
PromptRequest RestoreLockedQuestion();
// Secure with no password set: a window locked so could never be opened
// again, so nothing is locked and the user is told to set one first.
PromptRequest SecureNeedsPasswordNotice();

// Restore from the tray asks for the password first when the lock keeps the
// window minimised (option 6 not "AlwSize").
bool RestoreNeedsPassword(const Core& core);

// The tray icon's tip: the activity line, or "Tavrix (idle)" when it is empty.
std::string TrayTipText(std::string_view activity);
// Copies the tip into the shell's fixed buffer, cut so that its terminating
// NUL still fits; the rest of the buffer is zeroed.
void CopyTrayTip(char* buffer, std::size_t size, std::string_view tip);

}  // namespace tavrix
