#include "core/run_dispatcher.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "core/application_title.h"
#include "core/command_line.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

constexpr std::string_view kProductName = "Tavrix";
constexpr std::string_view kTimeoutNote = "Ask before run option set to answer no ";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool Same(std::string_view a, std::string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : EqualNoCase(a, b);
}

bool IsKind(const Core& core, const EventRecord& e, std::string_view kind) {
    return Same(e[fldType], kind, core.mode.caseSensitiveCompare);
}

bool HasEvent(const Core& core, int index) {
    return core.EventTable.Holds(index);
}

void PauseAfterRun(Core& core) {
    if (core.svc.pump) WaitSeconds(core, *core.svc.pump, (1000.0 - double(core.settings.CheckFreq)) / 1000.0);
}

bool RunNotificationsOn(const Core& core) {
    return !core.settings.NotifyMode.empty() && !core.settings.NotifyFlags.empty() &&
           core.settings.NotifyFlags[0] == '1';
}

// The name the engine's texts give an event: " name", or " Event #i"
// (" Task #i") without one; in the runner within parentheses.
std::string EngineDisplayName(const Core& core, int index) {
    const EventRecord& e = core.EventTable[std::size_t(index)];
    std::string name = e[fldDescription];
    if (name.empty()) name = (IsKind(core, e, EventType::Task) ? "Task #" : "Event #") + std::to_string(index);
    return core.mode.isRunner ? " (" + name + ")" : " " + name;
}

void LogNotRun(Core& core, int index, std::string_view kind) {
    if (!HasEvent(core, index)) return;
    WriteLog(core, index,
             "[DT]Not run:" + EngineDisplayName(core, index) + " (" + std::string(kind) +
                 " events cannot be run yet)",
             kLogError);
}

// ---- Date texts ------------------------------------------------------------

struct Ymd {
    int year = 0, month = 0, day = 0;
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct DateTokens {
    std::vector<std::string> words;
    std::vector<std::string> numbers;
};

DateTokens Tokenize(std::string_view text) {
    DateTokens t;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        if (IsLetter(text[i])) {
            while (j < text.size() && IsLetter(text[j])) ++j;
            t.words.emplace_back(text.substr(i, j - i));
        } else if (IsDigit(text[i])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            t.numbers.emplace_back(text.substr(i, j - i));
        } else {
            ++j;
        }
        i = j;
    }
    return t;
}

bool ContainsWord(const DateTokens& t, std::string_view word) {
    for (const auto& w : t.words)
        if (EqualNoCase(w, word)) return true;
    return false;
}

LocalDateTime DateOf(int year, int month, int day) {
    LocalDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.dayOfWeek = WeekdayOf(year, month, day);
    return d;
}

// The month a word names in the system's long date form (or the start of that
// name, three letters at least); 0 for none. The 15th and 16th of a month fall
// on different weekdays, so only the month's name is in both of their texts.
int MonthOfWord(const DateTimeFormat& format, std::string_view word) {
    if (word.size() < 3) return 0;
    int found = 0;
    for (int m = 1; m <= 12; ++m) {
        const DateTokens a = Tokenize(format.LongDate(DateOf(2001, m, 15)));
        const DateTokens b = Tokenize(format.LongDate(DateOf(2001, m, 16)));
        for (const auto& name : a.words) {
            if (!ContainsWord(b, name) || name.size() < word.size()) continue;
            if (!EqualNoCase(std::string_view(name).substr(0, word.size()), word)) continue;
            if (found != 0 && found != m) return 0;  // the start of two names
            found = m;
        }
    }
    return found;
}

int YearOf(const std::string& digits) {
    const int n = std::atoi(digits.c_str());
    if (digits.size() > 2) return n;
    return n < 30 ? 2000 + n : 1900 + n;
}

bool Valid(const Ymd& d) {
    return d.year >= 100 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= DaysInMonth(d.year, d.month);
}

