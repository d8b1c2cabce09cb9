// The real Marlek.exe while one of its questions is open: the timer keeps
#include "core/data_file_io.h"
// ticking under the message box. Run Now runs the event the user chose even
// when a scan runs another event meanwhile, and Remove removes nothing the
// user did not choose while another program rewrites the data file.
//
// And the data file while another program writes it: a file being rewritten
// is loaded only once it is whole, unsaved edits and another program's
// changes are replaced only when the user says so, and a save that fails at
// Exit lets the user stay.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/marlek_window_test.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

HWND ListColumn(HWND main, int column) { return Descendant(main, kColumnListIds[column]); }

std::vector<std::string> Names(HWND main) {
    std::vector<std::string> rows;
    HWND list = ListColumn(main, 0);
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT r = 0; r < count; ++r) {
        wchar_t text[256] = {};
        if (::SendMessageW(list, LB_GETTEXTLEN, WPARAM(r), 0) >= 255) continue;
        ::SendMessageW(list, LB_GETTEXT, WPARAM(r), reinterpret_cast<LPARAM>(text));
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c) narrow += char(*c);
        rows.push_back(narrow);
    }
    return rows;
}

// A click on the row, as the list tells its panel.
void SelectRow(HWND main, int row) {
    HWND list = ListColumn(main, 0);
    ::SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COLUMN_LIST_0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void Answer(HWND box, int button) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

class QuestionE2E : public MarlekWindowTest {
protected:

    // remoteUpdate: the data file is looked at every 15 seconds and reloaded when changed.
    void Start(const std::string& events, const std::string& settings, std::size_t rows, bool remoteUpdate = false) {
        folder.CopyProgram("Marlek.exe");
        folder.CopyProgram("recorder.exe");
        folder.Write("events.edf", kHeader + events);
        folder.Write("marlek.ini", "[marlek]\r\n" + settings + "useTips=0\r\nEventSort=3\r\nDataFilePath=" +
                                       folder.dir() + "\r\nDataFileName=events.edf\r\n" +
                                       (remoteUpdate ? "[Remote_Options]\r\nRemote_Update=True\r\n" : ""));
        StartMarlek();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitUntil([&] { return Names(window).size() == rows; }, 15000)) << Names(window).size();
    }
    // A program event that starts the recorder with its own log.
    Fields Recorder(const std::string& name, const std::string& log) const {
        return {{0, name},
                {1, folder.dir()},
                {2, "recorder.exe"},
                {3, "/title \"" + name + "\" /log \"" + folder.Path(log) + "\""},
                {8, "0.05"}};
    }
};

TEST_F(QuestionE2E, RunNowUnderItsConfirmationRunsTheChosenEventWhileAScanRunsAnother) {
    // Event 0 comes due while the question is open; event 1 is the one chosen.
    const std::string events = EventLines(LocalTimeIn(25), true, Recorder("Due soon", "due.log")) +
                               EventLines(LocalTimeIn(0), false, Recorder("Lunch reminder", "chosen.log"));
    Start(events, "Confirm=2\r\n", 2);
    SelectRow(window, 1);
    Post(IDM_EVENT_RUN);
    HWND box = WaitForWindow(marlek->id(), "Run Selected Event", 15000);
    ASSERT_NE(box, nullptr) << "no Run Now question\n" << folder.Read("marlek.log");
    ASSERT_FALSE(folder.Exists("due.log")) << "the due event ran before the question opened; nothing is shown";

    ASSERT_TRUE(folder.WaitForText("due.log", "READY", 60)) << "the due event did not run under the question\n"
                                                            << folder.Read("marlek.log");
    Answer(box, IDYES);
    EXPECT_TRUE(folder.WaitForText("chosen.log", "READY", 30)) << "the chosen event did not run\n"
                                                               << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("chosen.log", "EXIT", 30));
    EXPECT_TRUE(folder.WaitForText("due.log", "EXIT", 30));
    const std::string due = folder.Read("due.log");
    EXPECT_EQ(due.find("READY"), due.rfind("READY")) << "the due event ran again in place of the chosen one";
    CloseMarlek(*marlek);
}

