/*
 * Tests the queue window's model: turning termination-queue slots into rows with whole seconds
 * left, picking the row text that fits, keeping a selection on its slot, the wording of its two
 * questions, and acting on a slot only if the question's program still holds it. A fixture fills
 * slots against a fake clock. In the last test a prompt fake runs a handler while its question is
 * open, so the slot can change before the answer.
 */
#include "mainwin/queue_window_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Each test gets an empty queue and a clock set just before midnight at tick 1,000,000, so EndTick
// is that tick plus the milliseconds left.
class QueueWindowModel : public ::testing::Test {
protected:
    TermQueueTable queue;
    test::FakeClock clock;

    void SetUp() override {
        clock.Set(2026, 12, 15, 23, 59, 0);
        clock.ticks = 1'000'000;
    }
    // Fills a slot as waiting. Seconds left must come from EndTick, not EndTimer.
    void Queue(int slot, long eventIndex, long msLeft, std::string name = "Notepad") {
        TermSlot& s = queue[slot];
        s.InUse = 1;
        s.EventIndex = eventIndex;
        s.EndTick = clock.ticks + std::uint64_t(msLeft);
        // Queued before midnight, due after it: the seconds since midnight
        // would say a whole day is left.
        s.EndTimer = 86400 + 30;
        s.Command = "C:\\Tools\\notepad.exe";
        s.EventName = std::move(name);
    }
};

// With no slot in use the result is nullopt, not an empty list.
TEST_F(QueueWindowModel, EmptyQueueHasNoRowsToList) {
    EXPECT_FALSE(ListQueuedPrograms(queue, clock).has_value());
    queue[3].InUse = 2;  // anything but 1 is a free slot
    EXPECT_FALSE(ListQueuedPrograms(queue, clock).has_value());
}

// Rows follow slot order, not the order queued. Seconds are truncated: 5,500 ms shows 5, and
// 90,000 ms after 750 more ticks leaves 89,250, shown as 89. A slot with 0 ms left is due and
// skipped.
TEST_F(QueueWindowModel, ListsWaitingProgramsInSlotOrderWithTheirSecondsLeft) {
    Queue(7, 4, 90'000, "Backup viewer");
    Queue(2, 9, 5'500);
    Queue(5, 1, 0);  // due, not yet served: not listed
    auto rows = ListQueuedPrograms(queue, clock);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].slot, 2);
    EXPECT_EQ((*rows)[0].secondsLeft, 5);
    EXPECT_EQ((*rows)[1].slot, 7);
    EXPECT_EQ((*rows)[1].secondsLeft, 90);
    EXPECT_EQ((*rows)[1].eventName, "Backup viewer");

    clock.ticks += 750;
    EXPECT_EQ((*ListQueuedPrograms(queue, clock))[1].secondsLeft, 89) << "counts down at the next tick";
}

