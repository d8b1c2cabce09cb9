// DoMacro on a simulated desktop and clock: the order and timing of its steps,
// the only-run-if and cancel-if conditions with their log lines, the wait for
// a program the termination queue has to close, and the failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "core/event_log.h"
#include "engine/multi_event.h"
#include "engine/termination_queue.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::RecordingNotifier;
using test::SimCore;

// Drives the real DoMacro through a MacroWorld fixture whose engine, window list, memory and disk
// figures, URL checker and notifier are fakes, while the clock, log, desktop and event table come
// from SimCore. Each step the engine runs is recorded as "hh:mm:ss Kind index", so tests can check
// both the order of steps and the simulated time at which each ran. Tests set fields on the
// multi-event at row 0 and on its step rows, call Run, and then compare the recorded calls, log
// lines, status activity, notifications and the termination queue. Most tests loop over a table of
// cases, with a fresh world for each case.
const std::string kSep(1, '\xA4');

// Puts the "<ML>" mark first and a kSep after every step, so {"1", "2"} becomes "<ML>1", kSep,
// "2", kSep. The separator after the last step matters: StepListsWithoutStepsSayNoEventsInList
// shows that text after the last separator is not a step.
std::string StepList(std::initializer_list<const char*> steps) {
    std::string list = "<ML>";
    for (const char* s : steps) list += std::string(s) + kSep;
    return list;
}

// Returns whatever figures the test stored, so memory and disk conditions can be set to exact byte
// counts. FreeDiskBytes also records each folder it is asked about, which lets a test check which
// drive was measured.
class FakeMeasures : public SystemMeasures {
public:
    double physical = 0;
    double virtualBytes = 0;
    double disk = 0;
    std::vector<std::string> diskAsked;
    double AvailablePhysicalBytes() override { return physical; }
    double AvailableVirtualBytes() override { return virtualBytes; }
    double FreeDiskBytes(const std::string& folder) override {
        diskAsked.push_back(folder);
        return disk;
    }
};

// What a program event step does when it runs.
struct ProgramBehaviour {
    // Returned by RunProgram as the step's exit status; the exit-code cancel condition compares
    // against it.
    long exitCode = 0;
    long closeSeconds = 0;  // > 0: the program goes into the termination queue
    std::string setsError;  // gErrorMessage after the run
    // While it runs, its row is pasted over (a pump inside the run).
    bool rowPastedOver = false;
};

// Records "hh:mm:ss Kind index" for every step the engine runs.
class StepEngine : public EventEngine {
public:
    // Every routine DoMacro can dispatch to is overridden to record itself instead of doing work.
    // The `during` hook runs right after each record, so tests can throw, raise gExiting, set an
    // error or open a window from inside a step.
    explicit StepEngine(test::SchedulerClock& time) : time_(time) {}
    std::vector<std::string> calls;
    std::function<void(Core&)> during;

    void Record(Core& core, const std::string& what, int index) {
        // Hms gives eight characters, and a space follows them; Kinds relies on this and strips
        // the first nine characters.
        calls.push_back(time_.Hms() + " " + what + " " + std::to_string(index));
        if (during) during(core);
    }
    void DoEvent(Core& core) override { Record(core, "Event", core.scheduler.gRunIndex); }
    // The index recorded here is gAlarmIndex, not gRunIndex, so the alarm test can also check that
    // DoMacro set gAlarmIndex to the step's row.
    void ShowAlarm(Core& core, bool modal) override {
        Record(core, modal ? "ModalAlarm" : "Alarm", core.gAlarmIndex);
    }
    void DoTask(Core& core) override { Record(core, "Task", core.scheduler.gRunIndex); }
    void DoMacro(Core& core) override { Record(core, "Multi", core.scheduler.gRunIndex); }
    void DoBackup(Core& core) override { Record(core, "Backup", core.scheduler.gRunIndex); }

private:
    test::SchedulerClock& time_;
};

// Event 0 is the multi-event " Morning"; the steps are added with AddStep.
struct MacroWorld {
    // Members are built in declaration order. sim must come before engine, which borrows sim.time,
    // and the fakes must come before parts, which holds references to them.
    SimCore sim;
    StepEngine engine{sim.time};
    test::FakeWindows windows;
    FakeMeasures measures;
    RecordingNotifier notifier;
    std::map<int, ProgramBehaviour> programs;
    std::map<int, std::shared_ptr<test::SimProgram>> launched;  // by event index
    std::map<std::string, bool> urls;  // the URLs that answer
    std::vector<std::string> urlsAsked;
    int queuePasses = 0;
    int clockRefreshes = 0;
    MultiEventParts parts{engine, windows, measures, sim.status, notifier};