TEST_F(QuestionE2E, RemoveUnderItsConfirmationRemovesNothingElseWhileTheFileIsRewritten) {
    std::string events;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"})
        events += EventLines(LocalTimeIn(0), false, {{0, name}});
    Start(events, "Confirm=8\r\n", 4, true);

    SelectRow(window, 2);
    Post(IDM_EVENT_REMOVE);
    HWND box = WaitForWindow(marlek->id(), "Delete List Item", 15000);
    ASSERT_NE(box, nullptr) << "no Remove question; rows: " << Names(window).size() << "\n"
                             << folder.Read("marlek.log");
    // Another program writes a shorter file with other events meanwhile.
    folder.Write("events.edf", kHeader + EventLines(LocalTimeIn(0), false, {{0, "Whiskey"}}) +
                                   EventLines(LocalTimeIn(0), false, {{0, "X-ray"}}));
    // Longer than one data-file check, with the question still open.
    ::Sleep(17000);
    EXPECT_EQ(Names(window), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}))
        << "the list changed under the question";
    Answer(box, IDYES);

    // The held-off reload comes once the question is answered. The removal
    // is a change not yet saved, so the reload asks before it drops it.
    HWND reload = WaitForWindow(marlek->id(), "Data file changed", 30000);
    ASSERT_NE(reload, nullptr) << "the reload replaced the unsaved removal without a word\n"
                               << folder.Read("marlek.log");
    EXPECT_EQ(Names(window), (std::vector<std::string>{"Alpha", "Bravo", "Delta"}));
    Answer(reload, IDYES);
    // The other program's events, none of them removed.
    const std::vector<std::string> rewritten{"Whiskey", "X-ray"};
    EXPECT_TRUE(WaitUntil([&] { return Names(window) == rewritten; }, 30000)) << Names(window).size() << " rows";
    ::Sleep(1000);
    EXPECT_EQ(Names(window), rewritten);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Update (reload) data file."), std::string::npos) << log;
    CloseMarlek(*marlek);
}

