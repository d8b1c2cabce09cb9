// The real programs against what can befall their files: another program
#include "core/settings_file.h"
// rewriting the data file in parts, a folder left as a kill inside a save
// leaves it, a session that ends while the file is not whole, and a settings
// file that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/marlek_window_test.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

// One event that never comes due, named.
std::string Record(const std::string& name) { return EventLines(LocalTimeIn(3600), false, {{0, name}}); }

std::string FileOf(const std::vector<std::string>& names) {
    std::string file = kHeader;
    for (const std::string& name : names) file += Record(name);
    return file;
}

std::vector<std::string> Numbered(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(prefix + " " + std::to_string(i));
    return names;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Another program rewrites the file in place: truncated, then the header and
// whole records part by part with pauses. It holds the file open throughout
// (an editor, a sync client) or opens it again for each part (a script).
void RewriteInParts(const std::string& path, const std::vector<std::string>& names, std::size_t perPart, DWORD pauseMs,
                    bool holdOpen) {
    const auto open = [&](DWORD disposition) {
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) ::SetFilePointer(h, 0, nullptr, FILE_END);
        return h;
    };
    const auto write = [](HANDLE h, const std::string& bytes) {
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    };
    HANDLE file = open(CREATE_ALWAYS);
    write(file, kHeader);
    if (!holdOpen) ::CloseHandle(file);
    for (std::size_t at = 0; at < names.size(); at += perPart) {
        if (!holdOpen) file = open(OPEN_EXISTING);
        std::string part;
        for (std::size_t i = at; i < names.size() && i < at + perPart; ++i) part += Record(names[i]);
        write(file, part);
        if (!holdOpen) ::CloseHandle(file);
        ::Sleep(pauseMs);
    }
    if (holdOpen) ::CloseHandle(file);
}

// Another program rewrites the file in place a record at a time, opening
// it for each and writing at the place it reached itself (as a program that
// keeps its own offset does), pausing between records. Gives the file it
// meant to write.
std::string RewriteAtOwnOffsets(const std::string& path, const std::vector<std::string>& names, DWORD pauseMs) {
    const auto put = [&](DWORD disposition, LONG at, const std::string& bytes) {
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        ::SetFilePointer(h, at, nullptr, FILE_BEGIN);
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        ::SetEndOfFile(h);
        ::CloseHandle(h);
        return LONG(bytes.size());
    };
    std::string file = kHeader;
    LONG at = put(CREATE_ALWAYS, 0, file);
    for (const std::string& name : names) {
        ::Sleep(pauseMs);
        const std::string record = Record(name);
        at += put(OPEN_EXISTING, at, record);
        file += record;
    }
    return file;
}

// The program, a data file of one event and settings that name it.
void LayOut(const ProgramFolder& folder, const std::string& program) {
    folder.CopyProgram(program);
    folder.Write("events.edf", FileOf({"Mine"}));
    WriteMarlekSettings(folder);
}

HWND RunnerWindow() { return ::FindWindowA(nullptr, "Brastel Service"); }

// The runner's shut-down save meets a file another program is still writing,
// holding it open: it waits for the writer to finish and the file to settle,
// and saves over the whole file, not the part it could have read.
TEST(DataSafety, TheRunnersSaveWaitsForAFileThatIsBeingWritten) {
    ProgramFolder folder;
    LayOut(folder, "Wexlo.exe");
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_TRUE(WaitUntil([] { return RunnerWindow() != nullptr; }, 30000)) << "no runner window";
    ASSERT_NE(folder.WaitForText("marlek.log", "Brastel Startup", 20), 0u);

    std::vector<std::string> theirs = Numbered("Other", 20);
    theirs.push_back("Marker");
    std::thread writer([&] { RewriteInParts(folder.Path("events.edf"), theirs, 2, 200, true); });
    ::Sleep(700);  // three parts in
    ::PostMessageA(RunnerWindow(), WM_CLOSE, 0, 0);
    writer.join();
    DWORD code = 1;
    ASSERT_TRUE(wexlo.WaitForExit(30000, &code)) << "the runner did not end after its window's close";

    const std::string saved = folder.Read("events.edf");
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(saved.find("Other 20\r\n"), std::string::npos) << log;
    EXPECT_NE(saved.find("Marker\r\n"), std::string::npos) << log;
    EXPECT_EQ(Count(saved, "\r\nOther "), 20u) << log;
    EXPECT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;
}

