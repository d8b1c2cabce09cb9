// What the timer may do while an operation waits in a message pump (a
// question, a confirmation): a tick runs a due scan, and another program has
// rewritten the data file with fewer, other events. Every operation that was
// asked about an event either acts on that event or on none and says so; the
// reload waits until nothing holds an event. Built with the library's
// container checks, an index past the table's end aborts the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/missed_events.h"
#include "core/run_dispatcher.h"
#include "core/scheduler_fakes.h"
#include "core/scheduler_tick.h"
#include "core/test_support.h"
#include "mainwin/event_list_commands.h"
#include "mainwin/event_list_model.h"

namespace tavrix {
namespace {

using test::CoreFixture;
using test::CountingPump;
using test::FakeFiles;
using test::FakeWindows;
using test::SchedulerClock;

// Names what each engine routine ran: the event at gRunIndex when it was called.
class NamingEngine : public EventEngine {
public:
    std::vector<std::string> ran;
    void DoEvent(Core& c) override { Record(c); }
    void ShowAlarm(Core& c, bool) override { Record(c); }
    void DoTask(Core& c) override { Record(c); }
    void DoMacro(Core& c) override { Record(c); }
    void DoBackup(Core& c) override { Record(c); }

private:
    void Record(Core& c) { ran.push_back(c.EventTable.at(std::size_t(c.scheduler.gRunIndex))[fldDescription]); }
};

// Questions that let the world change before they are answered.
class WorldPrompt : public Prompt {
public:
    std::function<void()> during;
    PromptAnswer answer = PromptAnswer::Yes;
    PromptAnswer Ask(const PromptRequest& request) override {
        if (request.buttons == PromptButtons::Ok) return PromptAnswer::Ok;
        if (during) during();
        return answer;
    }
    std::optional<OpenFileResult> OpenFile(const OpenFileRequest&) override { return std::nullopt; }
};

class WorldAsk : public AskBeforeRun {
public:
    std::function<void()> during;
    bool yes = true;
    RunAnswer Ask(Core&, const RunQuestion&) override {
        if (during) during();
        return RunAnswer{yes, false};
    }
};

// The tick's parts: a real due scan, and a data file another program rewrote.
class World : public TickParts {
public:
    explicit World(DueScanServices scan) : scan_(scan) {}
    bool fileChanged = false;
    EventList replacement;
    int reloads = 0;

    void ProcessTerminationQueue(Core&) override {}
    void CheckDueEvents(Core& c) override { tavrix::CheckDueEvents(c, scan_); }
    void CheckMissedEvents(Core&) override {}
    bool DataFileChanged(Core&) override { return fileChanged; }
    ReloadOutcome ReloadDataFile(Core& c) override {
        c.EventTable.Replace(replacement);
        NormalizeEventFields(c);
        c.EventTable.GiveNewIdentities();
        fileChanged = false;
        ++reloads;
        return ReloadOutcome::Replaced;
    }
    std::string StatusText() override { return status_; }
    void SetStatusText(const std::string& text) override { status_ = text; }

private:
    DueScanServices scan_;
    std::string status_;
};

EventRecord Named(const std::string& name) {
    EventRecord e = NewEventRecord();
    e[fldType] = std::string(EventType::Event);
    e[fldDescription] = name;
    e[fldEnable] = "off";
    return e;
}

constexpr int kChosen = 2;

// One table, its world and the dispatcher; made afresh for each case.
struct Scene {
    Scene() : clock(f.clock), pump(clock) {
        clock.Start(2026, 12, 16, 10, 5, 0);  // a Wednesday
        f.core.svc.pump = &pump;
        f.core.svc.prompt = &prompt;
        f.core.settings.KeepLog = -1;
        f.core.settings.Remote_Update = true;
        f.core.settings.CheckMissed = 0;
        f.core.settings.Confirm = 15;

        // Event 0 comes due at every scan: the scan that nests in a question
        // runs it, and a run that reads gRunIndex back would run it again.
        EventRecord watch = Named("Spacer");
        watch[fldEnable] = "ON";
        watch[fldScheduleType] = std::string(ScheduleType::OnWindow);
        watch[fldWatchTarget] = "Clock";
        windows.titles = {"Clock"};
        EventRecord chosen = Named("Chosen");
        // Missed today at 10:00 (Monday and Wednesday); not due at any second the tests scan.
        chosen[fldEnable] = "ON";
        chosen[fldScheduleType] = std::string(ScheduleType::Weekly);
        chosen[fldDaySpec] = "0101000*-0001001";
        chosen[fldHour] = "10";
        chosen[fldMinute] = "0";
        chosen[fldSecond] = "0";
        chosen[fldLastRunDate] = "12-14-2026";
        chosen[fldLastRunTime] = "10:00:00 AM";
        f.core.EventTable.Replace({watch, Named("Other"), chosen, Named("Tail")});
        f.core.settings.EventSort = 3;
        RebuildEventList(f.core, 0, true);
        world.replacement = {Named("Reloaded A"), Named("Reloaded B")};
        // The data-file check is due at the next tick.
        f.core.scheduler.mLastReloadCheck = LocalSerial(f.clock.now) - 60;
    }

