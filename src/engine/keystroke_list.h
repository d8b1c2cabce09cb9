#pragma once
// Keystroke lists: the items between "," and ";", their pauses, the special
// items that wait or switch a check off, and the variables and file commands
// an item may stand for. Which window the keys go to, and the checks around
// each item, belong to the routine that types them; it plugs in through
// KeystrokeTyper.
#include <string>
#include <string_view>
#include <vector>

#include "core/error_model.h"
#include "engine/send_keys_parser.h"

namespace tavrix {

struct Core;

// A typing list is fldKeystrokes of a program event; a close-keys list is
// fldKillKeys, typed into a window that would not close.
enum class KeystrokeListKind { Typing, CloseKeys };

struct KeystrokeItem {
    std::string text;
    char separator = ',';       // the "," or ";" that ends the item
    double pauseSeconds = 0.0;  // waited before the item
};

// A list without any separator is typed whole, unexpanded.
bool HasKeystrokeSeparator(std::string_view list);
double SeparatorPause(char separator, KeystrokeListKind kind);
// The items in order; text after the last separator is not an item.
std::vector<KeystrokeItem> SplitKeystrokeList(std::string_view list, KeystrokeListKind kind);

enum class KeystrokeItemForm { Nothing, NoVerifyWindow, NoVerifyProgram, Wait, WaitWindow, Typed };

struct KeystrokeItemAction {
    KeystrokeItemForm form = KeystrokeItemForm::Typed;
    double waitSeconds = 0.0;     // Wait
    std::string windowTitle;      // WaitWindow: part of a title, as typed
    int windowLimitSeconds = 0;   // WaitWindow
};

// Typing lists compare items in upper case and know every special item; a
// close-keys list knows only "{WAIT n}", written in upper case.
KeystrokeItemAction ClassifyKeystrokeItem(std::string_view item, KeystrokeListKind kind);

// "Wait 2 seconds", "Wait 1 second".
std::string WaitLogText(double seconds);

// The checks the typing routine makes before each item, and which are off.
struct KeystrokeChecks {
    bool windowCheckOff = false;
    bool programCheckOff = false;
};
// fldIgnoreErrors: 1 window, 2 program, 3 both.
KeystrokeChecks ChecksFromIgnoreErrors(std::string_view ignoreErrors);
// "Window error checking is OFF!" and the like; "" when every check is on.
std::string ChecksOffLogText(const KeystrokeChecks& checks);

// ---- Variables, character codes and file commands --------------------------

// Sending a file to the recycle bin needs the shell; the rest of the file
// commands go through core.svc.fs.
class RecycleBin {
public:
    virtual ~RecycleBin() = default;
    virtual ErrorInfo Recycle(const std::string& path) = 0;
};

struct KeystrokeExpansion {
    std::string text;      // "" = nothing to type
    // Dates, times and character codes are text to type as it stands: sent as
    // notation, a "%" in them would press Alt.
    bool literal = false;
    ErrorInfo error;       // a file command that failed
};

// Mode 1 carries the file commands out (and logs them for gRunIndex); any
// other mode only expands variables and character codes and leaves files alone.
inline constexpr int kExpandAndRun = 1;
KeystrokeExpansion ExpandKeystrokeItem(Core& core, RecycleBin& recycleBin, std::string_view item, int mode);

// The key events of an expansion: literal text as characters, anything else
// as send-keys notation (error 5 when malformed).
ErrorInfo KeyEventsOf(const KeystrokeExpansion& expansion, KeyEvents& events);

// ---- Walking a list --------------------------------------------------------

// What the check before an item decided.
enum class ItemCheck { Go, EndRun, StopKeys };

enum class KeystrokeListResult {
    Done,
    ProgramEnded,    // a check said the run ends (EndRun)
    WindowLost,      // a check said no more keys (StopKeys), or no window would take them
    WindowNotFound,  // a {WAITWINDOW} window never came; the run ends
    Exiting,         // the program is exiting
};

// The typing routine's side of a list: its waits, its window and its checks.
class KeystrokeTyper {
public:
    virtual ~KeystrokeTyper() = default;
    // The engine's message-pumping delay (separator pauses and {WAIT n}).
    virtual void Pause(double seconds) = 0;
    // One round of a {WAITWINDOW} wait.
    virtual void WaitOneSecond() = 0;
    virtual bool WindowLikeExists(const std::string& titlePart) = 0;
    // Typing lists only: the program and window checks before each item,
    // after its pause. The checks may be changed by special items.
    virtual ItemCheck CheckBeforeItem(const KeystrokeChecks& checks) = 0;
    virtual std::string ForegroundTitle() = 0;
    // Asked right before each send: whether the window in front may take the
    // keys, under the checks as they stand. A typer that refuses logs why;
    // nothing more of the list is typed.
    virtual bool ReadyToType(const KeystrokeChecks& checks) = 0;
    // Types the keys into the foreground window and waits until they are taken.
    virtual ErrorInfo Send(const KeystrokeExpansion& keys) = 0;
    // An item that could not be typed or a file command that failed; the list
    // goes on with the next item.
    virtual void ReportError(const ErrorInfo& error) = 0;
};

struct KeystrokeListRun {
    KeystrokeListKind kind = KeystrokeListKind::Typing;
    KeystrokeChecks checks;    // start from fldIgnoreErrors; items may switch them off
    bool programItems = true;  // false for tasks: no program, so {NOVERIFYP} does nothing
};

// Walks the list item by item, or types a list without separators whole. Log
// lines go to the running event, gRunIndex.
KeystrokeListResult TypeKeystrokeList(Core& core, RecycleBin& recycleBin, std::string_view list,
                                      KeystrokeListRun& run, KeystrokeTyper& typer);

}  // namespace tavrix
