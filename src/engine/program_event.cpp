#include "engine/program_event.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <new>

#include "core/event_log.h"
#include "core/path_routines.h"
#include "core/table_routines.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"
#include "engine/delay_seconds.h"
#include "engine/termination_queue.h"

namespace tavrix {
namespace {

constexpr int kCursorHiddenBelow = -5;
// ShowCursor is asked at most this often, should the count never move.
constexpr int kMostCursorSteps = 64;
constexpr int kWindowClosePolls = 20;

enum class StartState { Undecided, App, Ext, Err };
enum class Next { GoOn, End };

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The path itself, without the quotes a command line would need.
std::string Unquoted(std::string_view text) {
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

// The registered program's path, cut after its ".exe" (else ".com") when
// the lookup returned more than the program.
std::string LookedUpProgram(std::string found) {
    found = Trimmed(TrimAtNull(found));
    if (EndsWithNoCase(found, ".exe") || EndsWithNoCase(found, ".com")) return found;
    for (const char* ext : {".exe", ".com"}) {
        const auto at = found.find(ext);
        if (at != std::string::npos) return found.substr(0, at + 4);
    }
    return found;
}

// Hides the pointer for the run and gives back exactly the steps it took, so
// the show count ends where it began.
class CursorHider {
public:
    CursorHider(WindowActions& windows, bool hide) : windows_(windows) {
        if (!hide) return;
        while (steps_ < kMostCursorSteps) {
            ++steps_;
            if (windows_.ShowCursor(false) < kCursorHiddenBelow) break;
        }
    }
    ~CursorHider() {
        for (; steps_ > 0; --steps_) windows_.ShowCursor(true);
    }
    CursorHider(const CursorHider&) = delete;
    CursorHider& operator=(const CursorHider&) = delete;

private:
    WindowActions& windows_;
    int steps_ = 0;
};

class ProgramRun : public KeystrokeTyper {
public:
    ProgramRun(Core& core, ProgramEventParts& parts)
        : core_(core),
          parts_(parts),
          windows_(parts.windows),
          index_(core.scheduler.gRunIndex),
          id_(EventIdOf(core, index_)),
          event_(core.EventTable.at(std::size_t(index_))),
          name_(ProgramEventName(core, index_)),
          runner_(core.mode.isRunner) {}

    long Run() {
        try {
            RunSteps();
        } catch (const std::bad_alloc&) {
            HandleError(MakeError(kErrOutOfMemory));
            End();
        }
        return result_;
    }

    // ---- KeystrokeTyper ----
    void Pause(double seconds) override { DelaySeconds(core_, seconds); }
    // Pumping, so that a stop is heard and answered during a long window wait.
    void WaitOneSecond() override {
        if (core_.svc.pump) WaitSeconds(core_, *core_.svc.pump, 1);
    }
    bool WindowLikeExists(const std::string& titlePart) override {
        return windows_.FindLike(core_, titlePart) != kNoWindow;
    }
    ItemCheck CheckBeforeItem(const KeystrokeChecks& checks) override;
    std::string ForegroundTitle() override { return windows_.Title(windows_.Foreground()); }
    bool ReadyToType(const KeystrokeChecks& checks) override;
    ErrorInfo Send(const KeystrokeExpansion& keys) override;
    void ReportError(const ErrorInfo& error) override { HandleError(error); }

private:
    void RunSteps();
    void Begin();
    void CloseWindowFirst();
    bool StartProgramOrDocument();
    void StartProgram();
    void StartDocument();
    void StartCommand(const std::string& commandLine, const char* runAsFailText);
    void WaitForWindow();
    void WaitForProgramWindow();
    void WaitForShellWindow();
    bool RefuseUnreadableRunAs();
    void RefuseFailedRunAs(const ErrorInfo& error, const char* failText);
    void ReportRefusedRunAs();
    std::string PlainName() const;
    void ReportStartError();
    void ChooseTarget();
    Next TypeKeystrokes();
    void SetCloseTimer();
    void End();
    bool MayTakeKeys(WindowId window, bool windowCheckOff);

    void Info(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogInfo); }
    void LogError(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogError); }
    void ShowErrorLine() {
        if (!runner_) parts_.status.SetErrorLine(core_.gErrorMessage + core_.gErrorHint);
    }
    void HandleError(const ErrorInfo& error);
    void Pump() {
        if (core_.svc.pump) core_.svc.pump->PumpPending();
    }
    void Poll() { PollPause(core_, std::uint32_t(core_.mode.pollSleepMs)); }
    std::string Hms() const { return FormatHms24(core_.svc.clock->Now()); }
    ProcessStatus Status() { return process_ ? process_->Status() : ProcessStatus{}; }
    // The result as the exit code last read: 259 while the program runs.
    void NoteExitCode(const ProcessStatus& st) {
        if (st.readable) result_ = st.running ? kStillActive : st.exitCode;
    }
    bool TitleExists(const std::string& title) { return windows_.FindByTitle(title) != kNoWindow; }