// Reads a date text as the system would: a month named in words with a day and
// a year, or three numbers in the order of the system's short date form.
std::optional<Ymd> ReadDateText(const DateTimeFormat& format, std::string_view text) {
    const DateTokens t = Tokenize(text);
    int month = 0;
    for (const auto& w : t.words) {
        if (const int m = MonthOfWord(format, w)) {
            if (month != 0 && month != m) return std::nullopt;
            month = m;
        }
    }
    Ymd d;
    if (month != 0) {
        if (t.numbers.size() != 2) return std::nullopt;
        // The year is the number that cannot be a day.
        const bool firstIsYear = t.numbers[0].size() > 2 || std::atoi(t.numbers[0].c_str()) > 31;
        d.month = month;
        d.day = std::atoi(t.numbers[firstIsYear ? 1 : 0].c_str());
        d.year = YearOf(t.numbers[firstIsYear ? 0 : 1]);
    } else {
        if (t.numbers.size() != 3) return std::nullopt;
        // Where the short form puts month 2, day 3 and the year of 3 February 2001.
        const DateTokens probe = Tokenize(format.ShortDate(DateOf(2001, 2, 3)));
        if (probe.numbers.size() != 3) return std::nullopt;
        for (std::size_t k = 0; k < 3; ++k) {
            const int role = std::atoi(probe.numbers[k].c_str());
            const std::string& part = t.numbers[k];
            if (role == 2) d.month = std::atoi(part.c_str());
            else if (role == 3) d.day = std::atoi(part.c_str());
            else d.year = YearOf(part);
        }
    }
    if (!Valid(d)) return std::nullopt;
    return d;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// ---- The question ----------------------------------------------------------

// fldAskChoice: a non-zero number makes the time-out answer No.
bool TimeoutAnswersYes(std::string_view askChoice) {
    return !IsNumeric(askChoice) || std::strtod(std::string(askChoice).c_str(), nullptr) == 0.0;
}

void AddKindLines(const Core& core, const EventRecord& e, std::vector<std::string>& lines) {
    const bool cs = core.mode.caseSensitiveCompare;
    if (IsKind(core, e, EventType::Event)) {
        if (!e[fldProgram].empty()) lines.push_back("Progr : " + e[fldProgram]);
        else if (!e[fldCmdLine].empty()) lines.push_back("Command : " + e[fldCmdLine]);
    } else if (IsKind(core, e, EventType::Task)) {
        if (Same(e[fldTask], TaskCode::ExitWin, cs)) lines.push_back("Function : " + e[fldTaskMode]);
        else if (Same(e[fldTask], TaskCode::RunCPLA, cs)) lines.push_back("Runs: " + e[fldTaskMode]);
        else lines.push_back("Send Keys to: " + e[fldTaskWindow]);
    } else if (IsKind(core, e, EventType::Multi)) {
        lines.push_back("runs : ");
        for (const std::string& step : SplitStepList(e[fldKeystrokes])) {
            if (step.empty() || step[0] == 'D') continue;
            const auto parsed = ParseStep(step);
            // A step that names no event of the table has no name to show.
            if (!parsed || parsed->isDelay || !HasEvent(core, parsed->eventIndex)) continue;
            lines.push_back("     " + core.EventTable[std::size_t(parsed->eventIndex)][fldDescription]);
        }
    }
}

// The lines the question's No path leaves in the log.
void LogDeclined(Core& core, int index, bool timedOut) {
    const std::string answerer = timedOut ? std::string(kProductName) : "User";
    const std::string& name = core.EventTable[std::size_t(index)][fldDescription];
    WriteLog(core, index, "[DT][Ask before run]", kLogInfo);
    WriteLog(core, index, answerer + " cancelled " + name + " at " + core.svc.format->TimeText(core.svc.clock->Now()),
             kLogInfo);
    if (timedOut) WriteLog(core, index, kTimeoutNote, kLogInfo);
    WriteLog(core, index, "", kLogInfo);
}

void ReportRunFailure(Core& core, int index, std::string_view sub, long number) {
    core.gErrorMessage = FormatErrorText(MakeError(number), sub);
    WriteLog(core, HasEvent(core, index) ? index : kNoEvent, core.gErrorMessage, kLogError);
}

}  // namespace

// ---- Defaults ----------------------------------------------------------------

