// The real Marlek.exe runs its scheduler: an event due a few seconds after the
// start reaches the dispatcher, which logs it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

SYSTEMTIME LocalTimeIn(int seconds) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += ULONGLONG(seconds) * 10000000ull;
    FILETIME later{t.LowPart, t.HighPart};
    FILETIME local{};
    ::FileTimeToLocalFileTime(&later, &local);
    SYSTEMTIME st{};
    ::FileTimeToSystemTime(&local, &st);
    return st;
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A weekly event for today at the given local time.
std::string DataFileWithEventAt(const SYSTEMTIME& at, const std::string& name) {
    std::string days = "0000000";
    days[at.wDayOfWeek] = '1';
    std::string file = "!Tavrix 3!\r\n";
    for (int field = 0; field < 51; ++field) {
        std::string value;
        switch (field) {
            case 0: value = name; break;
            case 5: value = days + "*-0001001"; break;
            case 6: value = TwoDigits(at.wHour); break;
            case 7: value = TwoDigits(at.wMinute); break;
            case 9: value = "ON"; break;
            case 15: value = "Event"; break;
            case 22: value = TwoDigits(at.wSecond); break;
            case 24: value = "Weekly"; break;
            case 48: value = "20000000"; break;
            default: break;
        }
        file += value + "\r\n";
    }
    return file;
}

TEST(MarlekScheduler, EventDueAfterStartReachesTheDispatcher) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const SYSTEMTIME due = LocalTimeIn(6);
    folder.Write("events.edf", DataFileWithEventAt(due, "Due soon"));
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nDataFilePath=" + folder.dir() + "\r\nDataFileName=events.edf\r\n");

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);

    std::string log;
    for (int waited = 0; waited < 200 && log.find("Due soon") == std::string::npos; ++waited) {
        ::Sleep(100);
        log = folder.Read("marlek.log");
    }
    EXPECT_NE(log.find("Due soon"), std::string::npos) << log;

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(marlek.WaitForExit(30000));
    // The run stamped the event, and the close saved the stamp.
    const std::string saved = folder.Read("events.edf");
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d", due.wMonth, due.wDay, due.wYear);
    EXPECT_NE(saved.find(stamp), std::string::npos) << "no last-run date " << stamp;
}

}  // namespace
}  // namespace tavrix::e2e