// The runner's reload check finds the file held open by a writer that is
// quiet for a while: it leaves it, and looks again every few seconds, so the
// finished file comes in soon after the writer lets it go rather than at
// the next check, 15 seconds on.
TEST(DataSafety, TheRunnerTakesAFileSoonAfterItsWriterLetsItGo) {
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", FileOf({"Mine"}));
    WriteMarlekSettings(folder);
    folder.Write("marlek.ini", folder.Read("marlek.ini") + "[Remote_Options]\r\nRemote_Update=True\r\n");
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "Brastel Startup", 20), 0u);

    // The first check comes 15 seconds after the start: the file is held
    // from before it until after it, with pauses longer than the settling.
    ::Sleep(8000);
    RewriteInParts(folder.Path("events.edf"), Numbered("Other", 3), 1, 4000, true);
    const DWORD letGo = ::GetTickCount();
    const DWORD reloaded = folder.WaitForText("marlek.log", "Update (reload) data file.", 30);
    ASSERT_NE(reloaded, 0u) << folder.Read("marlek.log");
    EXPECT_LT(reloaded - letGo, 6000u) << "taken only at a later check\n" << folder.Read("marlek.log");
    ::PostMessageA(RunnerWindow(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(wexlo.WaitForExit(30000));
    EXPECT_EQ(Count(folder.Read("events.edf"), "\r\nOther "), 3u);
}

// The runner runs an event while another program rewrites the file in
// place, closing it between records and pausing longer than the settling:
// the runner takes a version on the way, but nothing of its own is left to
// add to it (its event is not in the new file), so it never writes over the
// file, and every event of the writer's file is there at the end, as written.
TEST(DataSafety, TheRunnerNeverWritesOverAFileItHasNothingToAddTo) {
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", kHeader + EventLines(LocalTimeIn(3), true,
                                                    {{0, "Mine"}, {1, folder.dir()}, {2, "missing.exe"}}));
    WriteMarlekSettings(folder);
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "Brastel Startup", 20), 0u);

    const std::vector<std::string> theirs = Numbered("Other", 5);
    const std::string meant = RewriteAtOwnOffsets(folder.Path("events.edf"), theirs, 2500);
    const std::string written = folder.Read("events.edf");
    EXPECT_NE(folder.Read("marlek.log").find("(Mine)"), std::string::npos) << "the event did not run\n"
                                                                             << folder.Read("marlek.log");
    ::PostMessageA(RunnerWindow(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(wexlo.WaitForExit(30000));

    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(written, meant) << "written over while the writer wrote\n" << log;
    EXPECT_EQ(folder.Read("events.edf"), written) << log;
}

// The main program's reload meets a file another program writes part by
// part, opening and closing it for each: no version on the way is taken, the
// finished one is, once, and the log says once that it was being written.
TEST(DataSafety, TheMainProgramReloadsAFileWrittenInPartsOnlyOnceItHasSettled) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.Write("events.edf", FileOf({"Mine"}));
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nuseTips=False\r\nDataFilePath=" + folder.dir() +
                                   "\r\nDataFileName=events.edf\r\n[Remote_Options]\r\nRemote_Update=True\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr) << "no main window";

    // Longer than the 15 seconds between checks, so at least one falls inside.
    std::vector<std::string> theirs = Numbered("Other", 40);
    theirs.push_back("Marker");
    RewriteInParts(folder.Path("events.edf"), theirs, 1, 400, false);
    ASSERT_NE(folder.WaitForText("marlek.log", "Update (reload) data file.", 25), 0u) << folder.Read("marlek.log");
    ::Sleep(1000);
    CloseMarlek(marlek);

    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(Count(log, "Update (reload) data file."), 1u) << "a version on the way was taken\n" << log;
    EXPECT_EQ(Count(log, "was changed by another program but is still being written;"), 1u) << log;
    const std::string saved = folder.Read("events.edf");
    EXPECT_EQ(Count(saved, "\r\nOther "), 40u) << log;
    EXPECT_NE(saved.find("Marker\r\n"), std::string::npos) << log;
}