void EventEngine::DoEvent(Core& core) { LogNotRun(core, core.scheduler.gRunIndex, EventType::Event); }
void EventEngine::ShowAlarm(Core& core, bool) { LogNotRun(core, core.gAlarmIndex, EventType::Alarm); }
void EventEngine::DoTask(Core& core) {
    const int i = core.scheduler.gRunIndex;
    if (HasEvent(core, i)) LogNotRun(core, i, core.EventTable[std::size_t(i)][fldType]);
}
void EventEngine::DoMacro(Core& core) { LogNotRun(core, core.scheduler.gRunIndex, EventType::Multi); }
void EventEngine::DoBackup(Core& core) { LogNotRun(core, core.scheduler.gRunIndex, EventType::Backup); }

void Notifier::SendNotification(Core& core, std::string& method) {
    if (method.empty()) method = core.settings.NotifyMode;
}

void Notifier::SendTestNotification(Core&, const NotifySnapshot&) {}

void NotifyError(Core& core, Notifier& notifier, const std::string& subject, const std::string& body) {
    const std::string& flags = core.settings.NotifyFlags;
    if (core.settings.NotifyMode.empty() || flags.size() < 2 || flags[1] != '1') return;
    core.notice.gNotifySubject = subject;
    core.notice.gNotifyBody = body;
    std::string method;
    notifier.SendNotification(core, method);
}

// ---- Texts -------------------------------------------------------------------

bool IsTodayDateText(const DateTimeFormat& format, std::string_view text, const LocalDateTime& today) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    if (EqualNoCase(text, format.LongDate(today))) return true;
    const auto d = ReadDateText(format, text);
    return d && d->year == today.year && d->month == today.month && d->day == today.day;
}

RunQuestion BuildRunQuestion(const Core& core, int index) {
    const EventRecord& e = core.EventTable[std::size_t(index)];
    RunQuestion q;
    q.eventIndex = index;
    q.caption = std::string(core.mode.isRunner ? kRunnerTitle : kApplicationTitle);
    std::vector<std::string> lines;
    lines.push_back(q.caption + " is scheduled to run ");
    lines.push_back(e[fldType] + ": " + e[fldDescription]);
    AddKindLines(core, e, lines);
    lines.push_back("");
    lines.push_back("Is this OK?");
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) q.text += '\n';
        q.text += lines[k];
    }
    q.timeoutSeconds = AskTimeoutSeconds(e[fldAskTime]);
    q.timeoutAnswersYes = TimeoutAnswersYes(e[fldAskChoice]);
    return q;
}

// ---- Nesting -------------------------------------------------------------------

// What a run that starts inside another run overwrites: the scan sets the
// index and trigger of its own run before the dispatcher sees it.
struct EventRunDispatcher::RunState {
    int runIndex = 0;
    std::string runTrigger;
    int runningIndex = 0;

    static RunState Of(const Core& core) {
        const SchedulerState& st = core.scheduler;
        return RunState{st.gRunIndex, st.gRunTrigger, st.mRunningIndex};
    }
    void PutBack(Core& core) const {
        SchedulerState& st = core.scheduler;
        st.gRunIndex = runIndex;
        st.gRunTrigger = runTrigger;
        st.mRunningIndex = runningIndex;
    }
};
// gAlarmIndex is left alone on purpose: an alarm window stays open after its
// run and reads its event through gAlarmIndex at every tick.

// Pumps on behalf of a running event. Whatever the handlers inside (ticks, a
// due scan, another run) do to the run state, the run gets its own back.
class EventRunDispatcher::ShieldedPump : public MessagePump {
public:
    ShieldedPump(Core& core, MessagePump& inner) : core_(core), inner_(inner) {}
    void PumpPending() override {
        const RunState mine = RunState::Of(core_);
        inner_.PumpPending();
        mine.PutBack(core_);
    }
    void WaitForMessageOrTimeout(std::uint64_t ms) override {
        const RunState mine = RunState::Of(core_);
        inner_.WaitForMessageOrTimeout(ms);
        mine.PutBack(core_);
    }
    void SleepMs(std::uint32_t ms) override { inner_.SleepMs(ms); }

private:
    Core& core_;
    MessagePump& inner_;
};

