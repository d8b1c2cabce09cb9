// The real Marlek.exe runs its scheduler end to end: a program event due a few
// seconds after the start runs the recorder, types its keystroke list into it,
// and the close timer closes it; one that ignores the close is ended after the
// grace time.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

// Marlek with one program event that starts the recorder 6 s from now, types
// "hi" and closes it after 3 s (0.05 minutes).
void StartWithRecorderEvent(ProgramFolder& folder, const std::string& recorderSwitches, const Fields& extra = {}) {
    folder.CopyProgram("Marlek.exe");
    folder.CopyProgram("recorder.exe");
    Fields fields{{0, "Type into recorder"},
                  {1, folder.dir()},
                  {2, "recorder.exe"},
                  {3, "/title \"Rec Window\" /log \"" + folder.Path("rec.log") + "\"" + recorderSwitches},
                  {4, "hi"},
                  {8, "0.05"}};
    for (const auto& [field, value] : extra) fields[field] = value;
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(6), true, fields));
    WriteMarlekSettings(folder);
}

// Notices go to notices.txt as lines, for the kinds the flags name.
void WriteTextNoticeSettings(const ProgramFolder& folder, const std::string& flags) {
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nuseTips=False\r\nDataFilePath=" + folder.dir() +
                                   "\r\nDataFileName=events.edf\r\n[qv_Notify]\r\nNotifyMode=TEXT\r\nNotifyFile=" +
                                   folder.Path("notices.txt") + "\r\nNotifyFlags=" + flags + "\r\n");
}

constexpr const char* kRunNotice = ": Running  Event - Type into recorder (from Weekly)\"\r\n";

TEST(MarlekProgramEvent, RunsTypesAndClosesTheProgram) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, "");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_TRUE(folder.WaitForText("rec.log", "READY", 40)) << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "CHAR 105", 20)) << folder.Read("rec.log");
    const std::string typed = folder.Read("rec.log");
    EXPECT_LT(typed.find("CHAR 104"), typed.find("CHAR 105")) << "\"hi\" in order\n" << typed;
    EXPECT_TRUE(folder.WaitForText("rec.log", "CLOSE", 30)) << folder.Read("rec.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "EXIT", 10)) << folder.Read("rec.log");

    CloseMarlek(marlek);
    EXPECT_NE(folder.Read("marlek.log").find("Type into recorder"), std::string::npos) << folder.Read("marlek.log");
}

TEST(MarlekProgramEvent, ProgramIgnoringTheCloseIsEndedAfterTheGraceTime) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, " /ignoreclose");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_TRUE(folder.WaitForText("rec.log", "CLOSE", 50)) << folder.Read("marlek.log");
    // Ignored: the window must still be there until the grace time is over.
    ::Sleep(3000);
    EXPECT_NE(::FindWindowA(nullptr, "Rec Window"), nullptr) << "ended before the grace time";
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = ::FindWindowA(nullptr, "Rec Window") == nullptr;
        if (!gone) ::Sleep(100);
    }
    EXPECT_TRUE(gone) << "the program that ignored its close was not ended\n" << folder.Read("marlek.log");
    EXPECT_EQ(folder.Read("rec.log").find("EXIT"), std::string::npos) << "it should have been terminated, not exit";
    CloseMarlek(marlek);
}

TEST(MarlekProgramEvent, RunningEventIsNotifiedByALineInTheTextFile) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, "");
    WriteTextNoticeSettings(folder, "1000");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    ASSERT_TRUE(folder.WaitForText("notices.txt", kRunNotice, 40)) << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "READY", 20)) << "the event runs after its notice";
    EXPECT_TRUE(folder.WaitForText("rec.log", "EXIT", 40)) << folder.Read("rec.log");
    CloseMarlek(marlek);
    EXPECT_NE(folder.Read("marlek.log").find("QV Notify: Wrote to file " + folder.Path("notices.txt")),
              std::string::npos)
        << folder.Read("marlek.log");
}