// Another program opens the data file truncated, keeps it empty past a check,
// then writes four events.
TEST_F(QuestionE2E, AFileBeingRewrittenIsLoadedOnlyOnceItIsWhole) {
    Start(EventLines(LocalTimeIn(0), false, {{0, "Alpha"}}) + EventLines(LocalTimeIn(0), false, {{0, "Bravo"}}),
          "Confirm=0\r\n", 2, true);
    folder.Write("events.edf", "");
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("but is empty;") != std::string::npos; }, 40000))
        << folder.Read("marlek.log");
    EXPECT_EQ(WaitForWindow(marlek->id(), "Update data file?", 500), nullptr) << "a start-up question at a reload";
    EXPECT_EQ(Names(window), (std::vector<std::string>{"Alpha", "Bravo"}));

    std::string events;
    for (const char* name : {"One", "Two", "Three", "Four"}) events += EventLines(LocalTimeIn(0), false, {{0, name}});
    folder.Write("events.edf", kHeader + events);
    const std::vector<std::string> four{"One", "Two", "Three", "Four"};
    EXPECT_TRUE(WaitUntil([&] { return Names(window) == four; }, 40000)) << Names(window).size() << " rows\n"
                                                                          << folder.Read("marlek.log");
    CloseMarlek(*marlek);
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find("\r\nFour\r\n"), std::string::npos) << "not the other program's events";
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + 51 * 4);
    const std::string ini = folder.Read("marlek.ini");
    EXPECT_NE(ini.find("DataFileName=events.edf"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Event.edf"), std::string::npos) << ini;
}

// An event added here is not saved yet when another program rewrites the
// file: the reload asks, the user keeps the addition, and the save at Exit
// asks again before it replaces the other program's file.
TEST_F(QuestionE2E, AnUnsavedAdditionIsKeptWhenTheUserSaysSo) {
    Start(EventLines(LocalTimeIn(0), false, {{0, "Alpha"}}), "Confirm=0\r\n", 1, true);
    SelectRow(window, 0);
    Post(IDM_EVENT_ADD);
    ASSERT_TRUE(WaitUntil([&] { return Names(window).size() == 2; })) << Names(window).size();
    folder.Write("events.edf", kHeader + EventLines(LocalTimeIn(0), false, {{0, "Whiskey"}}));

    HWND reload = WaitForWindow(marlek->id(), "Data file changed", 40000);
    ASSERT_NE(reload, nullptr) << "the addition was replaced without a word: " << Names(window).size() << " rows\n"
                               << folder.Read("marlek.log");
    Answer(reload, IDNO);
    ::Sleep(1000);
    EXPECT_EQ(Names(window), (std::vector<std::string>{"Alpha", "New Event"}));

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    HWND save = WaitForWindow(marlek->id(), "Data file changed", 15000);
    ASSERT_NE(save, nullptr) << "the exit saved over the other program's file without asking";
    Answer(save, IDYES);
    ASSERT_TRUE(marlek->WaitForExit(30000));
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find("New Event\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("Whiskey"), std::string::npos);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("the unsaved changes made here were kept, as the user chose."), std::string::npos) << log;
    EXPECT_NE(log.find("the user chose to replace it with the event list shown here."), std::string::npos)
        << log;
}

// Another program adds an event; Exit asks, Cancel stays, No loads the other
// program's file and leaves it as that program wrote it.
TEST_F(QuestionE2E, ExitAsksBeforeItsSaveReplacesAnotherProgramsChange) {
    const std::string alpha = EventLines(LocalTimeIn(0), false, {{0, "Alpha"}});
    Start(alpha, "Confirm=0\r\n", 1);
    const std::string theirs = kHeader + alpha + EventLines(LocalTimeIn(0), false, {{0, "Added elsewhere"}});
    folder.Write("events.edf", theirs);

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    HWND box = WaitForWindow(marlek->id(), "Data file changed", 15000);
    ASSERT_NE(box, nullptr) << "the exit saved over the other program's change without asking\n"
                            << folder.Read("marlek.log");
    Answer(box, IDCANCEL);
    ::Sleep(1500);
    EXPECT_NE(WaitForWindow(marlek->id(), "Tavrix Professional", 1000), nullptr) << "Cancel must keep it open";
    EXPECT_EQ(folder.Read("events.edf"), theirs);

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    box = WaitForWindow(marlek->id(), "Data file changed", 15000);
    ASSERT_NE(box, nullptr);
    Answer(box, IDNO);
    ASSERT_TRUE(marlek->WaitForExit(30000));
    EXPECT_EQ(folder.Read("events.edf"), theirs);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("nothing was saved, as the user chose."), std::string::npos) << log;
    EXPECT_NE(log.find("it was loaded in place of the event list shown here, as the user chose."), std::string::npos)
        << log;
}

// The data file cannot be written at Exit: the user is told, stays, and the
// retry after the file is writable again saves the event added since start.
TEST_F(QuestionE2E, AFailedSaveAtExitIsReportedAndTheUserMayStayAndRetry) {
    Start(EventLines(LocalTimeIn(0), false, {{0, "Alpha"}}), "Confirm=0\r\n", 1);
    SelectRow(window, 0);
    Post(IDM_EVENT_ADD);
    ASSERT_TRUE(WaitUntil([&] { return Names(window).size() == 2; })) << Names(window).size();
    const std::string path = folder.Path("events.edf");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << ::GetLastError();

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    HWND box = WaitForWindow(marlek->id(), "Exiting Tavrix Pro", 15000);
    ASSERT_NE(box, nullptr) << "the failed save was not reported\n" << folder.Read("marlek.log");
    Answer(box, IDCANCEL);
    ::Sleep(1500);
    EXPECT_NE(WaitForWindow(marlek->id(), "Tavrix Professional", 1000), nullptr) << "Cancel must keep it open";
    EXPECT_EQ(Names(window), (std::vector<std::string>{"Alpha", "New Event"}));

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    box = WaitForWindow(marlek->id(), "Exiting Tavrix Pro", 15000);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) << ::GetLastError();
    Answer(box, IDYES);
    ASSERT_TRUE(marlek->WaitForExit(30000));
    EXPECT_NE(folder.Read("events.edf").find("New Event\r\n"), std::string::npos) << "the retry did not save";
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("In Sub SaveDataFile"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavrix::e2e
