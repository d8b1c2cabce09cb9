// The real Marlek.exe runs a multi-event end to end: its two program steps
// start the recorder one after the other, the second only after the queue has
// closed the first and the delay between them has passed; a cancel-if that
// holds after the first step keeps the second from starting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

const std::string kSep(1, '\xA4');

// A program event that starts the recorder with this title and log.
Fields RecorderEvent(const ProgramFolder& folder, const std::string& title, const std::string& log,
                     const std::string& closeMinutes) {
    return {{0, title},
            {1, folder.dir()},
            {2, "recorder.exe"},
            {3, "/title \"" + title + "\" /log \"" + folder.Path(log) + "\""},
            // A key to type makes the run wait until the window is up.
            {4, "x"},
            {8, closeMinutes}};
}

// Event 0, the multi-event due 6 s from now, and its two recorder steps.
void WriteMultiSetup(ProgramFolder& folder, const Fields& multiFields, const std::string& firstClose,
                     const std::string& secondClose) {
    folder.CopyProgram("Marlek.exe");
    folder.CopyProgram("recorder.exe");
    const SYSTEMTIME due = LocalTimeIn(6);
    Fields multi{{0, "Two recorders"}, {15, "Multi"}};
    for (const auto& [field, value] : multiFields) multi[field] = value;
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(due, true, multi) +
                                   EventLines(due, false, RecorderEvent(folder, "Rec One", "rec1.log", firstClose)) +
                                   EventLines(due, false, RecorderEvent(folder, "Rec Two", "rec2.log", secondClose)));
    WriteMarlekSettings(folder);
}

TEST(MarlekMultiEvent, RunsTwoProgramStepsInOrderWithTheDelayBetween) {
    ProgramFolder folder;
    // The first recorder closes after 3 s (0.05 minutes); the second step
    // waits for that, then a second, then the 3-second delay.
    WriteMultiSetup(folder, {{4, "<ML>1" + kSep + "D03S" + kSep + "2" + kSep}}, "0.05", "0.05");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_NE(folder.WaitForText("rec1.log", "READY", 40), 0u) << folder.Read("marlek.log");
    const DWORD firstGone = folder.WaitForText("rec1.log", "EXIT", 30);
    ASSERT_NE(firstGone, 0u) << folder.Read("rec1.log");
    EXPECT_FALSE(folder.Exists("rec2.log")) << "the second step started before the first program was closed";
    const DWORD secondUp = folder.WaitForText("rec2.log", "READY", 30);
    ASSERT_NE(secondUp, 0u) << folder.Read("marlek.log");
    EXPECT_GE(secondUp - firstGone, 3000u) << "the delay step did not hold the second step back";
    EXPECT_NE(folder.WaitForText("marlek.log", "==> End Multi <==  Two recorders", 30), 0u)
        << folder.Read("marlek.log");
    EXPECT_NE(folder.WaitForText("rec2.log", "EXIT", 30), 0u) << folder.Read("rec2.log");

    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("==> Multi-event <==  Two recorders [trigger"), std::string::npos) << log;
    EXPECT_NE(log.find("Waiting 3 seconds"), std::string::npos) << log;
    EXPECT_LT(log.find("Rec One"), log.find("Rec Two")) << log;
    // The run is over only after the dispatcher's pause behind the end line;
    // a close before that asks whether to end the run.
    ::Sleep(2000);
    CloseMarlek(marlek);
}

TEST(MarlekMultiEvent, CancelIfThatHoldsKeepsTheSecondStepFromStarting) {
    ProgramFolder folder;
    // Cancel when a window titled "Rec One" exists: the first recorder's.
    WriteMultiSetup(folder,
                    {{4, "<ML>1" + kSep + "D01S" + kSep + "2" + kSep}, {26, "ExitWin"}, {27, "1"}, {28, "Rec One"}},
                    "0", "0.05");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_NE(folder.WaitForText("rec1.log", "READY", 40), 0u) << folder.Read("marlek.log");
    EXPECT_NE(folder.WaitForText("marlek.log", "==> End Multi <==", 30), 0u) << folder.Read("marlek.log");
    ::Sleep(2000);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Cancellation condition (Window: Rec One) detected, Multi-event execution cancelled."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Waiting 1 seconds"), std::string::npos) << "nothing after the cancelling step\n" << log;
    EXPECT_FALSE(folder.Exists("rec2.log")) << "the second step ran although the cancel-if held";

    if (HWND first = ::FindWindowA(nullptr, "Rec One")) ::PostMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_NE(folder.WaitForText("rec1.log", "EXIT", 10), 0u) << folder.Read("rec1.log");
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
