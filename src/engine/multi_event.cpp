/*
 * Runs a multi-event: an event whose step list names other events of the table and delays, carried
 * out in order. An optional only-run-if check comes before the steps, and an optional cancel-if
 * check follows each step. DoMacro builds a MacroRun for the event at gRunIndex. Run logs the
 * start, asks MayRun, runs RunSteps when allowed and logs the end. A delay step waits; any other
 * step runs the named event through the engine according to its type, and a program step may wait
 * for its queued program to end. Each failure in the check, a step or the cancel test is caught
 * and reported, so the loop goes on.
 */
#include "engine/multi_event.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/table_routines.h"
#include "core/wait_seconds.h"
#include "engine/delay_seconds.h"
#include "engine/program_event.h"
#include "engine/termination_queue.h"

namespace tavrix {
namespace {

// Decimal megabytes: 2,500,000,000 bytes read as 2500.00.
constexpr double kBytesPerMegabyte = 1'000'000.0;

// fldStyle codes of the only-run-if condition.
enum RunIfKind {
    // Read from fldStyle only when fldWaveOn is "T"; MayRun answers false for any code not listed
    // here.
    kRunIfWindowExists = 0,
    kRunIfFileExists = 1,
    kRunIfFileContains = 2,
    kRunIfPhysMemory = 3,
    kRunIfVirtMemory = 4,
    kRunIfDiskSpace = 5,
    kRunIfWindowNotExist = 6,
    kRunIfFileNotExist = 7,
    kRunIfHttpOk = 8,
    kRunIfHttpFail = 9,
};

// fldTaskMode codes of the cancel-if condition.
enum CancelIfKind {
    // Read from fldTaskMode only when fldTask is TaskCode::ExitWin; CancelDetail never cancels for
    // a code not listed here.
    kCancelIfEventError = 0,
    kCancelIfWindowExists = 1,
    kCancelIfFileExists = 2,
    kCancelIfFileContains = 3,
    kCancelIfPhysMemory = 4,
    kCancelIfVirtMemory = 5,
    kCancelIfDiskSpace = 6,
    kCancelIfWindowNotExist = 7,
    kCancelIfFileNotExist = 8,
    kCancelIfHttpOk = 9,
    kCancelIfHttpFail = 10,
    kCancelIfExitStatus = 11,
};

enum class Measure { Physical, Virtual, Disk };

// A step the loop cannot carry out; reported like any other failure of a step.
class StepError : public std::runtime_error {
public:
    // The message comes from DescriptionOf, so CurrentErrorText reports it through its
    // std::exception branch.
    explicit StepError(long number) : std::runtime_error(DescriptionOf(number)) {}
};

// A kind code; -1 for anything that is not a plain number.
int KindCode(std::string_view text) {
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "3" gives 3, while "3 ", "" or an out-of-range value give
    // -1, which the callers' default branches take.
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

std::string Fixed(double value) {
    char buf[64];
    // Two decimals, as the memory conditions show the measured value.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// A number as the plain conversion to text writes it: up to 15 significant
// digits, no trailing zeros.
std::string PlainNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// "" and a lone backslash name nothing: as a window title or a path they
// would match anything.
bool Unspecified(std::string_view text) { return text.empty() || text == "\\"; }

bool Holds(std::string_view haystack, std::string_view needle) {
    // An empty haystack never holds anything, not even an empty needle, while a non-empty one
    // holds an empty needle.
    return !haystack.empty() && haystack.find(needle) != std::string_view::npos;
}

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

bool SameText(std::string_view a, std::string_view b, bool caseSensitive) {
    // Different lengths never match, so no case folding can make "ab" equal "abc".
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (caseSensitive ? a[i] != b[i] : Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct DelayStep {
    // Two digits give a count from 0 to 99.
    int count = 0;
    bool minutes = false;
};

// "D", two digits, then "M" or "S".
std::optional<DelayStep> ParseDelayStep(std::string_view step, bool caseSensitive) {
    // Needs exactly four chars: "D05S" is 5 seconds, "D5S" is rejected, and "d10m" is 10 minutes
    // only when the compare ignores case.
    if (step.size() != 4 || !IsDigit(step[1]) || !IsDigit(step[2])) return std::nullopt;
    const char d = caseSensitive ? step[0] : Upper(step[0]);
    const char unit = caseSensitive ? step[3] : Upper(step[3]);
    if (d != 'D' || (unit != 'M' && unit != 'S')) return std::nullopt;
    return DelayStep{(step[1] - '0') * 10 + (step[2] - '0'), unit == 'M'};
}

// The fields as comma-separated input reads them: blanks around a field are
// dropped, a quoted field keeps its commas and loses its quotes.
bool AnyFieldHolds(std::string_view data, std::string_view text) {
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && (data[i] == ' ' || data[i] == '\t')) ++i;
        std::string_view field;
        // A quoted field runs to the next quote; an unclosed quote takes the rest of the data.
        if (i < n && data[i] == '"') {
            const std::size_t close = data.find('"', i + 1);
            field = data.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
            i = close == std::string_view::npos ? n : close + 1;
            while (i < n && data[i] != ',' && data[i] != '\r' && data[i] != '\n') ++i;
        } else {
            std::size_t end = data.find_first_of(",\r\n", i);
            if (end == std::string_view::npos) end = n;
            field = data.substr(i, end - i);
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
            i = end;
        }
        // One field holding the text is enough. For a,"x,y" ,b the fields are a, x,y and b.
        if (Holds(field, text)) return true;
        // A comma starts the next field on the same line, and CR, LF or CRLF ends the line.
        if (i < n && data[i] == ',') {
            ++i;
        } else {
            if (i < n && data[i] == '\r') ++i;
            if (i < n && data[i] == '\n') ++i;
        }
    }
    return false;
}

bool AnyLineHolds(std::string_view data, std::string_view text) {
    // Lines break at CR, LF or CRLF, and each line is tested whole, commas and quotes included.
    // The text "x,y" in the line x,y is found here, though neither field holds it.
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t end = data.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = data.size();
        if (Holds(data.substr(i, end - i), text)) return true;
        i = end;
        if (i < data.size() && data[i] == '\r') ++i;
        if (i < data.size() && data[i] == '\n') ++i;
    }
    return false;
}

// The text of the failure being handled, for the "... in DoMacro" message.
std::string CurrentErrorText() {
    try {
        // Rethrows the failure currently being handled, so this must only be called inside a catch
        // handler.
        throw;
    } catch (const std::bad_alloc&) {
        return DescriptionOf(kErrOutOfMemory);
    } catch (const std::out_of_range&) {
        return DescriptionOf(kErrSubscript);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return DescriptionOf(kErrInvalidCall);
    }
}

// One run of one multi-event. The last program step's outcome and the error text from before the
// steps feed the cancel-if checks.
class MacroRun {
public:
    // at() throws for a bad index, which DoMacro rules out before building the run; name_ is
    // worked out once.
    MacroRun(Core& core, MultiEventParts& parts)
        : core_(core),
          parts_(parts),
          index_(core.scheduler.gRunIndex),
          event_(core.EventTable.at(std::size_t(index_))),
          name_(ProgramEventName(core, index_)),
          runner_(core.mode.isRunner) {}

    void Run() {
        parts_.status.SetActivityText("Currently running" + name_);
        // The runner logs under the event's index with the date and time; the main program logs
        // under kNoEvent with the trigger.
        if (runner_) {
            WriteLog(core_, index_, std::string_view("CheckLogSize"), kLogInfo);
            const LocalDateTime now = core_.svc.clock->Now();
            Info("==> Multi-event <== " + core_.svc.format->ShortDate(now) + " at " + FormatHms24(now) + name_);
        } else {
            WriteLog(core_, kNoEvent, std::string_view("CheckLogSize"), kLogInfo);
            Info("[DT]==> Multi-event <== " + name_ + " [trigger " + core_.scheduler.gRunTrigger + "]");
        }
        bool runs = false;
        try {
            runs = MayRun();
        } catch (...) {
            // An undecided condition does not let the steps run.
            ReportError(CurrentErrorText());
        }
        // The steps run only on a decided true; a throwing check counts as false.
        if (runs) RunSteps();
        if (runner_) Info("==> End Multi <== " + name_ + " at " + FormatHms24(core_.svc.clock->Now()));
        else Info("[DT]==> End Multi <== " + name_);
        // The empty entry separates this run from the next one in the log.
        Info("");
        parts_.status.SetActivityText("");
    }

private:
    // ---- Only-run-if ----
    bool MayRun();
    bool WindowCondition(bool wantFound);
    bool FileCondition(bool wantFound);
    bool FileContainsCondition();
    bool MeasureCondition(Measure what);
    bool UrlCondition(bool wantAvailable);

    // ---- Steps ----
    void RunSteps();
    void RunStep(const std::string& step, int number);
    void Delay(const DelayStep& delay);
    int StepIndex(const std::string& step) const;
    void RunEventStep(int target, int number);
    void WaitForQueuedProgram(EventId event);

    // ---- Cancel-if ----
    std::optional<std::string> CancelDetail();
    std::optional<std::string> MeasureCancel(Measure what);

    void Info(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogInfo); }
    void LogError(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogError); }
    void Condition(const std::string& detail) { Info("Condition " + detail + name_); }
    void ReportError(const std::string& description);
    void Pump() {
        // Without a pump this does nothing.
        if (core_.svc.pump) core_.svc.pump->PumpPending();
    }
    bool WindowLike(const std::string& title) {
        // Matches a window whose title is the text, or one whose title contains it.
        return parts_.windows.TitleExists(title) || parts_.windows.TitleContains(title);
    }
    bool UrlAvailable(const std::string& url) {
        // A copy, because the callback takes a non-const reference; with no callback the URL
        // counts as unavailable.
        std::string copy = url;
        return parts_.isUrlAvailable && parts_.isUrlAvailable(core_, copy);
    }
    bool Exists(const std::string& path) { return FileExists(*core_.svc.fs, path); }
    double Megabytes(Measure what) {
        switch (what) {
            case Measure::Physical: return parts_.measures.AvailablePhysicalBytes() / kBytesPerMegabyte;
            case Measure::Virtual: return parts_.measures.AvailableVirtualBytes() / kBytesPerMegabyte;
            case Measure::Disk: break;
        }
        // Disk space is measured on the drive that holds the program folder, for example "C:\" for
        // "C:\App".
        return parts_.measures.FreeDiskBytes(DriveRootOf(core_.gAppDir)) / kBytesPerMegabyte;
    }