    // The trigger "Weekly" set here reappears in the Marlek start line as "[trigger Weekly]".
    // gRunIndex starts at 0, the multi-event's own row.
    explicit MacroWorld(const ProgramMode& mode = MarlekMode()) : sim(mode) {
        Multi()[fldType] = "Multi";
        sim.core.scheduler.gRunIndex = 0;
        sim.core.scheduler.gRunTrigger = "Weekly";
        parts.runProgramEvent = [this](Core& core) { return RunProgram(core); };
        // Each pass is counted and runs the real ProcessTerminationQueue on the simulated desktop.
        // Tests can therefore see both whether DoMacro waited at all and whether the program was
        // really closed.
        parts.processQueue = [this](Core& core) {
            ++queuePasses;
            QueueParts queue{sim.desktop, sim.desktop, sim.status};
            ProcessTerminationQueue(core, queue);
        };
        parts.refreshClock = [this](Core&) { ++clockRefreshes; };
        // A URL not in the map counts as down. The count check comes first, so operator[] never
        // adds an entry for an unknown URL.
        parts.isUrlAvailable = [this](Core&, std::string& url) {
            urlsAsked.push_back(url);
            return urls.count(url) != 0 && urls[url];
        };
    }
    // Adds row 0 the first time it is needed. The reference is fetched again on every call, so
    // callers should not keep it across AddStep calls that may change the table.
    EventRecord& Multi() {
        if (sim.core.EventTable.empty()) sim.AddEvent(0, "Morning");
        return *sim.core.EventTable.Edit(0);
    }
    EventRecord& AddStep(int index, const std::string& type, const std::string& name) {
        EventRecord& e = sim.AddEvent(index, name);
        e[fldType] = type;
        return e;
    }
    // Stands in for a program event step. It records "Event" with the run index, as StepEngine
    // does, then applies the ProgramBehaviour for that row. An index with no behaviour gets a
    // default one through operator[], which means exit code 0 and nothing queued.
    long RunProgram(Core& core) {
        const int index = core.scheduler.gRunIndex;
        engine.Record(core, "Event", index);
        // As DoEvent does: the event is named when its run begins.
        const EventId id = EventIdOf(core, index);
        const ProgramBehaviour& b = programs[index];
        if (b.rowPastedOver) {
            // The copy gets a fresh id and a new description, so the row at this index no longer
            // names the event whose program is running.
            EventRecord pasted = core.EventTable[std::size_t(index)];
            pasted.id = NewEventId();
            pasted[fldDescription] = "Pasted";
            *core.EventTable.Edit(std::size_t(index)) = pasted;
        }
        if (!b.setsError.empty()) core.gErrorMessage = b.setsError;
        if (b.closeSeconds > 0) Queue(index, b.closeSeconds, id);
        return b.exitCode;
    }
    // A program of the event, started now, for the queue to close.
    void Queue(int index, long closeSeconds, std::optional<EventId> id = std::nullopt) {
        // Launches a simulated program and queues it under the event's id, either the one passed
        // in or the one the row holds now. The ASSERT_NE requires QueueProgram to return nonzero,
        // and on failure it leaves only this helper.
        auto program = sim.desktop.Launch("Step " + std::to_string(index));
        launched[index] = program;
        QueuedProgram q;
        q.event = id ? *id : EventIdOf(sim.core, index);
        q.eventIndex = index;
        q.closeSeconds = closeSeconds;
        q.process = sim.desktop.HandleTo(program);
        q.window = sim.desktop.WindowOf(program->pid);
        q.windowProcessId = program->pid;
        q.command = "x.exe";
        q.eventName = " Step";
        ASSERT_NE(QueueProgram(sim.core, std::move(q)), 0);
    }
    // The usual steps: 1 a program event, 2 a task.
    void ProgramThenTask() {
        // Gives the default step list "1", "2". Tests that need another order overwrite
        // fldKeystrokes afterwards.
        AddStep(1, "Event", "Copy");
        AddStep(2, "Task", "Tidy");
        Multi()[fldKeystrokes] = StepList({"1", "2"});
    }
    // Calls the free DoMacro with the fixture's parts, not StepEngine's DoMacro override, which
    // would only record "Multi".
    void Run() { DoMacro(sim.core, parts); }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        // Splits on '\n' and removes a trailing '\r'. A log that ends with "\r\n\r\n" therefore
        // produces an empty last line, which the log test checks for.
        std::istringstream in(sim.Log());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    bool Logged(const std::string& text) const { return sim.Log().find(text) != std::string::npos; }
    // The log lines holding "Condition" or "URL".
    std::vector<std::string> ConditionLines() const {
        std::vector<std::string> out;
        for (const auto& l : LogLines())
            if (l.find("Condition") != std::string::npos || l.find("URL") != std::string::npos) out.push_back(l);
        return out;
    }
    // For example, "07:13:05 Event 1" becomes "Event 1".
    std::vector<std::string> Kinds() const {  // the calls without their times
        std::vector<std::string> out;
        for (const auto& c : engine.calls) out.push_back(c.substr(9));
        return out;
    }
};

using Strings = std::vector<std::string>;

// Trace from the clock's 07:13:05: Event 1 runs, plus one second gives :06; D10S gives :16, where
// Task 2 runs; plus one second gives :17; D02M gives 07:15:17, where Event 1 runs; plus one second
// gives 07:15:18. So every non-delay step adds a second after it, and a delay adds exactly its own
// length.
TEST(MultiEventSteps, RunsProgramDelayAndTaskInOrderWithASecondAfterEachEventStep) {
    MacroWorld w;
    w.ProgramThenTask();
    w.Multi()[fldKeystrokes] = StepList({"1", "D10S", "2", "D02M", "1"});
    w.Run();

    EXPECT_EQ(w.engine.calls, (Strings{"07:13:05 Event 1", "07:13:16 Task 2", "07:15:17 Event 1"}));
    EXPECT_EQ(w.sim.time.Hms(), "07:15:18") << "one second after the last event step";
    EXPECT_TRUE(w.Logged("Waiting 10 seconds\r\n"));
    EXPECT_TRUE(w.Logged("Waiting 2 minutes\r\n"));
    const auto& activity = w.sim.status.activity;
    EXPECT_EQ(activity.front(), "Currently running Morning");
    EXPECT_NE(std::find(activity.begin(), activity.end(), " Morning - Waiting 10 seconds"), activity.end());
    // The activity line is cleared when the macro finishes.
    EXPECT_EQ(activity.back(), "");
    EXPECT_EQ(w.sim.core.scheduler.gRunIndex, 1) << "left at the last event step";
}

// Shows the dispatch. Alarm goes to ShowAlarm, Inet and Task go to DoTask, Backup to DoBackup, and
// Event to the program runner. A Multi step, row 0 (the multi-event itself) and an unknown type
// are skipped with a log line that counts list positions from 1: items 3, 4 and 7 here. Skipped
// items still cost one second each, so eight items move the clock from 07:13:05 to 07:13:13.
TEST(MultiEventSteps, EachKindGoesToItsRoutineAndAMultiStepIsSkipped) {
    MacroWorld w;
    w.AddStep(1, "Alarm", "Ring");
    w.AddStep(2, "Inet", "Fetch");
    w.AddStep(3, "Multi", "Other");
    w.AddStep(4, "Backup", "Save");
    w.AddStep(5, "Event", "Copy");
    w.AddStep(6, "Bogus", "Odd");
    w.AddStep(7, "Task", "Tidy");
    w.Multi()[fldKeystrokes] = StepList({"1", "2", "3", "0", "4", "5", "6", "7"});
    w.Run();

    EXPECT_EQ(w.Kinds(), (Strings{"Alarm 1", "Task 2", "Backup 4", "Event 5", "Task 7"}));
    for (const char* line : {"list item 3 will be skipped", "list item 4 will be skipped", "list item 7 will be skipped"})
        EXPECT_TRUE(w.Logged("Cannot run a \"mult-event\" from another \"multi-event\", " + std::string(line))) << line;
    EXPECT_EQ(w.sim.core.gAlarmIndex, 1);
    EXPECT_EQ(w.sim.core.scheduler.gRunIndex, 7);
    EXPECT_EQ(w.sim.time.Hms(), "07:13:13") << "a second after each of the eight event steps";
}