// One dispatched run from the common part to its end: counts in
// mRunInProgress, pumps through the shield, and is the outer run of any run
// that starts meanwhile.
class EventRunDispatcher::ActiveRun {
public:
    ActiveRun(EventRunDispatcher& owner, Core& core)
        : owner_(owner),
          core_(core),
          state_(RunState::Of(core)),
          running_(core.scheduler.mRunInProgress),
          outer_(owner.innermost_),
          outerPump_(core.svc.pump) {
        if (outerPump_) {
            shield_.emplace(core, *outerPump_);
            core.svc.pump = &*shield_;
        }
        owner_.innermost_ = this;
    }
    ~ActiveRun() {
        owner_.innermost_ = outer_;
        core_.svc.pump = outerPump_;
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

    const RunState& state() const { return state_; }
    // Puts the run's own event back after something pumped outside the shield.
    void Enter(int index, const std::string& trigger) {
        SchedulerState& st = core_.scheduler;
        st.gRunIndex = index;
        if (!core_.mode.isRunner) st.gRunTrigger = trigger;
        st.mRunningIndex = index;
        state_ = RunState::Of(core_);
    }

private:
    EventRunDispatcher& owner_;
    Core& core_;
    RunState state_;
    RunGuard running_;
    const ActiveRun* outer_;
    MessagePump* outerPump_;
    std::optional<ShieldedPump> shield_;
};

// ---- The dispatcher ----------------------------------------------------------

// What a run is about, carried as a value from the choice of its event to its
// end: the globals the engine reads are set from it, never read back after a
// message pump (a due scan there sets them to its own runs).
struct EventRunDispatcher::RunContext {
    EventRef event;
    std::string trigger;
    std::string displayName;
    bool userRun = false;  // Run Now: announced as the user's run
};

void EventRunDispatcher::Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) {
    if (eventIndex < 0) return;
    TableLock held(core.scheduler.tableLock);
    const ActiveRun* outer = innermost_;
    Guarded(core, eventIndex, [&] { RunScheduled(core, eventIndex, trigger, slot); });
    if (outer) outer->state().PutBack(core);
}

void EventRunDispatcher::RunEvent(Core& core, int index) {
    // From the choice of the event to the end of its run the table keeps its
    // shape; a reload meanwhile waits.
    TableLock held(core.scheduler.tableLock);
    // Taken before anything runs: a run nested in this one gives these back.
    const ActiveRun* outer = innermost_;
    if (index < 0) {
        if (!core.mode.isRunner) Guarded(core, index, [&] { RunNowBody(core, SelectedEvent(core)); });
    } else {
        const std::string trigger = core.scheduler.gRunTrigger;
        const LocalDateTime slot = core.svc.clock->Now();
        Guarded(core, index, [&] { RunScheduled(core, index, trigger, slot); });
    }
    if (outer) outer->state().PutBack(core);
}

void EventRunDispatcher::RunNow(Core& core, const EventRef& chosen) {
    TableLock held(core.scheduler.tableLock);
    const ActiveRun* outer = innermost_;
    if (!core.mode.isRunner) Guarded(core, chosen.index, [&] { RunNowBody(core, chosen); });
    if (outer) outer->state().PutBack(core);
}

template <class Body>
void EventRunDispatcher::Guarded(Core& core, int index, Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        ReportRunFailure(core, index, "RunEvent", kErrOutOfMemory);
    } catch (...) {
        ReportRunFailure(core, index, "RunEvent", kErrInvalidCall);
    }
}

void EventRunDispatcher::RunScheduled(Core& core, int index, const std::string& trigger, const LocalDateTime& slot) {
    if (!HasEvent(core, index)) return;
    RunContext run{EventRef::At(core, index), trigger, {}, false};
    core.scheduler.gRunIndex = index;
    if (!core.mode.isRunner) core.scheduler.gRunTrigger = trigger;
    if (SkipsExcludedDate(core, index, slot)) return;
    if (!ConfirmRun(core, run)) return;
    const auto now = run.event.Resolve(core);
    if (!now) return;
    const EventRecord& e = core.EventTable[std::size_t(*now)];
    StampLastRun(core, *now, core.svc.clock->Now());
    run.displayName = e[fldDescription];
    CommonPart(core, run);
}