    Core& core_;
    MultiEventParts& parts_;
    const int index_;
    // A copy: the message pumping of the steps may reload the table.
    const EventRecord event_;
    const std::string name_;
    const bool runner_;

    // gErrorMessage as it was before the steps, so an event-error cancel sees only errors raised
    // by this run.
    std::string errorBefore_;
    bool lastStepWasProgram_ = false;
    long lastExitCode_ = 0;
};

bool MacroRun::MayRun() {
    // Any value other than "T" means no condition, and the steps run.
    if (event_[fldWaveOn] != "T") return true;
    switch (KindCode(event_[fldStyle])) {
        case kRunIfWindowExists: return WindowCondition(true);
        case kRunIfWindowNotExist: return WindowCondition(false);
        case kRunIfFileExists: return FileCondition(true);
        case kRunIfFileNotExist: return FileCondition(false);
        case kRunIfFileContains: return FileContainsCondition();
        case kRunIfPhysMemory: return MeasureCondition(Measure::Physical);
        case kRunIfVirtMemory: return MeasureCondition(Measure::Virtual);
        case kRunIfDiskSpace: return MeasureCondition(Measure::Disk);
        case kRunIfHttpOk: return UrlCondition(true);
        case kRunIfHttpFail: return UrlCondition(false);
        default: return false;
    }
}

bool MacroRun::WindowCondition(bool wantFound) {
    const std::string& title = event_[fldKillTitle];
    // An unspecified title never runs the steps, whichever way the condition points.
    if (Unspecified(title)) {
        Condition("window unspecified, exiting ");
        return false;
    }
    const bool found = WindowLike(title);
    const char* outcome = wantFound ? (found ? "found, running " : "not found, exiting ")
                                    : (found ? "found, exiting " : "not found, running ");
    Condition("window (" + title + ") " + outcome);
    return found == wantFound;
}

bool MacroRun::FileCondition(bool wantFound) {
    // Folder and file are joined as stored, with no separator added.
    const bool found = Exists(event_[fldReloadDir] + event_[fldReloadFile]);
    const char* outcome = wantFound ? (found ? "found, running " : "not found, exiting ")
                                    : (found ? " found, exiting " : "not found, running ");
    Condition("file (" + event_[fldReloadFile] + ") " + outcome);
    return found == wantFound;
}

bool MacroRun::FileContainsCondition() {
    const std::string path = event_[fldReloadDir] + event_[fldReloadFile];
    // The joined path is unspecified only when both fields are empty, or together form a lone
    // backslash.
    if (Unspecified(path)) {
        Condition("file unspecified, exiting ");
        return false;
    }
    if (!Exists(path)) {
        Condition("file (" + event_[fldReloadFile] + ") not found, exiting ");
        return false;
    }
    const std::string& text = event_[fldProgramDir];
    // The text to look for is kept in fldProgramDir.
    const bool found = FileContainsText(*core_.svc.fs, path, text);
    Condition("text (" + text + ")" + (found ? " " : " not ") + "found in file (" + event_[fldReloadFile] + ")," +
              (found ? "running" : "exiting"));
    return found;
}

bool MacroRun::MeasureCondition(Measure what) {
    // fldMessage "1" means at most. With 512 MB asked, 600.25 MB free and "at least", 600.25 >=
    // 512 holds and the steps run.
    const long long amount = WholeNumberOf(event_[fldKeyDelay]);
    const bool atMost = event_[fldMessage] == "1";
    const double value = Megabytes(what);
    const bool ok = atMost ? value <= double(amount) : value >= double(amount);
    const std::string op = atMost ? "<= " : ">= ";
    const std::string verdict = ok ? "True" : "False";
    std::string detail;
    switch (what) {
        case Measure::Physical:
            detail = "physical memory " + op + std::to_string(amount) + " MB " + verdict + " (" + Fixed(value) + " MB)";
            break;
        case Measure::Virtual:
            detail = "Virual memory " + op + std::to_string(amount) + " MB " + verdict + " (" + Fixed(value) + "MB)";
            break;
        case Measure::Disk:
            detail = "disk free space " + op + std::to_string(amount) + "Meg " + verdict + " (" + PlainNumber(value) +
                     "Meg)";
            break;
    }
    Condition(detail + (ok ? ", running " : ", exiting "));
    return ok;
}

bool MacroRun::UrlCondition(bool wantAvailable) {
    // The URL shares fldKillTitle with the window title.
    const std::string& url = event_[fldKillTitle];
    if (url.empty()) {
        Info("No URL selected to check, exiting.");
        return false;
    }
    const bool available = UrlAvailable(url);
    if (wantAvailable) Info("Condition " + url + (available ? " available, running." : " down, exiting."));
    else Info("Condition URL: " + url + (available ? " available, exiting." : " down, running."));
    return available == wantAvailable;
}

void MacroRun::RunSteps() {
    const std::vector<std::string> steps = MacroSteps(event_[fldKeystrokes]);
    if (steps.empty()) {
        LogError("No events in list!");
        return;
    }
    errorBefore_ = core_.gErrorMessage;
    // gExiting is checked before each step, so a program ending during a step stops the list.
    for (std::size_t i = 0; i < steps.size() && !core_.gExiting; ++i) {
        try {
            RunStep(steps[i], int(i) + 1);
        } catch (...) {
            ReportError(CurrentErrorText());
        }
        // The cancel test also runs after a failed step, and by then ReportError has changed
        // gErrorMessage, so an event-error condition cancels there.
        std::optional<std::string> cancel;
        try {
            cancel = CancelDetail();
        } catch (...) {
            ReportError(CurrentErrorText());
        }
        if (cancel) {
            Info("Cancellation condition " + *cancel + " detected, Multi-event execution cancelled.");
            Info("");
            return;
        }
    }
}

void MacroRun::RunStep(const std::string& step, int number) {
    // A delay step is recognised first; anything else must be an event number.
    if (const auto delay = ParseDelayStep(step, core_.mode.caseSensitiveCompare)) {
        Delay(*delay);
        return;
    }
    RunEventStep(StepIndex(step), number);
    // After each event step there is a one-second pause; the main program pauses only when it has
    // a pump.
    if (runner_) DelaySeconds(core_, 1);
    else if (core_.svc.pump) WaitSeconds(core_, *core_.svc.pump, 1);
}

void MacroRun::Delay(const DelayStep& delay) {
    const std::string text =
        "Waiting " + std::to_string(delay.count) + (delay.minutes ? " minutes" : " seconds");
    if (!runner_) parts_.status.SetActivityText(name_ + " - " + text);
    Info(text);
    // D02M waits 2 × 60 = 120 seconds.
    DelaySeconds(core_, double(delay.count) * (delay.minutes ? 60 : 1));
}

// A step that is not the number of an event in the table would otherwise run
// event 0 or read past the table.
int MacroRun::StepIndex(const std::string& step) const {
    int target = -1;
    const auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), target);
    // "7" passes when the table holds event 7; "7a", "" and "-1" fail.
    if (ec != std::errc() || end != step.data() + step.size() || !core_.EventTable.Holds(target))
        throw StepError(kErrSubscript);
    return target;
}