// With no usable step, the macro logs "No events in list!" but still writes its end line. The mark
// must be an exact, upper-case "<ML>" at the start; empty pieces between separators are ignored,
// and the steps around them still run in order.
TEST(MultiEventSteps, StepListsWithoutStepsSayNoEventsInList) {
    struct Case {
        const char* what;
        std::string list;
        Strings calls;
    } cases[] = {
        {"no <ML> mark", "1" + kSep + "2" + kSep, {}},
        {"only the mark", "<ML>", {}},
        {"only separators", "<ML>" + kSep + kSep, {}},
        {"empty pieces between steps", "<ML>" + kSep + "2" + kSep + kSep + "1" + kSep, {"Task 2", "Event 1"}},
        // The editor and the list commands see no step there either.
        {"text after the last separator", "<ML>2" + kSep + "1", {"Task 2"}},
        {"no separator at all", "<ML>1", {}},
        {"lower-case mark", "<ml>1" + kSep, {}},
    };
    for (const auto& c : cases) {
        MacroWorld w;
        w.ProgramThenTask();
        w.Multi()[fldKeystrokes] = c.list;
        w.Run();
        EXPECT_EQ(w.Kinds(), c.calls) << c.what;
        EXPECT_EQ(w.Logged("No events in list!"), c.calls.empty()) << c.what;
        EXPECT_TRUE(w.Logged("==> End Multi <==  Morning")) << c.what;
    }
}

// A delay is 'D', two digits and S or M. Lower case is accepted in Marlek mode but not in Wexlo
// mode. Anything else is treated as a row number and fails with the subscript error. The simulated
// tick starts at 10,000,000 ms, so D01M must leave 60,000 ms elapsed; a list that holds only a
// delay adds no step seconds.
TEST(MultiEventSteps, DelayStepsNeedDTwoDigitsAndAUnit) {
    struct Case {
        const char* step;
        ProgramMode mode;
        const char* waited;  // the log line; "" = not a delay (an invalid step)
        int seconds;
    } cases[] = {
        {"D05S", MarlekMode(), "Waiting 5 seconds", 5},
        {"D00M", MarlekMode(), "Waiting 0 minutes", 0},
        {"D01M", MarlekMode(), "Waiting 1 minutes", 60},
        {"d03s", MarlekMode(), "Waiting 3 seconds", 3},
        {"d03s", WexloMode(), "", 0},
        {"D5S", MarlekMode(), "", 0},
        {"D05H", MarlekMode(), "", 0},
        {"D05SS", MarlekMode(), "", 0},
    };
    for (const auto& c : cases) {
        MacroWorld w(c.mode);
        w.Multi()[fldKeystrokes] = StepList({c.step});
        w.Run();
        if (*c.waited) {
            EXPECT_TRUE(w.Logged(std::string(c.waited) + "\r\n")) << c.step;
            EXPECT_EQ(w.sim.core.gErrorMessage, "") << c.step;
            EXPECT_EQ(w.sim.core.svc.clock->TickMs() - 10'000'000, std::uint64_t(c.seconds) * 1000) << c.step;
        } else {
            EXPECT_FALSE(w.Logged("Waiting")) << c.step;
            EXPECT_EQ(w.sim.core.gErrorMessage, "Subscript out of range in DoMacro") << c.step;
        }
    }
}

TEST(MultiEventSteps, AStepThatIsNoEventOfTheTableIsReportedAndTheNextStepRuns) {
    // None of these strings names a row of the table: one is too high, one is negative, one has a
    // trailing letter, one a leading space, and one overflows. Each must fail the same way, and
    // the step after it must still run.
    for (const char* bad : {"9", "-1", "1x", " 1", "99999999999"}) {
        MacroWorld w;
        w.ProgramThenTask();
        // Error notifications are sent only with NotifyMode "File" and a '1' in the second flag
        // place, as NoNotificationUnlessErrorNotificationsAreOn shows.
        w.sim.core.settings.NotifyMode = "File";
        w.sim.core.settings.NotifyFlags = "01";
        w.Multi()[fldKeystrokes] = StepList({bad, "2"});
        w.Run();
        EXPECT_EQ(w.Kinds(), (Strings{"Task 2"})) << bad;
        EXPECT_EQ(w.sim.core.gErrorMessage, "Subscript out of range in DoMacro") << bad;
        EXPECT_EQ(w.notifier.sent, (std::vector<std::pair<std::string, std::string>>{
                                       {"QV Notify: Macro Error in  Morning", "Subscript out of range in DoMacro"}}))
            << bad;
        ASSERT_FALSE(w.sim.status.errors.empty()) << bad;
        // The status error is the message with gErrorHint appended, while the notification and the
        // log line carry the bare message.
        EXPECT_EQ(w.sim.status.errors.back(), "Subscript out of range in DoMacro" + w.sim.core.gErrorHint) << bad;
        EXPECT_TRUE(w.Logged("Subscript out of range in DoMacro\r\n")) << bad;
    }
}

// In Wexlo mode a std::bad_alloc thrown from a step is turned into "Out of memory in DoMacro" for
// that step. Both failing steps notify, with a subject that lacks the event name. No status error
// is added, and the log line has the runner's "[ZR]" prefix.
TEST(MultiEventSteps, RunnerReportsAFailedStepWithoutNameOrErrorLine) {
    MacroWorld w(WexloMode());
    w.ProgramThenTask();
    w.sim.core.settings.NotifyMode = "File";
    w.sim.core.settings.NotifyFlags = "01";
    w.engine.during = [](Core&) { throw std::bad_alloc(); };
    w.Multi()[fldKeystrokes] = StepList({"2", "1"});
    w.Run();
    ASSERT_EQ(w.notifier.sent.size(), 2u) << "each failing step reports";
    EXPECT_EQ(w.notifier.sent[0].first, "QV Notify: Macro Error");
    EXPECT_EQ(w.notifier.sent[0].second, "Out of memory in DoMacro");
    EXPECT_TRUE(w.sim.status.errors.empty());
    EXPECT_TRUE(w.Logged("[ZR] Out of memory in DoMacro\r\n"));
}

