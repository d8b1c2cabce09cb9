// The real Marlek.exe with a small data file: the five columns show the
// events, a header click sorts them, Add and Save write one more event, Make
// Shortcut puts a link on the desktop, and Save As and Open go through the
// system's file dialogs.
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/password_file.h"
#include "e2e/marlek_window_test.h"
#include "mainwin/password_dialog_win32.h"
#include "mainwin/password_dialogs_win32.h"
#include "mainwin/tray_icon_win32.h"
#include "resource.h"
#include "win/shell_link_win32.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";
constexpr int kFields = 51;

struct FileEvent {
    const char* name;
    const char* type;
    const char* program;
};

std::string DataFile(const std::vector<FileEvent>& events) {
    std::string file = kHeader;
    for (const FileEvent& e : events) {
        for (int field = 0; field < kFields; ++field) {
            std::string value;
            switch (field) {
                case 0: value = e.name; break;
                case 2: value = e.program; break;
                case 5: value = "0111110*-0001001"; break;
                case 6: value = "09"; break;
                case 7: value = "00"; break;
                case 9: value = "off"; break;
                case 15: value = e.type; break;
                case 22: value = "00"; break;
                case 24: value = "Weekly"; break;
                default: break;
            }
            file += value + "\r\n";
        }
    }
    return file;
}

// The descriptions of the events in a saved data file.
std::vector<std::string> NamesIn(const std::string& file) {
    const std::vector<std::string> lines = LinesOf(file);
    std::vector<std::string> names;
    for (std::size_t i = 1; i < lines.size(); i += kFields) names.push_back(lines[i]);
    return names;
}


// Another process's list: only the wide messages carry its texts across.
std::vector<std::string> Rows(HWND list) {
    std::vector<std::string> rows;
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT r = 0; r < count; ++r) {
        const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(r), 0);
        std::wstring text(std::size_t(length > 0 ? length : 0) + 1, L'\0');
        ::SendMessageW(list, LB_GETTEXT, WPARAM(r), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::size_t(length > 0 ? length : 0));
        rows.push_back(Narrow(text));
    }
    return rows;
}

// Read without opening the file, so the program's replace of it is never refused.
long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class EventListE2E : public MarlekWindowTest {
protected:

    void Start(const std::vector<FileEvent>& events, const std::string& passwordFile = "",
               const std::string& settings = "") {
        folder.CopyProgram("Marlek.exe");
        if (!passwordFile.empty()) folder.Write("Marlek.pwd", passwordFile);
        folder.Write("events.edf", DataFile(events));
        WriteMarlekSettings(folder, "useTips=0\r\nEventSort=3\r\n" + settings);
        StartMarlek();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitUntil([&] { return Rows(List(3)).size() == events.size(); }))
            << "the # column shows " << Rows(List(3)).size() << " rows";
    }
    void TearDown() override {
        if (!window) return;
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(marlek->WaitForExit(30000)) << "Marlek did not end after WM_CLOSE";
    }
    HWND List(int column) const { return Descendant(window, kColumnListIds[column]); }
    // A dialog or message box of Marlek's.
    HWND Dialog(const std::string& title) const { return WaitForWindow(marlek->id(), title, 15000); }
    void Click(HWND dialog, int buttonId) const { ::SendMessageW(::GetDlgItem(dialog, buttonId), BM_CLICK, 0, 0); }
    // Types a name into a file dialog's name box and presses its OK button.
    void ChooseFile(const std::string& title, const std::string& name) const {
        HWND dialog = Dialog(title);
        ASSERT_NE(dialog, nullptr) << "no dialog \"" << title << "\"";
        HWND box = ::GetDlgItem(dialog, cmb13);  // the explorer dialog's name box
        if (!box) box = ::GetDlgItem(dialog, edt1);
        ASSERT_NE(box, nullptr);
        const std::wstring wide(name.begin(), name.end());
        ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        Click(dialog, IDOK);
    }
};