void MacroRun::RunEventStep(int target, int number) {
    // The dispatched routines read the event to run from gRunIndex.
    core_.scheduler.gRunIndex = target;
    // Named before the step runs: its waits pump, and a Paste or a reload
    // meanwhile puts another event at the step's index.
    const EventId step = EventIdOf(core_, target);
    const bool exact = core_.mode.caseSensitiveCompare;
    // A copy: the step may reload the table.
    const std::string type = core_.EventTable[std::size_t(target)][fldType];
    if (SameText(type, EventType::Event, exact)) {
        lastStepWasProgram_ = true;
        if (parts_.runProgramEvent) {
            // Without runProgramEvent, DoEvent returns no exit code, so 0 is recorded.
            lastExitCode_ = parts_.runProgramEvent(core_);
        } else {
            parts_.engine.DoEvent(core_);
            lastExitCode_ = 0;
        }
        // fldSwitch "1" goes on without waiting for the program.
        if (event_[fldSwitch] != "1") WaitForQueuedProgram(step);
        return;
    }
    lastStepWasProgram_ = false;
    if (SameText(type, EventType::Alarm, exact)) {
        // Alarms are shown non-modal, so the list continues.
        core_.gAlarmIndex = target;
        parts_.engine.ShowAlarm(core_, false);
    } else if (SameText(type, EventType::Task, exact) || SameText(type, EventType::Inet, exact)) {
        // Task and Inet events both go through DoTask.
        parts_.engine.DoTask(core_);
    } else if (SameText(type, EventType::Backup, exact)) {
        parts_.engine.DoBackup(core_);
    } else {
        // Multi-events and unknown types are skipped with a log line instead of nesting.
        Info("Cannot run a \"mult-event\" from another \"multi-event\", list item " + std::to_string(number) +
             " will be skipped");
    }
}

