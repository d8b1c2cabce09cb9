// Every label of the main program's windows shows its whole text at the
// default size, in the fonts Wine has here: each static text is measured in
// its own font against its control.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/due_scan.h"
#include "core/event_table.h"
#include "core/test_support.h"
#include "editors/alarm_editor_win32.h"
#include "editors/backup_editor_win32.h"
#include "editors/inet_editor_win32.h"
#include "editors/key_ref_win32.h"
#include "editors/multi_editor_win32.h"
#include "editors/notify_options_model.h"
#include "editors/notify_options_win32.h"
#include "editors/program_editor_win32.h"
#include "editors/schedule_editor_win32.h"
#include "editors/task_editor_win32.h"
#include "editors/window_picker_win32.h"
#include "engine/options_dialog_win32.h"
#include "engine/options_model.h"
#include "engine/prompts_dialog_win32.h"
#include "mainwin/about_box_win32.h"
#include "mainwin/event_list_model.h"
#include "mainwin/event_list_win32.h"
#include "mainwin/list_commands_win32.h"
#include "mainwin/main_window_geometry.h"
#include "mainwin/main_window_win32.h"
#include "mainwin/password_dialog_win32.h"
#include "mainwin/password_dialogs_win32.h"
#include "mainwin/print_dialog_win32.h"
#include "mainwin/queue_window_win32.h"
#include "resource.h"
#include "tray/tray_about_win32.h"
#include "win/message_pump_win32.h"
#include "win/window_test_support.h"
#include "win/label_fit_support.h"

namespace tavrix {
namespace {

using test::ClippedEntries;
using test::ClippedLabels;
using test::MarlekResources;

// Each finding goes on its own indented line, so an empty vector joins to "" and an EXPECT_EQ
// against "" passes only when nothing was reported; a failure prints one finding per line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

// Measures the labels of the first dialog of this thread with the caption,
// from inside its modal loop, then closes it.
class MeasureWhileOpen {
public:
    // The Show call that follows runs its own modal loop and returns only once the dialog is
    // closed, so the timer is set first; its ticks are dispatched by that loop, which is how the
    // measuring happens while the dialog is open.
    MeasureWhileOpen(std::string caption, std::function<void(HWND)> close)
        : caption_(std::move(caption)), close_(std::move(close)), start_(::GetTickCount64()) {
        // A timer callback gets no pointer to this object, so Tick finds it through the single
        // static current_; constructing a second MeasureWhileOpen while this one lives makes Tick
        // serve the newer one.
        current_ = this;
        // With a null window this is a thread timer firing about every 50 ms; SetTimer returns the
        // id it chose, and KillTimer needs that id with the same null window.
        timer_ = ::SetTimer(nullptr, 0, 50, &MeasureWhileOpen::Tick);
    }
    // Killing the timer and clearing current_ means a later tick on this thread does nothing; in
    // the loops of the tests below, each iteration's instance ends before the next is built.
    ~MeasureWhileOpen() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    // False after the Show call has returned means no window with the caption was found on any
    // tick while the dialog was up, and the tests stop there.
    bool measured() const { return measured_; }
    // What was clipped, and every control Tab does not reach.
    const std::vector<std::string>& clipped() const { return clipped_; }
    // Controls that are clicked and never tabbed to.
    MeasureWhileOpen& Untabbed(std::vector<int> ids) {
        // Returns *this so the setters chain, as the backup test does with WholeText and Untabbed.
        untabbed_ = std::move(ids);
        return *this;
    }
    // Boxes whose text shows whole.
    MeasureWhileOpen& WholeText(std::vector<int> ids) {
        // Each id is looked up with GetDlgItem in the dialog as it stands when measured.
        wholeText_ = std::move(ids);
        return *this;
    }

private:
    // On each tick: find the dialog; close it if the time limit has passed; measure once; then
    // hand the dialog to close_. Later ticks only watch the limit.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        MeasureWhileOpen* self = current_;
        if (!self) return;
        HWND dialog = test::ThreadWindow(self->caption_);
        // The dialog may not exist yet while the Show call is still building it; the next tick
        // tries again.
        if (!dialog) return;
        // This check runs on every tick, even after measuring, so a close_ that fails to end the
        // modal loop cannot hang the test. Example: built at 1000 ms, a tick at 16050 ms gives
        // 15050 > 15000 and WM_CLOSE is posted.
        if (::GetTickCount64() - self->start_ > 15000) ::PostMessageA(dialog, WM_CLOSE, 0, 0);
        // A timer's tick comes only once the dialog's queue is empty: what it
        // posted itself at its opening is done by now.
        if (self->measured_) return;
        // Set before measuring, so every later tick returns here, even if close_ is still running.
        self->measured_ = true;
        ::UpdateWindow(dialog);
        test::PauseForScreenshot();
        // Clipped texts, then controls missed by Tab, then boxes whose text must show whole, all
        // land in the one list that clipped() returns.
        self->clipped_ = ClippedLabels(dialog);
        for (const std::string& u : test::UnreachedByTab(dialog, self->untabbed_)) self->clipped_.push_back(u);
        for (int id : self->wholeText_)
            for (const std::string& c : test::ClippedBoxText(::GetDlgItem(dialog, id))) self->clipped_.push_back(c);
        // close_ runs inside the tick, still within the modal loop; the closers post their message
        // rather than end the dialog directly, so the loop handles it after this tick returns and
        // the Show call then returns. Several closers measure more layouts before posting.
        self->close_(dialog);
    }

