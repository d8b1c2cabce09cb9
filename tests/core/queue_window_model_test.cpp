#include "mainwin/queue_window_model.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace tavrix {
namespace {

class QueueWindowModel : public ::testing::Test {
protected:
    TermQueueTable queue;
    test::FakeClock clock;

    void SetUp() override {
        clock.Set(2026, 12, 15, 23, 59, 0);
        clock.ticks = 1'000'000;
    }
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

TEST_F(QueueWindowModel, EmptyQueueHasNoRowsToList) {
    EXPECT_FALSE(ListQueuedPrograms(queue, clock).has_value());
    queue[3].InUse = 2;  // anything but 1 is a free slot
    EXPECT_FALSE(ListQueuedPrograms(queue, clock).has_value());
}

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

TEST_F(QueueWindowModel, OnlyExpiredSlotsListNothingButAreNotAnEmptyQueue) {
    Queue(1, 3, 0);
    auto rows = ListQueuedPrograms(queue, clock);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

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
        EXPECT_EQ(FittingQueueRowText(row, [&](const std::string& t) { return t.size() < c.width; }), c.shown) << c.width;
    }
}

TEST_F(QueueWindowModel, SelectionStaysWithItsProgramWhenARowAboveVanishes) {
    Queue(2, 9, 3'000);
    Queue(6, 4, 60'000);
    auto before = *ListQueuedPrograms(queue, clock);
    const int selectedSlot = before[1].slot;  // the user picked slot 6's row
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

}  // namespace
}  // namespace tavrix