void MacroRun::WaitForQueuedProgram(EventId event) {
    TermQueueTable& queue = core_.engine.TermQueue;
    const int slot = QueuedSlotFor(queue, event);
    // Slot 0 means the step's program was not queued, so there is nothing to wait for.
    if (slot == 0) return;
    // Once freed, the slot may take another event's program; that one is not ours to wait for.
    while (queue[slot].InUse == 1 && queue[slot].Event == event && !core_.gExiting) {
        Pump();
        // Processing the queue between pumps is what frees the slot once the program ends.
        if (parts_.processQueue) parts_.processQueue(core_);
        Pump();
        if (!runner_ && parts_.refreshClock) parts_.refreshClock(core_);
        // Blocks until a message or the poll time, so the wait does not spin.
        if (core_.svc.pump) core_.svc.pump->WaitForMessageOrTimeout(std::uint64_t(core_.mode.pollSleepMs));
    }
}

std::optional<std::string> MacroRun::CancelDetail() {
    // Cancel-if applies only when fldTask is TaskCode::ExitWin.
    if (event_[fldTask] != TaskCode::ExitWin) return std::nullopt;
    const std::string& title = event_[fldTaskWindow];
    const std::string path = event_[fldWaveDir] + event_[fldWaveFile];
    switch (KindCode(event_[fldTaskMode])) {
        case kCancelIfEventError:
            // Any change from the snapshot cancels, including a new error whose text matches an
            // older one that was replaced in between.
            if (core_.gErrorMessage != errorBefore_) return "(Event Error: " + core_.gErrorMessage + ")";
            break;
        case kCancelIfWindowExists:
            if (!Unspecified(title) && WindowLike(title)) return "(Window: " + title + ")";
            break;
        case kCancelIfWindowNotExist:
            if (!Unspecified(title) && !WindowLike(title)) return "(Window: " + title + ")";
            break;
        case kCancelIfFileExists:
            if (Exists(path)) return "(File: " + event_[fldWaveFile] + ")";
            break;
        case kCancelIfFileNotExist:
            if (!Exists(path)) return "(File: " + event_[fldWaveFile] + ")";
            break;
        case kCancelIfFileContains:
            if (Exists(path) && FileContainsText(*core_.svc.fs, path, event_[fldProgram]))
                return "text (" + event_[fldProgram] + ") found in file (" + event_[fldWaveFile] + ")";
            break;
        case kCancelIfPhysMemory: return MeasureCancel(Measure::Physical);
        case kCancelIfVirtMemory: return MeasureCancel(Measure::Virtual);
        case kCancelIfDiskSpace: return MeasureCancel(Measure::Disk);
        case kCancelIfHttpOk:
            // The URL shares fldTaskWindow with the window title.
            if (!title.empty() && UrlAvailable(title)) return title + " available";
            break;
        case kCancelIfHttpFail:
            if (!title.empty() && !UrlAvailable(title)) return title + " down";
            break;
        case kCancelIfExitStatus: {
            // Only tested right after a program step; other steps never cancel on exit status.
            if (!lastStepWasProgram_) break;
            const long long wanted = WholeNumberOf(event_[fldReloadDelay]);
            const bool notEqual = event_[fldKillKeys] == "1";
            // fldKillKeys "1" cancels on a differing code: with 0 wanted and exit code 3 the
            // detail is "(Exit code not 0)".
            if (notEqual && lastExitCode_ != wanted) return "(Exit code not " + event_[fldReloadDelay] + ")";
            if (!notEqual && lastExitCode_ == wanted) return "(Exit code = " + std::to_string(lastExitCode_) + ")";
            break;
        }
        default: break;
    }
    return std::nullopt;
}

