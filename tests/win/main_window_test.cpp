// frmEvent on a real desktop: its status lines, the clock, the tray icon, the
// close request with its question, closes inside nested message pumps, the
// end of the session and the accelerators.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/core_state.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/test_support.h"
#include "core/wait_seconds.h"
#include "mainwin/main_window_win32.h"
#include "mainwin/tray_icon_win32.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::MarlekResources;
using test::NoFiles;
using test::NoWindows;
using test::TextOf;

// The wall clock stands still where the test puts it; waits still measure
// real time, so a pumping wait ends.
class SteppingClock : public Clock {
public:
    // The value Now returns. Only Set changes it, so the clock label and logged times show exactly
    // what the test put there.
    LocalDateTime now;
    LocalDateTime Now() const override { return now; }
    // Real ticks, so PumpFor, PumpUntil and WaitSeconds still run out while the wall clock stands
    // still.
    std::uint64_t TickMs() const override { return ::GetTickCount64(); }
    // WeekdayOf fills the weekday from the date; that is where the weekday shown on the clock
    // label comes from.
    void Set(int y, int mo, int d, int h, int mi, int s) { now = LocalDateTime{y, mo, d, h, mi, s, 0, WeekdayOf(y, mo, d)}; }
};

// Asks the shell to change the tip of this window's icon. NIM_MODIFY fails for an icon the shell
// does not hold, so success means the icon is there. The V1 size uses the oldest layout of the
// structure, whose tip holds 64 characters.
bool IconShown(HWND window) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_TIP;
    return ::Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

