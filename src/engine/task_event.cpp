/*
 * Runs one scheduled event of the kind "Task" or "Inet" (the one at core.scheduler.gRunIndex) and
 * returns its last error text. DoTask checks the index and builds a TaskRun, which copies the
 * event record, logs the begin line, dispatches on fldType and then fldTask inside a try block,
 * and always logs the end line. Failures found by the checks go through Fail, which logs and keeps
 * the text while the run goes on; exceptions and keystroke errors go through HandleError, which
 * also notifies. TaskRun is also the KeystrokeTyper that the keystroke list player calls back for
 * pauses, window checks and sending, using the target_ window that TypeInto sets. The free
 * functions build applet commands, match file masks and count the date intervals used by the file
 * age test.
 */
#include "engine/task_event.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"
#include "engine/delay_seconds.h"

namespace tavrix {
namespace {

// One Control Panel applet. The caption is compared exactly with fldTaskMode. The file is appended
// to the rundll32 arguments, and its leading space separates it. When runnerToo is false,
// ControlPanelCommand refuses the applet while core.mode.isRunner is set.
struct Applet {
    const char* caption;
    const char* file;
    bool runnerToo;
};

// The first entry has an empty file, so its command opens the panel itself and never gets a tab
// suffix.
constexpr Applet kApplets[] = {
    {"Control Panel", "", true},
    {"Regional Settings", " Intl.cpl", true},
    {"Mouse Properties", " Main.cpl", true},
    {"System Properties", " Sysdm.cpl", true},
    {"Date/Time Properties", " Timedate.cpl", true},
    {"Multimedia Properties", " Mmsys.cpl", true},
    {"Network Properties", " Netcpl.cpl", true},
    {"Password Properties", " Password.cpl", true},
    {"Tweak UI Properties", " Tweakui.cpl", true},
    {"Internet Properties", " Inetcpl.cpl", true},
    {"Display Properties", " Desk.cpl", true},
    {"Modem Properties", " Modem.cpl", true},
    {"Add/Remove Programs", " Appwiz.cpl", true},
    {"Accessibility Properties", " Access.cpl", true},
    {"Power Options", " powercfg.cpl", false},
};

constexpr std::string_view kAppletArguments = " shell32.dll,Control_RunDLL";
// The highest tab number that ControlPanelCommand appends; only 1 through 20 are taken, and
// anything else is left out.
constexpr int kMostTab = 20;
// How long a RunCPLA task waits for its applet's window before typing keys.
constexpr double kAppletWindowSeconds = 10.0;

// FileOperation compares these values with the plain integer op from ParseFileFunction, so each
// must keep its number.
enum class FileOp { Copy = 0, Rename = 1, Recycle = 2, Delete = 3, Move = 4 };

struct AgeUnitText {
    const char* interval;
    const char* word;
};
// OldEnough indexes this by the digit at fldOptions[1]: the interval goes to DateIntervalsBetween,
// and the word goes into the "not older than" log line.
constexpr AgeUnitText kAgeUnits[] = {{"h", "hours"}, {"d", "days"}, {"ww", "weeks"}, {"m", "months"}};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// ASCII-only, case-insensitive equality; strings of different lengths fail before any character is
// compared. It is used to tell whether two paths name the same file.
bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The "<ML>" and "NONE" placeholders of the editor's keystroke box stand for
// "no keys", not for text to type.
bool HasKeys(std::string_view list) {
    if (list.empty()) return false;
    // Upper-casing first makes "none" and "<ml>" count as placeholders too.
    const std::string upper = UpperCaseAscii(list);
    return upper != "NONE" && upper != "<ML>";
}

// Worked values: 1 March of year 0 gives 0, 2 March gives 1, and 1 January of year 1 gives 306,
// the days of March through December.
long DayNumber(const LocalDateTime& t) {
    // Days from 1 March of year 0, proleptic Gregorian.
    const long y = t.month <= 2 ? t.year - 1 : t.year;
    // Floor division for negative years: y = -1 gives era -1, not 0, so yoe stays within 0..399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Shifts the months so March is 0 and February is 11, which puts the leap day at the end of
    // the counted year. (153 * mp + 2) / 5 then gives the days before month mp; for example, mp 1
    // (April) gives 31.
    const long mp = (t.month + 9) % 12;
    const long doy = (153 * mp + 2) / 5 + t.day - 1;
    // Adds the leap days within the era: one every fourth year, less one every hundredth. The
    // 146097 on the next line is the number of days in a full 400-year era.
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

class TaskRun : public KeystrokeTyper {
public:
    // Reads gRunIndex once. DoTask has already checked that it lies inside EventTable, so the at()
    // lookups here get a valid row.
    TaskRun(Core& core, TaskParts& parts)
        : core_(core),
          parts_(parts),
          windows_(parts.windows),
          index_(core.scheduler.gRunIndex),
          event_(core.EventTable.at(std::size_t(index_))),
          name_(TaskDisplayName(core, index_)),
          plainName_(event_[fldDescription].empty() ? "Task #" + std::to_string(index_) : event_[fldDescription].str()),
          runner_(core.mode.isRunner) {}

    // Returns error_, the text of the last failure, since each Fail or HandleError overwrites it;
    // it is "" when nothing failed.
    std::string Run() {
        Begin();
        try {
            Body();
        } catch (const std::bad_alloc&) {
            // bad_alloc is caught before std::exception, from which it derives, so it gets the
            // out-of-memory error rather than the generic one.
            HandleError(MakeError(kErrOutOfMemory));
        } catch (const std::exception& e) {
            HandleError(ErrorInfo{kErrInvalidCall, e.what()});
        }
        // Reached both after a normal end and after a caught exception, so the end line is always
        // logged.
        End();
        return error_;
    }

    // ---- KeystrokeTyper ----
    void Pause(double seconds) override { DelaySeconds(core_, seconds); }
    // Pumping, so that a stop is heard and answered during a long window wait.
    void WaitOneSecond() override {
        // Without a pump the call returns at once, so each poll of a window wait then takes no
        // time.
        if (core_.svc.pump) WaitSeconds(core_, *core_.svc.pump, 1);
    }
    bool WindowLikeExists(const std::string& titlePart) override {
        // FindLike is given only a part of a title, not the whole title.
        return windows_.FindLike(core_, titlePart) != kNoWindow;
    }
    ItemCheck CheckBeforeItem(const KeystrokeChecks& checks) override;
    std::string ForegroundTitle() override { return windows_.Title(windows_.Foreground()); }
    bool ReadyToType(const KeystrokeChecks& checks) override;
    // Keys are sent only if converting the expansion to key events succeeded; either error is
    // returned to the typer.
    ErrorInfo Send(const KeystrokeExpansion& keys) override {
        KeyEvents events;
        ErrorInfo error = KeyEventsOf(keys, events);
        if (!error.failed()) error = parts_.keys.Send(events);
        return error;
    }
    // Keystroke errors take the same path as caught exceptions: they are logged, kept, shown and
    // notified.
    void ReportError(const ErrorInfo& error) override { HandleError(error); }

private:
    void Begin();
    void Body();
    void End();
    void RunInet();
    void ExitWin();
    void EndSession(SessionEnd how);
    void HibernateNow();
    void ShutDownRemoteMachine();
    void EndThisProgram();
    void SendKey();
    void RunApplet();
    void TypeInto(WindowId window, const std::string& title);
    void FileOperation();
    void CopyOrMove(FileOp op, const std::string& source, const std::string& destination);
    void Rename(const std::string& source, const std::string& newName);
    void Recycle(const std::string& source);
    void Delete(const std::string& source);

    struct Match {
        std::string path;
        std::optional<LocalDateTime> modified;
    };
    std::vector<Match> FilesMatching(const std::string& pattern);
    bool OldEnough(const Match& file);

    void Info(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogInfo); }
    void LogError(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogError); }
    void ShowErrorLine() {
        // The runner has no status line to show the error on.
        if (!runner_) parts_.status.SetErrorLine(core_.gErrorMessage + core_.gErrorHint);
    }
    // An error of the event: logged, kept and shown, the run goes on.
    void Fail(const std::string& text) {
        core_.gErrorMessage = text;
        error_ = text;
        LogError(text);
        ShowErrorLine();
    }
    void HandleError(const ErrorInfo& error);