    // An inline static member is defined in the class itself and shared by all instances; Tick
    // reads it, the constructor and destructor write it.
    static inline MeasureWhileOpen* current_ = nullptr;
    std::string caption_;
    std::function<void(HWND)> close_;
    // Set at construction, so the 15-second limit counts from before the dialog is shown.
    ULONGLONG start_;
    UINT_PTR timer_ = 0;
    bool measured_ = false;
    std::vector<std::string> clipped_;
    std::vector<int> untabbed_;
    std::vector<int> wholeText_;
};

// Posted, not sent: the dialog handles IDCANCEL after the current tick returns, as if its Cancel
// button had been pressed.
void Cancel(HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }

class LabelFitTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    test::NoWindows windows;
    test::NoFiles files;
    // Members are built in declaration order, so dispatcher, windows and files must stay declared
    // above dueScan, which is given all three.
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    HWND hwnd = nullptr;

    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs, so each test stops here if the
        // resources cannot be found.
        ASSERT_NE(MarlekResources(), nullptr) << "no menu resources: build Marlek first";
        core.svc.pump = &pump;
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "event.edf";
        core.settings.useTips = false;
        core.settings.Confirm = 0;
        // The table starts with one fresh record at index 0, which RunQuestion and
        // TaskEditorInEachLayout edit in place.
        core.EventTable.Replace(EventList(1, NewEventRecord()));
        options.instance = ::GetModuleHandleA(nullptr);
        options.resources = MarlekResources();
        options.dueScan = &dueScan;
    }
    void TearDown() override {
        // Only a test that created the main window sets hwnd; one that was already destroyed is
        // skipped by IsWindow.
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }
    // Events "Event 0", "Event 1", ... of the kind Event, each with its
    // schedule type and day code, all at the time given (hour, minute,
    // second); a One Date is on 12/16/2026.
    void AddEvents(const std::vector<std::pair<const char*, const char*>>& schedules,
                   const std::array<const char*, 3>& time) {
        // Emptied first and then appended one by one, so event i sits at index i: six schedules
        // give "Event 0" to "Event 5", and the main window test expects six rows in the When
        // column.
        core.EventTable.Replace({});
        for (std::size_t i = 0; i < schedules.size(); ++i) {
            EventRecord e = NewEventRecord();
            e[fldDescription] = "Event " + std::to_string(i);
            e[fldType] = "Event";
            e[fldScheduleType] = schedules[i].first;
            e[fldDaySpec] = std::string(schedules[i].second) + "*-0001001";
            e[fldDateSpec] = "12-16-2026*-0001001";
            e[fldHour] = time[0];
            e[fldMinute] = time[1];
            e[fldSecond] = time[2];
            // push_back copies e, so the next pass of the loop may overwrite the local record
            // freely.
            test::Reshape(core, [&](EventList& t) { t.push_back(e); });
        }
    }
    // Repeats pump-and-wait until the time is up; the wait ends on new input or after 10 ms, so
    // PumpFor(100) makes about ten rounds without spinning.
    void PumpFor(DWORD ms) {
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (::GetTickCount64() < end) {
            pump.PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        // One last round handles what arrived during the final wait.
        pump.PumpPending();
    }
};