// Every test builds the window over the fixture's core with a still clock and the real pump. Hooks
// record commands and dialogs instead of carrying them out.
class MainWindowTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    SteppingClock clock;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    NoWindows windows;
    NoFiles files;
    // Declared after dispatcher, windows and files, which it takes, so they are constructed before
    // it.
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    std::vector<int> commands;
    std::vector<MainDialog> dialogs;
    // Set by Create; TearDown closes the window if a test left it open.
    HWND hwnd = nullptr;

    void SetUp() override {
        // The menus come from the resources of a separate build. Without them every test stops
        // here, rather than failing on missing menu items.
        ASSERT_NE(MarlekResources(), nullptr) << "no menu resources: build Marlek first (error " << ::GetLastError() << ")";
        clock.Set(2026, 12, 15, 7, 13, 5);
        core.svc.clock = &clock;
        core.svc.pump = &pump;
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "event.edf";
        // No tips, and Confirm 0, so a close asks nothing unless a test sets Confirm.
        core.settings.useTips = false;
        core.settings.Confirm = 0;
        core.settings.MainLeft = 1500;
        core.settings.MainTop = 1500;
        // One event, whose description shows in the running-event question and in the saved data
        // file.
        core.EventTable.Replace(EventList(1, NewEventRecord()));
        core.EventTable.Edit(0)[fldDescription] = "Backup run";
        options.instance = ::GetModuleHandleA(nullptr);
        options.resources = MarlekResources();
        options.dueScan = &dueScan;
        // Commands that reach the program's own handling are recorded, not run. A command the
        // window refuses never appears here.
        options.hooks.command = [this](int id) { commands.push_back(id); };
        // Returns true for any dialog, which the password dialog counts as the right password.
        options.hooks.showDialog = [this](MainDialog d) {
            dialogs.push_back(d);
            return true;
        };
    }
    // Closes through the exit path so no window outlives its test; IsWindow skips tests that
    // already closed it.
    void TearDown() override {
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }

    void Create() {
        hwnd = CreateMainWindow(core, options);
        ASSERT_NE(hwnd, nullptr) << "error " << ::GetLastError();
        // Lets start-up messages be handled before the test looks, such as the first activation
        // that sends the start notice.
        PumpFor(50);
    }
    HWND Child(int id) const { return ::GetDlgItem(hwnd, id); }
    std::string Text(int id) const { return TextOf(Child(id)); }

    // MsgWaitForMultipleObjects with no handles sleeps at most 10 ms or until input arrives, so
    // the loop does not spin. The last PumpPending takes whatever came during the final wait.
    void PumpFor(DWORD ms) {
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (::GetTickCount64() < end) {
            pump.PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        pump.PumpPending();
    }
    // Tests done before each pump, so a condition already met returns at once. Gives false after
    // ms milliseconds, 3000 by default.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (!done()) {
            if (::GetTickCount64() >= end) return false;
            pump.PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }
    // Looks up the item by command id. GetMenuItemInfoA fails when the menu holds no item with
    // that id, so an item the window removed reads false.
    bool MenuHas(int id) const {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        return ::GetMenuItemInfoA(::GetMenu(hwnd), UINT(id), FALSE, &info) != FALSE;
    }
    bool Checked(int id) const {
        return (::GetMenuState(::GetMenu(hwnd), UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
};

TEST_F(MainWindowTest, LoadsWithItsStatusLinesAndMenus) {
    // An error naming MAPI, with MAPI notification set, makes the window show the crash line and
    // switch notification off.
    core.gErrorMessage = " Mapi Err: logon failed";
    core.settings.NotifyMode = "MAPI";
    // KeepLog 0 is what checks Log Off.
    core.settings.KeepLog = 0;
    Create();

    EXPECT_EQ(TextOf(hwnd), "Tavrix Professional");
    // A lookup by title alone must return this window.
    EXPECT_EQ(::FindWindowA(nullptr, "Tavrix Professional"), hwnd) << "the other programs find it by title";
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_FALSE(::GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX);
    EXPECT_EQ(Text(IDC_FILE_NAME_CAPTION), "File Name");
    EXPECT_EQ(Text(IDC_FILE_NAME_BOX), " event.edf");
    EXPECT_EQ(Text(IDC_DATE_TIME_CAPTION), " Date/Time");
    EXPECT_EQ(Text(IDC_ERROR_LINE),
              "MAPI notification crashed QV on last run, notification has been turned off. ->Double click to remove this message<-");
    EXPECT_EQ(core.settings.NotifyMode, "") << "notification switched off";
    EXPECT_EQ(Text(IDC_ACTIVITY_LINE), "");
    EXPECT_TRUE(::IsWindowVisible(Child(IDC_HELP_BAR)));
    EXPECT_TRUE(::IsWindowVisible(Child(IDC_ERROR_LINE)));
    EXPECT_EQ(Text(IDC_EDIT_EVENT_BUTTON), "&Edit Event");
    EXPECT_EQ(Text(IDC_RUN_NOW_BUTTON), "&Run Now");
    EXPECT_EQ(Text(IDC_EXIT_BUTTON), "E&xit");
    ASSERT_NE(Child(IDC_ZIP_NAME_BOX), nullptr);
    EXPECT_FALSE(::IsWindowVisible(Child(IDC_ZIP_NAME_BOX))) << "the zip progress box is hidden";
    EXPECT_TRUE(::IsWindowVisible(Child(IDC_EVENT_LIST_FRAME)));

    EXPECT_TRUE(MenuHas(IDM_FILE_EXIT));
    EXPECT_FALSE(MenuHas(IDM_OPTIONS_REMOTE)) << "Remote is for Windows 2000/XP only";
    // The runner program is absent from the folder, so Exit to runner is removed from the menu.
    EXPECT_FALSE(MenuHas(IDM_FILE_EXIT_TO_RUNNER)) << "no wexlo.exe beside the program";
    EXPECT_TRUE(Checked(IDM_START_NORMAL));
    EXPECT_FALSE(Checked(IDM_START_MINIMIZED));
    EXPECT_TRUE(Checked(IDM_OPTIONS_LOG_OFF));
    EXPECT_TRUE(Checked(IDM_RUNNER_DONT_LOAD));

    // The status lines stack at the foot of the client area.
    RECT client, label2, label3, frame;
    ::GetClientRect(hwnd, &client);
    ::GetWindowRect(Child(IDC_HELP_BAR), &label2);
    ::GetWindowRect(Child(IDC_ACTIVITY_LINE), &label3);
    ::GetWindowRect(Child(IDC_EVENT_LIST_FRAME), &frame);
    // GetWindowRect gives screen coordinates, so the foot of the client area is turned into them.
    // Each line ends 4 pixels above whatever lies below it.
    POINT foot{0, client.bottom};
    ::ClientToScreen(hwnd, &foot);
    EXPECT_EQ(label2.bottom, foot.y - 4);
    EXPECT_EQ(label3.bottom, label2.top - 4);
    EXPECT_EQ(frame.bottom, label3.top - 4);
}

TEST_F(MainWindowTest, RunnerProgramBesideItKeepsExitToBrastel) {
    // An empty file is enough: only the runner program's presence is looked at.
    f.folder.Write("wexlo.exe", "");
    // LoadOpt 2 is the service mode, as the start-up item cases map it.
    core.settings.LoadOpt = 2;
    core.settings.WindowStyle = "normal";
    Create();
    EXPECT_TRUE(MenuHas(IDM_FILE_EXIT_TO_RUNNER));
    EXPECT_TRUE(Checked(IDM_RUNNER_LOAD_AS_SERVICE));
    EXPECT_TRUE(Checked(IDM_START_NORMAL)) << "\"normal\" in any case";
    EXPECT_TRUE(Checked(IDM_OPTIONS_LOG_ON));
}

// Each start-up item hands its own mode to the runner's set-up, stores it and
// is the one item checked; a mode the set-up refuses changes nothing.
TEST_F(MainWindowTest, StartupItemsSetTheirOwnMode) {
    std::vector<int> asked;
    bool accept = true;
    // The runner's set-up is a hook here; accept decides whether it takes the mode.
    options.hooks.setStartupMode = [&](int mode) {
        asked.push_back(mode);
        return accept;
    };
    Create();
    const int items[] = {IDM_RUNNER_DONT_LOAD, IDM_RUNNER_LOAD_AT_STARTUP, IDM_RUNNER_LOAD_AS_SERVICE};
    const struct {
        int item;
        int mode;
    } cases[] = {{IDM_RUNNER_LOAD_AS_SERVICE, 2}, {IDM_RUNNER_LOAD_AT_STARTUP, 1}, {IDM_RUNNER_DONT_LOAD, 0}};
    for (const auto& c : cases) {
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(c.item, 0), 0);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.mode) << "item " << c.item;
        EXPECT_EQ(core.settings.LoadOpt, c.mode) << "item " << c.item;
        for (int item : items) EXPECT_EQ(Checked(item), item == c.item) << "item " << c.item << ", shown " << item;
    }
    // The last case left mode 0. A refused service mode must keep that mode and its check mark.
    accept = false;
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_RUNNER_LOAD_AS_SERVICE, 0), 0);
    EXPECT_EQ(asked.back(), 2);
    EXPECT_EQ(core.settings.LoadOpt, 0) << "a refused mode is not stored";
    EXPECT_TRUE(Checked(IDM_RUNNER_DONT_LOAD));
    EXPECT_FALSE(Checked(IDM_RUNNER_LOAD_AS_SERVICE));
}

