// The alarm window on a real desktop: what it shows, how it stays on top and
// how it closes, and the alarm that only sounds.
#include "engine/alarm_window_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/event_fields.h"
#include "core/test_support.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::TextOf;

// Keeps the path of each Play call and counts Stop calls, so tests can see when the window started
// and stopped its sound without any sound playing; Beep does nothing.
class RecordingSound : public AlarmSound {
public:
    std::vector<std::string> plays;
    int stops = 0;
    bool Play(const std::string& path) override {
        plays.push_back(path);
        return true;
    }
    void Stop() override { ++stops; }
    void Beep() override {}
};

// Dispatches only what is already queued and returns as soon as the queue is empty; it never
// waits.
void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Closes a window that outlives its test, so a failing test ends.
class Rescue {
public:
    // A thread timer with no window fires only while this thread dispatches messages, including
    // inside the alarm's own modal loop. On firing it closes any alarm window and sets fired, so a
    // test can tell a forced close from one the window made itself.
    explicit Rescue(UINT ms) { timer_ = ::SetTimer(nullptr, 0, ms, &Rescue::Fire); }
    ~Rescue() { ::KillTimer(nullptr, timer_); }
    // Shared by every Rescue; the fixture's constructor clears it before each test.
    static inline bool fired = false;

private:
    static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) {
        fired = true;
        if (HWND w = ::FindWindowA(kAlarmWindowClass, nullptr)) ::PostMessageA(w, WM_CLOSE, 0, 0);
    }
    UINT_PTR timer_ = 0;
};

std::string SystemFolder() {
    char path[MAX_PATH] = {};
    ::GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

class AlarmWindowTest : public ::testing::Test {
protected:
    // The clock is fixed at 7:13:05 so the log lines can be matched exactly. The table holds one
    // event, at index 0, which gAlarmIndex points at. ding.wav is written so a wave path built
    // from the folder names a file that exists.
    AlarmWindowTest() {
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        f.core.EventTable.Replace(EventList(1, EventRecord{}));
        f.core.gAlarmIndex = 0;
        EventRecord& e = Alarm();
        e[fldType] = "Alarm";
        e[fldDescription] = "Tea";
        e[fldMessage] = "Tea is ready";
        e[fldStyle] = "1";
        e[fldLogFlags] = "20000000";
        f.folder.Write("ding.wav", "RIFF");
        Rescue::fired = false;
    }
    EventRecord& Alarm() { return *f.core.EventTable.Edit(0); }
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
    // Gives the alarm a wave file in the test folder; with a sound the window shows Mute and calls
    // Play.
    void WithWave() {
        Alarm()[fldWaveOn] = "T";
        Alarm()[fldWaveDir] = f.folder.dir();
        Alarm()[fldWaveFile] = "ding.wav";
    }

    test::CoreFixture f;
    RecordingSound sound;
};

TEST_F(AlarmWindowTest, WindowShowsTheMessageOnTopAndClosesOnItsButton) {
    Alarm()[fldStyle] = "0";  // always on top
    // The look names a font, a size, a number and an icon file; shell32.dll in the system folder
    // exists, so the picture control is shown.
    Alarm()[fldAlarmLook] = "Arial|14|255|" + SystemFolder() + "\\shell32.dll";
    AlarmWindow alarm(sound);
    alarm.Show(f.core, false);
    HWND w = alarm.window();
    ASSERT_TRUE(w) << "no alarm window";
    Pump();
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_EQ(TextOf(w), "Tea");
    EXPECT_TRUE(::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(alarm.LastPaintedText(), "Tea is ready");
    HWND close = ::GetDlgItem(w, kAlarmCloseId);
    EXPECT_EQ(TextOf(close), "Close");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(w, kAlarmMuteId))) << "no sound, no Mute";
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, kAlarmPictureId))) << "the icon file exists";
    EXPECT_NE(::GetWindow(w, GW_OWNER), nullptr) << "owned, so it stays out of the taskbar";
    // The buttons lie inside the window, centred.
    RECT win{}, button{};
    ::GetWindowRect(w, &win);
    ::GetWindowRect(close, &button);
    // The centres may differ by up to 3 pixels for rounding.
    EXPECT_NEAR((button.left + button.right) / 2, (win.left + win.right) / 2, 3);
    EXPECT_LT(button.bottom, win.bottom);
    // A second request while it is open reaches the same window.
    alarm.Show(f.core, false);
    EXPECT_EQ(alarm.window(), w);

    ::SendMessageA(close, BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(alarm.IsOpen());
    EXPECT_FALSE(::IsWindow(w));
    // The time in the log comes from the fixture's fixed clock.
    EXPECT_NE(Log().find("User Closed Alarm at 7:13:05 AM\r\n"), std::string::npos) << Log();
}