    Core& core_;
    ProgramEventParts& parts_;
    WindowActions& windows_;
    const int index_;
    // Named before any wait: the after-close program and the close timer's
    // log lines belong to this event, wherever it sits when the slot is freed.
    const EventId id_;
    // A copy: the message pumping of the waits may reload the table.
    const EventRecord event_;
    const std::string name_;
    const bool runner_;

    long closeSeconds_ = 0;
    double waitSeconds_ = 1;
    int showStyle_ = 1;
    std::string workDir_;
    bool runAsWanted_ = false;
    bool runAs_ = false;
    bool runAsRefused_ = false;
    RunAs runAsUser_;

    StartState state_ = StartState::Undecided;
    ProcessPtr process_;
    long shellCode_ = 0;
    std::string command_;
    WindowId beforeWindow_ = kNoWindow;
    std::uint32_t beforeProcessId_ = 0;
    WindowId lastForeground_ = kNoWindow;
    std::uint32_t lastForegroundProcessId_ = 0;
    std::string title_;
    WindowId target_ = kNoWindow;
    std::uint32_t targetProcessId_ = 0;
    WindowId previousTarget_ = kNoWindow;
    WindowId replacedTarget_ = kNoWindow;
    bool targetReplaced_ = false;
    bool typingProgramKeys_ = false;
    // The window that would not close, while its close keys are typed.
    WindowId closeWindow_ = kNoWindow;
    std::uint32_t closeProcessId_ = 0;
    bool queued_ = false;
    long result_ = -1;
};

void ProgramRun::RunSteps() {
    Begin();
    if (RefuseUnreadableRunAs()) {
        End();
        return;
    }
    CloseWindowFirst();
    if (StartProgramOrDocument()) {
        if (runAsRefused_) {
            End();
            return;
        }
        if (closeSeconds_ != 0 || !event_[fldKeystrokes].empty()) WaitForWindow();
        if (state_ == StartState::Err) {
            ReportStartError();
            End();
            return;
        }
        if (!process_ && closeSeconds_ != 0) Info("Event timer not set! (no process handle for " + command_ + ")");
        ChooseTarget();
    }
    if (TypeKeystrokes() == Next::GoOn) SetCloseTimer();
    End();
}

void ProgramRun::Begin() {
    parts_.status.SetActivityText("Currently running" + name_);
    if (runner_) {
        WriteLog(core_, index_, std::string_view("CheckLogSize"), kLogInfo);
        Info("[DT]" + name_);
    } else {
        Info("[DT]" + name_ + " [trigger " + core_.scheduler.gRunTrigger + "]");
    }
    closeSeconds_ = CloseTimerSeconds(event_[fldTerminateAfter]);
    // Counted in tenths of a second as an int further on.
    waitSeconds_ = event_[fldKeyDelay].empty() ? 1.0 : std::clamp(LeadingNumber(event_[fldKeyDelay]), -1.0, 214748364.0);
    showStyle_ = event_[fldStyle].empty() ? 1 : int(LeadingNumberIn(event_[fldStyle], kInt32Least, kInt32Most));
    const std::string& runAs = event_[fldRunAs];
    runAsUser_ = ParseRunAs(runAs, *core_.svc.secrets);
    runAsWanted_ = LeadingNumber(std::string_view(runAs).substr(0, runAs.find('|'))) == 1 && !runAsUser_.user.empty();
    runAs_ = runAsWanted_ && !runAsUser_.password.empty();
}

std::string ProgramRun::PlainName() const {
    const std::string& description = event_[fldDescription];
    return description.empty() ? "Event #" + std::to_string(index_) : description;
}

// A run-as password protected on another machine, or damaged, or none at all,
// leaves only the choice of starting the program as this account, which in
// the service is the system's own: the run-as event does not run at all.
bool ProgramRun::RefuseUnreadableRunAs() {
    if (!runAsWanted_ || runAs_) return false;
    core_.gErrorMessage = "Error in " + PlainName() + ".  The password of the run-as user " + runAsUser_.user +
                          (runAsUser_.unreadablePassword.empty() ? " is not set; not run."
                                                                 : " cannot be read on this machine; not run.");
    ReportRefusedRunAs();
    return true;
}

void ProgramRun::ReportRefusedRunAs() {
    LogError(core_.gErrorMessage);
    NotifyError(core_, parts_.notifier, runner_ ? "QV Notify: Event Error" : "QV Notify: Event Error in " + name_,
                core_.gErrorMessage);
    ShowErrorLine();
}

// Starting the program anyway would run it as this account, which in the
// service is the system's own: an account the event never named.
void ProgramRun::RefuseFailedRunAs(const ErrorInfo& error, const char* failText) {
    Info("RunAs User " + runAsUser_.user + failText);
    runAsRefused_ = true;
    const ErrorInfo why = error.failed() ? error : MakeError(kErrPathFileAccess);
    core_.gErrorMessage = "Error in " + PlainName() + ".  RunAs User " + runAsUser_.user + " failed; not run." +
                          ErrorMessageText(why.number, why.description, "DoEvent");
    ReportRefusedRunAs();
}

void ProgramRun::HandleError(const ErrorInfo& error) {
    core_.gErrorMessage = ErrorMessageText(error.number, error.description, "DoEvent");
    NotifyError(core_, parts_.notifier, runner_ ? "QV Notify: Event Error" : "QV Notify: Event Error in " + name_,
                core_.gErrorMessage);
    ShowErrorLine();
    parts_.status.SetActivityText("");
}

void ProgramRun::CloseWindowFirst() {
    const std::string& title = event_[fldKillTitle];
    if (title.empty()) return;
    const WindowId window = windows_.FindByTitle(title);
    if (window == kNoWindow) {
        core_.gErrorMessage = "Error in " + PlainName() + ".  Window \"" + title + "\" not found.";
        ShowErrorLine();
        LogError(core_.gErrorMessage);
        return;
    }
    if (windows_.IsMinimized(window)) windows_.Restore(window);
    windows_.BringToFront(window);
    windows_.PostCancelMode(window);
    const bool posted = windows_.PostClose(window);
    Poll();
    if (posted)
        for (int i = 0; i < kWindowClosePolls && TitleExists(title) && !core_.gExiting; ++i) Poll();
    if (!posted || TitleExists(title)) {
        closeWindow_ = window;
        closeProcessId_ = windows_.ProcessIdOf(window);
        KeystrokeListRun run;
        run.kind = KeystrokeListKind::CloseKeys;
        TypeKeystrokeList(core_, parts_.recycleBin, event_[fldKillKeys], run, *this);
    }
    for (int i = 0; i < kWindowClosePolls && TitleExists(title) && !core_.gExiting; ++i) Poll();
    Info((TitleExists(title) ? "Can't close: " : "closed: ") + title);
}

bool ProgramRun::StartProgramOrDocument() {
    if (event_[fldProgram].empty() && event_[fldCmdLine].empty()) {
        core_.gErrorMessage = "Nothing specified to run";
        LogError(core_.gErrorMessage);
        return false;
    }
    // The folder goes to the new process; this program's own current folder
    // stays, as every other path of this program is relative to it.
    const std::string& folder = event_[fldWorkDir];
    if (folder.size() > 1 && DirExists(*core_.svc.fs, folder)) {
        workDir_ = folder;
        Info("Changed system path to " + folder);
    }
    beforeWindow_ = windows_.Foreground();
    beforeProcessId_ = windows_.ProcessIdOf(beforeWindow_);
    if (!event_[fldProgram].empty()) StartProgram();
    else StartDocument();
    if (state_ == StartState::Undecided) {
        Pump();
        state_ = process_ ? StartState::App : StartState::Err;
    }
    return true;
}

void ProgramRun::StartProgram() {
    command_ = QuoteProgramPath(JoinPath(event_[fldProgramDir], event_[fldProgram]));
    if (!event_[fldCmdLine].empty()) command_ += " " + event_[fldCmdLine];
    if (command_.empty() || command_ == "\\") return;
    StartCommand(command_, runner_ ? " failed." : " failed.  ");
}

void ProgramRun::StartDocument() {
    const std::string& text = event_[fldCmdLine];
    const std::string document = Unquoted(text);
    command_ = QuoteDocument(text);
    long lookupCode = 0;
    std::string program;
    // Tested on the name itself: a quote at its end must not hide ".exe".
    const std::string last4 = document.size() >= 4 ? document.substr(document.size() - 4) : document;
    if (document.find('.') != std::string::npos && last4 != ".exe" && last4 != ".com" && last4 != ".bat") {
        FindExecutableResult found = parts_.processes.FindRegisteredProgram(document);
        lookupCode = found.resultCode;
        program = LookedUpProgram(std::move(found.path));
    }
    if (lookupCode > 32) {
        command_ = QuoteProgramPath(program) + " " + command_;
        StartCommand(command_, runner_ ? " failed.  " : " failed.");
        return;
    }
    if (runAs_) {
        StartResult r = parts_.processes.RunAsUser(core_, runAsUser_.user, runAsUser_.password, "", command_, workDir_);
        if (!r.error.failed() && r.process) {
            process_ = std::move(r.process);
            Info("RunAs User " + runAsUser_.user + " successful.");
            return;
        }
        RefuseFailedRunAs(r.error, " failed.  ");
        return;
    }
    ShellOpenResult opened = parts_.processes.ShellOpen(document, workDir_, showStyle_);
    shellCode_ = opened.resultCode;
    Pump();
    if (shellCode_ <= 32) {
        state_ = StartState::Err;
    } else if (opened.process) {
        process_ = std::move(opened.process);
        state_ = StartState::App;
    } else {
        state_ = StartState::Ext;
    }
}

void ProgramRun::StartCommand(const std::string& commandLine, const char* runAsFailText) {
    if (runAs_) {
        StartResult r =
            parts_.processes.RunAsUser(core_, runAsUser_.user, runAsUser_.password, "", commandLine, workDir_);
        if (!r.error.failed() && r.process) {
            process_ = std::move(r.process);
            Info("RunAs User " + runAsUser_.user + " successful.");
            return;
        }
        RefuseFailedRunAs(r.error, runAsFailText);
        return;
    }
    StartResult r = parts_.processes.Start(commandLine, showStyle_, workDir_);
    if (r.process) process_ = std::move(r.process);
    else HandleError(r.error.failed() ? r.error : MakeError(kErrFileNotFound));
}

void ProgramRun::WaitForWindow() {
    if (state_ == StartState::App) WaitForProgramWindow();
    else if (state_ == StartState::Ext) WaitForShellWindow();
}

void ProgramRun::WaitForProgramWindow() {
    const int polls = int(std::lround(waitSeconds_ * 10));
    const std::uint32_t pid = process_->Id();
    for (int i = 0; i < polls; ++i) {
        const ProcessStatus st = process_->Status();
        NoteExitCode(st);
        if (!st.readable || !st.running) break;
        if (lastForeground_ != kNoWindow && lastForegroundProcessId_ == pid) break;
        if (core_.gExiting) break;
        lastForeground_ = windows_.Foreground();
        lastForegroundProcessId_ = windows_.ProcessIdOf(lastForeground_);
        Poll();
    }
}

// Without a process handle from the shell only a window that the shell's
// instance names is known to be the document's. Whatever else comes to the
// front may be any program's, so it is never taken for the document's: such
// a run gets no close timer and no window for its keys.
void ProgramRun::WaitForShellWindow() {
    if (shellCode_ == 0) return;
    const WindowId window = windows_.FindByInstance(core_, shellCode_);
    if (window == kNoWindow) return;
    const int polls = int(std::lround(waitSeconds_ * 10)) + 1;
    for (int i = 0; i < polls && !core_.gExiting; ++i) {
        Pump();
        if (windows_.IsInFront(window)) {
            lastForeground_ = window;
            lastForegroundProcessId_ = windows_.ProcessIdOf(window);
            return;
        }
        Poll();
    }
}

void ProgramRun::ReportStartError() {
    core_.gErrorMessage = "Could not open " + command_ + " (" + StartErrorReason(shellCode_) + ")";
    LogError(core_.gErrorMessage);
    ShowErrorLine();
}

void ProgramRun::ChooseTarget() {
    title_ = windows_.Title(lastForeground_);
    if (!title_.empty() && title_ != parts_.ownTitle) {
        target_ = windows_.FindByTitle(title_);
        targetProcessId_ = windows_.ProcessIdOf(target_);
    } else {
        target_ = lastForeground_;
        targetProcessId_ = process_ ? process_->Id() : 0;
    }
    Info("Opened: " + command_);
}

Next ProgramRun::TypeKeystrokes() {
    const std::string& list = event_[fldKeystrokes];
    if (list.empty()) return Next::GoOn;
    KeystrokeListRun run;
    run.kind = KeystrokeListKind::Typing;
    run.checks = ChecksFromIgnoreErrors(event_[fldIgnoreErrors]);
    if (const std::string off = ChecksOffLogText(run.checks); !off.empty()) Info(off);

    if (!run.checks.programCheckOff) {
        const ProcessStatus st = Status();
        NoteExitCode(st);
        if ((!st.readable || !st.running) && !windows_.Exists(target_)) {
            Info("Event cancelled, " + command_ + " ended at " + Hms());
            return Next::End;
        }
    }
    if (target_ == windows_.Desktop()) {
        Info("Event cancelled!, (window handle is the desktop)");
        return Next::End;
    }
    if (!parts_.ownTitle.empty() && title_ == parts_.ownTitle) {
        Info("Event cancelled!, (current Window is Tavrix)");
        return Next::End;
    }
    if (target_ == beforeWindow_) {
        Info("Event cancelled!, (window handle lost)");
        return Next::End;
    }
    Info("Sending keystrokes");
    windows_.BringToFront(target_);
    Info("Activate: \"" + title_ + "\"");

    typingProgramKeys_ = true;
    const KeystrokeListResult typed = TypeKeystrokeList(core_, parts_.recycleBin, list, run, *this);
    typingProgramKeys_ = false;
    const bool ends = typed == KeystrokeListResult::ProgramEnded || typed == KeystrokeListResult::WindowNotFound;
    return ends ? Next::End : Next::GoOn;
}

ItemCheck ProgramRun::CheckBeforeItem(const KeystrokeChecks& checks) {
    if (!checks.programCheckOff) {
        const ProcessStatus st = Status();
        if (!st.readable || !st.running) {
            Info("Can't send keys.  " + command_ + " ended at " + Hms());
            if (st.readable) result_ = st.exitCode;
            return ItemCheck::EndRun;
        }
        if (!windows_.Exists(target_)) {
            if (!targetReplaced_) {
                replacedTarget_ = target_;
                target_ = previousTarget_;
                targetReplaced_ = true;
            }
            if (!windows_.Exists(target_)) {
                Info("Can't send keys.  Window no longer exists.");
                return ItemCheck::StopKeys;
            }
        }
    }
    if (!checks.windowCheckOff && !windows_.IsInFront(target_)) {
        if (windows_.IsMinimized(target_)) windows_.Restore(target_);
        windows_.BringToFront(target_);
    }
    return ItemCheck::Go;
}

// Keys go only into a window of the process they are meant for: the started
// program (or the process of the window found for it), or for close keys the
// process of the window that would not close; with window checking switched
// off, into whatever is in front. Never into this program's own windows,
// whatever their title: the keys would wait on this very thread.
bool ProgramRun::MayTakeKeys(WindowId window, bool windowCheckOff) {
    if (window == kNoWindow || window == windows_.Desktop() || window == parts_.ownWindow) return false;
    const std::uint32_t pid = windows_.ProcessIdOf(window);
    if (pid == 0 || pid == parts_.processes.CurrentProcessId()) return false;
    if (windowCheckOff) return true;
    if (!typingProgramKeys_) return pid == closeProcessId_;
    return pid == targetProcessId_ || (process_ && pid == process_->Id());
}

bool ProgramRun::ReadyToType(const KeystrokeChecks& checks) {
    const bool off = checks.windowCheckOff;
    if (MayTakeKeys(windows_.Foreground(), off)) return true;
    const WindowId window = typingProgramKeys_ ? target_ : closeWindow_;
    if (windows_.Exists(window) && MayTakeKeys(window, false)) {
        if (windows_.IsMinimized(window)) windows_.Restore(window);
        windows_.BringToFront(window);
        if (MayTakeKeys(windows_.Foreground(), off)) return true;
    }
    const std::string whose = typingProgramKeys_ ? command_ : "\"" + event_[fldKillTitle] + "\"";
    Info("Can't send keys.  No window of " + whose + " in front; nothing typed.");
    return false;
}

ErrorInfo ProgramRun::Send(const KeystrokeExpansion& keys) {
    KeyEvents events;
    ErrorInfo error = KeyEventsOf(keys, events);
    if (!error.failed()) error = parts_.keys.Send(events);
    if (typingProgramKeys_) {
        previousTarget_ = target_;
        target_ = windows_.Foreground();
    }
    return error;
}

void ProgramRun::SetCloseTimer() {
    parts_.status.SetActivityText("");
    const ProcessStatus st = Status();
    if (closeSeconds_ == 0) {
        if ((state_ == StartState::App && result_ == kStillActive) || result_ == -1) NoteExitCode(st);
        process_.reset();
        return;
    }
    // The queue could only close a window it cannot tell from another
    // program's; the run said so when it started.
    if (!process_) return;
    bool toQueue = false;
    WindowId window = kNoWindow;
    if (st.readable && st.running) {
        toQueue = true;
        // Only a window of the program itself: a title can be shared by another
        // program's window, and that one must never be closed.
        const std::uint32_t owner = process_->Id();
        for (WindowId candidate : {target_, replacedTarget_, previousTarget_, windows_.Foreground()}) {
            if (candidate != kNoWindow && windows_.ProcessIdOf(candidate) == owner) {
                window = candidate;
                break;
            }
        }
    } else {
        if (st.readable) result_ = st.exitCode;
        if (windows_.Exists(target_)) {
            toQueue = true;
            window = target_;
        }
    }
    if (!toQueue) return;
    if (window != kNoWindow && window == windows_.Desktop()) {
        Info("Event timer not set! (window handle is the desktop)");
        return;
    }
    if (window != kNoWindow && window == parts_.ownWindow) {
        Info(runner_ ? "Event timer not set! (window handle is Brastel)" : "Event timer not set! (window handle is Tavrix)");
        return;
    }
    QueuedProgram program;
    program.event = id_;
    program.eventIndex = index_;
    program.closeSeconds = closeSeconds_;
    program.process = std::move(process_);
    program.window = window;
    program.windowProcessId = window != kNoWindow ? windows_.ProcessIdOf(window) : 0;
    program.command = command_;
    program.eventName = name_;
    if (QueueProgram(core_, std::move(program)) == 0) {
        Info("Event timer not set! (the termination queue is full)");
        return;
    }
    queued_ = true;
    parts_.status.SetActivityText(name_ + " has been cued for termination");
}

void ProgramRun::End() {
    parts_.status.SetActivityText("");
    const std::string line = queued_ ? "Event timer set (" + std::to_string(closeSeconds_) + " seconds) at " + Hms()
                                     : "End Event: " + name_ + " at " + Hms();
    Info(line + " [exit: " + std::to_string(result_) + "]");
    Info("");
}

}  // namespace