    // What a timer tick inside the pump does: the file was rewritten, a second passed.
    void TickUnderThePump() {
        world.fileChanged = true;
        clock.PassSeconds(1);
        SchedulerTick(f.core, world);
    }
    void TickAtTheTop() {
        clock.PassSeconds(1);
        SchedulerTick(f.core, world);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : f.core.EventTable) names.push_back(e[fldDescription]);
        return names;
    }
    std::string Log() { return f.folder.Read("marlek.log"); }

    std::string said;  // what a command told the user
    CoreFixture f;
    SchedulerClock clock;
    CountingPump pump;
    WorldPrompt prompt;
    WorldAsk ask;
    NamingEngine engine;
    Notifier notifier;
    EventRunDispatcher dispatcher{engine, ask, notifier};
    FakeWindows windows;
    FakeFiles files;
    DueScanServices scan{dispatcher, windows, files};
    World world{scan};
};

// Each operation holds the chosen event across a question while a scan runs
// and the reload comes due. It must run (or stamp, or change) the chosen event,
// and the reload must wait for it and come at the next free tick.
TEST(Reentrancy, OperationsUnderAQuestionActOnTheEventAskedAbout) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> operation;
        std::vector<std::string> ran;      // what the engine ran, in order
        std::vector<std::string> names;    // the table once the operation is done
        bool chosenStamped;
    };
    const std::vector<std::string> before = {"Spacer", "Other", "Chosen", "Tail"};
    const std::vector<Case> cases = {
        {"Run Now under its confirmation",
         [](Scene& t) {
             t.f.core.gSelectedRow = kChosen;
             t.dispatcher.RunEvent(t.f.core, -1);
         },
         {"Spacer", "Chosen"}, before, false},
        {"a scheduled run under its ask-before-run question",
         [](Scene& t) {
             t.f.core.EventTable.Edit(kChosen)[fldAsk] = "T";
             t.dispatcher.Run(t.f.core, kChosen, "Weekly", t.f.core.svc.clock->Now());
         },
         {"Spacer", "Chosen"}, before, true},
        {"the question answered No",
         [](Scene& t) {
             t.f.core.EventTable.Edit(kChosen)[fldAsk] = "T";
             t.ask.yes = false;
             t.dispatcher.Run(t.f.core, kChosen, "Weekly", t.f.core.svc.clock->Now());
         },
         {"Spacer"}, before, false},
        {"a start-up run under its question",
         [](Scene& t) {
             t.f.core.EventTable.Edit(kChosen)[fldAsk] = "T";
             t.f.core.startup.gStartupRunList = {"2"};
             t.dispatcher.RunStartupEvents(t.f.core);
         },
         {"Spacer", "Chosen"}, before, true},
        {"a missed rerun of an event that asks first",
         [](Scene& t) {
             t.f.core.EventTable.Edit(kChosen)[fldAsk] = "T";
             t.f.core.settings.RerunOpt = 2;
             MissedCheckServices missed{t.dispatcher, t.notifier};
             CheckMissedEvents(t.f.core, missed);
         },
         // The check holds the scan off: no due scan nests in it.
         {"Chosen"}, before, true},
        {"Remove under its confirmation",
         [](Scene& t) {
             t.f.core.gSelectedRow = kChosen;
             EXPECT_TRUE(RemoveEvent(t.f.core).done());
         },
         {"Spacer"}, {"Spacer", "Other", "Tail"}, false},
        {"Clear under its confirmation",
         [](Scene& t) {
             t.f.core.gSelectedRow = kChosen;
             EXPECT_TRUE(ClearEvent(t.f.core).done());
         },
         {"Spacer"}, {"Spacer", "Other", "", "Tail"}, false},
        {"Paste under its confirmation",
         [](Scene& t) {
             t.f.core.gSelectedRow = 1;
             CopyEvent(t.f.core);
             t.f.core.gSelectedRow = kChosen;
             EXPECT_TRUE(PasteEvent(t.f.core).done());
         },
         {"Spacer"}, {"Spacer", "Other", "Other", "Tail"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = std::make_unique<Scene>();
        Scene& t = *scene;
        t.prompt.during = [&] { t.TickUnderThePump(); };
        t.ask.during = [&] { t.TickUnderThePump(); };

        c.operation(t);

        EXPECT_EQ(t.engine.ran, c.ran);
        EXPECT_EQ(t.world.reloads, 0) << "no reload while the event was held";
        EXPECT_TRUE(t.f.core.scheduler.reloadPending);
        EXPECT_EQ(t.Names(), c.names);
        if (c.chosenStamped) {
            EXPECT_EQ(t.f.core.EventTable[kChosen][fldLastRunDate], "12-16-2026");
        } else if (c.names == before) {
            EXPECT_EQ(t.f.core.EventTable[kChosen][fldLastRunDate], "12-14-2026");
        }
        EXPECT_FALSE(t.f.core.scheduler.tableLock) << "every hold was let go";

        t.TickAtTheTop();
        EXPECT_EQ(t.world.reloads, 1) << "the held-off reload comes at the first free tick";
        EXPECT_EQ(t.Names(), (std::vector<std::string>{"Reloaded A", "Reloaded B"}));
        EXPECT_FALSE(t.f.core.scheduler.reloadPending);
    }
}

// A table replaced under the question by something that did not wait (the
// worst case the lock is there to prevent): the chosen event is gone, so the
// operation changes nothing and says so.
TEST(Reentrancy, OperationWhoseEventLeftTheTableDoesNothingAndSaysSo) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> operation;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"Run Now", [](Scene& t) {
             t.f.core.gSelectedRow = kChosen;
             t.dispatcher.RunEvent(t.f.core, -1);
         }, "Chosen was not run: the event is no longer in the table"},
        {"an asked scheduled run", [](Scene& t) {
             t.f.core.EventTable.Edit(kChosen)[fldAsk] = "T";
             t.dispatcher.Run(t.f.core, kChosen, "Weekly", t.f.core.svc.clock->Now());
         }, "Chosen was not run: the event is no longer in the table"},
        {"Remove", [](Scene& t) {
             t.f.core.gSelectedRow = kChosen;
             const ListCommandResult r = RemoveEvent(t.f.core);
             EXPECT_EQ(r.status, ListCommandStatus::NoEvent);
             ASSERT_TRUE(r.notice);
             t.said = r.notice->text;
         }, "Sorry, the event you chose is no longer in the list, so I have changed nothing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = std::make_unique<Scene>();
        Scene& t = *scene;
        // Same length, other events: an index would still be in range.
        t.world.replacement = {Named("New 0"), Named("New 1"), Named("New 2"), Named("New 3")};
        const auto replace = [&] { t.world.ReloadDataFile(t.f.core); };
        t.prompt.during = replace;
        t.ask.during = replace;

        c.operation(t);

        EXPECT_TRUE(t.engine.ran.empty());
        EXPECT_EQ(t.Names(), (std::vector<std::string>{"New 0", "New 1", "New 2", "New 3"}));
        const std::string said = t.said.empty() ? t.Log() : t.said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace tavrix
