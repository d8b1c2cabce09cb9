// The real Marlek.exe while one of its questions is open: the timer keeps
// ticking under the message box. Run Now runs the event the user chose even
// when a scan runs another event meanwhile, and Remove removes nothing the
// user did not choose while another program rewrites the data file.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

HWND ListColumn(HWND main, int column) { return Descendant(main, IDC_LIST1_0 + column); }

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
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_LIST1_0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void Answer(HWND box, int button) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

class QuestionE2E : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::unique_ptr<StartedProcess> marlek;
    HWND window = nullptr;

    // remoteUpdate: the data file is looked at every 15 seconds and reloaded when changed.
    void Start(const std::string& events, const std::string& settings, std::size_t rows, bool remoteUpdate = false) {
        folder.CopyProgram("Marlek.exe");
        folder.CopyProgram("recorder.exe");
        folder.Write("events.edf", kHeader + events);
        folder.Write("marlek.ini", "[marlek]\r\n" + settings + "useTips=0\r\nEventSort=3\r\nDataFilePath=" +
                                       folder.dir() + "\r\nDataFileName=events.edf\r\n" +
                                       (remoteUpdate ? "[Remote_Options]\r\nRemote_Update=True\r\n" : ""));
        marlek = std::make_unique<StartedProcess>(folder.Path("Marlek.exe"), "", folder.dir());
        ASSERT_TRUE(marlek->started());
        window = WaitForWindow(marlek->id(), "Tavrix Professional", 30000);
        ASSERT_NE(window, nullptr) << "no main window";
        ASSERT_TRUE(WaitUntil([&] { return Names(window).size() == rows; }, 15000)) << Names(window).size();
    }
    void Post(int command) const { ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0); }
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
    Post(IDM_MNURUN);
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
    Post(IDM_MNUREMOVE);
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

    // The held-off reload comes once the question is answered: the other
    // program's events, none of them removed.
    const std::vector<std::string> rewritten{"Whiskey", "X-ray"};
    EXPECT_TRUE(WaitUntil([&] { return Names(window) == rewritten; }, 30000)) << Names(window).size() << " rows";
    ::Sleep(1000);
    EXPECT_EQ(Names(window), rewritten);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Update (reload) data file."), std::string::npos) << log;
    CloseMarlek(*marlek);
}

}  // namespace
}  // namespace tavrix::e2e