// The main program on a file of events, loading it again whenever another
// program changes it.
class DataSafetyReload : public MarlekWindowTest {
protected:
    void Start(const std::string& events) {
        folder.CopyProgram("Marlek.exe");
        folder.Write("events.edf", events);
        folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nuseTips=False\r\nDataFilePath=" + folder.dir() +
                                       "\r\nDataFileName=events.edf\r\n[Remote_Options]\r\nRemote_Update=True\r\n");
        StartMarlek(60000);
    }
};

// Events named prefix and their number, from 0 on.
std::string LargeFileOf(const std::string& prefix, int events) {
    std::string file = kHeader;
    const std::string rest = Record("").substr(2);  // the record's lines after its empty name
    for (int i = 0; i < events; ++i) file += prefix + std::to_string(i) + "\r\n" + rest;
    return file;
}

// The main program starts while another program writes the file a record
// at a time, a second apart, opening it for each: the start waits until the
// file has settled and shows every event of it, with no reload needed.
TEST(DataSafety, TheStartWaitsForAFileThatIsBeingWritten) {
    ProgramFolder folder;
    LayOut(folder, "Marlek.exe");
    const std::vector<std::string> theirs = Numbered("Other", 8);
    std::thread writer([&] { RewriteInParts(folder.Path("events.edf"), theirs, 1, 1000, false); });
    ASSERT_TRUE(WaitUntil([&] { return Count(folder.Read("events.edf"), "\r\nOther ") >= 2; }, 10000));
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    writer.join();
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    HWND names = Descendant(window, IDC_COLUMN_LIST_0);
    ASSERT_NE(names, nullptr);
    DWORD_PTR rows = 0;
    EXPECT_TRUE(WaitUntil([&] {
        return ::SendMessageTimeoutA(names, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &rows) && rows == theirs.size();
    }, 10000)) << rows << " rows\n" << folder.Read("marlek.log");
    EXPECT_NE(folder.Read("marlek.log").find("is being written by another program; it is read once it has settled."),
              std::string::npos)
        << folder.Read("marlek.log");
    CloseMarlek(marlek);
    EXPECT_EQ(Count(folder.Read("events.edf"), "\r\nOther "), theirs.size());
}

// The row's text as another program reads it, in one read.
std::string ReadRowOnce(HWND list, int row) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(list, LB_GETTEXTLEN, WPARAM(row), 0, SMTO_NORMAL, 5000, &length) ||
        LRESULT(length) == LB_ERR)
        return "<none>";
    std::wstring text(std::size_t(length) + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 5000,
                          &got);
    text.resize(std::size_t(got));
    return std::string(text.begin(), text.end());
}

// The row's text once two reads in a row agree: the length and the text are
// two messages, and a row rebuilt between them reads as neither version
// (a row that really showed a mix would read the same each time).
std::string RowText(HWND list, int row) {
    std::string last = ReadRowOnce(list, row);
    for (int read = 0; read < 10; ++read) {
        std::string now = ReadRowOnce(list, row);
        if (now == last) return now;
        last = std::move(now);
    }
    return last;
}