    Core& core_;
    TaskParts& parts_;
    WindowActions& windows_;
    // The row in EventTable; it is also the index under which every log line of the run is
    // written.
    const int index_;
    // A copy: the message pumping of the waits may reload the table.
    const EventRecord event_;
    // name_ carries the leading space or parentheses from TaskDisplayName and goes into activity
    // and log lines; plainName_ is the bare name used in error texts.
    const std::string name_;
    const std::string plainName_;
    const bool runner_;

    // The window being typed into. TypeInto sets it, and ReadyToType and CheckBeforeItem read it;
    // it is kNoWindow before any typing.
    WindowId target_ = kNoWindow;
    std::string targetTitle_;
    std::string error_;
};

void TaskRun::Begin() {
    parts_.status.SetActivityText("Currently running" + name_);
    WriteLog(core_, index_, std::string_view("CheckLogSize"), kLogInfo);
    // The runner logs the clock time of the start; otherwise the log shows the trigger that fired
    // the run.
    if (runner_) Info("[DT]Begin Task: " + name_ + " at " + FormatHms24(core_.svc.clock->Now()));
    else Info("[DT]Begin Task: " + name_ + " [trigger " + core_.scheduler.gRunTrigger + "]");
}

void TaskRun::End() {
    parts_.status.SetActivityText("");
    Info("[DT]End Task: " + name_);
    Info("");
}

void TaskRun::HandleError(const ErrorInfo& error) {
    // The message names "DoTask" as the place the error arose. It is also kept in
    // core_.gErrorMessage so that ShowErrorLine can show it.
    core_.gErrorMessage = ErrorMessageText(error.number, error.description, "DoTask");
    error_ = core_.gErrorMessage;
    LogError(core_.gErrorMessage);
    NotifyError(core_, parts_.notifier, runner_ ? "QV Notify: Event Error" : "QV Notify: Event Error in " + name_,
                core_.gErrorMessage);
    ShowErrorLine();
}

void TaskRun::Body() {
    // "Inet" events are recognised first, by fldType, and never look at fldTask.
    if (event_[fldType] == "Inet") {
        RunInet();
        return;
    }
    const std::string& task = event_[fldTask];
    if (task == "ExitWin") ExitWin();
    else if (task == "SendKey") SendKey();
    else if (task == "RunCPLA") RunApplet();
    else if (task == "FileOPT") FileOperation();
    else Fail("Error in " + plainName_ + ".  Unknown task \"" + task + "\".");
}

// ---- Inet -------------------------------------------------------------------

void TaskRun::RunInet() {
    const std::string& function = event_[fldInetFunction];
    const InetRoutines& inet = parts_.inet;
    // Stays null for an unknown function name. A known name whose std::function is empty gets the
    // "not available" failure below instead.
    const std::function<void(Core&, int)>* routine = nullptr;
    if (function == "Send Email (MAPI)") routine = &inet.sendEmail;
    else if (function == "Upload File (FTP)") routine = &inet.ftpUpload;
    else if (function == "Download File (HTTP)") routine = &inet.httpDownload;
    else if (function == "Download File (FTP)") routine = &inet.ftpDownload;
    if (!routine) {
        Fail("Error in " + plainName_ + ".  Unknown internet function \"" + function + "\".");
        return;
    }
    if (!*routine) {
        Fail("Error in " + plainName_ + ".  The function \"" + function + "\" is not available.");
        return;
    }
    (*routine)(core_, index_);
}

// ---- ExitWin ----------------------------------------------------------------

void TaskRun::ExitWin() {
    const std::string& mode = event_[fldTaskMode];
    // Each mode text is matched exactly; both "Exit Tavrix" and "Exit Marlek" end this program.
    if (mode == "Log Off Windows") EndSession(SessionEnd::LogOff);
    else if (mode == "Shut Down Windows") EndSession(SessionEnd::ShutDown);
    else if (mode == "Reboot Windows") EndSession(SessionEnd::Reboot);
    else if (mode == "Power Off System") EndSession(SessionEnd::PowerOff);
    else if (mode == "Hibernate") HibernateNow();
    else if (mode == "Shut Down Remote") ShutDownRemoteMachine();
    else if (mode == "Exit Tavrix" || mode == "Exit Marlek") EndThisProgram();
    else Fail("Error in " + plainName_ + ".  Unknown exit mode \"" + mode + "\".");
}

void TaskRun::EndSession(SessionEnd how) {
    // false asks for the local privilege; the remote case passes true.
    parts_.shutdown.EnableShutdownPrivilege(core_, false);
    const std::string doing =
        runner_ || how != SessionEnd::Reboot ? "Exiting Windows" : "Rebooting Windows";
    Info(doing);
    Info(runner_ ? "Executing ExitWindows NOW.  If successful, this should be the last log entry before restarting"
                 : "Executing ExitWindows NOW.");
    // An fldSwitch of "1" asks for a forced end.
    const ErrorInfo error = parts_.shutdown.EndSession(how, event_[fldSwitch] == "1");
    // On success nothing more is logged.
    if (!error.failed()) return;
    if (runner_) {
        Fail(doing + " - Failed");
        LogError("For shutdown events, any error here almost invariably means some app refused to terminate (or "
                 "Windows was unable to kill it)");
    } else {
        Fail(doing + " - Failed (" + std::to_string(error.number) + " " + error.description + ")");
        LogError("For shutdown events, an error here usually means an app refused to terminate, Windows was unable "
                 "to kill it or the user was not granted shutdown privileges.");
    }
}

void TaskRun::HibernateNow() {
    parts_.shutdown.EnableShutdownPrivilege(core_, false);
    Info(runner_ ? "Hybernating..." : "Hibernating...");
    // Any failure is reported as missing hibernation support, whatever its error number.
    if (parts_.shutdown.Hibernate(event_[fldSwitch] == "1").failed())
        Fail("Sorry, your system does not currently support Hibernation");
}

void TaskRun::ShutDownRemoteMachine() {
    RemoteShutdown request = ParseRemoteShutdown(event_[fldRemoteShutdown]);
    if (request.machine.empty()) {
        Fail("No machine name specified to shut down!");
        return;
    }
    // An empty message is filled with a default; an empty machine name has already ended the task
    // above.
    if (request.message.empty()) request.message = "The system is being shutdown by the administrator";
    parts_.shutdown.EnableShutdownPrivilege(core_, true);
    Info("Shutting down remote machine " + request.machine);
    if (parts_.shutdown.ShutDownRemote(request).failed())
        Fail("Unable to shutdown " + request.machine +
             ".  Possible reasons: The machine is unavailable, is not running NT/2000 or you lack administrative "
             "rights");
}

void TaskRun::EndThisProgram() {
    if (runner_) {
        Info("Exiting Tavrix");
        Info("End Log");
    } else {
        Info("Exiting Tavrix");
    }
    // If TaskParts has no endProgram routine wired in, the task fails instead.
    if (parts_.endProgram) parts_.endProgram(core_);
    else Fail("Error in " + plainName_ + ".  This program cannot end itself here.");
}

// ---- SendKey and RunCPLA ----------------------------------------------------

void TaskRun::SendKey() {
    const std::string& title = event_[fldTaskWindow];
    if (title.empty()) {
        Fail("Error in " + plainName_ + ".  No window named to send keystrokes to.");
        return;
    }
    // Looks up the exact title, unlike WindowLikeExists, which matches a part.
    const WindowId window = windows_.FindByTitle(title);
    if (window == kNoWindow) {
        Fail("Error in " + plainName_ + ".  Window \"" + title + "\" not found.");
        return;
    }
    // Checked after the window, so a missing window is reported before missing keys.
    if (!HasKeys(event_[fldKeystrokes])) {
        Fail("Error in " + plainName_ + ".  No keystrokes specified to send.");
        return;
    }
    TypeInto(window, title);
}

void TaskRun::RunApplet() {
    // For applet tasks, fldKeyDelay holds the tab, not a delay; this is why TypeInto applies its
    // key delay only to SendKey.
    const auto command = ControlPanelCommand(core_, event_[fldTaskMode], event_[fldKeyDelay]);
    if (!command) {
        Fail("Error in " + plainName_ + ".  Unknown Control Panel applet \"" + event_[fldTaskMode] + "\".");
        return;
    }
    // Taken before the start, so a window that was already in front is not mistaken for the
    // applet's.
    const WindowId before = windows_.Foreground();
    StartResult started = parts_.processes.Start(*command, 1, "");
    if (!started.process) {
        Fail("Unable to run " + *command);
        return;
    }
    // The process handle is not kept; the applet is found by its window below.
    started.process.reset();
    Info("Running " + *command);
    // Without keys, the task ends once the applet has started.
    if (!HasKeys(event_[fldKeystrokes])) return;

    // The applet's window is the one that comes to the front after the start.
    const int pollMs = core_.mode.pollSleepMs > 0 ? core_.mode.pollSleepMs : 100;
    // With pollSleepMs at 250 this gives 40 polls of 250 ms; with it unset, 100 polls of 100 ms.
    // Either way the wait is about ten seconds.
    const int polls = int(std::lround(kAppletWindowSeconds * 1000 / pollMs));
    const std::uint32_t self = parts_.processes.CurrentProcessId();
    for (int i = 0; i < polls && !core_.gExiting; ++i) {
        const WindowId front = windows_.Foreground();
        // A candidate must be newly in front, must not be the desktop, and must not belong to this
        // program's own process.
        if (front != kNoWindow && front != before && front != windows_.Desktop() &&
            windows_.ProcessIdOf(front) != self) {
            TypeInto(front, windows_.Title(front));
            return;
        }
        PollPause(core_, std::uint32_t(pollMs));
    }
    // No failure is reported when the wait ended because the program is exiting.
    if (!core_.gExiting) Fail("Error in " + plainName_ + ".  No applet window to send keystrokes to.");
}

void TaskRun::TypeInto(WindowId window, const std::string& title) {
    // Kept for the typer callbacks, which check and restore this window between items.
    target_ = window;
    targetTitle_ = title;
    KeystrokeListRun run;
    run.kind = KeystrokeListKind::Typing;
    run.programItems = false;
    // Tasks have no program of their own: only the window check applies.
    run.checks.windowCheckOff = ChecksFromIgnoreErrors(event_[fldIgnoreErrors]).windowCheckOff;
    run.checks.programCheckOff = true;
    if (run.checks.windowCheckOff) Info(ChecksOffLogText(KeystrokeChecks{true, false}));

    // Restored first, so that BringToFront acts on a visible window.
    if (windows_.IsMinimized(window)) windows_.Restore(window);
    windows_.BringToFront(window);
    Info("Activate: \"" + title + "\"");
    if (event_[fldTask] == "SendKey") {
        const std::string& delay = event_[fldKeyDelay];
        // An empty delay waits one second; otherwise the task waits for the leading number of the
        // field in seconds, so "2" waits two seconds.
        DelaySeconds(core_, delay.empty() ? 1.0 : LeadingNumber(delay));
        // A stop during the delay ends the task before any key is typed.
        if (core_.gExiting) return;
    }
    TypeKeystrokeList(core_, parts_.recycleBin, event_[fldKeystrokes], run, *this);
}

// The keys go only to the window the task names (or the applet's window) and
// the windows of its process, such as a dialog it opened; with window
// checking switched off, to whatever is in front.
bool TaskRun::ReadyToType(const KeystrokeChecks& checks) {
    if (checks.windowCheckOff) return true;
    // The target's process id. A pid of 0 makes mayTake reject every window, so nothing counts as
    // the target's.
    const std::uint32_t pid = windows_.ProcessIdOf(target_);
    const auto mayTake = [&](WindowId w) {
        return w != kNoWindow && w != windows_.Desktop() && pid != 0 && windows_.ProcessIdOf(w) == pid;
    };
    // Keys may also go to a window of the same process that is in front, such as a dialog, and not
    // only to the target itself.
    if (mayTake(windows_.Foreground())) return true;
    // Makes one attempt to bring the target back. If the window in front still belongs to another
    // process, nothing is typed.
    if (windows_.Exists(target_) && pid != 0) {
        if (windows_.IsMinimized(target_)) windows_.Restore(target_);
        windows_.BringToFront(target_);
        if (mayTake(windows_.Foreground())) return true;
    }
    Fail("Can't send keys.  Window \"" + targetTitle_ + "\" is not in front; nothing typed.");
    return false;
}

ItemCheck TaskRun::CheckBeforeItem(const KeystrokeChecks& checks) {
    // With window checking off, every item goes ahead whatever window is in front.
    if (checks.windowCheckOff) return ItemCheck::Go;
    // A target that has closed stops the remaining keys.
    if (!windows_.Exists(target_)) {
        Fail("Can't send keys.  Window no longer exists.");
        return ItemCheck::StopKeys;
    }
    // The target is brought back to the front, but Go is returned either way.
    if (!windows_.IsInFront(target_)) {
        if (windows_.IsMinimized(target_)) windows_.Restore(target_);
        windows_.BringToFront(target_);
    }
    return ItemCheck::Go;
}

// ---- FileOPT ----------------------------------------------------------------

void TaskRun::FileOperation() {
    // ParseFileFunction splits the field into the op, the source, and the destination or new name.
    const FileFunction f = ParseFileFunction(event_[fldFileFunction]);
    const std::string& source = f.source;
    if (source.empty()) {
        Fail("Error in " + plainName_ + ".  No file named.");
        return;
    }
    // f.op is a plain integer, so any value outside the enum reaches the default branch.
    switch (f.op) {
        case int(FileOp::Copy): CopyOrMove(FileOp::Copy, source, f.destination); break;
        case int(FileOp::Move): CopyOrMove(FileOp::Move, source, f.destination); break;
        case int(FileOp::Rename): Rename(source, f.newName); break;
        case int(FileOp::Recycle): Recycle(source); break;
        case int(FileOp::Delete): Delete(source); break;
        default: Fail("Error in " + plainName_ + ".  Unknown file operation " + std::to_string(f.op) + ".");
    }
}

// Lists the pattern's folder and keeps the names that match its file part, joined back onto the
// folder. A name without wildcards matches only itself, with letter case ignored, so a missing
// file gives an empty list.
std::vector<TaskRun::Match> TaskRun::FilesMatching(const std::string& pattern) {
    const std::string folder = PathPart(pattern);
    const std::string mask = FilePart(pattern);
    std::vector<Match> found;
    // A pattern that names only a folder has no mask and matches nothing.
    if (mask.empty()) return found;
    for (ListedFile& f : parts_.folders.FilesIn(folder))
        if (MatchesFileMask(f.name, mask)) found.push_back({folder + f.name, f.modified});
    return found;
}

bool TaskRun::OldEnough(const Match& file) {
    const std::string& options = event_[fldOptions];
    // With the age test off, every file counts as old enough.
    if (!FileAgeTestOn(options)) return true;
    // The second character of fldOptions picks the unit: "12" gives 2, weeks, and a shorter field
    // gives 0, hours. A non-digit character falls outside the table and fails the range check
    // below.
    const int unit = options.size() > 1 ? options[1] - '0' : 0;
    std::optional<long> age;
    if (unit >= 0 && unit < int(std::size(kAgeUnits)) && file.modified)
        age = DateIntervalsBetween(kAgeUnits[unit].interval, *file.modified, core_.svc.clock->Now());
    // Reached for an out-of-range unit or for a file with no readable modified time.
    if (!age) {
        // Unsure of a file's age is never a reason to act on it.
        Fail("Bad date comparison");
        return false;
    }
    // The leading number of fldAgeCount, kept between kInt32Least and kInt32Most.
    const long count = LeadingNumberIn(event_[fldAgeCount], kInt32Least, kInt32Most);
    // Example: a file 3 days old, with a count of 5 in days, is skipped with an Info line; at 5
    // days or more it is acted on.
    if (*age >= count) return true;
    Info(std::string(runner_ ? "Do not delete '" : "Do not copy/move/delete '") + file.path + "' (not older than " +
         std::to_string(count) + " " + kAgeUnits[unit].word + ")");
    return false;
}

void TaskRun::CopyOrMove(FileOp op, const std::string& source, const std::string& destination) {
    const std::string verb = op == FileOp::Copy ? "Copy" : "Move";
    if (destination.empty()) {
        Fail(verb + " failed.  Destination not selected");
        return;
    }
    // Only the file part is tested, so characters in the folder part never make this a wildcard
    // operation.
    const bool wildcard = HasWildcard(FilePart(source));
    const std::vector<Match> files = FilesMatching(source);
    // Checked before the destination folder, so a missing source is reported first.
    if (files.empty()) {
        Fail(verb + (runner_ ? " failed  (does not exist)." : " failed (does not exist)."));
        return;
    }
    FileSystem& fs = *core_.svc.fs;
    // The destination names a folder; a name that is none would make every
    // match overwrite the same file.
    if (!DirExists(fs, destination)) {
        Fail(verb + " failed.  Destination folder " + destination + " not found");
        return;
    }
    if (wildcard) Info("Wildcard " + verb + ": " + source + " to " + destination);
    for (const Match& file : files) {
        if (core_.gExiting) return;
        if (!OldEnough(file)) continue;
        // The target keeps the file's own name inside the destination folder.
        const std::string target = JoinPath(destination, FilePart(file.path));
        if (SameNameNoCase(target, file.path)) {
            // Copying a file onto itself and then removing the "original"
            // would lose it.
            Fail(verb + " failed.  '" + file.path + "' is already in " + destination);
            continue;
        }
        Info(verb + " file: '" + file.path + "' to " + destination);
        // Within one volume a move is a rename. A rename neither replaces a
        // file nor crosses volumes; then the file is copied and the original removed.
        if (op == FileOp::Move && !fs.Rename(file.path, target).failed()) continue;
        if (const ErrorInfo error = fs.CopyFileTo(file.path, target); error.failed()) {
            Fail(verb + " failed.  '" + file.path + "' (" + error.description + ")");
            continue;
        }
        // Only a Move removes the source, and only after the copy has succeeded; if the removal
        // fails, the copy stays.
        if (op == FileOp::Move && fs.Remove(file.path).failed())
            Fail(verb + " file: '" + file.path + "' to " + destination + " (sorry, unable to remove original: copied only)");
    }
}

void TaskRun::Rename(const std::string& source, const std::string& newName) {
    FileSystem& fs = *core_.svc.fs;
    // A wildcard source is refused with the same "does not exist" text as a missing file.
    if (HasWildcard(FilePart(source)) || !FileExists(fs, source)) {
        Fail("Can't rename " + source + " (does not exist)");
        return;
    }
    if (newName.empty()) {
        Fail("Can't rename " + source + " (no new name)");
        return;
    }
    // A bare name stays in the source's folder.
    const std::string target = PathPart(newName).empty() ? PathPart(source) + newName : newName;
    // A target that differs from the source only in letter case skips the existence test, so a
    // rename that only changes case is allowed.
    if (!SameNameNoCase(target, source) && (FileExists(fs, target) || DirExists(fs, target))) {
        Fail("Can't rename " + source + " to " + newName + " (already exists)");
        return;
    }
    // The log shows newName as given, not the resolved target.
    Info("Rename file " + source + " to " + newName);
    if (const ErrorInfo error = fs.Rename(source, target); error.failed())
        Fail("Can't rename " + source + " (" + error.description + ")");
}

void TaskRun::Recycle(const std::string& source) {
    // Each match is sent separately; an error on one is reported and the rest are still sent.
    const std::vector<Match> files = FilesMatching(source);
    if (files.empty()) {
        Fail("Can't send " + source + " to the recycle bin (does not exist)");
        return;
    }
    for (const Match& file : files) {
        if (core_.gExiting) return;
        // Files that are not old enough stay where they are, each with its own Info line from
        // OldEnough.
        if (!OldEnough(file)) continue;
        Info("Send " + file.path + " to recycle bin");
        if (const ErrorInfo error = parts_.recycleBin.Recycle(file.path); error.failed())
            Fail("Can't send " + file.path + " to the recycle bin (" + error.description + ")");
    }
}

void TaskRun::Delete(const std::string& source) {
    const bool wildcard = HasWildcard(FilePart(source));
    const std::vector<Match> files = FilesMatching(source);
    if (files.empty()) {
        // The failure text differs: a wildcard reports that no files match, and a plain name
        // reports that the file does not exist.
        Fail(wildcard ? "No files named " + source : "Can't kill " + source + " (does not exist)");
        return;
    }
    if (wildcard) Info("Wildcard delete: " + source);
    for (const Match& file : files) {
        if (core_.gExiting) return;
        if (!OldEnough(file)) continue;
        Info(wildcard ? "Delete file: '" + file.path + "'" : "Kill file: " + file.path);
        // Removed directly through the file system, not through the recycle bin.
        if (const ErrorInfo error = core_.svc.fs->Remove(file.path); error.failed())
            Fail("Can't kill " + file.path + " (" + error.description + ")");
    }
}

}  // namespace