std::optional<std::string> MacroRun::MeasureCancel(Measure what) {
    const long long amount = WholeNumberOf(event_[fldReloadDelay]);
    const bool atMost = event_[fldKillKeys] == "1";
    const double value = Megabytes(what);
    // With "at most" ("1"), it cancels above the amount, and otherwise below it. As negations, a
    // NaN reading never cancels. Example: 100 asked, at most, 150 measured gives "(physical memory
    // > 100 MB)".
    if (atMost ? !(value > double(amount)) : !(value < double(amount))) return std::nullopt;
    const std::string op = atMost ? "> " : "< ";
    switch (what) {
        case Measure::Physical: return "(physical memory " + op + std::to_string(amount) + " MB)";
        case Measure::Virtual: return "(virtual memory " + op + std::to_string(amount) + " MB)";
        case Measure::Disk: break;
    }
    return "(Disk space " + op + std::to_string(amount) + "Meg)";
}

void MacroRun::ReportError(const std::string& description) {
    core_.gErrorMessage = description + " in DoMacro";
    // The runner's subject leaves out the event name.
    NotifyError(core_, parts_.notifier, runner_ ? "QV Notify: Macro Error" : "QV Notify: Macro Error in " + name_,
                core_.gErrorMessage);
    if (runner_) parts_.status.SetActivityText("");
    else parts_.status.SetErrorLine(core_.gErrorMessage + core_.gErrorHint);
    LogError(core_.gErrorMessage);
}

}  // namespace