long CloseTimerSeconds(std::string_view terminateAfter) {
    if (terminateAfter.empty()) return 60;
    const double seconds = std::nearbyint(LeadingNumber(terminateAfter) * 60);
    if (!(seconds > 0)) return 0;
    return seconds < double(kInt32Most) ? long(seconds) : kInt32Most;
}

std::string QuoteDocument(std::string_view text) {
    std::string out(text);
    if (out.find(' ') == std::string::npos) return out;
    if (out.front() != '"') out.insert(out.begin(), '"');
    if (out.size() < 2 || out.back() != '"') out.push_back('"');
    return out;
}

std::string StartErrorReason(long code) {
    switch (code) {
        case 0:
        case 11:
        case 14: return "Unknown or Invalid Executable.";
        case 2:
        case 3: return "File/Path not found.";
        case 5: return "Sharing or network error.";
        case 8: return "Insufficient memory.";
        case 10:
        case 12:
        case 13:
        case 15:
        case 21: return "Program designed for different OS or Windows version.";
        default: return "Unknown error!";
    }
}

std::string ProgramEventName(const Core& core, int index) {
    const std::string& description = core.EventTable.at(std::size_t(index))[fldDescription];
    const std::string name = description.empty() ? "Event #" + std::to_string(index) : description;
    return core.mode.isRunner ? " (" + name + ")" : " " + name;
}

long DoEvent(Core& core, ProgramEventParts& parts) {
    if (core.mode.isRunner && core.gExiting) return 0;
    const int index = core.scheduler.gRunIndex;
    if (index < 0 || std::size_t(index) >= core.EventTable.size()) return -1;
    CursorHider cursor(parts.windows, core.settings.HideCursor != 0);
    ProgramRun run(core, parts);
    return run.Run();
}

}  // namespace tavrix