TEST(MultiEventSteps, NoNotificationUnlessErrorNotificationsAreOn) {
    struct Case {
        const char* mode;
        const char* flags;
        bool sent;
    } cases[] = {{"File", "01", true}, {"", "01", false}, {"File", "10", false}, {"File", "0", false}};
    for (const auto& c : cases) {
        MacroWorld w;
        w.sim.core.settings.NotifyMode = c.mode;
        w.sim.core.settings.NotifyFlags = c.flags;
        w.Multi()[fldKeystrokes] = StepList({"5"});
        w.Run();
        EXPECT_EQ(w.notifier.sent.size(), c.sent ? 1u : 0u) << c.mode << " " << c.flags;
    }
}

// Marlek mode writes a start line that names the event and its trigger, with [DT] expanded to the
// run's date. Wexlo mode writes exact lines with the name in parentheses and times in hh:mm:ss.
// Task 2 costs one second, so the end line shows 07:13:06.
TEST(MultiEventLog, MainProgramAndRunnerWriteTheirStartAndEndLines) {
    {
        MacroWorld w;
        w.ProgramThenTask();
        w.Multi()[fldKeystrokes] = StepList({"2"});
        w.Run();
        const auto lines = w.LogLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines.front().find("==> Multi-event <==  Morning [trigger Weekly]"), std::string::npos) << lines.front();
        EXPECT_NE(lines.front().find("12/15/2026"), std::string::npos) << "[DT] expanded: " << lines.front();
        EXPECT_NE(lines[lines.size() - 2].find("==> End Multi <==  Morning"), std::string::npos);
        EXPECT_EQ(lines.back(), "");
    }
    {
        MacroWorld w(WexloMode());
        w.ProgramThenTask();
        w.Multi()[fldKeystrokes] = StepList({"2"});
        w.Run();
        const auto lines = w.LogLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "[ZR] ==> Multi-event <== 12/15/2026 at 07:13:05 (Morning)");
        EXPECT_EQ(lines[lines.size() - 2], "[ZR] ==> End Multi <==  (Morning) at 07:13:06");
        EXPECT_EQ(w.sim.status.activity.front(), "Currently running (Morning)");
        // Wexlo mode shows no "Waiting" activity lines.
        for (const auto& a : w.sim.status.activity) EXPECT_EQ(a.find("Waiting"), std::string::npos);
    }
}

// When gExiting is already set, DoMacro returns before any log line, status change or step.
TEST(MultiEventLog, NothingHappensWhileExiting) {
    MacroWorld w;
    w.ProgramThenTask();
    w.sim.core.gExiting = true;
    w.Run();
    EXPECT_TRUE(w.engine.calls.empty());
    EXPECT_EQ(w.sim.Log(), "");
    EXPECT_TRUE(w.sim.status.activity.empty());
}

// Raising gExiting inside the first step stops the list after it, but the end line is still
// written.
TEST(MultiEventLog, ExitingDuringAStepEndsTheListButWritesTheEndLine) {
    MacroWorld w;
    w.ProgramThenTask();
    w.engine.during = [](Core& core) { core.gExiting = true; };
    w.Multi()[fldKeystrokes] = StepList({"2", "1", "2"});
    w.Run();
    EXPECT_EQ(w.Kinds(), (Strings{"Task 2"}));
    EXPECT_TRUE(w.Logged("==> End Multi <==  Morning"));
}

// ---- Only-run-if --------------------------------------------------------------

using Setup = std::function<void(MacroWorld&)>;

// Keeps the pointer, which is fine because every caller passes a string literal.
Setup WindowTitled(const char* title) {
    return [title](MacroWorld& w) { w.windows.titles.insert(title); };
}
// A file in the test folder, which the given folder field of the multi names.
Setup FileIn(Field folderField, const char* name, const char* bytes) {
    return [=](MacroWorld& w) {
        w.sim.f.folder.Write(name, bytes);
        w.Multi()[folderField] = w.sim.f.folder.dir();
    };
}
Setup Measured(double physical, double virtualBytes, double disk) {
    return [=](MacroWorld& w) {
        w.measures.physical = physical;
        w.measures.virtualBytes = virtualBytes;
        w.measures.disk = disk;
    };
}

// `fields` are written after fldWaveOn "T", so a case can turn the condition off again.
// `conditionLines` must match every log line that holds "Condition" or "URL", in order.
struct RunIfCase {
    const char* what;
    std::map<int, std::string> fields;  // of the multi-event, besides fldWaveOn "T"
    Setup setup;
    bool runs;
    Strings conditionLines;
};

// The step list is just the task "2", so `runs` is true exactly when any engine call was recorded.
// The start and end lines must appear whether the condition lets the macro run or makes it exit.
void CheckRunIf(const RunIfCase& c) {
    MacroWorld w;
    w.ProgramThenTask();
    w.Multi()[fldKeystrokes] = StepList({"2"});
    w.Multi()[fldWaveOn] = "T";
    for (const auto& [field, value] : c.fields) w.Multi()[field] = value;
    if (c.setup) c.setup(w);
    w.Run();
    EXPECT_EQ(!w.engine.calls.empty(), c.runs) << c.what;
    EXPECT_EQ(w.ConditionLines(), c.conditionLines) << c.what;
    EXPECT_TRUE(w.Logged("==> Multi-event <==")) << c.what;
    EXPECT_TRUE(w.Logged("==> End Multi <==")) << c.what;
}