// Cells of a list column whose text is wider than the column.
std::vector<std::string> ClippedCells(HWND list) {
    // Unlike ClippedListEntries, this measures against the whole client width with no inset and no
    // horizontal extent, and reads each row through a fixed 512-byte buffer.
    std::vector<std::string> clipped;
    RECT client{};
    ::GetClientRect(list, &client);
    HDC dc = ::GetDC(list);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0)));
    const LRESULT rows = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT r = 0; r < rows; ++r) {
        char text[512] = {};
        ::SendMessageA(list, LB_GETTEXT, WPARAM(r), reinterpret_cast<LPARAM>(text));
        SIZE size{};
        ::GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
        // Measured in the list's own font, selected into the DC above; a cell exactly as wide as
        // the client passes.
        if (size.cx > client.right)
            clipped.push_back("\"" + std::string(text) + "\" needs " + std::to_string(size.cx) + ", has " +
                              std::to_string(client.right));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    return clipped;
}

TEST_F(LabelFitTest, MainWindowAtItsDefaultAndItsSmallestSize) {
    // "Wednesdays at ..." and "12/16/2026 at ..." are the longest texts.
    AddEvents({{"Weekly", "0111110"}, {"Weekly", "1000001"}, {"Weekly", "1111111"}, {"Weekly", "0101010"},
               {"Weekly", "0001000"}, {"One Date", "0000000"}},
              {"18", "02", "08"});
    // The event list is attached to the options before the window is created from them.
    AttachEventList(core, options, ListCommandsOptions{});
    hwnd = CreateMainWindow(core, options);
    ASSERT_NE(hwnd, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    PumpFor(100);
    // A long error and a long activity line test that these panes, measured as wrapping texts,
    // keep their text inside the window.
    const std::string longError =
        " Error #53 File not found: C:\\Program Files\\Tavrix\\media\\a rather long folder name\\"
        "and the file that is missing.wav In Sub PlayAlarmSound";
    ::SetDlgItemTextA(hwnd, IDC_ERROR_LINE, longError.c_str());
    ::SetDlgItemTextA(hwnd, IDC_ACTIVITY_LINE, "Currently running Nightly backup of the documents folder");
    PumpFor(50);
    EXPECT_EQ(Joined(ClippedLabels(hwnd)), "") << "at the default size";

    // The smallest size is derived from the twips-per-pixel values; SWP_NOMOVE and SWP_NOZORDER
    // make SetWindowPos change only the size.
    const PixelSize smallest = MinimumWindowSize({core.system.gTwipsPerPixelX, core.system.gTwipsPerPixelY});
    ::SetWindowPos(hwnd, nullptr, 0, 0, int(smallest.width), int(smallest.height), SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(100);
    EXPECT_EQ(Joined(ClippedLabels(hwnd)), "") << "at the smallest size";
    // GetDlgItem searches direct children only, so the lookup walks frame, then panel, then the
    // column list.
    HWND when = ::GetDlgItem(::GetDlgItem(::GetDlgItem(hwnd, IDC_EVENT_LIST_FRAME), IDC_EVENT_LIST_PANEL), kColumnListIds[colWhen]);
    ASSERT_NE(when, nullptr);
    // Six rows, one for each event added above.
    EXPECT_EQ(::SendMessageA(when, LB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(Joined(ClippedCells(when)), "") << "the When column at the smallest size";
}

// An edit that lengthens an event's When text redraws its row in place; the
// column widens for it as a rebuild of the list would.
TEST_F(LabelFitTest, MainWindowWhenColumnAfterAScheduleEdit) {
    // Three identical weekly events; the schedule hook below turns whichever row is edited into a
    // One Date.
    AddEvents({{"Weekly", "1111111"}, {"Weekly", "1111111"}, {"Weekly", "1111111"}}, {"9", "5", "0"});
    ListCommandsOptions commands;
    // The editor is replaced by this hook, so no dialog opens: the chosen row is rewritten in
    // place through Edit.
    commands.editors.schedule = [&](int index, const std::string&) {
        EventRecord& e = *core.EventTable.Edit(std::size_t(index));
        e[fldScheduleType] = "One Date";
        e[fldDateSpec] = "12-16-2026*-0001001";
        e[fldHour] = "18";
        e[fldMinute] = "02";
        e[fldSecond] = "05";
    };
    AttachEventList(core, options, commands);
    hwnd = CreateMainWindow(core, options);
    ASSERT_NE(hwnd, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    PumpFor(100);
    HWND when = ::GetDlgItem(::GetDlgItem(::GetDlgItem(hwnd, IDC_EVENT_LIST_FRAME), IDC_EVENT_LIST_PANEL), kColumnListIds[colWhen]);
    ASSERT_NE(when, nullptr);
    ::SendMessageA(when, LB_SETCURSEL, 1, 0);
    ::SendMessageA(::GetParent(when), WM_COMMAND, MAKEWPARAM(kColumnListIds[colWhen], LBN_SELCHANGE), LPARAM(when));
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_EVENT_TIME, 0), 0);
    // LB_SETCURSEL raises no notice, so the LBN_SELCHANGE is sent by hand; IDM_EVENT_TIME then
    // runs the hook on row 1, and the pump lets the row be redrawn.
    PumpFor(100);
    char cell[64] = {};
    ::SendMessageA(when, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(cell));
    test::PauseForScreenshot();
    // The row now holds the date and time the hook wrote: 12-16-2026 and 18, 02, 05.
    EXPECT_STREQ(cell, "12/16/2026 at 18:02:05");
    EXPECT_EQ(Joined(ClippedCells(when)), "");
    EXPECT_EQ(Joined(ClippedLabels(hwnd)), "");
}

TEST_F(LabelFitTest, AboutBox) {
    // This box returns its window instead of running a modal loop, so it is measured directly and
    // destroyed by the test.
    HWND box = CreateAboutBox(nullptr);
    ASSERT_NE(box, nullptr);
    PumpFor(50);
    test::PauseForScreenshot();
    EXPECT_EQ(Joined(ClippedLabels(box)), "");
    ::DestroyWindow(box);
}

// The tray program's box, in both of its captions.
TEST_F(LabelFitTest, TrayAboutBox) {
    for (bool service : {false, true}) {
        // Closed through the box's own close button, posted as a click.
        MeasureWhileOpen measure(TrayAboutCaption(service), [](HWND d) {
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_NIMBO_ABOUT_CLOSE, BN_CLICKED), 0);
        });
        ShowTrayAboutBox(nullptr, service);
        ASSERT_TRUE(measure.measured()) << service;
        EXPECT_EQ(Joined(measure.clipped()), "") << service;
    }
}

TEST_F(LabelFitTest, QueueWindow) {
    MeasureWhileOpen measure("Event Termination Que", [](HWND d) { ::PostMessageA(d, WM_CLOSE, 0, 0); });
    ShowQueueWindow(core, nullptr);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

TEST_F(LabelFitTest, EveryOptionsFace) {
    // Faces 0 to 7; one whose caption is empty is skipped, and each shown face is closed by
    // Cancel.
    for (int face = 0; face < 8; ++face) {
        const std::string caption(OptionsCaption(face));
        if (caption.empty()) continue;
        SCOPED_TRACE(caption);
        MeasureWhileOpen measure(caption, Cancel);
        ShowOptionsDialog(core, nullptr, face);
        ASSERT_TRUE(measure.measured());
        EXPECT_EQ(Joined(measure.clipped()), "");
    }
}

TEST_F(LabelFitTest, RunQuestion) {
    // Record 0 is the one SetUp placed in the table.
    core.EventTable.Edit(0)[fldType] = "Event";
    core.EventTable.Edit(0)[fldDescription] = "Lunch reminder";
    core.EventTable.Edit(0)[fldProgram] = "notepad.exe";
    core.EventTable.Edit(0)[fldAsk] = "T";
    RunQuestion question = BuildRunQuestion(core, 0);
    MeasureWhileOpen measure(question.caption, Cancel);
    PromptsDialog prompts;
    prompts.Ask(core, question);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

// The editors as they open on an event: every mode of the schedule editor
// shows its own labels.
TEST_F(LabelFitTest, ScheduleEditorInEveryMode) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Event";
    e[fldDescription] = "Nightly";
    e[fldScheduleType] = "Weekly";
    e[fldDaySpec] = "0100010*+0003102";
    // The longest long date of the years ahead, and a short one.
    e[fldDateExclusions] = "Wednesday, September 30, 2026+Friday, May 1, 2026+";
    // The event sits at index 1 behind an empty record; two RowMap entries and gSelectedRow 1 line
    // up with the index 1 passed to the Show call.
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    core.editors.gShowExclusions = true;
    std::vector<std::string> clipped;
    bool seen = false;
    // The tick has already measured the editor in the mode it opened in, reported as "Weekly";
    // this closer then measures modes 1 to 5 before cancelling.
    MeasureWhileOpen measure("Event Schedule", [&](HWND d) {
        seen = true;
        HWND mode = ::GetDlgItem(d, IDC_SCHEDULE_MODE);
        // CB_SETCURSEL sends no notice, so CBN_SELCHANGE is sent for each mode, as a user's choice
        // would send it.
        for (int m = 1; m < 6; ++m) {
            ::SendMessageA(mode, CB_SETCURSEL, WPARAM(m), 0);
            ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_MODE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
            for (const std::string& c : ClippedLabels(d)) clipped.push_back("mode " + std::to_string(m) + ": " + c);
        }
        Cancel(d);
    });
    ShowScheduleEditor(core, nullptr, 1, "Event Schedule");
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "") << "Weekly";
    // Proves the closer ran and so that the five other modes were measured.
    EXPECT_TRUE(seen);
    EXPECT_EQ(Joined(clipped), "");
}

TEST_F(LabelFitTest, ProgramEditor) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Event";
    e[fldDescription] = "Open Notepad on weekdays";  // the demo file's
    e[fldProgram] = "notepad.exe";
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    MeasureWhileOpen measure("Event Properties", Cancel);
    // The program name box must show its text whole, besides the checks every dialog gets.
    measure.WholeText({IDC_PROGRAM_NAME});
    ShowProgramEditor(core, nullptr, 1, ProgramEditorHooks{});
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

// Every method of the notification options shows its own captions.
TEST_F(LabelFitTest, NotifyOptionsInEveryMethod) {
    Notifier notifier;
    std::vector<std::string> clipped;
    MeasureWhileOpen measure("Notification Options", [&](HWND d) {
        HWND list = ::GetDlgItem(d, kNotifyMethodList);
        // Each method from 0 to kNotifyMethodCount - 1 is chosen and announced with CBN_SELCHANGE
        // before its labels are measured.
        for (int m = 0; m < kNotifyMethodCount; ++m) {
            ::SendMessageA(list, CB_SETCURSEL, WPARAM(m), 0);
            ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kNotifyMethodList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            for (const std::string& c : ClippedLabels(d)) clipped.push_back("method " + std::to_string(m) + ": " + c);
        }
        Cancel(d);
    });
    ShowNotifyOptions(core, nullptr, notifier);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(clipped), "");
}