// Another program saves a large file over the one the main program shows.
// While the main program reads it, its window answers at once and its rows
// are those of its own table; from the reload on, those of the file. No row
// ever shows a mix of the two.
TEST_F(DataSafetyReload, TheWindowAnswersAndShowsWholeRowsWhileALargeFileIsReloaded) {
    constexpr int kEvents = 30000;
    ASSERT_NO_FATAL_FAILURE(Start(LargeFileOf("Mine ", kEvents)));
    HWND names = Descendant(window, IDC_COLUMN_LIST_0);
    HWND numbers = Descendant(window, IDC_COLUMN_LIST_3);
    ASSERT_NE(names, nullptr);
    ASSERT_NE(numbers, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return RowText(names, kEvents - 1) == "Mine " + std::to_string(kEvents - 1); }, 30000));

    // As another program saves: a new file that replaces the old one.
    folder.Write("events.edf.new", LargeFileOf("Theirs ", kEvents));
    ASSERT_TRUE(::MoveFileExA(folder.Path("events.edf.new").c_str(), folder.Path("events.edf").c_str(),
                              MOVEFILE_REPLACE_EXISTING));
    const std::vector<int> rows = {0, 1, kEvents / 2, kEvents - 1};
    bool theirs = false;
    double longestMs = 0;
    int looks = 0;
    const DWORD start = ::GetTickCount();
    for (; ::GetTickCount() - start < 40000; ++looks) {
        const DWORD sent = ::GetTickCount();
        DWORD_PTR result = 0;
        ASSERT_TRUE(::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) << "no answer";
        longestMs = std::max(longestMs, double(::GetTickCount() - sent));
        for (const int row : rows) {
            const std::string name = RowText(names, row);
            const std::string number = RowText(numbers, row);
            const std::string index = std::to_string(row);
            ASSERT_EQ(number, index);
            if (name == "Theirs " + index) {
                theirs = true;
            } else {
                ASSERT_FALSE(theirs) << "row " << row << " went back to " << name;
                ASSERT_EQ(name, "Mine " + index);
            }
        }
        if (theirs && folder.Read("marlek.log").find("Update (reload) data file.") != std::string::npos) break;
        ::Sleep(50);
    }
    EXPECT_TRUE(theirs) << folder.Read("marlek.log");
    EXPECT_GT(looks, 5);
    // A generous bound: the machine is shared; a reload made at once froze
    // the window for the whole reading.
    EXPECT_LT(longestMs, 2000) << "the window froze";
    CloseMarlek(*marlek);
}

