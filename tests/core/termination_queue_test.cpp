// The termination queue's decisions on a simulated desktop and clock: close
// first, end only after the grace time, never post to a window that another
// program now owns, one pass at a time, each handle released once.
#include <gtest/gtest.h>

#include "engine/termination_queue.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::SimCore;
using test::SimProgram;

// Drives the termination queue against one SimCore, whose simulated desktop, status line, log and
// clock the tests move and read by hand. Each test queues programs through QueueProgram as DoEvent
// would, advances the clock, then calls ProcessTerminationQueue once per Pass. The assertions read
// what a pass left behind: slot fields, the desktop's posted and started lists, per-program
// counters for terminations and handles, and the log text. A pass acts on a slot only once its
// deadline has come, so most steps move time before passing. Every test starts with events 0 and 1
// in the table, so the event indices below refer to those two.
class TerminationQueue : public ::testing::Test {
protected:
    SimCore sim;
    // The desktop fills both of the first two parts. Tests that shorten the grace time assign
    // parts.graceMs, and the next Pass reads the new value.
    QueueParts parts{sim.desktop, sim.desktop, sim.status, kCloseGraceMs};

    TerminationQueue() {
        // The log and status texts checked below name these descriptions, Editor and Viewer.
        sim.AddEvent(0, "Editor");
        sim.AddEvent(1, "Viewer");
    }