TEST_F(LabelFitTest, KeyReferenceAndTipOfTheDay) {
    for (bool tip : {false, true}) {
        // The same dialog under two captions, one per page; each is closed with WM_CLOSE.
        MeasureWhileOpen measure(tip ? "Tavrix Pro Tip of the day" : "KeyCode Formatting Reference",
                                 [](HWND d) { ::PostMessageA(d, WM_CLOSE, 0, 0); });
        ShowKeyReference(core, nullptr, tip ? KeyReferencePage::TipOfTheDay : KeyReferencePage::Keys);
        ASSERT_TRUE(measure.measured()) << tip;
        EXPECT_EQ(Joined(measure.clipped()), "") << tip;
    }
}

TEST_F(LabelFitTest, WindowPicker) {
    MeasureWhileOpen measure("Window List", Cancel);
    ShowWindowPicker(core, nullptr, {WindowPickField::KillTitle, ""});
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

TEST_F(LabelFitTest, AlarmEditor) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Alarm";
    e[fldDescription] = "Lunch reminder";  // the demo file's
    e[fldMessage] = "The tea is ready.";
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    MeasureWhileOpen measure("Alarm Properties", Cancel);
    measure.WholeText({IDC_ALARM_NAME});
    ShowAlarmEditor(core, nullptr, 1);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

// Every function of the internet editor shows its own captions.
TEST_F(LabelFitTest, InetEditorInEveryFunction) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Inet";
    e[fldDescription] = "Fetch";
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    std::vector<std::string> clipped;
    MeasureWhileOpen measure("Internet Functions", [&](HWND d) {
        // The count comes from the combo box itself, so each function it lists is measured.
        const int functions = int(::SendDlgItemMessageA(d, kInetFunction, CB_GETCOUNT, 0, 0));
        for (int fn = 0; fn < functions; ++fn) {
            test::Choose(d, kInetFunction, fn);
            ::UpdateWindow(d);
            // Each finding is prefixed with the function name as the combo box shows it.
            for (const std::string& c : ClippedLabels(d)) clipped.push_back(test::ComboText(d, kInetFunction) + ": " + c);
        }
        Cancel(d);
    });
    ShowInetEditor(core, nullptr, 1);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(clipped), "");
}