TEST_F(MainWindowTest, StopHelpHidesTheHelpBarAndTheErrorLine) {
    // StopHelp -1 hides both lines from the start.
    core.settings.StopHelp = -1;
    Create();
    EXPECT_FALSE(::IsWindowVisible(Child(IDC_HELP_BAR)));
    EXPECT_FALSE(::IsWindowVisible(Child(IDC_ERROR_LINE)));
}

TEST_F(MainWindowTest, ClockLabelTicks) {
    Create();
    // The label shows the clock's time with two spaces before the hour. It is filled on a tick,
    // hence the wait.
    ASSERT_TRUE(PumpUntil([&] { return Text(IDC_DATE_TIME_BOX) == " Tue, 12/15/2026  07:13:05"; }))
        << "clock shows \"" << Text(IDC_DATE_TIME_BOX) << "\"";
    // Moving the still clock on one second must reach the label at a later tick.
    clock.Set(2026, 12, 15, 7, 13, 6);
    EXPECT_TRUE(PumpUntil([&] { return Text(IDC_DATE_TIME_BOX) == " Tue, 12/15/2026  07:13:06"; }))
        << "clock shows \"" << Text(IDC_DATE_TIME_BOX) << "\"";
}

TEST_F(MainWindowTest, WindowIsPlacedOnScreenWhateverIsStored) {
    // A left edge far off screen, a top above it, a width wider than any screen and a small
    // height. The window must still land inside the primary work area.
    core.settings.MainLeft = 9.9e7;
    core.settings.MainTop = -5000;
    core.settings.MainWidth = 90000;
    core.settings.MainHeight = 3000;
    Create();
    RECT r;
    ::GetWindowRect(hwnd, &r);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoA(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    EXPECT_GE(r.left, info.rcWork.left);
    EXPECT_GE(r.top, info.rcWork.top);
    EXPECT_LE(r.right, info.rcWork.right);
    EXPECT_LE(r.bottom, info.rcWork.bottom);
    // 300 pixels are the 4500 twips of the height check below, at 15 twips to a pixel.
    EXPECT_EQ(r.bottom - r.top, 300) << "raised to the minimum height";

    ::SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(hwnd, &r);
    // 6550 twips at 15 to a pixel are 436.7, so 437.
    EXPECT_GE(r.right - r.left, 437) << "no narrower than 6550 twips";
    EXPECT_GE(r.bottom - r.top, 300) << "no lower than 4500 twips";
}

TEST_F(MainWindowTest, MinimisingWithDoTBarHidesToTheTrayAndDoubleClickRestores) {
    core.settings.DoTBar = -1;
    Create();
    // The tray needs a task bar; without one there is nowhere to show the icon.
    ASSERT_TRUE(TaskbarExists());
    ::ShowWindow(hwnd, SW_MINIMIZE);
    PumpFor(50);
    EXPECT_TRUE(core.mainWindow.gTrayIconShown);
    EXPECT_TRUE(IconShown(hwnd));
    EXPECT_FALSE(::IsWindowVisible(hwnd)) << "hidden to the tray";

    ::SendMessageA(hwnd, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDBLCLK);
    PumpFor(50);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_FALSE(::IsIconic(hwnd));
    EXPECT_FALSE(core.mainWindow.gTrayIconShown);
    EXPECT_FALSE(IconShown(hwnd)) << "the icon goes when the window comes back";
}

// The items of the pop-up menu that opens while the action runs, read from
// inside the menu's own loop; empty when none opened.
std::vector<std::string> PopupMenuDuring(const std::function<void()>& action) {
    // Static because the timer callback is a lambda without captures, turned into a plain
    // TIMERPROC; it is cleared on each call.
    static std::vector<std::string> items;
    items.clear();
    // A thread timer with no window. The menu's own modal loop dispatches its WM_TIMER, so the
    // callback runs while the menu is open.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        // #32768 is the system class of menu windows. The visibility check skips ticks before the
        // menu opens, and EndMenu closes it so the action can return.
        HWND menuWindow = ::FindWindowA("#32768", nullptr);
        if (!menuWindow || !::IsWindowVisible(menuWindow)) return;
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
        for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
            char text[64] = {};
            ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
        }
        ::EndMenu();
    });
    action();
    ::KillTimer(nullptr, timer);
    return items;
}