    // Starts a program with a window and queues it as DoEvent would.
    std::shared_ptr<SimProgram> QueueRunning(int event, long seconds, bool ignoresClose = false) {
        auto p = sim.desktop.Launch("Window of " + std::to_string(event));
        p->ignoresClose = ignoresClose;
        const WindowId w = sim.desktop.WindowOf(p->pid);
        QueuedProgram q;
        q.event = EventIdOf(sim.core, event);
        q.eventIndex = event;
        q.closeSeconds = seconds;
        // HandleTo opens a handle that the program's handlesOpen counts. The tests expect the
        // queue to release each such handle exactly once.
        q.process = sim.desktop.HandleTo(p);
        q.window = w;
        q.windowProcessId = p->pid;
        q.command = "C:\\Apps\\prog" + std::to_string(event) + ".exe";
        // The description gets a leading blank, which is why the log holds " -  Editor" with two
        // spaces.
        q.eventName = " " + sim.core.EventTable[std::size_t(event)][fldDescription];
        // A positive result means a slot took the program. A full queue returns 0 instead.
        EXPECT_GT(QueueProgram(sim.core, std::move(q)), 0);
        return p;
    }
    // Queues a program as DoEvent does when it identified no window of it.
    void QueueWithoutWindow(const std::shared_ptr<SimProgram>& p, long seconds, const std::string& command) {
        QueuedProgram q;
        // window and windowProcessId keep their defaults, so the slot starts with no identified
        // window.
        q.event = EventIdOf(sim.core, 0);
        q.eventIndex = 0;
        q.closeSeconds = seconds;
        q.process = sim.desktop.HandleTo(p);
        q.command = command;
        q.eventName = " Editor";
        EXPECT_GT(QueueProgram(sim.core, std::move(q)), 0);
    }
    void Pass() { ProcessTerminationQueue(sim.core, parts); }
    // A folder with a blank in its name, holding backup.exe; its path ends in a backslash.
    std::string AfterCloseFolder() {
        // The engine sees a backslash path ending in a separator, so a file name can be appended
        // directly. The blank in the name is there to test quoting.
        const std::string folder = sim.f.folder.dir() + "After Close\\";
        std::string posix = folder;
        // std::filesystem gets a copy with forward slashes so the folder can be created on the
        // host.
        for (char& c : posix) c = c == '\\' ? '/' : c;
        std::filesystem::create_directory(posix);
        sim.f.folder.Write("After Close/backup.exe", "MZ");
        return folder;
    }
    // With one program queued at a time, the program lands in slot 1, including after an earlier
    // slot 1 was freed.
    TermSlot& Slot(int i) { return sim.core.engine.TermQueue[i]; }
    int Closes() const {
        int n = 0;
        // rfind with position 0 is a prefix test. CANCELMODE messages are not counted.
        for (const auto& m : sim.desktop.posted) n += m.rfind("CLOSE ", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(TerminationQueue, QueuedProgramIsAskedToCloseWhenDueAndFreedOnceClosed) {
    auto p = QueueRunning(0, 60);
    const WindowId w = Slot(1).WindowHandle;
    EXPECT_TRUE(sim.core.scheduler.gQueuePending);
    // The deadline is the start plus closeSeconds.
    EXPECT_EQ(Slot(1).EndTimer - Slot(1).StartTimer, 60);
    // StartTimer is in seconds since midnight on the simulated clock, which starts at 07:13:05.
    EXPECT_EQ(Slot(1).StartTimer, 7 * 3600 + 13 * 60 + 5);

    sim.time.PassSeconds(30);
    Pass();
    EXPECT_EQ(Slot(1).InUse, 1) << "not due yet";
    EXPECT_TRUE(sim.desktop.posted.empty());
    EXPECT_EQ(sim.status.LastActivity(), "One event queued for termination.");
    EXPECT_TRUE(sim.core.engine.gQueueInUse);

    // The clock now stands 61 s after queuing, one second past the 60 s deadline.
    sim.time.PassSeconds(31);
    Pass();
    // The mode is cancelled before the close request, and both go to the queued window.
    const std::vector<std::string> expected = {"CANCELMODE " + std::to_string(w), "CLOSE " + std::to_string(w)};
    EXPECT_EQ(sim.desktop.posted, expected);
    EXPECT_FALSE(p->running) << "the program took its close request";
    EXPECT_EQ(p->terminations, 0);

    // The program already exited on the close request. This pass sees it gone, logs Closed and
    // frees the slot without ending the program.
    Pass();
    EXPECT_NE(Slot(1).InUse, 1);
    EXPECT_EQ(p->terminations, 0);
    EXPECT_EQ(p->handlesReleased, 1);
    EXPECT_EQ(p->handlesOpen, 0);
    EXPECT_NE(sim.Log().find(" -  Editor\r\nClosed C:\\Apps\\prog0.exe\r\n\r\n"), std::string::npos) << sim.Log();

    Pass();
    EXPECT_FALSE(sim.core.scheduler.gQueuePending) << "a pass that finds no slot in use clears it";
    EXPECT_FALSE(sim.core.engine.gQueueInUse);
    EXPECT_EQ(sim.status.LastActivity(), "");
    EXPECT_EQ(p->handlesReleased, 1) << "released exactly once";
}

TEST_F(TerminationQueue, ProgramIgnoringCloseIsEndedOnlyAfterTheGraceTime) {
    // Each round reuses slot 1, because the round before freed it.
    for (std::uint64_t grace : {kCloseGraceMs, std::uint64_t(1000)}) {
        SCOPED_TRACE(grace);
        parts.graceMs = grace;
        auto p = QueueRunning(0, 1, true);
        sim.time.PassSeconds(2);
        Pass();
        ASSERT_EQ(Closes(), 1);
        EXPECT_TRUE(p->running);
        EXPECT_EQ(Slot(1).InUse, 1) << "waits for the program to close";

        // This stops 100 ms short of the grace time, measured from the close request.
        sim.time.Pass(std::int64_t(grace) - 100);
        Pass();
        EXPECT_EQ(p->terminations, 0) << "still inside the grace time";
        EXPECT_EQ(Closes(), 1) << "the close request is not repeated";

        // Reaching the grace time exactly is enough for the program to be ended.
        sim.time.Pass(100);
        Pass();
        EXPECT_EQ(p->terminations, 1);
        EXPECT_FALSE(p->running);
        EXPECT_NE(Slot(1).InUse, 1);
        EXPECT_EQ(p->handlesReleased, 1);
        EXPECT_EQ(p->handlesOpen, 0);
        // Clearing posted makes Closes count per round.
        sim.desktop.posted.clear();
    }
}

TEST_F(TerminationQueue, WindowHandleNowOwnedByAnotherProgramIsNeverPostedTo) {
    auto p = QueueRunning(0, 5);
    const WindowId w = Slot(1).WindowHandle;
    // The program's window went away and the system gave its handle to
    // another program's window.
    auto other = sim.desktop.Launch("Somebody else", false);
    // The queue compares the window's current owner with windowProcessId. A mismatch means the
    // window is no longer the program's.
    sim.desktop.windows[w].pid = other->pid;

    sim.time.PassSeconds(6);
    Pass();
    EXPECT_TRUE(sim.desktop.posted.empty()) << "nothing posted to the other program";
    EXPECT_EQ(p->terminations, 1) << "with no window of its own to ask, the program is ended";
    EXPECT_TRUE(other->running);
    EXPECT_NE(Slot(1).InUse, 1);

    // The same when the queued program has ended meanwhile: nothing to do.
    auto q = QueueRunning(1, 5);
    const WindowId w2 = Slot(1).WindowHandle;
    // The program exits with code 3 before its deadline. The next pass runs with no time passed.
    sim.desktop.EndProgram(*q, 3);
    sim.desktop.windows[w2] = test::SimWindow{"Reused", other->pid};
    Pass();
    EXPECT_TRUE(sim.desktop.posted.empty());
    EXPECT_EQ(q->terminations, 0);
    EXPECT_NE(sim.Log().find("Viewer closed before timer expired."), std::string::npos);
}

TEST_F(TerminationQueue, ProgramWithoutWindowIsEndedWhenDue) {
    auto p = sim.desktop.Launch("x", false);
    QueueWithoutWindow(p, 10, "C:\\quiet.exe");
    // At 9 s the program is not yet due. At 11 s it is due, and with no window to ask it is ended
    // directly.
    sim.time.PassSeconds(9);
    Pass();
    EXPECT_EQ(p->terminations, 0);
    sim.time.PassSeconds(2);
    Pass();
    EXPECT_EQ(p->terminations, 1);
    EXPECT_NE(sim.Log().find("Closed C:\\quiet.exe"), std::string::npos);
}

TEST_F(TerminationQueue, ProgramWhoseWindowWasNeverIdentifiedIsAskedToCloseFirst) {
    for (bool ignoresClose : {false, true}) {
        SCOPED_TRACE(ignoresClose ? "ignores the close" : "takes the close");
        sim.desktop.posted.clear();
        auto p = sim.desktop.Launch("Late window");
        p->ignoresClose = ignoresClose;
        // The window exists, but the queue is never told about it. It is read here only to name
        // the expected messages.
        const WindowId w = sim.desktop.WindowOf(p->pid);
        QueueWithoutWindow(p, 5, "C:\\late.exe");

        sim.time.PassSeconds(6);
        Pass();
        const std::vector<std::string> asked = {"CANCELMODE " + std::to_string(w), "CLOSE " + std::to_string(w)};
        EXPECT_EQ(sim.desktop.posted, asked);
        EXPECT_EQ(p->terminations, 0) << "asked before it is ended";

        // After the full grace time, a program that ignores the close is ended. One that took the
        // close has already exited, so neither needs another pass.
        sim.time.Pass(std::int64_t(kCloseGraceMs));
        Pass();
        EXPECT_EQ(p->terminations, ignoresClose ? 1 : 0);
        EXPECT_FALSE(p->running);
        EXPECT_NE(Slot(1).InUse, 1);
    }
}

TEST_F(TerminationQueue, FailedEndIsLoggedAndTheSlotFreedAllTheSame) {
    // The first pass posts the close at 2 s. The second pass comes 2 s later, beyond the 1000 ms
    // grace time, and tries the failing end.
    parts.graceMs = 1000;
    auto p = QueueRunning(0, 1, true);
    p->terminateFails = true;
    sim.time.PassSeconds(2);
    Pass();
    sim.time.PassSeconds(2);
    Pass();
    EXPECT_EQ(p->terminations, 1);
    EXPECT_NE(sim.Log().find("Unable to close C:\\Apps\\prog0.exe"), std::string::npos) << sim.Log();
    EXPECT_EQ(sim.Log().find("Closed C:"), std::string::npos);
    EXPECT_NE(Slot(1).InUse, 1);
    EXPECT_EQ(p->handlesOpen, 0);
}

// A multi-event started from a pass's pumping (a nested tick's scan, a Run
// Now) waits for its step's program by running passes of its own; they must
// serve the slots, or the wait never ends and every queued program stalls.
TEST_F(TerminationQueue, WaitForTheQueueInsideAPassMakesProgress) {
    auto outerProgram = QueueRunning(0, 1);
    sim.time.PassSeconds(2);
    int innerPasses = 0;
    std::shared_ptr<SimProgram> step;
    // onPump runs whenever the outer pass pumps messages. This nests a second queue user and its
    // passes inside that outer pass.
    sim.pump.onPump = [&] {
        if (step) return;  // one multi-event, started at the first pump
        step = QueueRunning(1, 1);
        const EventId stepEvent = sim.core.EventTable[1].id;
        // The cap of 100 turns a stalled wait into a failed assertion instead of a hang. Each
        // inner pass first moves the clock on one second.
        while (IsQueuedFor(sim.core.engine.TermQueue, stepEvent) && innerPasses < 100) {
            sim.time.PassSeconds(1);
            ProcessTerminationQueue(sim.core, parts);
            ++innerPasses;
        }
    };
    Pass();
    sim.pump.onPump = nullptr;
    EXPECT_LT(innerPasses, 100) << "the step's program was never closed";
    EXPECT_FALSE(IsQueuedFor(sim.core.engine.TermQueue, sim.core.EventTable[1].id));
    EXPECT_FALSE(IsQueuedFor(sim.core.engine.TermQueue, sim.core.EventTable[0].id)) << "the outer program is served too";
    EXPECT_EQ(Closes(), 2) << "each program asked to close once";
    EXPECT_EQ(outerProgram->handlesReleased, 1);
    EXPECT_EQ(step->handlesReleased, 1);
    const std::string log = sim.Log();
    EXPECT_NE(log.find("Closed C:\\Apps\\prog0.exe"), std::string::npos) << log;
    EXPECT_EQ(log.find("Closed C:\\Apps\\prog0.exe"), log.rfind("Closed C:\\Apps\\prog0.exe")) << "one closing line";
    // The pass counter drops back to zero once the nested and outer passes have all returned.
    EXPECT_FALSE(sim.core.engine.TermQueue.passes);
    EXPECT_FALSE(sim.core.scheduler.gQueuePending);
}

// A slot outlives its run by minutes: the table may change meanwhile. The
// close goes on; the after-close program of whatever event now sits at the
// slot's old place does not start.
TEST_F(TerminationQueue, EventThatLeftTheTableGetsNoAfterCloseProgram) {
    const std::string folder = AfterCloseFolder();
    auto p = QueueRunning(0, 1);
    // Removed, and another event with an after-close program now in its place.
    test::Reshape(sim.core, [&](EventList& t) { t.erase(t.begin()); });
    EventRecord& now = *sim.core.EventTable.Edit(0);
    now[fldReloadDir] = folder;
    now[fldReloadFile] = "backup.exe";
    sim.time.PassSeconds(2);
    Pass();
    sim.time.PassSeconds(1);
    Pass();
    EXPECT_EQ(Closes(), 1);
    EXPECT_NE(Slot(1).InUse, 1);
    EXPECT_TRUE(sim.desktop.starts.empty()) << "another event's after-close program ran";
    EXPECT_NE(sim.Log().find("No after-close program: the event is no longer in the table"), std::string::npos)
        << sim.Log();
}

TEST_F(TerminationQueue, ProgramThatEndedByItselfStartsTheAfterCloseProgramAfterItsDelay) {
    const std::string folder = AfterCloseFolder();
    EventRecord& e = *sim.core.EventTable.Edit(0);
    e[fldReloadDir] = folder;
    e[fldReloadFile] = "backup.exe";
    // The delay field holds a count of seconds as text.
    e[fldReloadDelay] = "05";

    auto p = QueueRunning(0, 600);
    sim.time.PassSeconds(30);
    sim.desktop.EndProgram(*p, 7);
    const std::uint64_t before = sim.f.clock.ticks;
    Pass();
    // The pass itself waits out the delay before starting the program, so the clock advances at
    // least 5000 ticks during it.
    EXPECT_GE(sim.f.clock.ticks - before, 5000u) << "waited the reload delay";
    ASSERT_EQ(sim.desktop.starts.size(), 1u);
    EXPECT_EQ(sim.desktop.starts[0].commandLine, "\"" + folder + "backup.exe\"") << "a path with a blank is quoted";
    EXPECT_EQ(sim.desktop.starts[0].showStyle, 1);
    const std::string log = sim.Log();
    EXPECT_NE(log.find("Editor closed before timer expired.\r\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Opened : backup.exe\r\n"), std::string::npos) << log;
    EXPECT_EQ(p->terminations, 0);

    // A missing after-close program is not started.
    e[fldReloadFile] = "missing.exe";
    // Even with a delay that is not a number, the missing file is reported and nothing is started.
    e[fldReloadDelay] = "soon";
    auto q = QueueRunning(0, 600);
    sim.desktop.EndProgram(*q, 0);
    Pass();
    EXPECT_EQ(sim.desktop.starts.size(), 1u);
    EXPECT_NE(sim.Log().find("Unable to open : missing.exe"), std::string::npos);
}

TEST_F(TerminationQueue, StatusCountsTheSlotsInUse) {
    QueueRunning(0, 600);
    QueueRunning(1, 600);
    // The status line is written by a pass, not by queuing.
    Pass();
    EXPECT_EQ(sim.status.LastActivity(), "2 events queued for termination.");
    EXPECT_EQ(CountQueued(sim.core.engine.TermQueue), 2);
    EXPECT_TRUE(IsQueuedFor(sim.core.engine.TermQueue, sim.core.EventTable[1].id));
    // With no slots in use, the status text is empty, which is the same text the emptied queue
    // shows in the first test.
    EXPECT_EQ(QueueStatusText(0), "");
    EXPECT_EQ(QueueStatusText(1), "One event queued for termination.");
}

TEST_F(TerminationQueue, EndNowMakesTheNextPassCloseTheProgram) {
    auto p = QueueRunning(0, 3600);
    Pass();
    EXPECT_TRUE(p->running);
    EXPECT_GT(SecondsLeft(Slot(1), sim.f.clock), 3590);
    // The deadline becomes the current second, so the program is due at once.
    EndSlotNow(Slot(1), sim.f.clock);
    EXPECT_EQ(Slot(1).EndTimer, SecondsSinceMidnight(sim.f.clock.now));
    // A single millisecond is enough time for the next pass to act.
    sim.time.Pass(1);
    Pass();
    EXPECT_FALSE(p->running);
    EXPECT_EQ(Closes(), 1);
}

TEST_F(TerminationQueue, ClearingTheQueueReleasesHandlesAndLeavesProgramsRunning) {
    auto a = QueueRunning(0, 5);
    auto b = QueueRunning(1, 5);
    // Clearing the queue releases the handles without posting to or ending any program.
    ClearQueue(sim.core.engine.TermQueue);
    EXPECT_EQ(CountQueued(sim.core.engine.TermQueue), 0);
    EXPECT_EQ(a->handlesOpen + b->handlesOpen, 0);
    sim.time.PassSeconds(10);
    Pass();
    EXPECT_TRUE(a->running);
    EXPECT_TRUE(b->running);
    EXPECT_TRUE(sim.desktop.posted.empty());
}

TEST_F(TerminationQueue, DeadlineIgnoresWallClockChanges) {
    auto p = QueueRunning(0, 120);
    // Daylight saving time or the user moves the clock two hours on.
    sim.time.ChangeTo(2026, 12, 15, 9, 13, 6);
    Pass();
    EXPECT_TRUE(p->running);
    EXPECT_TRUE(sim.desktop.posted.empty());
    // Only 120 s of elapsed time makes the program due.
    sim.time.PassSeconds(120);
    Pass();
    EXPECT_EQ(Closes(), 1);
}

TEST_F(TerminationQueue, FullQueueTakesNoMoreAndReleasesTheHandle) {
    // Every slot is filled. The extra program is rejected with 0, and QueueProgram releases its
    // handle itself.
    for (int i = 0; i < kTermQueueSlots; ++i) QueueRunning(0, 600);
    auto extra = sim.desktop.Launch("extra");
    QueuedProgram q;
    q.process = sim.desktop.HandleTo(extra);
    EXPECT_EQ(QueueProgram(sim.core, std::move(q)), 0);
    EXPECT_EQ(extra->handlesOpen, 0);
}

TEST_F(TerminationQueue, RunnerHoldsItsScanWhileServingASlotAndStopsWhenExiting) {
    SimCore runner(WexloMode());
    runner.AddEvent(0, "Editor");
    QueueParts rp{runner.desktop, runner.desktop, runner.status, 1000};
    auto p = runner.desktop.Launch("w");
    p->ignoresClose = true;
    QueuedProgram q;
    q.event = EventIdOf(runner.core, 0);
    q.closeSeconds = 1;
    q.process = runner.desktop.HandleTo(p);
    q.window = runner.desktop.WindowOf(p->pid);
    q.windowProcessId = p->pid;
    q.eventName = " (Editor)";
    QueueProgram(runner.core, std::move(q));
    bool busyWhilePosting = false;
    // The hook fires while the close is being delivered, and it records whether the scan is held
    // at that moment.
    runner.desktop.onBringToFront = [&](WindowId) { busyWhilePosting = bool(runner.core.scheduler.mBusy); };
    runner.time.PassSeconds(2);
    ProcessTerminationQueue(runner.core, rp);
    EXPECT_TRUE(busyWhilePosting);
    EXPECT_FALSE(runner.core.scheduler.mBusy);

    // The 5 s that follow exceed the 1000 ms grace time, which would otherwise end the program
    // that ignores its close.
    runner.core.gExiting = true;
    runner.time.PassSeconds(5);
    ProcessTerminationQueue(runner.core, rp);
    EXPECT_EQ(p->terminations, 0) << "an exiting program serves no slot";
}

}  // namespace
}  // namespace tavrix