// An Add, then another program replaces the large file, and File Save comes
// while the main program reads it in: the save drops that reading before it
// asks, so no second question opens over its own, and Yes keeps the Add.
TEST_F(DataSafetyReload, FileSaveDuringAReloadAsksOneQuestionAndKeepsTheAdd) {
    constexpr int kEvents = 100000;
    ASSERT_NO_FATAL_FAILURE(Start(LargeFileOf("Mine ", kEvents)));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(IDM_EVENT_ADD, 0), 0, SMTO_NORMAL, 10000, &answer));
    const std::string theirsFile = LargeFileOf("Theirs ", kEvents);
    const DWORD theirsSize = DWORD(theirsFile.size());
    folder.Write("events.edf.new", theirsFile);
    ASSERT_TRUE(::MoveFileExA(folder.Path("events.edf.new").c_str(), folder.Path("events.edf").c_str(),
                              MOVEFILE_REPLACE_EXISTING));

    HWND status = Descendant(window, IDC_ACTIVITY_LINE);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return WindowTitle(status) == "Data file changed... updating"; }, 40000))
        << folder.Read("marlek.log");
    // Past the short wait before the first part, which holds the table (a
    // save then waits for the reload, whose own question comes first).
    ::Sleep(300);
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_FILE_SAVE, 0), 0);
    // Whichever asks, one question at a time; the answers keep the list here.
    bool twoAtOnce = false;
    const auto answered = [&] {
        const std::vector<HWND> boxes = VisibleMessageBoxes(marlek->id());
        twoAtOnce = twoAtOnce || boxes.size() > 1;
        for (HWND box : boxes) {
            HWND text = ::FindWindowExA(box, nullptr, "Static", nullptr);
            bool reloads = false;
            for (; text; text = ::FindWindowExA(box, text, "Static", nullptr))
                reloads = reloads || WindowTitle(text).find("Do you want to load the changed file?") != std::string::npos;
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(reloads ? IDNO : IDYES, BN_CLICKED), 0);
        }
        // Its size, not a read: a reader's open handle would fail the
        // save's rename over the file.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return ::GetFileAttributesExA(folder.Path("events.edf").c_str(), GetFileExInfoStandard, &data) &&
               data.nFileSizeLow != theirsSize;
    };
    // The first box is left open for a while: long enough for the reading
    // to end behind it had it gone on.
    HWND box = WaitForWindow(marlek->id(), "Data file changed", 15000);
    ASSERT_NE(box, nullptr) << "nothing asked\n" << folder.Read("marlek.log");
    EXPECT_FALSE(WaitUntil([&] { return VisibleMessageBoxes(marlek->id()).size() > 1; }, 6000)) << "a second question";
    ASSERT_TRUE(WaitUntil(answered, 30000)) << folder.Read("marlek.log");
    EXPECT_FALSE(twoAtOnce);
    EXPECT_TRUE(WaitUntil([&] { return WindowTitle(status).empty(); }, 10000)) << WindowTitle(status);
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find("Mine 0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("New Event\r\n"), std::string::npos) << "the Add was dropped";
    EXPECT_EQ(Count(saved, "Theirs "), 0u);
    CloseMarlek(*marlek);
}

struct KillState {
    const char* name;
    bool oldCopy;      // the replace of the earlier build moved the old file aside
    bool newCopyWhole;  // the new one was written to its end
};

class KilledInsideTheReplace : public ::testing::TestWithParam<KillState> {};

// A kill inside the replace of the earlier build left the data file and the
// settings only in our temporaries. The program puts the newest whole copies
// back before it asks anything, so it starts on the user's events.
TEST_P(KilledInsideTheReplace, TheNextStartPutsTheFilesBack) {
    const KillState state = GetParam();
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    WriteMarlekSettings(folder);
    ASSERT_TRUE(::MoveFileA(folder.Path("marlek.ini").c_str(), folder.Path("~tvx3000.tmp").c_str()));
    const std::string before = FileOf({"Before"}), after = FileOf({"After", "Added"});
    if (state.oldCopy) {
        // Moved aside by a rename, it kept the old file's time.
        folder.Write("~tvx2000-old.tmp", before);
        win::UniqueFileHandle old(::CreateFileA(folder.Path("~tvx2000-old.tmp").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        FILETIME dayAgo{};
        ::GetSystemTimeAsFileTime(&dayAgo);
        ULARGE_INTEGER t{{dayAgo.dwLowDateTime, dayAgo.dwHighDateTime}};
        t.QuadPart -= 24ull * 3600 * 10000000;
        dayAgo = {t.LowPart, t.HighPart};
        ASSERT_TRUE(::SetFileTime(old.get(), nullptr, nullptr, &dayAgo)) << ::GetLastError();
    }
    folder.Write("~tvx2000.tmp", state.newCopyWhole ? after : after.substr(0, after.size() / 2));
    const std::string expected = state.newCopyWhole ? after : before;

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr)
        << "no main window (a question at start?)\n" << folder.Read("marlek.log");
    EXPECT_EQ(WaitForWindow(marlek.id(), "Missing or invalid data file", 500), nullptr);
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("The settings file " + folder.Path("marlek.ini") + " was missing after a save"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The data file " + folder.Path("events.edf") + " was missing after a save"), std::string::npos)
        << log;
    CloseMarlek(marlek);
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find(state.newCopyWhole ? "After\r\n" : "Before\r\n"), std::string::npos) << saved;
    EXPECT_EQ(Count(saved, "\r\n"), Count(expected, "\r\n")) << saved;
    EXPECT_NE(folder.Read("marlek.ini").find("DataFileName=events.edf"), std::string::npos);
    EXPECT_FALSE(folder.Exists("Event.edf")) << "a blank list was saved in its place";
}

INSTANTIATE_TEST_SUITE_P(States, KilledInsideTheReplace,
                         ::testing::Values(KillState{"BothTemporaries", true, true},
                                           KillState{"NewOneCutShort", true, false},
                                           KillState{"OnlyTheNewOne", false, true}),
                         [](const ::testing::TestParamInfo<KillState>& info) { return std::string(info.param.name); });

// With the settings and the data file both missing, the one temporary left
// is a copy of the data file with events named like sections of the
// settings: it comes back as the data file, not as the settings, and the
// start asks nothing.
TEST(DataSafety, ATemporaryIsPutBackOnlyAsTheFileItCopies) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const std::string events = FileOf({"[Toolbar]", "[marlek]"});
    folder.Write("~tvx2000.tmp", events);

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr)
        << "no main window (a question at start?)\n" << folder.Read("marlek.log");
    EXPECT_EQ(WaitForWindow(marlek.id(), "Missing or invalid data file", 200), nullptr);
    EXPECT_EQ(folder.Read("event.edf"), events) << folder.Read("marlek.log");
    EXPECT_EQ(folder.Read("marlek.ini").find("!Tavrix 3!"), std::string::npos) << "the data file became the settings";
}