// A slot is excluded by its own day: one that comes due late, past midnight,
// is not cancelled by the next day's exclusion, nor run on it when its own day
// is excluded. The runner's line names that slot.
bool EventRunDispatcher::SkipsExcludedDate(Core& core, int index, const LocalDateTime& slot) {
    const EventRecord& e = core.EventTable[std::size_t(index)];
    if (e[fldDateExclusions].empty()) return false;
    bool excluded = false;
    for (const std::string& date : SplitDateExclusions(e[fldDateExclusions]))
        excluded = excluded || IsTodayDateText(*core.svc.format, date, slot);
    if (!excluded) return false;
    const std::string tail = ", " + e[fldDescription] + " cancelled.  Today is an excluded date";
    if (core.mode.isRunner) WriteLog(core, index, core.svc.format->ShortDate(slot) + " at " + FormatHms24(slot) + tail, kLogInfo);
    else WriteLog(core, index, "[DT]" + tail, kLogInfo);
    PauseAfterRun(core);
    return true;
}

void EventRunDispatcher::RunNowBody(Core& core, EventRef chosen) {
    if (!chosen) return;
    const auto now = chosen.Resolve(core);
    if (!now) {
        LogGone(core, "Event #" + std::to_string(chosen.index));
        return;
    }
    const int index = *now;
    if (!HasEvent(core, index)) return;
    RunContext run{chosen, std::string(kRunNowTrigger), {}, true};
    core.scheduler.gRunIndex = index;
    const EventRecord& e = core.EventTable[std::size_t(index)];
    std::string name = e[fldDescription];
    if (name.empty() || EqualNoCase(name, "New Event")) name = e[fldType] + " #" + std::to_string(index);
    run.displayName = name;
    if (core.settings.Confirm & 2) {
        PromptRequest box;
        box.text = "Are you sure you want to run: " + name;
        box.title = "Run Selected " + e[fldType];
        box.buttons = PromptButtons::YesNo;
        box.icon = PromptIcon::Question;
        box.defaultButton = 1;
        if (!core.svc.prompt || core.svc.prompt->Ask(box) != PromptAnswer::Yes) return;
        if (!run.event.Resolve(core)) {
            LogGone(core, run.displayName);
            return;
        }
    }
    CommonPart(core, run);
}

void EventRunDispatcher::LogGone(Core& core, const std::string& name) {
    WriteLog(core, kNoEvent, "[DT]" + name + " was not run: the event is no longer in the table", kLogInfo);
}

void EventRunDispatcher::CommonPart(Core& core, RunContext& run) {
    SchedulerState& st = core.scheduler;
    auto index = run.event.Resolve(core);
    if (!index) return LogGone(core, run.displayName);
    // The run's own state, before the run is entered: a run nested in this one
    // gives exactly these back.
    st.gRunIndex = *index;
    if (!core.mode.isRunner) st.gRunTrigger = run.trigger;
    st.mRunningIndex = *index;
    ActiveRun active(*this, core);

    if (RunNotificationsOn(core)) {
        const LocalDateTime now = core.svc.clock->Now();
        const std::string when = core.svc.format->ShortDate(now) + " at " + core.svc.format->TimeText(now);
        if (run.userRun) {
            core.notice.gNotifySubject = "QV Notify: User run event";
            core.notice.gNotifyBody = when + ": " + run.displayName;
        } else {
            const EventRecord& e = core.EventTable[std::size_t(*index)];
            core.notice.gNotifySubject = "QV Notify: Running Event";
            core.notice.gNotifyBody = when + ": Running  " + e[fldType] + " - " + e[fldDescription];
            if (!core.mode.isRunner) core.notice.gNotifyBody += " (from " + run.trigger + ")";
        }
        std::string method;
        notifier_.SendNotification(core, method);
        index = run.event.Resolve(core);
        if (!index) return LogGone(core, run.displayName);
        // The engine must work on this run's event whatever the send did.
        active.Enter(*index, run.trigger);
    }

    Dispatch(core, *index, false);
    PauseAfterRun(core);
}