TEST_F(MainWindowTest, TrayIconMenuOpensWhenTheRightButtonComesUp) {
    core.settings.DoTBar = -1;
    Create();
    ::ShowWindow(hwnd, SW_MINIMIZE);
    PumpFor(50);
    ASSERT_TRUE(core.mainWindow.gTrayIconShown);
    // As the shell reports a right click on the icon: the press, then the release.
    const auto onPress = PopupMenuDuring([&] {
        ::PostMessageA(hwnd, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONDOWN);
        PumpFor(300);
    });
    EXPECT_TRUE(onPress.empty()) << "a menu opened on the press";
    const auto onRelease = PopupMenuDuring([&] {
        ::PostMessageA(hwnd, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
        PumpFor(300);
    });
    // A separator reads as an empty caption.
    EXPECT_EQ(onRelease, (std::vector<std::string>{"About", "Restore", "Secure", "", "Exit"}));
}

TEST_F(MainWindowTest, RefusedIconLeavesTheWindowOnTheTaskBarUntilATickGetsItIn) {
    core.settings.DoTBar = -1;
    Create();
    // The shell refuses a second icon with the same window and number.
    NOTIFYICONDATAA taken{};
    taken.cbSize = NOTIFYICONDATAA_V1_SIZE;
    taken.hWnd = hwnd;
    taken.uID = kTrayIconId;
    // Added first under this window and number, this icon makes the window's own add fail.
    ASSERT_TRUE(::Shell_NotifyIconA(NIM_ADD, &taken));
    ::ShowWindow(hwnd, SW_MINIMIZE);
    PumpFor(300);
    EXPECT_FALSE(core.mainWindow.gTrayIconShown);
    EXPECT_TRUE(::IsWindowVisible(hwnd)) << "hidden without an icon, it could never come back";
    EXPECT_TRUE(::IsIconic(hwnd));

    ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &taken));
    // Once the blocking icon is deleted, a tick adds the window's icon and hides the window.
    EXPECT_TRUE(PumpUntil([&] { return core.mainWindow.gTrayIconShown; })) << "the tick adds the icon again";
    EXPECT_FALSE(::IsWindowVisible(hwnd));
}

TEST_F(MainWindowTest, WithoutDoTBarMinimisingStaysOnTheTaskBar) {
    core.settings.DoTBar = 0;
    Create();
    ::ShowWindow(hwnd, SW_MINIMIZE);
    PumpFor(300);  // ticks too must not add the icon
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsIconic(hwnd));
    EXPECT_FALSE(core.mainWindow.gTrayIconShown);
    EXPECT_FALSE(IconShown(hwnd));
}

TEST_F(MainWindowTest, IconComesBackWhenTheShellRestarts) {
    core.settings.DoTBar = -1;
    Create();
    ::ShowWindow(hwnd, SW_MINIMIZE);
    PumpFor(50);
    ASSERT_TRUE(IconShown(hwnd));
    // A restarted shell has forgotten every icon.
    NOTIFYICONDATAA gone{};
    gone.cbSize = NOTIFYICONDATAA_V1_SIZE;
    gone.hWnd = hwnd;
    gone.uID = kTrayIconId;
    ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &gone));
    ::SendMessageA(hwnd, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    // TaskbarCreated is the registered message a restarted shell broadcasts; sending it makes the
    // window add its icon again while staying hidden.
    EXPECT_TRUE(IconShown(hwnd));
    EXPECT_TRUE(core.mainWindow.gTrayIconShown);
    EXPECT_FALSE(::IsWindowVisible(hwnd)) << "still in the tray";

    // A long activity line makes a long tip; the shell takes it cut.
    ::SetWindowTextA(Child(IDC_ACTIVITY_LINE), std::string(150, 'x').c_str());
    EXPECT_TRUE(IconShown(hwnd));
}

TEST_F(MainWindowTest, CloseWithConfirmAsksAndNoKeepsItOpen) {
    // Confirm 1 makes a close ask first.
    core.settings.Confirm = 1;
    Create();
    f.prompt.answers = {PromptAnswer::No};
    ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpFor(50);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, " Exit Program?");
    EXPECT_EQ(f.prompt.asked[0].title, "Exiting Tavrix Pro");
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(core.gExiting);
    EXPECT_FALSE(f.folder.Exists("marlek.ini")) << "a refused close saves nothing";

    f.prompt.answers = {PromptAnswer::Yes};
    ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpFor(50);
    EXPECT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(core.gExiting);
    EXPECT_TRUE(core.startup.gSavedAtExit);
    EXPECT_TRUE(f.folder.Exists("marlek.ini"));
    EXPECT_NE(f.folder.Read("event.edf").find("Backup run"), std::string::npos);
}