// Slots in use that are all due give a present but empty list, unlike a free queue.
TEST_F(QueueWindowModel, OnlyExpiredSlotsListNothingButAreNotAnEmptyQueue) {
    Queue(1, 3, 0);
    auto rows = ListQueuedPrograms(queue, clock);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

// The long form is 49 characters, so under width 45 it falls to the 40-character medium form. At
// width 10 even the 29-character short form fails, and it is still returned.
TEST_F(QueueWindowModel, RowTakesTheLongestFormThatFits) {
    const QueueRow row{4, 12, 61, "calc.exe", "Calculator"};
    EXPECT_EQ(QueueRowText(row, QueueRowForm::Long), "Event #12 calc.exe Calculator ends in: 61 seconds");
    EXPECT_EQ(QueueRowText(row, QueueRowForm::Medium), "Event #12 Calculator ends in: 61 seconds");
    EXPECT_EQ(QueueRowText(row, QueueRowForm::Short), "Event #12 ends in: 61 seconds");

    struct Case {
        std::size_t width;
        const char* shown;
    } cases[] = {
        {200, "Event #12 calc.exe Calculator ends in: 61 seconds"},
        {45, "Event #12 Calculator ends in: 61 seconds"},
        {10, "Event #12 ends in: 61 seconds"},  // even when nothing fits
    };
    for (const Case& c : cases) {
        // The predicate gets each candidate text and says whether it fits.
        EXPECT_EQ(FittingQueueRowText(row, [&](const std::string& t) { return t.size() < c.width; }), c.shown) << c.width;
    }
}

// The selection is kept by slot number, not by row index. Slot 6 moves from row 1 to row 0. A
// vanished slot, or no selection, maps to nullopt.
TEST_F(QueueWindowModel, SelectionStaysWithItsProgramWhenARowAboveVanishes) {
    Queue(2, 9, 3'000);
    Queue(6, 4, 60'000);
    auto before = *ListQueuedPrograms(queue, clock);
    const int selectedSlot = before[1].slot;  // the user picked slot 6's row
    // 3,000 ms left becomes 0, so slot 2 counts as due and is dropped like slot 5.
    clock.ticks += 3'000;                     // slot 2 is due and leaves the list
    auto after = *ListQueuedPrograms(queue, clock);
    EXPECT_EQ(RowOfSlot(after, selectedSlot), 0);
    EXPECT_EQ(RowOfSlot(after, 2), std::nullopt);
    EXPECT_EQ(RowOfSlot(after, std::nullopt), std::nullopt);
}

TEST_F(QueueWindowModel, QuestionsNameTheProgramAndDefaultToNo) {
    const PromptRequest leave = LeaveQueueQuestion("Notepad");
    EXPECT_EQ(leave.text,
              "Are you sure you want to clear Notepad from the Event Que?\rClearing this event will stop Tavrix Pro from "
              "shutting it down.");
    const PromptRequest end = EndNowQuestion("Notepad");
    EXPECT_EQ(end.text, "Are you sure you want to end Notepad Now?");
    for (const PromptRequest& q : {leave, end}) {
        EXPECT_EQ(q.title, "Clear Selection");
        EXPECT_EQ(q.buttons, PromptButtons::YesNo);
        EXPECT_EQ(q.icon, PromptIcon::Question);
        EXPECT_EQ(q.defaultButton, 1);
    }
}

// A process whose only distinguishing trait is its id: it always reports still active and always
// terminates and waits successfully. Only the id can tell two runs apart.
class IdProcess : public StartedProcess {
public:
    explicit IdProcess(std::uint32_t id) : id_(id) {}
    std::uint32_t Id() const override { return id_; }
    ProcessStatus Status() override { return {true, true, kStillActive}; }
    bool Terminate() override { return true; }
    bool WaitForExit(std::uint32_t) override { return true; }

private:
    std::uint32_t id_;
};

// A question whose modal loop runs handlers, as a real one pumps messages.
class PumpingPrompt : public test::ScriptedPrompt {
public:
    // Runs before the scripted answer, so a slot can be served or refilled while the question is
    // open.
    std::function<void()> during;
    PromptAnswer Ask(const PromptRequest& request) override {
        if (during) during();
        return ScriptedPrompt::Ask(request);
    }
};

// "Clear" and "End Now" act on the program they asked about, or on nothing
// (with a log line) when the queue served the slot while the question was
// open, even when it filled the slot again with the same event's next program.
TEST(QueueWindowQuestions, ActOnTheProgramAskedAboutOrOnNothing) {
    struct Case {
        const char* name;
        std::function<void(Core&, EventId)> during;
        bool acts;
    };
    // Puts an event's program in slot 3, due in 60 s. Refilling with the same event and index but
    // pid 2002 means a check on the event alone would act on the wrong run.
    const auto fill = [](Core& core, EventId event, std::uint32_t pid) {
        TermSlot& s = core.engine.TermQueue[3];
        s.InUse = 1;
        s.Event = event;
        s.EventIndex = 4;
        s.EventName = " Viewer";
        s.ProcessHandle = std::make_unique<IdProcess>(pid);
        s.EndTick = core.svc.clock->TickMs() + 60'000;
    };
    const Case cases[] = {
        {"the slot is as it was", [](Core&, EventId) {}, true},
        {"the queue closed the program", [](Core& core, EventId) { ClearSlot(core.engine.TermQueue[3]); }, false},
        {"the queue closed it and the same event's next run took the slot",
         [&](Core& core, EventId event) {
             ClearSlot(core.engine.TermQueue[3]);
             fill(core, event, 2002);
         },
         false},
        {"another event's program took the slot", [&](Core& core, EventId) { fill(core, NewEventId(), 1001); }, false},
    };
    // Every action meets every case on a fresh fixture, with the clock at tick 500,000 so End
    // Now's effect is exact.
    for (QueueAction action : {QueueAction::LeaveQueue, QueueAction::EndNow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (action == QueueAction::EndNow ? " (End Now)" : " (Clear)"));
            test::CoreFixture f;
            f.clock.ticks = 500'000;
            PumpingPrompt prompt;
            prompt.answers = {PromptAnswer::Yes};
            f.core.svc.prompt = &prompt;
            const EventId viewer = NewEventId();
            fill(f.core, viewer, 1001);
            // Remembers whether the handler left the slot in use, so a non-acting pass can be
            // checked to have left it as found.
            bool inUseAfterQuestion = true;
            prompt.during = [&] {
                c.during(f.core, viewer);
                inUseAfterQuestion = f.core.engine.TermQueue[3].InUse == 1;
            };
            const std::uint64_t endBefore = f.core.engine.TermQueue[3].EndTick;

            EXPECT_EQ(AskAndActOnSlot(f.core, 3, action), c.acts);
            ASSERT_EQ(prompt.asked.size(), 1u);
            const TermSlot& s = f.core.engine.TermQueue[3];
            // A missing log counts as empty, so an acting pass must write no log line.
            const std::string log = f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : "";
            if (c.acts) {
                if (action == QueueAction::LeaveQueue) EXPECT_NE(s.InUse, 1);
                else EXPECT_EQ(s.EndTick, 500'000u);
                EXPECT_EQ(log, "");
            } else {
                EXPECT_EQ(s.InUse == 1, inUseAfterQuestion) << "the program found in the slot was cleared";
                if (s.InUse == 1) { EXPECT_EQ(s.EndTick, endBefore) << "the program found in the slot was ended"; }
                EXPECT_NE(log.find(" Viewer left the termination queue while its question was open; nothing done"),
                          std::string::npos)
                    << log;
            }
        }
    }
}

}  // namespace
}  // namespace tavrix