// Code 0 runs when a window title contains fldKillTitle, and the match is case-sensitive ("INBOX"
// does not match "Inbox"). Code 6 is its opposite. An empty title or a lone backslash counts as
// unspecified and exits, even for code 6 with no window present.
TEST(MultiEventRunIf, WindowKinds) {
    const RunIfCase cases[] = {
        {"exact title", {{fldStyle, "0"}, {fldKillTitle, "Inbox"}}, WindowTitled("Inbox"), true,
         {"Condition window (Inbox) found, running  Morning"}},
        {"title part", {{fldStyle, "0"}, {fldKillTitle, "Inbox"}}, WindowTitled("Inbox - Mail"), true,
         {"Condition window (Inbox) found, running  Morning"}},
        {"case counts", {{fldStyle, "0"}, {fldKillTitle, "Inbox"}}, WindowTitled("INBOX"), false,
         {"Condition window (Inbox) not found, exiting  Morning"}},
        {"none", {{fldStyle, "0"}, {fldKillTitle, "Inbox"}}, nullptr, false,
         {"Condition window (Inbox) not found, exiting  Morning"}},
        {"not exist, none", {{fldStyle, "6"}, {fldKillTitle, "Inbox"}}, nullptr, true,
         {"Condition window (Inbox) not found, running  Morning"}},
        {"not exist, there", {{fldStyle, "6"}, {fldKillTitle, "Inbox"}}, WindowTitled("My Inbox"), false,
         {"Condition window (Inbox) found, exiting  Morning"}},
        {"empty title", {{fldStyle, "0"}, {fldKillTitle, ""}}, WindowTitled("Any"), false,
         {"Condition window unspecified, exiting  Morning"}},
        {"backslash title, not exist", {{fldStyle, "6"}, {fldKillTitle, "\\"}}, nullptr, false,
         {"Condition window unspecified, exiting  Morning"}},
    };
    for (const auto& c : cases) CheckRunIf(c);
}

// Code 1 needs the file in fldReloadDir and fldReloadFile, code 7 needs it absent, and code 2
// needs the fldProgramDir text inside it. For code 2, a missing file is reported as a file not
// found, and an empty name and folder count as unspecified.
TEST(MultiEventRunIf, FileKinds) {
    auto file = [](const char* name, const char* bytes) { return FileIn(fldReloadDir, name, bytes); };
    const RunIfCase cases[] = {
        {"exists", {{fldStyle, "1"}, {fldReloadFile, "go.txt"}}, file("go.txt", ""), true,
         {"Condition file (go.txt) found, running  Morning"}},
        {"missing", {{fldStyle, "1"}, {fldReloadFile, "go.txt"}}, file("other.txt", ""), false,
         {"Condition file (go.txt) not found, exiting  Morning"}},
        {"not exist, missing", {{fldStyle, "7"}, {fldReloadFile, "stop.txt"}}, file("other.txt", ""), true,
         {"Condition file (stop.txt) not found, running  Morning"}},
        {"not exist, there", {{fldStyle, "7"}, {fldReloadFile, "stop.txt"}}, file("stop.txt", ""), false,
         {"Condition file (stop.txt)  found, exiting  Morning"}},
        {"contains", {{fldStyle, "2"}, {fldReloadFile, "s.csv"}, {fldProgramDir, "READY"}},
         file("s.csv", "state,\"all READY\"\r\nnext"), true,
         {"Condition text (READY) found in file (s.csv),running Morning"}},
        {"does not contain", {{fldStyle, "2"}, {fldReloadFile, "s.csv"}, {fldProgramDir, "READY"}},
         file("s.csv", "state,ready\r\n"), false,
         {"Condition text (READY) not found in file (s.csv),exiting Morning"}},
        {"contains, file missing", {{fldStyle, "2"}, {fldReloadFile, "s.csv"}, {fldProgramDir, "READY"}},
         file("t.csv", "READY"), false, {"Condition file (s.csv) not found, exiting  Morning"}},
        {"contains, no file named", {{fldStyle, "2"}, {fldReloadFile, ""}, {fldReloadDir, ""}, {fldProgramDir, "x"}},
         nullptr, false, {"Condition file unspecified, exiting  Morning"}},
    };
    for (const auto& c : cases) CheckRunIf(c);
}