std::string TaskDisplayName(const Core& core, int index) {
    const std::string& description = core.EventTable.at(std::size_t(index))[fldDescription];
    const std::string name = description.empty() ? "Task #" + std::to_string(index) : description;
    return core.mode.isRunner ? " (" + name + ")" : " " + name;
}

// Example: "Display Properties" with tab "3" gives the rundll32 path followed by "
// shell32.dll,Control_RunDLL Desk.cpl,,3". A tab of "Default", "0" or "25" adds no suffix.
std::optional<std::string> ControlPanelCommand(const Core& core, std::string_view caption, std::string_view tab) {
    for (const Applet& applet : kApplets) {
        if (caption != applet.caption) continue;
        // The first matching caption decides. An applet not allowed in the runner ends the search
        // with none.
        if (core.mode.isRunner && !applet.runnerToo) return std::nullopt;
        const std::string program = SystemProgram(core, "rundll32.exe");
        // An unknown path for the system program also gives none.
        if (program.empty()) return std::nullopt;
        std::string command = program + std::string(kAppletArguments);
        command += applet.file;
        const double number = LeadingNumber(tab);
        if (*applet.file && tab != "Default" && number >= 1 && number <= kMostTab)
            command += ",," + std::to_string(int(number));
        return command;
    }
    return std::nullopt;
}