TEST_F(MainWindowTest, StartAndEndAreNotifiedAsSystemEvents) {
    core.settings.NotifyMode = "TEXT";
    // With these notification settings, start and end are sent as system events.
    core.settings.NotifyFlags = "0010";
    std::vector<std::string> sent;
    // Records subject and body at the moment each notice is sent.
    options.hooks.sendNotification = [&] { sent.push_back(core.notice.gNotifySubject + "|" + core.notice.gNotifyBody); };
    Create();
    ASSERT_EQ(sent.size(), 1u) << "at the first activation";
    EXPECT_EQ(sent[0], "QV Notify: System Event|12/15/2026 at 7:13:05 AM: Tavrix Startup");
    ::SendMessageA(hwnd, WM_CLOSE, 0, 0);
    // WM_CLOSE was sent, not posted, so the window had unloaded and sent its end notice before
    // SendMessageA returned. The still clock gives both notices the same time.
    ASSERT_EQ(sent.size(), 2u) << "at unload";
    EXPECT_EQ(sent[1], "QV Notify: System Event|12/15/2026 at 7:13:05 AM: Tavrix Shutdown");
}

TEST_F(MainWindowTest, ExitToBrastelNeedsTheRunnerProgram) {
    Create();
    ::SendMessageA(hwnd, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    EXPECT_TRUE(::IsWindow(hwnd)) << "no wexlo.exe: the hidden item's command does nothing";
    EXPECT_FALSE(core.startup.gExitToRunner);
}

TEST_F(MainWindowTest, ExitToBrastelNeverAsks) {
    f.folder.Write("wexlo.exe", "");
    // Confirm 15 makes File Exit ask. With no answer queued, the prompt's reply keeps the window,
    // as the next check shows.
    core.settings.Confirm = 15;
    Create();
    ::SendMessageA(hwnd, WM_COMMAND, IDM_FILE_EXIT, 0);
    EXPECT_EQ(f.prompt.asked.size(), 1u) << "Exit asks with bit 1 set";
    ASSERT_TRUE(::IsWindow(hwnd)) << "and No keeps the window";
    ::SendMessageA(hwnd, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    EXPECT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_TRUE(core.startup.gExitToRunner);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(MainWindowTest, CloseInsideANestedPumpIsCarriedOutWhenThePumpReturns) {
    bool openWhilePumping = false;
    // Run Now's hook posts a close and pumps, as a running command does. The window must stay
    // until the command returns, and only then close.
    options.hooks.runNow = [&](const EventRef&) {
        ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        PumpFor(200);
        openWhilePumping = ::IsWindow(hwnd) != FALSE;
    };
    Create();
    ::SendMessageA(hwnd, WM_COMMAND, IDM_EVENT_RUN, 0);
    EXPECT_TRUE(openWhilePumping) << "destroyed under the running command";
    EXPECT_FALSE(::IsWindow(hwnd)) << "the recorded close was not carried out";
    EXPECT_TRUE(core.startup.gSavedAtExit);
}

TEST_F(MainWindowTest, CloseDuringARunningEventAsksThenWaitsForTheRun) {
    // Event 0 is the running one, so its description appears in the question.
    core.scheduler.mRunningIndex = 0;
    bool openAfterWait = false;
    ULONGLONG waited = 0;
    options.hooks.runNow = [&](const EventRef&) {
        core.scheduler.mRunInProgress = true;
        ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        const ULONGLONG start = ::GetTickCount64();
        // WaitSeconds pumps, so the posted close is asked about inside it; the Yes ends the wait
        // long before its 5 seconds.
        WaitSeconds(core, pump, 5);
        waited = ::GetTickCount64() - start;
        openAfterWait = ::IsWindow(hwnd) != FALSE;
        core.scheduler.mRunInProgress = false;
    };
    Create();
    f.prompt.answers = {PromptAnswer::Yes};
    ::SendMessageA(hwnd, WM_COMMAND, IDM_EVENT_RUN, 0);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text,
              "Tavrix Pro is running Backup run\r\rExiting will terminate this event.  Are you sure you want to exit?");
    EXPECT_TRUE(openAfterWait);
    EXPECT_LT(waited, 4000u) << "the accepted exit cuts the run's wait short";
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(MainWindowTest, NoCloseUnderAnOpenDialog) {
    bool openUnderDialog = false;
    options.hooks.showDialog = [&](MainDialog d) {
        dialogs.push_back(d);
        // A modal dialog disables its owner and pumps.
        ::EnableWindow(hwnd, FALSE);
        ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        PumpFor(150);
        openUnderDialog = ::IsWindow(hwnd) != FALSE;
        ::EnableWindow(hwnd, TRUE);
        return true;
    };
    Create();
    ::SendMessageA(hwnd, WM_COMMAND, IDM_HELP_ABOUT, 0);
    EXPECT_TRUE(openUnderDialog);
    // The close recorded under the dialog is carried out once the dialog has returned.
    EXPECT_FALSE(::IsWindow(hwnd));
}

// The system asks from a thread of its own and waits for the answer, then
// says whether the session ends; this thread pumps meanwhile, as the program
// does inside a running command.
struct SystemEndSession {
    LPARAM queryFlags = 0;  // the question's flags, sent only when `ask`
    bool ask = true;
    // The wParam of WM_ENDSESSION: TRUE when the session ends, FALSE when it was called off.
    WPARAM ending = TRUE;
    LPARAM endFlags = 0;
};

// SendMessageA from the other thread blocks until this thread retrieves messages. QS_SENDMESSAGE
// wakes the wait when such a message is waiting. The thread writes answered, which is read only
// after join.
bool SendFromAnotherThread(HWND hwnd, const SystemEndSession& s, Win32MessagePump& pump) {
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread system([&] {
        if (s.ask) answered = ::SendMessageA(hwnd, WM_QUERYENDSESSION, 0, s.queryFlags) != 0;
        ::SendMessageA(hwnd, WM_ENDSESSION, s.ending, s.endFlags);
        done = true;
    });
    while (!done) {
        pump.PumpPending();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT | QS_SENDMESSAGE);
    }
    system.join();
    return answered;
}

TEST_F(MainWindowTest, EndOfSessionSavesAtOnceAndAsksNothing) {
    core.settings.Confirm = 15;
    bool savedInside = false, openInside = false, answered = false;
    options.hooks.runNow = [&](const EventRef&) {
        // Default values: the system asks with flags 0, then says the session ends.
        answered = SendFromAnotherThread(hwnd, {}, pump);
        // Both files must exist before the WM_ENDSESSION send returns, since the session may end
        // right after it.
        savedInside = f.folder.Exists("marlek.ini") && f.folder.Exists("event.edf");
        openInside = ::IsWindow(hwnd) != FALSE;
    };
    Create();
    ::SendMessageA(hwnd, WM_COMMAND, IDM_EVENT_RUN, 0);
    EXPECT_TRUE(answered) << "the question is answered yes";
    EXPECT_TRUE(savedInside) << "saved before WM_ENDSESSION returned";
    EXPECT_TRUE(openInside) << "not destroyed under the running command";
    EXPECT_TRUE(f.prompt.asked.empty());
    EXPECT_FALSE(::IsWindow(hwnd));
}

// An end of the session that the system did not ask about first closes
// nothing and saves nothing, locked or not.
TEST_F(MainWindowTest, EndOfSessionWithoutTheSystemsQuestionEndsNothing) {
    Create();
    struct Case {
        const char* what;
        std::function<void()> send;
    } const cases[] = {
        {"posted alone", [&] { ::PostMessageA(hwnd, WM_ENDSESSION, TRUE, 0); }},
        {"posted after a posted question",
         [&] {
             ::PostMessageA(hwnd, WM_QUERYENDSESSION, 0, 0);
             ::PostMessageA(hwnd, WM_ENDSESSION, TRUE, 0);
         }},
        {"sent from this thread after its question",
         [&] {
             ::SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0);
             ::SendMessageA(hwnd, WM_ENDSESSION, TRUE, 0);
         }},
        {"another session end than the one asked about",
         [&] { SendFromAnotherThread(hwnd, {ENDSESSION_LOGOFF, true, TRUE, 0}, pump); }},
        {"sent without a question", [&] { SendFromAnotherThread(hwnd, {0, false}, pump); }},
        {"the asked end was called off, then one more end",
         [&] {
             // The asked end is called off with FALSE; the next end then comes with no question of
             // its own.
             SendFromAnotherThread(hwnd, {0, true, FALSE, 0}, pump);
             SendFromAnotherThread(hwnd, {0, false}, pump);
         }},
    };
    for (const Case& c : cases) {
        // Every case runs on the same window, and none of them may save anything.
        c.send();
        PumpFor(100);
        EXPECT_TRUE(::IsWindow(hwnd)) << c.what;
        EXPECT_FALSE(f.folder.Exists("event.edf")) << c.what << ": saved";
        // A destroyed window would leave the later cases meaningless, so the loop stops.
        if (!::IsWindow(hwnd)) return;
    }
}

TEST_F(MainWindowTest, LockedRestoreAsksForThePasswordOutsideTheResize) {
    core.password.gLocked = true;
    // Slot 1 holds the password, as the Secure tests show by emptying it; slot 6 is set to
    // DisSize.
    core.password.gPwdOptions[0] = "True";
    core.password.gPwdOptions[1] = "Secret42";
    core.password.gPwdOptions[6] = "DisSize";
    core.settings.DoTBar = 0;
    core.startup.gStartingUp = true;  // as the program starts: nothing is asked yet
    Create();
    core.startup.gStartingUp = false;
    EXPECT_TRUE(::IsIconic(hwnd)) << "a locked window starts minimised";
    EXPECT_TRUE(dialogs.empty());
    ::ShowWindow(hwnd, SW_RESTORE);
    // ShowWindow sends the restore synchronously. The password question must not open from within
    // that resize, only once messages are pumped afterwards.
    EXPECT_TRUE(dialogs.empty()) << "opened from inside the resize handler";
    EXPECT_TRUE(::IsIconic(hwnd)) << "a locked window stays minimised";
    PumpFor(50);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], MainDialog::GetPassword);
    // The default dialog hook returns true, which counts as the right password.
    EXPECT_FALSE(core.password.gLocked) << "the password was accepted";
    EXPECT_FALSE(::IsIconic(hwnd));
}