TEST(MultiEventRunIf, MemoryAndDiskKinds) {
    const RunIfCase cases[] = {
        {"phys at least, enough", {{fldStyle, "3"}, {fldKeyDelay, "100"}, {fldMessage, "0"}},
         Measured(150'500'000, 0, 0), true,
         {"Condition physical memory >= 100 MB True (150.50 MB), running  Morning"}},
        {"phys at least, equal", {{fldStyle, "3"}, {fldKeyDelay, "100"}, {fldMessage, ""}},
         Measured(100'000'000, 0, 0), true,
         {"Condition physical memory >= 100 MB True (100.00 MB), running  Morning"}},
        {"phys at most, too much", {{fldStyle, "3"}, {fldKeyDelay, "100"}, {fldMessage, "1"}},
         Measured(100'004'000, 0, 0), false,
         {"Condition physical memory <= 100 MB False (100.00 MB), exiting  Morning"}},
        {"virt at least, too little", {{fldStyle, "4"}, {fldKeyDelay, "2048.6"}, {fldMessage, "0"}},
         Measured(0, 2'000'000'000, 0), false,
         {"Condition Virual memory >= 2049 MB False (2000.00MB), exiting  Morning"}},
        {"disk at least 100 on 5 GB", {{fldStyle, "5"}, {fldKeyDelay, "100"}, {fldMessage, "0"}},
         Measured(0, 0, 5'000'123'456), true,
         {"Condition disk free space >= 100Meg True (5000.123456Meg), running  Morning"}},
        {"disk at most, unreadable drive", {{fldStyle, "5"}, {fldKeyDelay, "10"}, {fldMessage, "1"}},
         Measured(0, 0, 0), true, {"Condition disk free space <= 10Meg True (0Meg), running  Morning"}},
    };
    for (const auto& c : cases) CheckRunIf(c);
}

// Code 8 runs when the URL in fldKillTitle answers, and code 9 runs when it does not. With no
// checker set, every URL counts as down. Codes 10 and empty exit without any condition line, and
// fldWaveOn "F" skips the condition entirely.
TEST(MultiEventRunIf, UrlKindsAndUnknownCodes) {
    auto up = [](MacroWorld& w) { w.urls["http://h/"] = true; };
    const RunIfCase cases[] = {
        {"ok, up", {{fldStyle, "8"}, {fldKillTitle, "http://h/"}}, up, true,
         {"Condition http://h/ available, running."}},
        {"ok, down", {{fldStyle, "8"}, {fldKillTitle, "http://h/"}}, nullptr, false,
         {"Condition http://h/ down, exiting."}},
        {"fail, down", {{fldStyle, "9"}, {fldKillTitle, "http://h/"}}, nullptr, true,
         {"Condition URL: http://h/ down, running."}},
        {"fail, up", {{fldStyle, "9"}, {fldKillTitle, "http://h/"}}, up, false,
         {"Condition URL: http://h/ available, exiting."}},
        {"no URL", {{fldStyle, "8"}, {fldKillTitle, ""}}, up, false, {"No URL selected to check, exiting."}},
        {"no checker: never available", {{fldStyle, "9"}, {fldKillTitle, "http://h/"}},
         [](MacroWorld& w) {
             w.urls["http://h/"] = true;
             w.parts.isUrlAvailable = nullptr;
         },
         true, {"Condition URL: http://h/ down, running."}},
        {"unknown code", {{fldStyle, "10"}}, nullptr, false, {}},
        {"empty code", {{fldStyle, ""}}, nullptr, false, {}},
        {"condition off", {{fldWaveOn, "F"}, {fldStyle, "0"}, {fldKillTitle, "Inbox"}}, nullptr, true, {}},
    };
    for (const auto& c : cases) CheckRunIf(c);
}

// With gAppDir "D:\Tools\Tavrix\", the disk condition asks FreeDiskBytes only once, for the root
// "D:\", not for the program folder itself.
TEST(MultiEventRunIf, DiskSpaceIsMeasuredOnTheProgramFoldersDrive) {
    MacroWorld w;
    w.ProgramThenTask();
    w.sim.core.gAppDir = "D:\\Tools\\Tavrix\\";
    w.Multi()[fldWaveOn] = "T";
    w.Multi()[fldStyle] = "5";
    w.Run();
    EXPECT_EQ(w.measures.diskAsked, (Strings{"D:\\"}));
}

// ---- Cancel-if ----------------------------------------------------------------

struct CancelCase {
    const char* what;
    std::map<int, std::string> fields;  // of the multi-event, besides fldTask "ExitWin"
    Setup setup;
    Strings calls;       // steps 1 (program, exit code 0) then 2 (task) then 1 again
    std::string detail;  // "" = no cancellation
};

// fldTask "ExitWin" turns cancel-if on. The cancellation line must be followed by a blank line,
// hence the "\r\n\r\n", and the end line is still written after a cancellation.
void CheckCancel(const CancelCase& c) {
    MacroWorld w;
    w.ProgramThenTask();
    w.Multi()[fldKeystrokes] = StepList({"1", "2", "1"});
    w.Multi()[fldTask] = "ExitWin";
    for (const auto& [field, value] : c.fields) w.Multi()[field] = value;
    if (c.setup) c.setup(w);
    w.Run();
    EXPECT_EQ(w.Kinds(), c.calls) << c.what;
    const std::string line = "Cancellation condition " + c.detail + " detected, Multi-event execution cancelled.";
    if (c.detail.empty()) EXPECT_FALSE(w.Logged("Cancellation condition")) << c.what;
    else EXPECT_TRUE(w.Logged(line + "\r\n\r\n")) << c.what << "\n" << w.sim.Log();
    EXPECT_TRUE(w.Logged("==> End Multi <==")) << c.what;
}

// kFirstOnly means the condition was tested right after the first step and stopped the list there.
const Strings kAllSteps{"Event 1", "Task 2", "Event 1"};
const Strings kFirstOnly{"Event 1"};

// Code 0 cancels only on an error that appears during the run; an error already set beforehand is
// ignored. Code 11 compares the last program's exit code with fldReloadDelay, where fldKillKeys
// "0" or empty means equal and "1" means not equal. kStillActive is the 259 shown in the log.
TEST(MultiEventCancelIf, EventErrorAndExitStatus) {
    auto errorOnTask = [](MacroWorld& w) {
        w.engine.during = [](Core& core) {
            if (core.scheduler.gRunIndex == 2) core.gErrorMessage = "Task failed";
        };
    };
    auto exitCode = [](long code) { return [code](MacroWorld& w) { w.programs[1].exitCode = code; }; };
    const CancelCase cases[] = {
        {"new error after the task", {{fldTaskMode, "0"}}, errorOnTask, {"Event 1", "Task 2"},
         "(Event Error: Task failed)"},
        {"an older error does not count", {{fldTaskMode, "0"}},
         [](MacroWorld& w) { w.sim.core.gErrorMessage = "Earlier"; }, kAllSteps, ""},
        {"exit 0 equals 0", {{fldTaskMode, "11"}, {fldReloadDelay, "0"}, {fldKillKeys, "0"}}, exitCode(0), kFirstOnly,
         "(Exit code = 0)"},
        {"exit 3 is not 0", {{fldTaskMode, "11"}, {fldReloadDelay, "0"}, {fldKillKeys, "0"}}, exitCode(3), kAllSteps,
         ""},
        {"exit 3 not equal to 0", {{fldTaskMode, "11"}, {fldReloadDelay, "0"}, {fldKillKeys, "1"}}, exitCode(3),
         kFirstOnly, "(Exit code not 0)"},
        {"exit 259 while it runs", {{fldTaskMode, "11"}, {fldReloadDelay, "259"}, {fldKillKeys, ""}},
         exitCode(kStillActive), kFirstOnly, "(Exit code = 259)"},
    };
    for (const auto& c : cases) CheckCancel(c);
}

// Trace: Alarm 3, the delay and Task 2 run with no program exit code yet, so nothing cancels.
// Event 1 returns 0, which equals 0, so the list stops before the second delay and task.
TEST(MultiEventCancelIf, ExitStatusLooksOnlyAtALastProgramStep) {
    MacroWorld w;
    w.ProgramThenTask();
    w.AddStep(3, "Alarm", "Ring");
    w.Multi()[fldKeystrokes] = StepList({"3", "D01S", "2", "1", "D01S", "2"});
    w.Multi()[fldTask] = "ExitWin";
    w.Multi()[fldTaskMode] = "11";
    w.Multi()[fldReloadDelay] = "0";
    w.Multi()[fldKillKeys] = "0";
    w.Run();
    // Before any program step there is no exit code to compare: the alarm,
    // delay and task go on; the program's 0 cancels right after it.
    EXPECT_EQ(w.Kinds(), (Strings{"Alarm 3", "Task 2", "Event 1"}));
    EXPECT_TRUE(w.Logged("Cancellation condition (Exit code = 0) detected"));
}

TEST(MultiEventCancelIf, WindowFileMemoryAndUrlKinds) {
    // These cases use fldWaveDir for the folder, not the fldReloadDir used by only-run-if.
    auto file = [](const char* name, const char* bytes) { return FileIn(fldWaveDir, name, bytes); };
    // The window appears while the task runs.
    auto windowAfterTask = [](MacroWorld& w) {
        // Captures the world by reference; this is only used while Run executes inside
        // CheckCancel, where that world is still alive.
        w.engine.during = [&w](Core& core) {
            if (core.scheduler.gRunIndex == 2) w.windows.titles.insert("Done - Tidy");
        };
    };
    // Codes: 1 window present and 7 window absent (fldTaskWindow); 2 file present and 8 file
    // absent (fldWaveFile); 3 file holds the fldProgram text, case-sensitive; 4 physical, 5
    // virtual and 6 disk memory against fldReloadDelay MB, where fldKillKeys "1" cancels above the
    // limit and otherwise below it; 9 URL up and 10 URL down. Exactly 100,000,000 bytes is not
    // below 100 MB, so nothing cancels. Code 12 and a fldTask other than "ExitWin" never cancel.
    const CancelCase cases[] = {
        {"window there", {{fldTaskMode, "1"}, {fldTaskWindow, "Alert"}}, WindowTitled("Alert"), kFirstOnly,
         "(Window: Alert)"},
        {"window appears", {{fldTaskMode, "1"}, {fldTaskWindow, "Done"}}, windowAfterTask, {"Event 1", "Task 2"},
         "(Window: Done)"},
        {"window title empty", {{fldTaskMode, "1"}, {fldTaskWindow, ""}}, WindowTitled("Alert"), kAllSteps, ""},
        {"window not exist", {{fldTaskMode, "7"}, {fldTaskWindow, "Alert"}}, nullptr, kFirstOnly, "(Window: Alert)"},
        {"window not exist, backslash", {{fldTaskMode, "7"}, {fldTaskWindow, "\\"}}, nullptr, kAllSteps, ""},
        {"file there", {{fldTaskMode, "2"}, {fldWaveFile, "stop.flag"}}, file("stop.flag", ""), kFirstOnly,
         "(File: stop.flag)"},
        {"file missing", {{fldTaskMode, "2"}, {fldWaveFile, "stop.flag"}}, file("x", ""), kAllSteps, ""},
        {"file not exist", {{fldTaskMode, "8"}, {fldWaveFile, "go.flag"}}, file("x", ""), kFirstOnly,
         "(File: go.flag)"},
        {"file contains", {{fldTaskMode, "3"}, {fldWaveFile, "r.txt"}, {fldProgram, "FAIL"}},
         file("r.txt", "ok\nstep FAILED\n"), kFirstOnly, "text (FAIL) found in file (r.txt)"},
        {"file lacks the text", {{fldTaskMode, "3"}, {fldWaveFile, "r.txt"}, {fldProgram, "FAIL"}},
         file("r.txt", "ok\nfail\n"), kAllSteps, ""},
        {"phys at least, below", {{fldTaskMode, "4"}, {fldReloadDelay, "100"}, {fldKillKeys, "0"}},
         Measured(99'999'999, 0, 0), kFirstOnly, "(physical memory < 100 MB)"},
        {"phys at least, equal", {{fldTaskMode, "4"}, {fldReloadDelay, "100"}, {fldKillKeys, "0"}},
         Measured(100'000'000, 0, 0), kAllSteps, ""},
        {"virt at most, above", {{fldTaskMode, "5"}, {fldReloadDelay, "50"}, {fldKillKeys, "1"}},
         Measured(0, 50'000'001, 0), kFirstOnly, "(virtual memory > 50 MB)"},
        {"disk at least, below", {{fldTaskMode, "6"}, {fldReloadDelay, "1000"}, {fldKillKeys, ""}},
         Measured(0, 0, 500'000'000), kFirstOnly, "(Disk space < 1000Meg)"},
        {"disk at most, below", {{fldTaskMode, "6"}, {fldReloadDelay, "1000"}, {fldKillKeys, "1"}},
         Measured(0, 0, 500'000'000), kAllSteps, ""},
        {"url ok, up", {{fldTaskMode, "9"}, {fldTaskWindow, "http://h/"}},
         [](MacroWorld& w) { w.urls["http://h/"] = true; }, kFirstOnly, "http://h/ available"},
        {"url fail, down", {{fldTaskMode, "10"}, {fldTaskWindow, "http://h/"}}, nullptr, kFirstOnly, "http://h/ down"},
        {"url fail, none named", {{fldTaskMode, "10"}, {fldTaskWindow, ""}}, nullptr, kAllSteps, ""},
        {"unknown code", {{fldTaskMode, "12"}}, WindowTitled("Alert"), kAllSteps, ""},
        {"condition off", {{fldTask, "SendKey"}, {fldTaskMode, "7"}, {fldTaskWindow, "Alert"}}, nullptr, kAllSteps,
         ""},
    };
    for (const auto& c : cases) CheckCancel(c);
}

// The condition is tested after the D30S delay too, so the window cancels the list before step 1
// runs.
TEST(MultiEventCancelIf, IsTestedAfterDelaySteps) {
    MacroWorld w;
    w.ProgramThenTask();
    w.Multi()[fldKeystrokes] = StepList({"D30S", "1"});
    w.Multi()[fldTask] = "ExitWin";
    w.Multi()[fldTaskMode] = "1";
    w.Multi()[fldTaskWindow] = "Alert";
    w.windows.titles.insert("Alert");
    w.Run();
    EXPECT_TRUE(w.engine.calls.empty());
    EXPECT_TRUE(w.Logged("Cancellation condition (Window: Alert) detected"));
}

// ---- Waiting for the termination queue ----------------------------------------

TEST(MultiEventQueue, NextStepWaitsUntilTheQueueHasClosedTheProgram) {
    // The program queued by step 1 has a 20 s close timer. DoMacro keeps running queue passes,
    // refreshing the clock as it goes, until the program is closed at about 07:13:25; the task
    // then follows a second later. The range allows for how far a pass overshoots.
    MacroWorld w;
    w.ProgramThenTask();
    w.programs[1].closeSeconds = 20;
    w.Run();
    ASSERT_EQ(w.engine.calls.size(), 2u);
    EXPECT_EQ(w.engine.calls[0], "07:13:05 Event 1");
    // Closed at 07:13:25 by a pass; then one second before the task.
    EXPECT_GE(w.engine.calls[1], "07:13:26 Task 2");
    EXPECT_LE(w.engine.calls[1], "07:13:27 Task 2");
    EXPECT_EQ(CountQueued(w.sim.core.engine.TermQueue), 0);
    EXPECT_GT(w.queuePasses, 0);
    EXPECT_GT(w.clockRefreshes, 0);
    ASSERT_TRUE(w.launched[1]);
    EXPECT_FALSE(w.launched[1]->running) << "the program was closed before the next step";
}

// The step's program belongs to the event the step ran, whatever its row holds
// once the step returns.
TEST(MultiEventQueue, TheWaitIsForTheStepsOwnProgramThoughItsRowWasPastedOverMeanwhile) {
    MacroWorld w;
    w.ProgramThenTask();
    w.programs[1].closeSeconds = 20;
    w.programs[1].rowPastedOver = true;
    w.Run();
    ASSERT_EQ(w.engine.calls.size(), 2u);
    EXPECT_GE(w.engine.calls[1], "07:13:26 Task 2") << "the next step did not wait for the program";
    ASSERT_TRUE(w.launched[1]);
    EXPECT_FALSE(w.launched[1]->running);
}

// fldSwitch "1" skips the wait even though the program stays queued. A close timer of 0 queues
// nothing, so there is nothing to wait for; in both cases the task follows one second after the
// event step.
TEST(MultiEventQueue, NoWaitWhenTheMultiSaysSoOrTheProgramHasNoCloseTimer) {
    struct Case {
        const char* what;
        const char* noWait;
        long closeSeconds;
    } cases[] = {{"switch 1", "1", 20}, {"no close timer", "", 0}};
    for (const auto& c : cases) {
        MacroWorld w;
        w.ProgramThenTask();
        w.Multi()[fldSwitch] = c.noWait;
        w.programs[1].closeSeconds = c.closeSeconds;
        w.Run();
        EXPECT_EQ(w.engine.calls, (Strings{"07:13:05 Event 1", "07:13:06 Task 2"})) << c.what;
        EXPECT_EQ(w.queuePasses, 0) << c.what;
        EXPECT_EQ(CountQueued(w.sim.core.engine.TermQueue), c.closeSeconds > 0 ? 1 : 0) << c.what;
    }
}

// A program already queued for row 3 does not delay row 1's steps, and no queue pass runs, so it
// stays running.
TEST(MultiEventQueue, AnotherEventsProgramInTheQueueIsNotWaitedFor) {
    MacroWorld w;
    w.ProgramThenTask();
    w.AddStep(3, "Event", "Other");
    w.Queue(3, 600);
    w.Run();
    EXPECT_EQ(w.engine.calls, (Strings{"07:13:05 Event 1", "07:13:06 Task 2"}));
    EXPECT_EQ(w.queuePasses, 0) << "event 1 queued nothing";
    EXPECT_TRUE(w.launched[3]->running);
}

// In Wexlo mode the wait refreshes no clock. The pump hook raises gExiting after three passes,
// which ends the wait before the 600 s timer and stops the list before Task 2.
TEST(MultiEventQueue, RunnerWaitsWithoutClockAndExitingStopsTheWait) {
    MacroWorld w(WexloMode());
    w.ProgramThenTask();
    w.programs[1].closeSeconds = 600;
    w.sim.pump.onPump = [&w] {
        if (w.queuePasses >= 3) w.sim.core.gExiting = true;
    };
    w.Run();
    EXPECT_EQ(w.Kinds(), (Strings{"Event 1"}));
    EXPECT_EQ(w.clockRefreshes, 0);
    EXPECT_GE(w.queuePasses, 3);
}

// ---- Helpers ------------------------------------------------------------------

TEST(MultiEventHelpers, FileContainsTextSearchesFieldsAndLines) {
    // The search is case-sensitive and matches either a whole CSV field, with quotes removed, or a
    // line. A lone '\r' also breaks lines, so "one\rtwo" cannot match. An empty text matches only
    // when the file has some non-empty line, and a missing file never matches.
    struct Case {
        const char* bytes;
        const char* text;
        bool found;
    } cases[] = {
        {"alpha,beta\r\ngamma", "gamma", true},
        {"alpha,beta\r\ngamma", "Gamma", false},
        {"\"quoted, field\",x", "quoted, field", true},
        {"a,\"b\"c\"", "\"c", true},  // only a line keeps the quote
        {"x,\"two\r\nlines\"", "two\r\nlines", true},  // only a quoted field spans lines
        {"one\rtwo\nthree", "two", true},
        {"one\rtwo\nthree", "one\rtwo", false},
        {"", "", false},
        {"\r\n\r\n", "", false},
        {"x", "", true},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        folder.Write("f.txt", c.bytes);
        EXPECT_EQ(FileContainsText(RealFileSystem(), folder.Path("f.txt"), c.text), c.found)
            << "[" << c.bytes << "] / [" << c.text << "]";
    }
    test::TempFolder folder;
    EXPECT_FALSE(FileContainsText(RealFileSystem(), folder.Path("missing.txt"), ""));
}

TEST(MultiEventHelpers, DriveRootOfFolders) {
    // A drive letter gives "X:\" and a UNC path gives "\\server\share\", with a trailing backslash
    // added when it is missing. A path with neither, such as "/tmp/x/", comes back unchanged.
    struct Case {
        const char* folder;
        const char* root;
    } cases[] = {
        {"C:\\Program Files\\Tavrix\\", "C:\\"}, {"d:", "d:\\"}, {"\\\\srv\\share\\apps\\x\\", "\\\\srv\\share\\"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},  {"/tmp/x/", "/tmp/x/"},
    };
    for (const auto& c : cases) EXPECT_EQ(DriveRootOf(c.folder), c.root) << c.folder;
}

}  // namespace
}  // namespace tavrix