// Only "*" and "?" count as wildcards.
bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Example: "Report.TXT" against "*.txt". The "*" is recorded, then "." fails against "R", so the
// match restarts one name character later each time until "." lines up. After that, "txt" matches
// with case ignored, and the mask ends together with the name.
bool MatchesFileMask(std::string_view name, std::string_view mask) {
    // Iterative match with one back-track point for the last "*".
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            // Back-track: the last "*" takes one more character of the name, and the mask resumes
            // just after the star.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::optional<long> DateIntervalsBetween(std::string_view interval, const LocalDateTime& from,
                                         const LocalDateTime& to) {
    // Calendar days between the two dates; the times of day are ignored here.
    const long days = DayNumber(to) - DayNumber(from);
    if (interval == "d") return days;
    // Hours count hour boundaries: 23:59 to 00:01 the next day gives 24 + (0 - 23) = 1.
    if (interval == "h") return days * 24 + (to.hour - from.hour);
    // Months count month boundaries: 31 January to 1 February gives 1.
    if (interval == "m") return (long(to.year) - from.year) * 12 + (to.month - from.month);
    if (interval == "ww") {
        // Sundays passed: the distance between the Sundays that start each week.
        const auto sundayOf = [](const LocalDateTime& t) { return DayNumber(t) - WeekdayOf(t.year, t.month, t.day); };
        // Each date is first moved back by its WeekdayOf value before the difference of the two
        // day numbers is divided by 7.
        return (sundayOf(to) - sundayOf(from)) / 7;
    }
    return std::nullopt;
}

std::string DoTask(Core& core, TaskParts& parts) {
    const int index = core.scheduler.gRunIndex;
    // An index outside the table runs nothing and returns "", the same result as a run with no
    // error.
    if (index < 0 || std::size_t(index) >= core.EventTable.size()) return "";
    TaskRun run(core, parts);
    return run.Run();
}

}  // namespace tavrix