TEST_F(EventListE2E, ShowsSortsAddsAndSaves) {
    Start({{"Charlie", "Event", ""}, {"alpha", "Alarm", ""}, {"Bravo", "Task", ""}});
    EXPECT_EQ(Rows(List(3)), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Rows(List(0)), (std::vector<std::string>{"Charlie", "alpha", "Bravo"}));
    EXPECT_EQ(Rows(List(4)), (std::vector<std::string>(3, "Weekdays at 09:00:00")));
    EXPECT_EQ(Rows(List(2)), (std::vector<std::string>{"Event", "Alarm", "Task"}));
    EXPECT_EQ(Rows(List(1)), (std::vector<std::string>(3, "off")));

    HWND nameHeader = Descendant(window, IDC_COLUMN_HEAD_0);
    ASSERT_NE(nameHeader, nullptr);
    EXPECT_EQ(ControlText(nameHeader), "Description");
    ::SendMessageW(nameHeader, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Rows(List(0)).front() == "Bravo"; })) << Rows(List(0)).front();
    EXPECT_EQ(Rows(List(0)), (std::vector<std::string>{"Bravo", "Charlie", "alpha"}));
    EXPECT_EQ(Rows(List(3)), (std::vector<std::string>{"2", "0", "1"}));

    // Charlie (event 0) stays selected through the sort; Add puts the new
    // event after it in the file.
    const long long before = FileSize(folder.Path("events.edf"));
    Post(IDM_EVENT_ADD);
    Post(IDM_FILE_SAVE);
    ASSERT_TRUE(WaitUntil([&] { return FileSize(folder.Path("events.edf")) != before; })) << "not saved";
    // Replaced now; the replacing call may hold it a moment longer.
    const std::vector<std::string> saved{"Charlie", "New Event", "alpha", "Bravo"};
    EXPECT_TRUE(WaitUntil([&] { return NamesIn(folder.Read("events.edf")) == saved; }))
        << folder.Read("events.edf").size() << " bytes";
    EXPECT_EQ(Rows(List(0)), (std::vector<std::string>{"Bravo", "Charlie", "New Event", "alpha"}));
}

// Marlek's visible pop-up menu, when one is open.
HWND OpenMenuOf(DWORD processId) {
    for (HWND menu = ::FindWindowExA(nullptr, nullptr, "#32768", nullptr); menu;
         menu = ::FindWindowExA(nullptr, menu, "#32768", nullptr)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(menu, &owner);
        if (owner == processId && ::IsWindowVisible(menu)) return menu;
    }
    return nullptr;
}

// In the tray, the shell reports a right click on the icon as the press and
// then the release: the menu opens on the release.
TEST_F(EventListE2E, TrayIconMenuOpensOnTheRightButtonsRelease) {
    Start({{"Charlie", "Event", ""}}, "", "DoTBar=-1\r\n");
    ::PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); })) << "not in the tray";
    ::PostMessageA(window, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONDOWN);
    EXPECT_FALSE(WaitUntil([&] { return OpenMenuOf(marlek->id()) != nullptr; }, 1000)) << "a menu opened on the press";
    ::PostMessageA(window, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
    ASSERT_TRUE(WaitUntil([&] { return OpenMenuOf(marlek->id()) != nullptr; }, 5000)) << "no menu on the release";
    HWND menu = OpenMenuOf(marlek->id());
    for (int i = 0; i < 2 && menu; ++i) ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(marlek->id()) == nullptr; }, 5000)) << "Escape left it open";
}

// Locked at start without the edit commands: a posted Add changes nothing;
// Enter Password asks, the right password unlocks, and Add works again.
TEST_F(EventListE2E, LockedWindowRefusesAPostedAddUntilThePasswordIsEntered) {
    const std::string options[kPwdOptionCount] = {"True",    "Open4Me", "AlwFile", "DisEdit", "AlwRun",
                                                  "ShoData", "AlwSize", "ShoIcon", "AlwExit", "16"};
    std::string file;
    for (const std::string& o : options) file += KeyScramble(o) + "\r\n";
    Start({{"Charlie", "Event", ""}, {"alpha", "Alarm", ""}}, file);
    Post(IDM_EVENT_ADD);
    // Something posted after the Add is handled after it.
    Post(IDM_PASSWORD_ENTER);
    HWND question = Dialog("Password");
    ASSERT_NE(question, nullptr) << "Enter Password opened no password dialog";
    EXPECT_EQ(Rows(List(3)).size(), 2u) << "the locked window ran a posted Add";
    ::SendMessageW(::GetDlgItem(question, kPwdBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Open4Me"));
    Click(question, kPwdOk);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); })) << "the right password was not accepted";
    Post(IDM_EVENT_ADD);
    EXPECT_TRUE(WaitUntil([&] { return Rows(List(3)).size() == 3; })) << "Add after the unlock";

    // Unlocked, the Password menu's options write the file at their OK.
    Post(IDM_PASSWORD_OPTIONS);
    HWND pwdOptions = Dialog("Password Options");
    ASSERT_NE(pwdOptions, nullptr);
    Click(pwdOptions, kPwdOptBox + 2);  // Disable run (now) event
    Click(pwdOptions, kPwdOptOk);
    std::vector<std::string> lines;
    EXPECT_TRUE(WaitUntil([&] {
        lines.clear();
        const std::string bytes = folder.Read("Marlek.pwd");
        for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(KeyScramble(bytes.substr(start, end - start)));
        return lines.size() == 10 && lines[4] == "DisRun";
    })) << "the options file was not written";
    if (lines.size() == 10) {
        EXPECT_EQ(lines[3], "DisEdit");
        EXPECT_NE(lines[1], "Open4Me") << "the password is stored protected at the save";
    }
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Security event, access granted"), std::string::npos) << log;
    EXPECT_EQ(log.find("Open4Me"), std::string::npos) << "the password reached the log";
}