// The tray program started first puts the settings back too, rather than
// write a file of its own keys in their place.
TEST(DataSafety, TheTrayProgramPutsMissingSettingsBack) {
    ProgramFolder folder;
    folder.CopyProgram("Nimbo.exe");
    WriteMarlekSettings(folder);
    ASSERT_TRUE(::MoveFileA(folder.Path("marlek.ini").c_str(), folder.Path("~tvx3000.tmp").c_str()));
    StartedProcess nimbo(folder.Path("Nimbo.exe"), "", folder.dir());
    ASSERT_TRUE(nimbo.started()) << nimbo.startError();
    EXPECT_TRUE(WaitUntil([&] { return folder.Exists("marlek.ini"); }, 15000));
    EXPECT_NE(folder.Read("marlek.ini").find("DataFileName=events.edf"), std::string::npos) << folder.Read("marlek.ini");
    EXPECT_FALSE(folder.Exists("~tvx3000.tmp"));
}

// A session end saves once, asks nothing and returns at once. When the save
// cannot write (the other program's file holds only its header, the file is
// read-only), the event added here goes beside the file, once, and the log
// says where.
TEST(DataSafety, WhatASessionEndCannotSaveIsKeptBesideOnceWithoutAQuestion) {
    struct Case {
        const char* what;
        bool readOnly;
        bool headerOnly;
    };
    for (const Case c : {Case{"header only", false, true}, Case{"read-only", true, false}}) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder;
        LayOut(folder, "Marlek.exe");
        const std::string path = folder.Path("events.edf");
        if (c.readOnly) ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
        ASSERT_TRUE(marlek.started()) << marlek.startError();
        HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
        ASSERT_NE(window, nullptr);
        DWORD_PTR answer = 0;
        ASSERT_TRUE(::SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(IDM_EVENT_ADD, 0), 0, SMTO_NORMAL, 10000, &answer));
        if (c.headerOnly) folder.Write("events.edf", kHeader);
        const std::string before = folder.Read("events.edf");

        ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
        const bool returned = ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer) != 0;
        EXPECT_EQ(WaitForWindow(marlek.id(), "Exiting Tavrix Pro", 100), nullptr) << "a question at the session's end";
        EXPECT_TRUE(returned) << "the session end did not return\n" << folder.Read("marlek.log");
        ASSERT_TRUE(marlek.WaitForExit(30000));
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

        const std::string log = folder.Read("marlek.log");
        EXPECT_EQ(folder.Read("events.edf"), before) << "written over the file\n" << log;
        ASSERT_TRUE(folder.Exists("events.edf.unsaved")) << log;
        const std::string kept = folder.Read("events.edf.unsaved");
        EXPECT_NE(kept.find("Mine\r\n"), std::string::npos);
        EXPECT_EQ(Count(kept, "\r\n"), 1u + 2u * 51u) << "the event added here";
        EXPECT_FALSE(folder.Exists("events.edf.unsaved2")) << log;
        EXPECT_NE(log.find("The changes made here are kept in " + folder.Path("events.edf.unsaved")), std::string::npos)
            << log;
    }
}