// Every task code and every entry of its list shows its own captions and
// its whole entries.
TEST_F(LabelFitTest, TaskEditorInEachLayout) {
    // The table's record 0 becomes the task being edited.
    core.EventTable.Edit(0)[fldType] = "Task";
    core.EventTable.Edit(0)[fldTask] = "ExitWin";
    core.EventTable.Edit(0)[fldTaskMode] = "Hibernate";  // listed as not available
    std::vector<std::string> clipped;
    MeasureWhileOpen measure("Task Properties", [&](HWND d) {
        for (int code = 0; code < 4; ++code) {
            test::Toggle(d, kTaskKindButtons[std::size_t(code)]);
            // When the mode list is hidden for a code, the layout is measured once.
            const int entries = test::Visible(d, IDC_TASK_MODE)
                                    ? int(::SendDlgItemMessageA(d, IDC_TASK_MODE, CB_GETCOUNT, 0, 0))
                                    : 1;
            for (int entry = 0; entry < entries; ++entry) {
                if (test::Visible(d, IDC_TASK_MODE)) test::Choose(d, IDC_TASK_MODE, entry);
                if (code == 3) test::Toggle(d, IDC_TASK_IF_CHECK);
                ::UpdateWindow(d);
                test::PauseForScreenshot();
                const std::string where =
                    test::TextOf(::GetDlgItem(d, kTaskKindButtons[std::size_t(code)])) + " " + test::ComboText(d, IDC_TASK_MODE);
                for (const std::string& c : ClippedLabels(d)) clipped.push_back(where + ": " + c);
            }
            // The entries of each visible list are checked once per code, after its layouts.
            for (int list : {IDC_TASK_MODE, IDC_TASK_COUNT, IDC_TASK_LINE_LIST})
                if (test::Visible(d, list))
                    for (const std::string& c : ClippedEntries(::GetDlgItem(d, list)))
                        clipped.push_back("list " + std::to_string(list) + ": " + c);
        }
        Cancel(d);
    });
    ShowTaskEditor(core, nullptr, 0);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
    EXPECT_EQ(Joined(clipped), "");
}