// Start-up, a run and the close each leave their line, in that order; the
// shut-down notice goes out although the accepted close has begun the exit.
TEST(MarlekProgramEvent, StartRunAndShutDownAreNotifiedInTheTextFile) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, "");
    WriteTextNoticeSettings(folder, "1010");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    ASSERT_TRUE(folder.WaitForText("notices.txt", kRunNotice, 40)) << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "EXIT", 40)) << folder.Read("rec.log");
    CloseMarlek(marlek);

    const std::string notices = folder.Read("notices.txt");
    const std::size_t startup = notices.find(": Tavrix Startup\"\r\n");
    const std::size_t run = notices.find(kRunNotice);
    const std::size_t shutdown = notices.find(": Tavrix Shutdown\"\r\n");
    ASSERT_NE(startup, std::string::npos) << notices;
    ASSERT_NE(run, std::string::npos) << notices;
    ASSERT_NE(shutdown, std::string::npos) << notices << "\n" << folder.Read("marlek.log");
    EXPECT_LT(startup, run) << notices;
    EXPECT_LT(run, shutdown) << notices;
    EXPECT_EQ(notices.find(": Tavrix Shutdown", shutdown + 1), std::string::npos) << "sent once\n" << notices;
    // The notifier puts its mode back after the send, so the next start notifies too.
    EXPECT_NE(folder.Read("marlek.ini").find("NotifyMode=TEXT"), std::string::npos) << folder.Read("marlek.ini");
}

std::string TodayLongDate() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char buf[128] = {};
    ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, buf, sizeof buf);
    return buf;
}

TEST(MarlekProgramEvent, ExcludedDateStopsTheRun) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, "", {{37, TodayLongDate() + "+"}});
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    EXPECT_TRUE(folder.WaitForText("marlek.log", "Today is an excluded date", 30)) << folder.Read("marlek.log");
    ::Sleep(2000);
    EXPECT_FALSE(folder.Exists("rec.log")) << "the program was started on an excluded date";
    CloseMarlek(marlek);
}

TEST(MarlekProgramEvent, UnansweredQuestionTakesItsTimeOutAnswer) {
    ProgramFolder folder;
    // Ask, time out after 5 s ("0"), and take "No" ("1") then.
    StartWithRecorderEvent(folder, "", {{29, "T"}, {34, "1"}, {35, "0"}});
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    EXPECT_TRUE(folder.WaitForText("marlek.log", "[Ask before run]", 40)) << folder.Read("marlek.log");
    ::Sleep(2000);
    EXPECT_FALSE(folder.Exists("rec.log")) << "the time-out answer No still ran the program";
    CloseMarlek(marlek);
}

// Braces are the only way to type + ^ % ~ ( ) { }: a password typed with them
// shows in the log no more than one typed plainly.
TEST(MarlekProgramEvent, TheLogMasksEveryTypedCharacterBracedOnesToo) {
    ProgramFolder folder;
    StartWithRecorderEvent(folder, "", {{4, "Pw{S}{e}{c}{r}{e}{t}9{+}{%}x{ENTER},"}});
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    ASSERT_TRUE(folder.WaitForText("marlek.log", "Send: ", 40)) << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "CHAR 120", 20)) << "the keys were not typed\n" << folder.Read("rec.log");
    EXPECT_TRUE(folder.WaitForText("rec.log", "EXIT", 30)) << folder.Read("rec.log");
    CloseMarlek(marlek);
    const std::string log = folder.Read("marlek.log");
    const std::size_t at = log.find("Send: ");
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("Send: ************{ENTER} to \"Rec Window\""), std::string::npos) << line;
    for (const char* shown : {"{S}", "{e}", "{+}", "{%}", "Pw", "9"})
        EXPECT_EQ(line.find(shown), std::string::npos) << shown << " shows: " << line;
}

}  // namespace
}  // namespace tavrix::e2e