// Another program saved the file just before the session ends: the session
// end gives it the two seconds to settle, loads it and saves it with the run
// made here, rather than keep the run beside it.
TEST(DataSafety, ASessionEndWaitsForAFileJustSavedByAnotherProgram) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    // Due after the start, which waits for a file written so recently.
    folder.Write("events.edf", kHeader + EventLines(LocalTimeIn(5), true,
                                                    {{0, "Mine"}, {1, folder.dir()}, {2, "missing.exe"}}));
    // No pause after the run, which holds the table: the session end would
    // find the run still under way.
    WriteMarlekSettings(folder, "CheckFreq=1000\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(folder.WaitForText("marlek.log", "End Event:  Mine", 20), 0u) << folder.Read("marlek.log");
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer));

    // As another program saves: its own copy of the event, and one more.
    const std::string theirs = folder.Read("events.edf") + Record("Theirs");
    folder.Write("events.edf.new", theirs);
    ASSERT_TRUE(::MoveFileExA(folder.Path("events.edf.new").c_str(), folder.Path("events.edf").c_str(),
                              MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
    EXPECT_TRUE(::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer));
    ASSERT_TRUE(marlek.WaitForExit(30000));

    const std::string log = folder.Read("marlek.log");
    EXPECT_FALSE(folder.Exists("events.edf.unsaved")) << log;
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find("Theirs\r\n"), std::string::npos) << log;
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    const std::string date = TwoDigits(today.wMonth) + "-" + TwoDigits(today.wDay) + "-" + std::to_string(today.wYear);
    EXPECT_NE(saved.find("\r\n" + date + "\r\n"), std::string::npos) << "the run made here was lost\n" << log << saved;
}

// A settings file that cannot be written: File Save shows the error in the
// error line, and Exit asks as it asks after a failed data save.
TEST(DataSafety, ASettingsFileThatCannotBeWrittenIsShownAndAskedAboutAtExit) {
    ProgramFolder folder;
    LayOut(folder, "Marlek.exe");
    ASSERT_TRUE(::SetFileAttributesA(folder.Path("marlek.ini").c_str(), FILE_ATTRIBUTE_READONLY));
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);

    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_FILE_SAVE, 0), 0);
    HWND errorLine = Descendant(window, IDC_ERROR_LINE);
    ASSERT_NE(errorLine, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return WindowTitle(errorLine).find("In Sub WriteSetup") != std::string::npos; }))
        << WindowTitle(errorLine);

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    HWND box = WaitForWindow(marlek.id(), "Exiting Tavrix Pro", 15000);
    ASSERT_NE(box, nullptr) << "Exit said nothing\n" << folder.Read("marlek.log");
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    ASSERT_TRUE(marlek.WaitForExit(30000));
    ::SetFileAttributesA(folder.Path("marlek.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(folder.Read("marlek.log").find("The settings were not saved to " + folder.Path("marlek.ini") +
                                             ": the user chose to exit without saving."),
              std::string::npos)
        << folder.Read("marlek.log");
}

}  // namespace
}  // namespace tavrix::e2e