void EventRunDispatcher::Dispatch(Core& core, int index, bool startupList) {
    const EventRecord& e = core.EventTable[std::size_t(index)];
    if (IsKind(core, e, EventType::Event)) {
        engine_.DoEvent(core);
    } else if (IsKind(core, e, EventType::Alarm)) {
        core.gAlarmIndex = index;
        engine_.ShowAlarm(core, startupList);
    } else if (IsKind(core, e, EventType::Task)) {
        engine_.DoTask(core);
    } else if (IsKind(core, e, EventType::Multi)) {
        engine_.DoMacro(core);
    } else if (IsKind(core, e, EventType::Backup)) {
        if (!startupList) engine_.DoBackup(core);
    } else if (IsKind(core, e, EventType::Inet)) {
        if (!startupList || core.mode.isRunner) engine_.DoTask(core);
    }
}

bool EventRunDispatcher::ConfirmRunEvent(Core& core, int index) {
    if (!HasEvent(core, index)) return false;
    TableLock held(core.scheduler.tableLock);
    RunContext run{EventRef::At(core, index), {}, {}, false};
    return ConfirmRun(core, run);
}

bool EventRunDispatcher::ConfirmRun(Core& core, RunContext& run) {
    SchedulerState& st = core.scheduler;
    const int index = run.event.index;
    if (!HasEvent(core, index)) return false;
    const EventRecord& e = core.EventTable[std::size_t(index)];
    const bool cs = core.mode.caseSensitiveCompare;
    if (!Same(e[fldAsk], "T", cs) || IsKind(core, e, EventType::Alarm)) {
        st.mRunApproved = true;
        return true;
    }
    st.mRunApproved = false;
    const std::string name = e[fldDescription];
    const RunQuestion question = BuildRunQuestion(core, index);
    const RunAnswer answer = ask_.Ask(core, question);
    // The question pumped messages: the answer is about the event asked about,
    // wherever it sits now.
    const auto now = run.event.Resolve(core);
    if (!now) {
        LogGone(core, name);
        return false;
    }
    if (!answer.yes) LogDeclined(core, *now, answer.timedOut);
    const char* result = core.mode.isRunner ? (answer.yes ? "True" : "False") : (answer.yes ? "-1" : "0");
    WriteLog(core, *now, "Ask to run event #" + std::to_string(*now) + ".  Result=" + result, kLogInfo);
    if (answer.yes) st.mRunApproved = true;
    return answer.yes;
}

void EventRunDispatcher::RunStartupEvents(Core& core) {
    SchedulerState& st = core.scheduler;
    // The numbers name events of the table as loaded at start-up; the table
    // keeps its shape until the list is done.
    TableLock held(st.tableLock);
    const auto& list = core.startup.gStartupRunList;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (core.gExiting) break;
        const auto number = NumericToInteger(list[k]);
        if (!number || !HasEvent(core, *number)) continue;
        const int index = *number;
        try {
            RunContext run{EventRef::At(core, index), std::string(kStartupTrigger), {}, false};
            st.gRunIndex = index;
            if (!ConfirmRun(core, run)) continue;
            const auto now = run.event.Resolve(core);
            if (!now) continue;
            StampLastRun(core, *now, core.svc.clock->Now());
            st.gRunIndex = *now;
            if (!core.mode.isRunner) st.gRunTrigger = run.trigger;
            st.mRunningIndex = *now;
            ActiveRun active(*this, core);
            Dispatch(core, *now, true);
        } catch (const std::bad_alloc&) {
            ReportRunFailure(core, index, "RunStartupEvents", kErrOutOfMemory);
        } catch (...) {
            ReportRunFailure(core, index, "RunStartupEvents", kErrInvalidCall);
        }
        if (k + 1 < list.size() && core.svc.pump) {
            WaitSeconds(core, *core.svc.pump, 1);
            core.svc.pump->PumpPending();
        }
    }
}

}  // namespace tavrix