void DoMacro(Core& core, MultiEventParts& parts) {
    if (core.gExiting) return;
    const int index = core.scheduler.gRunIndex;
    // This bound check is what lets MacroRun index the table with at() safely.
    if (index < 0 || std::size_t(index) >= core.EventTable.size()) return;
    MacroRun(core, parts).Run();
}

std::vector<std::string> MacroSteps(std::string_view list) {
    std::vector<std::string> steps = SplitStepList(list);
    // Empty entries never reach StepIndex, where they would fail as bad numbers.
    std::erase_if(steps, [](const std::string& step) { return step.empty(); });
    return steps;
}

bool FileContainsText(FileSystem& fs, const std::string& path, std::string_view text) {
    std::string data;
    // An unreadable file counts as not holding the text.
    if (fs.ReadAll(path, data).failed()) return false;
    // The field test finds text inside quoted fields without their quotes, and the line test finds
    // text that crosses commas.
    return AnyFieldHolds(data, text) || AnyLineHolds(data, text);
}

std::string DriveRootOf(std::string_view folder) {
    // "C:\Data\x" gives "C:\".
    if (folder.size() >= 2 && folder[1] == ':') return std::string(folder.substr(0, 2)) + "\\";
    if (folder.substr(0, 2) == "\\\\") {
        const std::size_t server = folder.find('\\', 2);
        const std::size_t share = server == std::string_view::npos ? server : folder.find('\\', server + 1);
        // "\\srv\share\dir" gives "\\srv\share\".
        if (share != std::string_view::npos) return std::string(folder.substr(0, share + 1));
        std::string root(folder);
        // A path that begins with two backslashes is never empty; "\\srv" becomes "\\srv\".
        if (root.back() != '\\') root += '\\';
        return root;
    }
    // Any other folder is returned as it is.
    return std::string(folder);
}

}  // namespace tavrix