// Each layout of the two condition rows, with steps in the list.
TEST_F(LabelFitTest, MultiEditorInEveryConditionLayout) {
    const std::pair<const char*, const char*> kinds[] = {{"0", "0"}, {"2", "11"}, {"3", "6"}, {"8", "3"}};
    // A second record is appended and edited in place at index 1; each pass of the loop reopens
    // the editor on it with new condition fields.
    test::Reshape(core, [&](EventList& t) { t.push_back(NewEventRecord()); });
    EventRecord& e = *core.EventTable.Edit(1);
    e[fldType] = "Multi";
    e[fldDescription] = "Morning";
    e[fldKeystrokes] = "<ML>0\xA4" "D05S\xA4" "17\xA4";
    e[fldWaveOn] = "T";
    e[fldTask] = "ExitWin";
    for (const auto& [runIf, cancelIf] : kinds) {
        SCOPED_TRACE(std::string(runIf) + "/" + cancelIf);
        e[fldStyle] = runIf;
        e[fldTaskMode] = cancelIf;
        MeasureWhileOpen measure("Multi-List Properties", Cancel);
        ShowMultiEditor(core, nullptr, 1);
        ASSERT_TRUE(measure.measured());
        EXPECT_EQ(Joined(measure.clipped()), "");
    }
}