// Marlek.pwd reads as empty: locked, but no password could open it. The
// window is not minimised at every restore to ask in vain; it stays locked
// with the events hidden, and says once how the options are reset.
TEST_F(MainWindowTest, ALockWithNoWayOutSaysHowToResetInsteadOfAskingAgainAndAgain) {
    // An empty password file: ProtectionOnAtStartup still reports a lock, yet there is no password
    // to enter.
    f.folder.Write("Marlek.pwd", "");
    LoadPasswordFile(core);
    core.password.gLocked = ProtectionOnAtStartup(core);
    ASSERT_TRUE(core.password.gLocked);
    core.settings.DoTBar = 0;
    core.startup.gStartingUp = true;
    Create();
    core.startup.gStartingUp = false;
    // A restore on its own, then one after a minimise; both must stand.
    PumpFor(100);
    ::ShowWindow(hwnd, SW_RESTORE);
    PumpFor(100);
    ::ShowWindow(hwnd, SW_MINIMIZE);
    ::ShowWindow(hwnd, SW_RESTORE);
    PumpFor(100);
    EXPECT_FALSE(::IsIconic(hwnd)) << "a restore is not undone";
    EXPECT_TRUE(dialogs.empty()) << "no password question that cannot succeed";
    EXPECT_TRUE(core.password.gLocked);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_EVENT_LIST_FRAME))) << "the events stay hidden";
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    // Said once in all through the prompt, and logged with the way to reset the options.
    EXPECT_EQ(f.prompt.asked[0].text, LockNoWayOutText(core));
    const std::string log = f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : "";
    EXPECT_NE(log.find("Password options cannot be read"), std::string::npos) << log;
    EXPECT_NE(log.find("Marlek.pdf"), std::string::npos) << log;
}

