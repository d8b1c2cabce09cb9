// The real Marlek.exe runs a multi-event end to end: its two program steps
// start the recorder one after the other, the second only after the queue has
// closed the first and the delay between them has passed; a cancel-if that
// holds after the first step keeps the second from starting.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

const std::string kSep(1, '\xA4');

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

SYSTEMTIME LocalTimeIn(int seconds) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    FILETIME ft{};
    ::SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart += ULONGLONG(seconds) * 10000000ull;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME later{};
    ::FileTimeToSystemTime(&ft, &later);
    return later;
}

using Fields = std::map<int, std::string>;

// One event's 51 lines: a weekly schedule at the time given (days "0000000":
// never due), full logging, then the fields given.
std::string EventLines(const SYSTEMTIME& at, bool dueToday, const Fields& fields) {
    std::string days = "0000000";
    if (dueToday) days[at.wDayOfWeek] = '1';
    Fields all{{5, days + "*-0001001"}, {6, TwoDigits(at.wHour)}, {7, TwoDigits(at.wMinute)},
               {9, dueToday ? "ON" : "OFF"}, {13, "01"}, {14, "1"}, {15, "Event"}, {22, TwoDigits(at.wSecond)},
               {24, "Weekly"}, {48, "20000000"}, {49, "0|||||||"}};
    for (const auto& [field, value] : fields) all[field] = value;
    std::string lines;
    for (int field = 0; field < 51; ++field) lines += all[field] + "\r\n";
    return lines;
}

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
    folder.Write("marlek.ini",
                 "[marlek]\r\nConfirm=0\r\nDataFilePath=" + folder.dir() + "\r\nDataFileName=events.edf\r\n");
}

// Polls until the file holds the text; the tick count when it did, 0 when it never did.
DWORD WaitForText(const ProgramFolder& folder, const std::string& name, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (folder.Read(name).find(text) != std::string::npos) return ::GetTickCount();
        ::Sleep(50);
    }
    return 0;
}

void CloseMarlek(StartedProcess& marlek) {
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 5000);
    ASSERT_NE(window, nullptr);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(marlek.WaitForExit(30000));
}

TEST(MarlekMultiEvent, RunsTwoProgramStepsInOrderWithTheDelayBetween) {
    ProgramFolder folder;
    // The first recorder closes after 3 s (0.05 minutes); the second step
    // waits for that, then a second, then the 3-second delay.
    WriteMultiSetup(folder, {{4, "<ML>1" + kSep + "D03S" + kSep + "2" + kSep}}, "0.05", "0.05");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_NE(WaitForText(folder, "rec1.log", "READY", 40), 0u) << folder.Read("marlek.log");
    const DWORD firstGone = WaitForText(folder, "rec1.log", "EXIT", 30);
    ASSERT_NE(firstGone, 0u) << folder.Read("rec1.log");
    EXPECT_FALSE(folder.Exists("rec2.log")) << "the second step started before the first program was closed";
    const DWORD secondUp = WaitForText(folder, "rec2.log", "READY", 30);
    ASSERT_NE(secondUp, 0u) << folder.Read("marlek.log");
    EXPECT_GE(secondUp - firstGone, 3000u) << "the delay step did not hold the second step back";
    EXPECT_NE(WaitForText(folder, "marlek.log", "==> End Multi <==  Two recorders", 30), 0u)
        << folder.Read("marlek.log");
    EXPECT_NE(WaitForText(folder, "rec2.log", "EXIT", 30), 0u) << folder.Read("rec2.log");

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

    ASSERT_NE(WaitForText(folder, "rec1.log", "READY", 40), 0u) << folder.Read("marlek.log");
    EXPECT_NE(WaitForText(folder, "marlek.log", "==> End Multi <==", 30), 0u) << folder.Read("marlek.log");
    ::Sleep(2000);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Cancellation condition (Window: Rec One) detected, Multi-event execution cancelled."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Waiting 1 seconds"), std::string::npos) << "nothing after the cancelling step\n" << log;
    EXPECT_FALSE(folder.Exists("rec2.log")) << "the second step ran although the cancel-if held";

    if (HWND first = ::FindWindowA(nullptr, "Rec One")) ::PostMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_NE(WaitForText(folder, "rec1.log", "EXIT", 10), 0u) << folder.Read("rec1.log");
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