TEST_F(LabelFitTest, EventChooserInBothModes) {
    for (bool delay : {false, true}) {
        SCOPED_TRACE(delay ? "delay" : "event");
        MeasureWhileOpen measure("Add to Event List", Cancel);
        // The editor is placed in this rectangle.
        ShowEventChooser(core, nullptr, delay, RECT{300, 100, 830, 560});
        ASSERT_TRUE(measure.measured());
        EXPECT_EQ(Joined(measure.clipped()), "");
    }
}

// The password dialogs, "Set Password" in both its modes.
TEST_F(LabelFitTest, PasswordDialogs) {
    core.password.gPwdOptions[1] = "Secret42";
    core.password.gPwdOptions[9] = "16";
    // Each case pairs the caption to wait for with the call that shows the dialog; two cases share
    // "Set Password".
    struct Case {
        std::string caption;
        std::function<void()> show;
    };
    Notifier none;
    const std::vector<Case> cases = {
        {"Password", [&] { ShowPasswordQuestion(core, nullptr, none); }},
        {"Password Options", [&] { ShowPasswordOptions(core, nullptr); }},
        {"Set Password", [&] { ShowSetPassword(core, nullptr); }},
        {"Set Password", [&] { AskAccountPassword(core, nullptr, "a-rather-long-account-name"); }},
        {"Set Password Message", [&] { ShowPasswordMessages(core, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MeasureWhileOpen measure(c.caption, Cancel);
        // Returns only once the dialog has been closed, after the measure has run.
        c.show();
        ASSERT_TRUE(measure.measured());
        EXPECT_EQ(Joined(measure.clipped()), "");
    }
}

// frmPrint, the print options.
TEST_F(LabelFitTest, PrintOptions) {
    MeasureWhileOpen measure("Print Options", Cancel);
    ShowPrintDialog(core, nullptr);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");
}

TEST_F(LabelFitTest, BackupEditorAndExcludedFiles) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Backup";
    e[fldDescription] = "Month-end backup";  // the demo file's
    e[fldProgramDir] = f.folder.dir();
    e[fldWorkDir] = f.folder.dir();
    e[fldExcludeList] = "*.tmp|*.bak|";
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    test::ShotMask listing({IDC_BACKUP_LISTING, IDC_BACKUP_FREE_SPACE});  // the fixture's files and the disk
    MeasureWhileOpen measure("Backup Properties", [](HWND d) {
        ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_BACKUP_CANCEL, BN_CLICKED), 0);
    });
    // The column heads are clicked and never tabbed to, so the Tab check leaves them out.
    measure.WholeText({IDC_BACKUP_NAME})
        .Untabbed({IDC_BACKUP_HEAD_NAME, IDC_BACKUP_HEAD_SIZE, IDC_BACKUP_HEAD_MODIFIED, IDC_BACKUP_HEAD_SCROLL});
    ShowBackupEditor(core, nullptr, 1);
    ASSERT_TRUE(measure.measured());
    EXPECT_EQ(Joined(measure.clipped()), "");

    // The first measure is still alive, so both timers now call Tick and both reach masks through
    // current_; measured_ keeps it to a single measure.
    MeasureWhileOpen masks("Excluded Files", Cancel);
    ShowExcludeList(core, nullptr);
    ASSERT_TRUE(masks.measured());
    EXPECT_EQ(Joined(masks.clipped()), "");
    // Cancelling the excluded-files dialog leaves the list as it was set above.
    EXPECT_EQ(core.WorkEvent[fldExcludeList], "*.tmp|*.bak|");
}

}  // namespace
}  // namespace tavrix