TEST_F(MainWindowTest, LockedWindowRefusesPostedCommandsItsSlotsForbidUntilThePasswordIsAccepted) {
    core.password.gLocked = true;
    // Ten slots. AlwFile lets File Open through, while DisEdit greys Add and disables Edit Event.
    core.password.gPwdOptions = {"True", "open sesame", "AlwFile", "DisEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                        "AlwExit", "8"};
    bool accept = false;
    options.hooks.showDialog = [&](MainDialog d) {
        dialogs.push_back(d);
        // Only the password dialog can accept, and only once accept is set.
        return d == MainDialog::GetPassword && accept;
    };
    Create();
    auto grey = [&](int id) { return (::GetMenuState(::GetMenu(hwnd), UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_TRUE(grey(IDM_EVENT_ADD));
    EXPECT_FALSE(grey(IDM_FILE_OPEN));
    EXPECT_FALSE(::IsWindowEnabled(Child(IDC_EDIT_EVENT_BUTTON))) << "Properties";
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_EVENT_ADD, 0), 0);
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_OPTIONS, 0), 0);
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_FILE_OPEN, 0), 0);
    // The commands are posted straight to the window, as a greyed item could never send them. The
    // window must still refuse the two its slots forbid.
    PumpFor(100);
    EXPECT_EQ(commands, std::vector<int>{IDM_FILE_OPEN}) << "a greyed item's posted command still arrives";

    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_ENTER, 0), 0);
    PumpFor(100);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(core.password.gLocked) << "refused";
    EXPECT_TRUE(grey(IDM_EVENT_ADD)) << "a refused password applies the lock again";

    accept = true;
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_ENTER, 0), 0);
    PumpFor(100);
    EXPECT_FALSE(core.password.gLocked);
    EXPECT_FALSE(grey(IDM_EVENT_ADD));
    // Unlocked, Enter Pwd is greyed instead.
    EXPECT_TRUE(grey(IDM_PASSWORD_ENTER));
    EXPECT_TRUE(::IsWindowEnabled(Child(IDC_EDIT_EVENT_BUTTON)));
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_EVENT_ADD, 0), 0);
    PumpFor(100);
    EXPECT_EQ(commands, (std::vector<int>{IDM_FILE_OPEN, IDM_EVENT_ADD}));

    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_SECURE, 0), 0);
    // Confirm is 0, so Secure locks without asking.
    PumpFor(100);
    EXPECT_TRUE(core.password.gLocked) << "Secure locks at once when Confirm does not ask";
    EXPECT_TRUE(grey(IDM_EVENT_ADD));
}

// With no password set, a secured window could never be opened again: Secure
// (menu or tray, asked first or not) locks nothing and says to set one.
TEST_F(MainWindowTest, SecureWithoutAPasswordLocksNothingAndSaysToSetOneFirst) {
    // Slot 0 is False; slot 1, the password, is set to empty or blank in the loop.
    core.password.gPwdOptions = {"False", "", "AlwFile", "DisEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon", "DisExit", "8"};
    Create();
    int asked = 0;
    // A blank password counts as none, just as an empty one does.
    for (const char* none : {"", " "}) {
        core.password.gPwdOptions[1] = none;
        for (int command : {IDM_PASSWORD_SECURE, IDM_TRAY_SECURE}) {
            // Confirm 4 and 0 cover Secure with its question and without; the outcome is the same
            // message either way.
            for (long confirm : {0L, 4L}) {
                core.settings.Confirm = confirm;
                ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
                EXPECT_FALSE(core.password.gLocked) << command << " with the password \"" << none << "\"";
                // Each of the 2 × 2 × 2 = 8 runs adds exactly one prompt.
                ASSERT_EQ(f.prompt.asked.size(), std::size_t(++asked));
                EXPECT_EQ(f.prompt.asked.back().title, "Enable Password Protection");
                EXPECT_NE(f.prompt.asked.back().text.find("No password has been set"), std::string::npos);
            }
        }
    }
    core.password.gPwdOptions[1] = "open sesame";
    core.settings.Confirm = 0;
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_SECURE, 0), 0);
    EXPECT_TRUE(core.password.gLocked) << "with a password Secure locks";
    // With a password and Confirm 0, locking adds no prompt.
    EXPECT_EQ(f.prompt.asked.size(), std::size_t(asked));
}