TEST_F(EventListE2E, MakeShortcutPutsALinkToTheSelectedEventOnTheDesktop) {
    Start({{"Charlie", "Event", "notepad.exe"}, {"alpha", "Alarm", ""}, {"Back:up/ nightly?", "Event", "notepad.exe"}});
    const auto desktop = win::DesktopDirectory();
    ASSERT_TRUE(desktop.has_value());
    const std::string linkPath = *desktop + "\\Backup nightly.lnk";
    ::DeleteFileA(linkPath.c_str());

    ::PostMessageW(List(0), WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(List(4), LB_GETCURSEL, 0, 0) == 2; }))
        << "the other lists follow the selection";
    Post(IDM_EVENT_SHORTCUT);
    // The link is written in place: read it once it reads whole.
    std::optional<win::ShellLink> link;
    EXPECT_TRUE(WaitUntil([&] { return (link = win::ReadShellLink(linkPath)).has_value(); })) << "no " << linkPath;
    ::DeleteFileA(linkPath.c_str());
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->target, folder.Path("Marlek.exe"));
    EXPECT_EQ(link->arguments, "/r2 /x");
}

TEST_F(EventListE2E, SaveAsAndOpenGoThroughTheFileDialogs) {
    Start({{"Charlie", "Event", ""}, {"alpha", "Alarm", ""}});
    folder.Write("other.edf", DataFile({{"Only", "Event", ""}}));

    Post(IDM_FILE_SAVE_AS);
    ChooseFile("Save Event Data File", "copy");
    ASSERT_TRUE(WaitUntil([&] { return folder.Exists("copy.edf"); })) << "the dialog did not add \".edf\"";
    const std::vector<std::string> copied{"Charlie", "alpha"};
    EXPECT_TRUE(WaitUntil([&] { return NamesIn(folder.Read("copy.edf")) == copied; }));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(Descendant(window, IDC_FILE_NAME_BOX)) == " copy.edf"; }));

    Post(IDM_FILE_OPEN);
    HWND question = Dialog("Save Changes");
    ASSERT_NE(question, nullptr) << "Open asks about saving first";
    Click(question, IDNO);
    ChooseFile("Open Event Data File", "other.edf");
    ASSERT_TRUE(WaitUntil([&] { return Rows(List(0)) == std::vector<std::string>{"Only"}; }))
        << Rows(List(0)).size() << " rows";
    EXPECT_EQ(ControlText(Descendant(window, IDC_FILE_NAME_BOX)), " other.edf");
}

// Properties on a Task event opens the task editor; a second opening that
// changes one box changes only that line of the saved file.
TEST_F(EventListE2E, TaskPropertiesChangeOnlyWhatWasEdited) {
    Start({{"Charlie", "Event", ""}, {"Bravo", "Task", ""}});
    ::PostMessageW(List(0), WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(List(4), LB_GETCURSEL, 0, 0) == 1; }));
    constexpr std::size_t kWindowLine = 1 + kFields + 28;  // fldTaskWindow of event 1
    auto editAndSave = [&](const wchar_t* title) {
        Post(IDM_EVENT_PROPERTIES);
        HWND dialog = Dialog("Task Properties");
        if (!dialog) return std::vector<std::string>{"no Task Properties"};
        ::SendMessageW(::GetDlgItem(dialog, IDC_TASK_WINDOW), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
        Click(dialog, IDOK);
        // The next opening must not find this dialog on its way out.
        WaitUntil([&] { return !::IsWindow(dialog); });
        Post(IDM_FILE_SAVE);
        const std::string wanted = Narrow(title);
        std::vector<std::string> saved;
        WaitUntil([&] {
            saved = LinesOf(folder.Read("events.edf"));
            return saved.size() > kWindowLine && saved[kWindowLine] == wanted;
        });
        return saved;
    };
    std::vector<std::string> first = editAndSave(L"Notepad");
    ASSERT_GT(first.size(), kWindowLine) << first.front();
    EXPECT_EQ(first[kWindowLine], "Notepad");
    std::vector<std::string> second = editAndSave(L"Calculator");
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second[kWindowLine], "Calculator");
    second[kWindowLine] = first[kWindowLine];
    EXPECT_EQ(second, first);
}