TEST_F(AlarmWindowTest, ModalAlarmClosesItselfAfterItsTimeAndMuteStopsTheSound) {
    WithWave();
    Alarm()[fldStyle] = "3";               // the sound repeats every tick
    Alarm()[fldTerminateAfter] = "0.05";   // three ticks
    AlarmWindow alarm(sound, 100);
    Rescue rescue(10000);
    struct Seen {
        bool muteShown = false, muteEnabled = false, topmost = true;
    } seen;
    // A lambda used as a timer callback cannot capture, so it reaches seen through this static
    // pointer; the static is set on the first pass through this line only.
    static Seen* current = &seen;
    // Fires inside the modal loop that Show runs. It returns until the window exists, then kills
    // itself so it acts once, records the Mute and top-most state, and clicks Mute.
    const UINT_PTR peek = ::SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND w = ::FindWindowA(kAlarmWindowClass, nullptr);
        if (!w) return;
        ::KillTimer(nullptr, id);
        HWND mute = ::GetDlgItem(w, kAlarmMuteId);
        current->muteShown = ::IsWindowVisible(mute) != FALSE;
        current->muteEnabled = ::IsWindowEnabled(mute) != FALSE;
        current->topmost = (::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        ::SendMessageA(mute, BM_CLICK, 0, 0);
    });
    const ULONGLONG start = ::GetTickCount64();
    // Show with true returns only after the window has closed, so took measures how long the
    // window stayed open; Rescue forces a close after 10 seconds otherwise.
    alarm.Show(f.core, true);
    const ULONGLONG took = ::GetTickCount64() - start;
    ::KillTimer(nullptr, peek);
    EXPECT_FALSE(Rescue::fired) << "the window did not close by itself";
    EXPECT_FALSE(alarm.IsOpen());
    EXPECT_LT(took, 9000u);
    EXPECT_TRUE(seen.muteShown);
    EXPECT_TRUE(seen.muteEnabled);
    EXPECT_FALSE(seen.topmost) << "style 3 is not on top";
    EXPECT_EQ(sound.plays.size(), 1u) << "muted before the first repeat";
    EXPECT_EQ(sound.stops, 2) << "Mute, then the close";
    EXPECT_NE(Log().find("Alarm shut off at 7:13:05 AM\r\n"), std::string::npos) << Log();
}

// By keyboard alone: Close has the keys when the window opens, Tab goes to
// Mute and back, and Enter, Space and Esc each close the window as Close
// does, modeless and modal alike.
TEST_F(AlarmWindowTest, KeyboardClosesTheWindowFromItsCloseButton) {
    struct Case {
        const char* what;
        WORD key;
        bool modal;
    };
    const Case cases[] = {
        {"Enter", VK_RETURN, false}, {"Space", VK_SPACE, false}, {"Esc", VK_ESCAPE, false},
        {"Enter, modal", VK_RETURN, true}, {"Esc, modal", VK_ESCAPE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the log so the "User Closed" line found later comes from this case's close.
        f.folder.Write("marlek.log", "");
        WithWave();
        AlarmWindow alarm(sound);
        Rescue rescue(8000);
        struct Seen {
            std::string first, afterTab, afterTabTab;
        } seen;
        auto name = [](HWND focus) -> std::string {
            const int id = focus ? ::GetDlgCtrlID(focus) : 0;
            return id == kAlarmCloseId ? "Close" : id == kAlarmMuteId ? "Mute" : "elsewhere";
        };
        // Notes where the focus is at the start, after one Tab and after two, then presses the
        // case's key and pumps long enough for the close to finish.
        auto walk = [&] {
            seen.first = name(::GetFocus());
            test::PressKeys({VK_TAB});
            test::PumpMessagesFor(100);
            seen.afterTab = name(::GetFocus());
            test::PressKeys({VK_TAB});
            test::PumpMessagesFor(100);
            seen.afterTabTab = name(::GetFocus());
            test::PressKeys({c.key});
            test::PumpMessagesFor(150);
        };
        if (c.modal) {
            // Static, because the timer callback cannot capture; each modal case assigns its own
            // walk before Show starts.
            static std::function<void()> inside;
            inside = walk;
            // Kills itself first, so the walk and its key presses run once, 100 ms into Show's
            // modal loop.
            const UINT_PTR once = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
                ::KillTimer(nullptr, id);
                inside();
            });
            alarm.Show(f.core, true);
            ::KillTimer(nullptr, once);
        } else {
            alarm.Show(f.core, false);
            ASSERT_TRUE(alarm.IsOpen());
            // Lets the new window settle before the first GetFocus is read.
            test::PumpMessagesFor(100);
            test::PauseForScreenshot();
            walk();
        }
        EXPECT_FALSE(Rescue::fired) << "the key did not close the window";
        EXPECT_FALSE(alarm.IsOpen());
        EXPECT_EQ(seen.first, "Close");
        EXPECT_EQ(seen.afterTab, "Mute");
        EXPECT_EQ(seen.afterTabTab, "Close");
        EXPECT_NE(Log().find("User Closed Alarm at 7:13:05 AM\r\n"), std::string::npos) << Log();
    }
}

TEST_F(AlarmWindowTest, SoundOnlyAlarmPlaysWithoutAWindow) {
    WithWave();
    Alarm()[fldMessage] = "";
    AlarmWindow alarm(sound);
    // With no message there is no window, so even a modal Show returns at once, after starting the
    // sound.
    alarm.Show(f.core, true);  // even modal: nothing to wait for
    Pump();
    EXPECT_FALSE(alarm.IsOpen());
    EXPECT_EQ(::FindWindowA(kAlarmWindowClass, nullptr), nullptr);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0], f.folder.Path("ding.wav"));
    EXPECT_EQ(sound.stops, 0);
    EXPECT_NE(Log().find("Running Alarm : Tea\r\nPlay wave: ding.wav\r\n"), std::string::npos) << Log();
}

}  // namespace
}  // namespace tavrix