// Without "ShoIcon" the lock hides the window itself, never another window
// that carries its title; Enter Pwd from the tray brings it back.
TEST_F(MainWindowTest, LockWithoutShoIconHidesItsOwnWindowOnlyAndEnterPwdShowsIt) {
    // A visible popup with the main window's title, so a lookup by title would find the wrong
    // window.
    HWND decoy = ::CreateWindowExA(0, "STATIC", "Tavrix Professional", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr,
                                   nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(decoy, nullptr);
    // HidIcon in slot 7 makes the lock hide the window outright.
    core.password.gPwdOptions = {"False", "open sesame", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "HidIcon",
                        "AlwExit", "8"};
    bool accept = false;
    options.hooks.showDialog = [&](MainDialog d) {
        dialogs.push_back(d);
        return d == MainDialog::GetPassword && accept;
    };
    Create();
    ASSERT_TRUE(::IsWindowVisible(hwnd));
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_PASSWORD_SECURE, 0), 0);
    EXPECT_TRUE(core.password.gLocked);
    EXPECT_FALSE(::IsWindowVisible(hwnd)) << "hidden altogether";
    EXPECT_TRUE(::IsWindowVisible(decoy)) << "another window with the title was hidden";
    accept = true;
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_TRAY_ENTER_PASSWORD, 0), 0);
    EXPECT_FALSE(core.password.gLocked);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsWindowVisible(decoy));
    ::DestroyWindow(decoy);
}

// The focused edit box is a child of the main window. Delete there must edit text and not reach
// the list's Clear accelerator.
TEST_F(MainWindowTest, ListAcceleratorsLeaveAFocusedTextBoxAlone) {
    Create();
    HWND edit = ::CreateWindowExA(0, "EDIT", "text", WS_CHILD | WS_VISIBLE, 10, 100, 80, 20, hwnd, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    ::SetFocus(edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_DELETE, 0);
    PumpFor(50);
    EXPECT_TRUE(commands.empty()) << "Del in a text box cleared the event";

    ::SetFocus(hwnd);
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_DELETE, 0);
    // With focus on the window itself, Delete is the Clear accelerator.
    PumpFor(50);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], IDM_EVENT_CLEAR);
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_INSERT, 0);
    PumpFor(50);
    EXPECT_EQ(commands.size(), 1u) << "Ins without Shift is no accelerator";
}

TEST_F(MainWindowTest, StatusLinesAnswerThePointer) {
    core.gErrorMessage = " Error #53 File not found In Sub RunEvent";
    Create();
    ::SendMessageA(Child(IDC_HELP_BAR), WM_MOUSEMOVE, 0, 0);
    // A pointer move over a status line writes that line's help into the help bar; a move over the
    // main window clears it.
    EXPECT_EQ(Text(IDC_HELP_BAR),
              "This box shows the last error incurred when running an event.  Messages will remain until you "
              "double-click to remove them.");
    // A running transfer changes both what the activity line explains and what its double click
    // does.
    core.engine.gTransferRunning = true;
    ::SendMessageA(Child(IDC_ACTIVITY_LINE), WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(Text(IDC_HELP_BAR), "Tavrix Pro is currently running a file transfer. Double click to cancel.");
    ::SendMessageA(hwnd, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(Text(IDC_HELP_BAR), "");

    // Yes to the Terminate Download question.
    f.prompt.answers = {PromptAnswer::Yes};
    ::SendMessageA(Child(IDC_ACTIVITY_LINE), WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].title, "Terminate Download");
    EXPECT_FALSE(core.engine.gTransferRunning) << "Yes stops the transfer";
    ::SendMessageA(Child(IDC_ACTIVITY_LINE), WM_LBUTTONDBLCLK, 0, 0);
    // With no transfer left, the same double click opens the queue dialog through the hook.
    ASSERT_EQ(dialogs.size(), 1u) << "without a transfer or backup the queue window opens";
    EXPECT_EQ(dialogs[0], MainDialog::Queue);

    ::SendMessageA(Child(IDC_ERROR_LINE), WM_LBUTTONDBLCLK, 0, 0);
    // Double-clicking the error line clears both the line and the stored message.
    EXPECT_EQ(Text(IDC_ERROR_LINE), "");
    EXPECT_EQ(core.gErrorMessage, "");
}

}  // namespace
}  // namespace tavrix