// Properties on a Multi event opens the multi-event editor; Add opens the
// event chooser over it, and OK with the chosen step changes only the step
// list's line of the saved file.
TEST_F(EventListE2E, MultiPropertiesAddAStepThroughTheChooser) {
    Start({{"Charlie", "Event", ""}, {"Bravo", "Multi", ""}});
    // The file as the program writes it unedited (its load fills some fields):
    // an event added and removed again, so that the save has a change to write.
    const std::string written = folder.Read("events.edf");
    Post(IDM_EVENT_ADD);
    Post(IDM_EVENT_REMOVE);
    Post(IDM_FILE_SAVE);
    std::string original;
    ASSERT_TRUE(WaitUntil([&] { return (original = folder.Read("events.edf")) != written; })) << "not saved";
    ::PostMessageW(List(0), WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(List(4), LB_GETCURSEL, 0, 0) == 1; }));
    Post(IDM_EVENT_PROPERTIES);
    HWND editor = Dialog("Multi-List Properties");
    ASSERT_NE(editor, nullptr) << "no Multi-List Properties";
    // Posted: the chooser's modal loop runs inside the click.
    ::PostMessageW(::GetDlgItem(editor, IDC_MULTI_STEP_ADD), BM_CLICK, 0, 0);
    HWND chooser = Dialog("Add to Event List");
    ASSERT_NE(chooser, nullptr) << "no Add to Event List";
    HWND events = ::GetDlgItem(chooser, IDC_CHOOSER_EVENTS);
    EXPECT_EQ(Rows(events), (std::vector<std::string>{"Charlie", "Bravo"}));
    ::SendMessageW(events, LB_SETCURSEL, 0, 0);
    ::SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_EVENTS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(events));
    Click(chooser, IDOK);
    HWND steps = ::GetDlgItem(editor, IDC_MULTI_STEPS);
    ASSERT_TRUE(WaitUntil([&] { return Rows(steps) == std::vector<std::string>{"Charlie"}; })) << Rows(steps).size();
    Click(editor, IDOK);
    Post(IDM_FILE_SAVE);
    constexpr std::size_t kStepsLine = 1 + kFields + 4;  // fldKeystrokes of event 1
    const std::string wanted = "<ML>0\xA4";
    std::vector<std::string> saved;
    ASSERT_TRUE(WaitUntil([&] {
        saved = LinesOf(folder.Read("events.edf"));
        return saved.size() > kStepsLine && saved[kStepsLine] == wanted;
    })) << "not saved";
    std::vector<std::string> before = LinesOf(original);
    ASSERT_EQ(saved.size(), before.size());
    before[kStepsLine] = wanted;
    // The two kind lists and the ask lists store the entries they open with.
    for (int field : {14, 27, 34, 35}) before[1 + kFields + std::size_t(field)] = "0";
    EXPECT_EQ(saved, before);
}

// Properties on a Backup event opens the backup editor, whose preview lists
// the source typed into it; a second opening that changes the source changes
// only that line of the saved file.
TEST_F(EventListE2E, BackupPropertiesListTheSourceAndChangeOnlyWhatWasEdited) {
    Start({{"Charlie", "Event", ""}, {"Bravo", "Backup", ""}});
    ::CreateDirectoryA(folder.Path("first").c_str(), nullptr);
    ::CreateDirectoryA(folder.Path("second").c_str(), nullptr);
    folder.Write("second\\one.txt", "1");
    folder.Write("second\\two.txt", "2");
    ::PostMessageW(List(0), WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(List(4), LB_GETCURSEL, 0, 0) == 1; }));
    constexpr std::size_t kSourceLine = 1 + kFields + 1;  // fldProgramDir of event 1
    auto editAndSave = [&](const std::string& source, const std::string& listing) {
        Post(IDM_EVENT_PROPERTIES);
        HWND dialog = Dialog("Backup Properties");
        if (!dialog) return std::vector<std::string>{"no Backup Properties"};
        const std::wstring wide(source.begin(), source.end());
        ::SendMessageW(::GetDlgItem(dialog, IDC_BACKUP_SOURCE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        if (!WaitUntil([&] { return ControlText(::GetDlgItem(dialog, IDC_BACKUP_LISTING_STATUS)) == listing; }))
            return std::vector<std::string>{"the preview shows \"" + ControlText(::GetDlgItem(dialog, IDC_BACKUP_LISTING_STATUS)) + "\""};
        Click(dialog, IDOK);
        Post(IDM_FILE_SAVE);
        std::vector<std::string> saved;
        WaitUntil([&] {
            saved = LinesOf(folder.Read("events.edf"));
            return saved.size() > kSourceLine && saved[kSourceLine] == source;
        });
        return saved;
    };
    std::vector<std::string> first = editAndSave(folder.Path("first"), "0 files selected");
    ASSERT_GT(first.size(), kSourceLine) << first.front();
    EXPECT_EQ(first[kSourceLine], folder.Path("first"));
    std::vector<std::string> second = editAndSave(folder.Path("second"), "2 files selected");
    ASSERT_EQ(second.size(), first.size()) << second.front();
    EXPECT_EQ(second[kSourceLine], folder.Path("second"));
    second[kSourceLine] = first[kSourceLine];
    EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace tavrix::e2e
