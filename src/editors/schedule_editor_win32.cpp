/*
 * Edits an event's schedule in a Win32 dialog whose controls are all built in code, with
 * ScheduleEditorModel holding every value. Each notification goes from EditorMessage to Command,
 * then to ComboEvent, EditEvent or a button case, which hands it to the model. Refresh then
 * rewrites every control from the model's view, setting quiet_ so the notifications its own writes
 * raise are dropped by Command. A box's typed value is checked when it loses the focus, and again
 * through LeaveFocusedBox before OK, so Enter cannot skip the check. The excluded-dates panel lies
 * past the narrow width and is shown by widening the window.
 */
#include "editors/schedule_editor_win32.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <oleauto.h>

#include <algorithm>
#include <array>
#include <optional>

#include "editors/editor_frame_win32.h"
#include "editors/schedule_editor_model.h"
#include "editors/window_picker_win32.h"
#include "win/code_dialog_win32.h"
#include "win/handles.h"
#include "win/dialog_routines_win32.h"
#include "win/leave_check_win32.h"
#include "win/schedule_probes_win32.h"

namespace tavrix {
namespace {

// Client widths in twips, converted in ApplyWidth; at 96 dpi (15 twips a pixel) the narrow 3660 is
// 244 pixels, ending just before the divider at x 246, and the wide 6500 is about 433, past the
// list's right edge at 254 + 170 = 424.
constexpr int kNarrowTwips = 3660;
constexpr int kWideTwips = 6500;
// Passed to SizeClientArea as it is, unlike the widths; the buttons at y 280 end at 302, inside
// it.
constexpr int kClientHeight = 330;
constexpr int kButtonHeight = 22;
// Text colour of the watched path while the model reports the file as not found.
constexpr COLORREF kMissingFileColour = RGB(255, 0, 0);

// IsDate/CDate: the system's own reading of a date in the user's locale.
std::optional<LocalDateTime> ReadSystemDate(std::string_view text) {
    // Empty text is no date, and it returns before the size query, which would report 0 characters
    // for it.
    if (text.empty()) return std::nullopt;
    // The first call only measures the wide length; the second fills a string of that size, whose
    // data() is null-terminated as VarDateFromStr needs.
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(std::size_t(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), w.data(), wide);
    DATE date = 0;
    // LOCALE_USER_DEFAULT makes the order of day, month and year the user's own, as the typed text
    // is expected to be.
    if (FAILED(::VarDateFromStr(w.data(), LOCALE_USER_DEFAULT, 0, &date))) return std::nullopt;
    SYSTEMTIME st{};
    if (!::VariantTimeToSystemTime(date, &st)) return std::nullopt;
    // Only the calendar day is kept: hour, minute, second and the seventh field are zero, and the
    // weekday comes from WeekdayOf, not from st.wDayOfWeek.
    return LocalDateTime{st.wYear, st.wMonth, st.wDay, 0, 0, 0, 0, WeekdayOf(st.wYear, st.wMonth, st.wDay)};
}

// The input box of "Add", built in code.
class InputBox : public win::ModalDialog {
public:
    // The answer starts as the default text the edit box shows.
    InputBox(std::string prompt, std::string title, std::string answer)
        : prompt_(std::move(prompt)), title_(std::move(title)), answer_(std::move(answer)) {}
    // x and y are screen coordinates of the box's top-left corner; Cancel returns an empty string,
    // so the caller cannot tell it from an empty answer.
    std::string Ask(HWND owner, int x, int y) {
        x_ = x;
        y_ = y;
        const INT_PTR ok = RunModal(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        return ok == IDOK ? answer_ : std::string();
    }

private:
    static constexpr int kEdit = 100;
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        if (msg == WM_INITDIALOG) {
            ::SetWindowTextA(hwnd_, title_.c_str());
            // The size is set before the move, and SWP_NOSIZE keeps it while the position changes.
            win::SizeClientArea(hwnd_, 320, 110);
            ::SetWindowPos(hwnd_, nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            win::MakeControl(hwnd_, "STATIC", prompt_.c_str(), WS_VISIBLE, 8, 8, 220, 64, 0);
            win::MakeControl(hwnd_, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 240, 8, 72, 22, IDOK);
            win::MakeControl(hwnd_, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP, 240, 36, 72, 22, IDCANCEL);
            // The edit gets the focus with all of its text selected, so typing replaces the
            // default answer.
            HWND edit = win::MakeControl(hwnd_, "EDIT", answer_.c_str(), WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 8,
                                         80, 304, 20, kEdit, WS_EX_CLIENTEDGE);
            ::SetFocus(edit);
            ::SendMessageA(edit, EM_SETSEL, 0, -1);
            // FALSE because the focus was set here; TRUE would let the dialog manager move it to
            // the first tab stop.
            return FALSE;
        }
        if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
            // The text is read on OK only, and before EndDialog, while the edit still exists.
            if (LOWORD(wp) == IDOK) answer_ = win::ControlText(Item(kEdit));
            ::EndDialog(hwnd_, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    }
    std::string prompt_, title_, answer_;
    int x_ = 0, y_ = 0;
};

// Controls of the time and repeat-count rows, which Refresh hides in the two watch modes.
constexpr int kTimeModeOnly[] = {IDC_SCHEDULE_TIME_CAPTION, IDC_SCHEDULE_HOUR,  IDC_SCHEDULE_MINUTE,
                                 IDC_SCHEDULE_SECOND,    IDC_SCHEDULE_REPEAT, IDC_SCHEDULE_REPEAT_COUNT, IDC_SCHEDULE_REPEAT_TIMES};
// In the order of the labels Add, Del, Load, Save given to them in MakeControls.
constexpr int kExclusionButtons[] = {IDC_SCHEDULE_EXCLUDED_ADD, IDC_SCHEDULE_EXCLUDED_DELETE, IDC_SCHEDULE_EXCLUDED_LOAD,
                                     IDC_SCHEDULE_EXCLUDED_SAVE};
// Everything ApplyWidth shows or hides with the excluded-dates panel.
constexpr int kExclusionControls[] = {IDC_SCHEDULE_DIVIDER,       IDC_SCHEDULE_EXCLUDED_HEADING, IDC_SCHEDULE_EXCLUDED_DATES,
                                      IDC_SCHEDULE_EXCLUDED_ADD,  IDC_SCHEDULE_EXCLUDED_DELETE,  IDC_SCHEDULE_EXCLUDED_LOAD,
                                      IDC_SCHEDULE_EXCLUDED_SAVE};

// The weekday of a day box, Sunday = 0; -1 for another control.
int DayOfBox(int id) {
    // The index is the weekday because the boxes are created in kDayBoxCaptions order, Sunday
    // first.
    for (int day = 0; day < int(std::size(kScheduleDayBoxes)); ++day)
        if (kScheduleDayBoxes[day] == id) return day;
    return -1;
}

// The caption a focused control highlights.
int CaptionOf(int id) {
    // Several controls share one caption: every day-row control highlights the day caption, and
    // the repeat check highlights itself, its caption being its own text.
    if (id == IDC_SCHEDULE_MODE) return IDC_SCHEDULE_MODE_CAPTION;
    if (DayOfBox(id) >= 0 || id == IDC_SCHEDULE_DATE || id == IDC_SCHEDULE_WINDOW || id == IDC_SCHEDULE_FILE)
        return IDC_SCHEDULE_DAY_CAPTION;
    if (id == IDC_SCHEDULE_HOUR || id == IDC_SCHEDULE_MINUTE || id == IDC_SCHEDULE_SECOND) return IDC_SCHEDULE_TIME_CAPTION;
    if (id == IDC_SCHEDULE_TERMINATE) return IDC_SCHEDULE_TERMINATE;
    if (id == IDC_SCHEDULE_REPEAT || id == IDC_SCHEDULE_REPEAT_COUNT) return IDC_SCHEDULE_REPEAT;
    if (id == IDC_SCHEDULE_STEP || id == IDC_SCHEDULE_STEP_UNIT) return IDC_SCHEDULE_STEP_CAPTION;
    // 0 means no caption, and Focus then does nothing.
    return 0;
}

class ScheduleEditorDialog : public EditorFrame {
public:
    // probe_ is declared before model_, so it is constructed first and already exists when model_
    // takes a reference to it.
    ScheduleEditorDialog(Core& core, HWND mainWindow, int eventIndex, std::string caption,
                         const ScheduleEditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex), probe_(*core.svc.format), model_(core, probe_, ReadSystemDate),
          caption_(std::move(caption)), hooks_(hooks) {}

private:
    // Double-clicks of the boxes with a picker, and Ctrl+N anywhere.
    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM wp, LPARAM) override {
        // A double-click in the window or file box opens its picker; returning 0 keeps the box
        // from handling the click itself.
        if (msg == WM_LBUTTONDBLCLK && (id == IDC_SCHEDULE_WINDOW || id == IDC_SCHEDULE_FILE)) {
            if (id == IDC_SCHEDULE_WINDOW) PickWindow();
            else PickFile();
            return 0;
        }
        // The high bit of GetKeyState is set while Ctrl is held, so plain N is typed as usual.
        if (msg == WM_KEYDOWN && wp == 'N' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
            Now();
            return 0;
        }
        // Ctrl+N also yields character 14, which is dropped so the box does not take it as input.
        if (msg == WM_CHAR && wp == 14) return 0;  // the Ctrl+N character
        // Any other message gets the box's normal handling.
        return std::nullopt;
    }

    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            // FALSE because Load puts the focus on the mode list itself.
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_CTLCOLOREDIT:
                // Returning the window brush, with the text colour set on the HDC, colours the
                // path box's text from the model's pathFound.
                if (reinterpret_cast<HWND>(lp) == Item(IDC_SCHEDULE_FILE)) {
                    ::SetTextColor(reinterpret_cast<HDC>(wp), model_.View().pathFound ? RGB(0, 0, 0) : kMissingFileColour);
                    ::SetBkColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_WINDOW));
                    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
                }
                return FALSE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_DESTROY:
                // Gives back the owner that Load replaced with the main window.
                if (main_) ::SetWindowLongPtrA(hwnd_, GWLP_HWNDPARENT, LONG_PTR(savedOwner_));
                return FALSE;
            default: return std::nullopt;
        }
    }

    // ---- Load ---------------------------------------------------------------

    void Load() {
        // The controls must exist before ApplyWidth sizes and hides them and before Refresh fills
        // them.
        MakeControls();
        ApplyWidth();
        Open({.title = caption_.c_str()});
        FillFromEvent([&] {
            model_.Load(eventIndex_);
            return false;  // the schedule's load has no error line
        });
        // The terminate row is enabled only here, once per load, because Refresh never changes its
        // enabled state.
        Refresh();
        ::EnableWindow(Item(IDC_SCHEDULE_TERMINATE), model_.View().terminateEnabled);
        ::EnableWindow(Item(IDC_SCHEDULE_TERMINATE_CAPTION), model_.View().terminateEnabled);
        ::EnableWindow(Item(IDC_SCHEDULE_TERMINATE_MINUTES), model_.View().terminateEnabled);
        // The main window becomes the owner; the previous owner is kept for WM_DESTROY.
        if (main_) savedOwner_ = HWND(::SetWindowLongPtrA(hwnd_, GWLP_HWNDPARENT, LONG_PTR(main_)));
        ::SetFocus(Item(IDC_SCHEDULE_MODE));
    }

    // A caption is one line, at least as wide as its text in today's fonts: a
    // wrapped one would lose its second line below the box. A caption of
    // another type (centred) names it.
    HWND Caption(const char* text, int x, int y, int w, int id, DWORD type = SS_LEFTNOWORDWRAP) {
        return win::MakeCaption(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .style = SS_NOTIFY | type,
                                        .besideBox = true, .fitText = true});
    }
    // The right edge of a control in this dialog's client coordinates, used to push a box clear of
    // a caption that came out wider than planned.
    int RightOf(HWND control) const { return win::RightEdgeIn(hwnd_, control); }
    void List(int x, int y, int w, int id, DWORD type = 0) {
        win::MakeList(hwnd_, {.id = id, .x = x, .y = y, .w = w, .style = type});
    }
    void TextBox(int x, int y, int w, int id) { win::MakeTextBox(hwnd_, {.id = id, .x = x, .y = y, .w = w}); }
    void Button(const char* text, int x, int y, int w, int id, DWORD type = 0) {
        win::MakeButton(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .h = kButtonHeight,
                                .style = BS_NOTIFY | type});
    }
    void CheckBox(const char* text, int x, int y, int w, int id) {
        win::MakeCheckBox(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .h = kButtonHeight,
                                  .style = BS_NOTIFY});
    }

    void MakeControls() {
        // Mode and day.
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 4, 2, 236, 108, 0);
        // A caption wider than its design room pushes its box to the right.
        const int modeLeft = std::max(92, RightOf(Caption("Schedule mode", 10, 14, 80, IDC_SCHEDULE_MODE_CAPTION)) + 3);
        List(modeLeft, 14, 232 - modeLeft, IDC_SCHEDULE_MODE);
        Caption("Days", 10, 44, 60, IDC_SCHEDULE_DAY_CAPTION);
        // Four boxes on the first row and three below, 40 apart, so Thursday to Saturday sit under
        // Monday to Wednesday.
        static constexpr POINT kDayPlaces[] = {{72, 42}, {112, 42}, {152, 42}, {192, 42}, {112, 64}, {152, 64}, {192, 64}};
        for (int i = 0; i < 7; ++i)
            CheckBox(std::string(kDayBoxCaptions[std::size_t(i)]).c_str(), kDayPlaces[i].x, kDayPlaces[i].y, 38,
                     kScheduleDayBoxes[i]);
        // The month, date, window and file controls all share the day row at y 44; Refresh shows
        // only those of the current mode.
        List(72, 44, 70, IDC_SCHEDULE_DAY_OF_MONTH);
        Caption("day of month", 146, 44, 84, IDC_SCHEDULE_DAY_OF_MONTH_CAPTION);
        List(72, 44, 60, IDC_SCHEDULE_WEEK_OF_MONTH);
        List(136, 44, 96, IDC_SCHEDULE_WEEKDAY);
        TextBox(72, 44, 160, IDC_SCHEDULE_DATE);
        TextBox(72, 44, 160, IDC_SCHEDULE_WINDOW);
        TextBox(72, 44, 160, IDC_SCHEDULE_FILE);
        // Time and close timer.
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 4, 112, 236, 72, 0);
        Caption("Time to run", 10, 126, 70, IDC_SCHEDULE_TIME_CAPTION);
        // The lists' edit parts are narrow: without auto-scroll they refuse a
        // typed digit that would not fit beside the text it replaces.
        List(82, 124, 48, IDC_SCHEDULE_HOUR, CBS_DROPDOWN | CBS_AUTOHSCROLL);
        List(132, 124, 48, IDC_SCHEDULE_MINUTE, CBS_DROPDOWN | CBS_AUTOHSCROLL);
        List(182, 124, 48, IDC_SCHEDULE_SECOND, CBS_DROPDOWN | CBS_AUTOHSCROLL);
        // Placed like the mode list; the minutes caption starts 64 right of the box, its width 60
        // plus a 4 gap.
        const int terminateLeft =
            std::max(98, RightOf(Caption("Terminate after ", 10, 154, 86, IDC_SCHEDULE_TERMINATE_CAPTION)) + 3);
        TextBox(terminateLeft, 154, 60, IDC_SCHEDULE_TERMINATE);
        Caption("minutes", terminateLeft + 64, 154, 60, IDC_SCHEDULE_TERMINATE_MINUTES);
        // Repetition.
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 4, 186, 236, 84, 0);
        // No text yet: Refresh writes the repeat caption from the view, since it names the event's
        // kind.
        CheckBox("", 10, 198, 150, IDC_SCHEDULE_REPEAT);
        TextBox(162, 198, 40, IDC_SCHEDULE_REPEAT_COUNT);
        Caption("times", 204, 198, 34, IDC_SCHEDULE_REPEAT_TIMES);
        // The watch modes' caption "Run only every" is the longer of the two.
        HWND step = Caption("Run once each", 10, 230, 84, IDC_SCHEDULE_STEP_CAPTION);
        const int stepWidth = win::TextWidthInControl(step, "Run only every") + 1;
        if (stepWidth > 84) ::SetWindowPos(step, nullptr, 0, 0, stepWidth, 16, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        TextBox(100, 230, 34, IDC_SCHEDULE_STEP);
        List(138, 230, 94, IDC_SCHEDULE_STEP_UNIT);
        // Buttons.
        Button("OK", 4, 280, 72, IDOK, BS_DEFPUSHBUTTON);
        Button("Cancel", 82, 280, 72, IDCANCEL);
        Button("Exclude >", 160, 280, 80, IDC_SCHEDULE_EXCLUDE);
        // Excluded dates.
        win::MakeControl(hwnd_, "STATIC", "", SS_ETCHEDVERT, 246, 4, 2, 300, IDC_SCHEDULE_DIVIDER);
        HWND heading = Caption("Excluded Dates", 254, 6, 170, IDC_SCHEDULE_EXCLUDED_HEADING, SS_CENTER);
        // An underlined copy of the dialog's font; underline_ owns it, so it lasts as long as the
        // heading that uses it.
        LOGFONTA lf{};
        if (::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0)), sizeof lf, &lf)) {
            lf.lfUnderline = TRUE;
            underline_.reset(::CreateFontIndirectA(&lf));
            ::SendMessageA(heading, WM_SETFONT, reinterpret_cast<WPARAM>(underline_.get()), FALSE);
        }
        // A long date is wider than the panel leaves the list: it scrolls
        // sideways to the year.
        win::MakeControl(hwnd_, "LISTBOX", "", WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY, 254, 28, 170, 220,
                         IDC_SCHEDULE_EXCLUDED_DATES, WS_EX_CLIENTEDGE);
        static constexpr const char* kListButtons[] = {"Add", "Del", "Load", "Save"};
        // Four buttons 40 wide at a 43 step, the last ending at 254 + 129 + 40 = 423.
        for (int i = 0; i < 4; ++i)
            win::MakeControl(hwnd_, "BUTTON", kListButtons[i], WS_TABSTOP, 254 + 43 * i, 252, 40, 22,
                             kExclusionButtons[i]);

        // Refresh selects the mode by the enum's value, so this list must be in ScheduleMode
        // order.
        win::FillCombo(Item(IDC_SCHEDULE_MODE), ScheduleType::All);
        // Hours 00 to 23, minutes and seconds 00 to 59.
        win::FillCombo(Item(IDC_SCHEDULE_HOUR), TwoDigitEntries(24));
        win::FillCombo(Item(IDC_SCHEDULE_MINUTE), TwoDigitEntries(60));
        win::FillCombo(Item(IDC_SCHEDULE_SECOND), TwoDigitEntries(60));
        win::FillCombo(Item(IDC_SCHEDULE_DAY_OF_MONTH), DayOfMonthEntries());
        win::FillCombo(Item(IDC_SCHEDULE_WEEK_OF_MONTH), kWeekOfMonthEntries);
        win::FillCombo(Item(IDC_SCHEDULE_WEEKDAY), kWeekdayEntries);
        // These are the boxes whose messages reach BoxMessage, for their double-clicks and Ctrl+N.
        for (int id : {IDC_SCHEDULE_WINDOW, IDC_SCHEDULE_FILE, IDC_SCHEDULE_MODE, IDC_SCHEDULE_TERMINATE, IDC_SCHEDULE_STEP})
            SubclassBox(id);
    }

    void ApplyWidth() {
        // The flag lives in core_, not in this dialog, so the panel's state carries over to the
        // next opening while the core lasts.
        const bool shown = core_.editors.gShowExclusions;
        win::SizeClientArea(hwnd_, win::TwipsToPixels(hwnd_, shown ? kWideTwips : kNarrowTwips), kClientHeight);
        ::SetWindowTextA(Item(IDC_SCHEDULE_EXCLUDE), shown ? "< < <" : "Exclude >");
        // The panel's controls are shown and hidden together; tab stops are added only while they
        // are shown.
        for (int id : kExclusionControls) {
            ::ShowWindow(Item(id), shown ? SW_SHOWNA : SW_HIDE);
            LONG_PTR style = ::GetWindowLongPtrA(Item(id), GWL_STYLE);
            // The divider and the heading are statics and never get a tab stop.
            if (id != IDC_SCHEDULE_DIVIDER && id != IDC_SCHEDULE_EXCLUDED_HEADING)
                ::SetWindowLongPtrA(Item(id), GWL_STYLE, shown ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
        }
    }

    void SetText(int id, const std::string& text) { win::SetControlText(Item(id), text); }
    void Select(int id, std::optional<int> index) { win::SelectEntry(Item(id), index); }
    // SW_SHOWNA shows a control without activating it.
    void Show(int id, bool on) { ::ShowWindow(Item(id), on ? SW_SHOWNA : SW_HIDE); }

    // Every control from the model, without running the controls' handlers.
    void Refresh() {
        // The old value is put back at the end, not cleared, so a Refresh run inside another
        // Refresh keeps the outer one quiet.
        const bool was = quiet_;
        quiet_ = true;
        // A copy of the view, so every control below is filled from one consistent state.
        const ScheduleView v = model_.View();
        const ScheduleMode m = v.mode;
        const bool watch = m == ScheduleMode::OnWindow || m == ScheduleMode::FileChange;
        Select(IDC_SCHEDULE_MODE, int(m));
        SetText(IDC_SCHEDULE_DAY_CAPTION, v.dayCaption);
        for (int i = 0; i < 7; ++i) {
            // Boxes are checked even while hidden, so they are right again when Weekly is chosen
            // once more.
            Show(kScheduleDayBoxes[i], m == ScheduleMode::Weekly);
            ::CheckDlgButton(hwnd_, kScheduleDayBoxes[i], v.days[std::size_t(i)] ? BST_CHECKED : BST_UNCHECKED);
        }
        Show(IDC_SCHEDULE_DAY_OF_MONTH, m == ScheduleMode::MonthDay);
        Show(IDC_SCHEDULE_DAY_OF_MONTH_CAPTION, m == ScheduleMode::MonthDay);
        Select(IDC_SCHEDULE_DAY_OF_MONTH, v.dayOfMonth);
        Show(IDC_SCHEDULE_WEEK_OF_MONTH, m == ScheduleMode::MonthWeek);
        Show(IDC_SCHEDULE_WEEKDAY, m == ScheduleMode::MonthWeek);
        Select(IDC_SCHEDULE_WEEK_OF_MONTH, v.weekOfMonth);
        Select(IDC_SCHEDULE_WEEKDAY, v.weekday);
        Show(IDC_SCHEDULE_DATE, m == ScheduleMode::OneDate);
        Show(IDC_SCHEDULE_WINDOW, m == ScheduleMode::OnWindow);
        Show(IDC_SCHEDULE_FILE, m == ScheduleMode::FileChange);
        SetText(IDC_SCHEDULE_DATE, v.dateText);
        SetText(IDC_SCHEDULE_WINDOW, v.titleText);
        SetText(IDC_SCHEDULE_FILE, v.pathText);
        ::InvalidateRect(Item(IDC_SCHEDULE_FILE), nullptr, TRUE);
        // In the watch modes the time and repeat-count rows are hidden, not just disabled.
        for (int id : kTimeModeOnly) Show(id, !watch);
        SetTimeList(IDC_SCHEDULE_HOUR, v.hour, v.hourText);
        SetTimeList(IDC_SCHEDULE_MINUTE, v.minute, v.minuteText);
        SetTimeList(IDC_SCHEDULE_SECOND, v.second, v.secondText);
        SetText(IDC_SCHEDULE_TERMINATE, v.terminateText);
        SetText(IDC_SCHEDULE_REPEAT, v.repeatCaption);
        ::CheckDlgButton(hwnd_, IDC_SCHEDULE_REPEAT, v.repeatOn ? BST_CHECKED : BST_UNCHECKED);
        SetText(IDC_SCHEDULE_REPEAT_COUNT, v.repeatCountText);
        SetText(IDC_SCHEDULE_STEP_CAPTION, v.stepCaption);
        SetText(IDC_SCHEDULE_STEP, v.stepText);
        // Refilled each time because the units depend on the mode.
        win::FillCombo(Item(IDC_SCHEDULE_STEP_UNIT), v.units);
        Select(IDC_SCHEDULE_STEP_UNIT, v.unit);
        // Outside the watch modes all three follow repeatControlsEnabled; in a watch mode the step
        // box and unit list stay enabled and only the hidden repeat count follows it.
        for (int id : {IDC_SCHEDULE_REPEAT_COUNT, IDC_SCHEDULE_STEP, IDC_SCHEDULE_STEP_UNIT})
            ::EnableWindow(Item(id), v.repeatControlsEnabled || (watch && id != IDC_SCHEDULE_REPEAT_COUNT));
        // The list is rebuilt from the view each time; its horizontal extent, the widest date plus
        // 4, lets it scroll sideways to the year.
        HWND list = Item(IDC_SCHEDULE_EXCLUDED_DATES);
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        int widest = 0;
        for (const auto& date : v.excludedShown) {
            ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(date.c_str()));
            widest = std::max(widest, win::TextWidthInControl(list, date.c_str()));
        }
        ::SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(widest + 4), 0);
        quiet_ = was;
    }

    // When no entry matches the typed time the selection does not show it, so the typed text is
    // written into the list's edit part.
    void SetTimeList(int id, std::optional<int> index, const std::string& text) {
        Select(id, index);
        if (!index) SetText(id, text);
    }

    // ---- Events -------------------------------------------------------------

    static bool IsCombo(int id) {
        return id == IDC_SCHEDULE_MODE || id == IDC_SCHEDULE_DAY_OF_MONTH || id == IDC_SCHEDULE_WEEK_OF_MONTH || id == IDC_SCHEDULE_WEEKDAY ||
               id == IDC_SCHEDULE_HOUR || id == IDC_SCHEDULE_MINUTE || id == IDC_SCHEDULE_SECOND || id == IDC_SCHEDULE_STEP_UNIT;
    }
    static bool IsEdit(int id) {
        return id == IDC_SCHEDULE_DATE || id == IDC_SCHEDULE_WINDOW || id == IDC_SCHEDULE_FILE || id == IDC_SCHEDULE_TERMINATE ||
               id == IDC_SCHEDULE_REPEAT_COUNT || id == IDC_SCHEDULE_STEP;
    }

    void Focus(int id, bool on) override {
        if (const int caption = CaptionOf(id)) win::HighlightCaption(Item(caption), on ? 1 : 0);
    }

    void Command(int id, int code) {
        // Notifications raised while Refresh writes the controls are ignored here, so they cannot
        // change the model.
        if (quiet_) return;
        // The captions were built with SS_NOTIFY, so they report STN_DBLCLK.
        if (id == IDC_SCHEDULE_DAY_CAPTION || id == IDC_SCHEDULE_TIME_CAPTION || id == IDC_SCHEDULE_TERMINATE_CAPTION) {
            if (code == STN_DBLCLK) CaptionDoubleClicked(id);
            return;
        }
        if (IsCombo(id)) return ComboEvent(id, code);
        if (IsEdit(id)) return EditEvent(id, code);
        if (id == IDC_SCHEDULE_EXCLUDED_DATES) {
            // With nothing selected LB_GETCURSEL gives LB_ERR (-1), which is passed on as it is.
            if (code == LBN_SELCHANGE) model_.ExcludedClicked(int(::SendMessageA(Item(id), LB_GETCURSEL, 0, 0)));
            return;
        }
        // The buttons were built with BS_NOTIFY, so they report focus changes for the caption
        // highlight.
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        if (const int day = DayOfBox(id); day >= 0) {
            model_.DayBoxClicked(day, ::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED);
            return;
        }
        switch (id) {
            case IDC_SCHEDULE_REPEAT: model_.RepeatChecked(::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED); break;
            case IDC_SCHEDULE_EXCLUDE:
                // The model flips the shared flag and ApplyWidth then resizes the window from it.
                model_.ToggleExclusions();
                ApplyWidth();
                break;
            case IDC_SCHEDULE_EXCLUDED_ADD: AddDate(); break;
            case IDC_SCHEDULE_EXCLUDED_DELETE: model_.DeleteExcludedDate(); break;
            case IDC_SCHEDULE_EXCLUDED_LOAD: ExclusionFile(false); break;
            case IDC_SCHEDULE_EXCLUDED_SAVE: ExclusionFile(true); break;
            case IDOK:
                // The focused box's check runs first; if that check, or one still under way,
                // refuses, the dialog stays.
                if (check_.Refusing() || !LeaveFocusedBox()) return;
                // A refused On Window interval: the view is redrawn and the focus goes to the step
                // box.
                if (!model_.Ok()) {
                    Refresh();
                    ::SetFocus(Item(IDC_SCHEDULE_STEP));
                    return;
                }
                // Set only after the model's Ok accepted.
                written_ = true;
                ::EndDialog(hwnd_, IDOK);
                return;
            // Ok is not run.
            case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); return;
            default: return;
        }
        // Every button action except OK and Cancel ends with the controls redrawn from the model.
        Refresh();
    }

    // Enter reaches OK while a box still has the focus, so the check it runs
    // on leaving (which also stores the typed value) runs here first. False
    // when the box refused its text: the dialog stays open on that box.
    bool LeaveFocusedBox() {
        // Focus outside the dialog, or nowhere, leaves nothing to check.
        HWND focus = ::GetFocus();
        if (!focus || !::IsChild(hwnd_, focus)) return true;
        // In a list the focus is in its edit child, whose parent is the list, so the list's id
        // selects the check.
        HWND control = ::GetParent(focus) == hwnd_ ? focus : ::GetParent(focus);  // a list's edit part
        return RunLeaveCheck(::GetDlgCtrlID(control));
    }

    // The check a box runs when it loses the focus; false when it refused
    // the text (the focus is sent back to it). Boxes without one pass.
    bool RunLeaveCheck(int id) {
        // The model method the box's leave check runs; it stays null only on the default path,
        // which returns first.
        bool (ScheduleEditorModel::*left)() = nullptr;
        switch (id) {
            case IDC_SCHEDULE_HOUR: left = &ScheduleEditorModel::HourLeft; break;
            case IDC_SCHEDULE_MINUTE: left = &ScheduleEditorModel::MinuteLeft; break;
            case IDC_SCHEDULE_SECOND: left = &ScheduleEditorModel::SecondLeft; break;
            case IDC_SCHEDULE_DATE: left = &ScheduleEditorModel::DateLeft; break;
            case IDC_SCHEDULE_TERMINATE: left = &ScheduleEditorModel::TerminateLeft; break;
            case IDC_SCHEDULE_REPEAT_COUNT: left = &ScheduleEditorModel::RepeatCountLeft; break;
            case IDC_SCHEDULE_STEP: left = &ScheduleEditorModel::StepLeft; break;
            default: return true;
        }
        // The check runs under check_; the redraw shows the model's answer, such as an old date
        // put back after a refusal.
        return check_.Run(hwnd_, Item(id), [&] {
            const bool ok = (model_.*left)();
            Refresh();
            return ok;
        });
    }

    void ComboEvent(int id, int code) {
        HWND combo = Item(id);
        if (code == CBN_SETFOCUS) {
            // However the list gets the focus (Tab, Shift+Tab, back after a
            // refusal), a typed time replaces its text instead of going in
            // front of it.
            if (id == IDC_SCHEDULE_HOUR || id == IDC_SCHEDULE_MINUTE || id == IDC_SCHEDULE_SECOND)
                ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
            // check_ is told which control has the focus, before the leave check is asked for.
            check_.Entered(combo);
            return Focus(id, true);
        }
        if (code == CBN_KILLFOCUS) {
            Focus(id, false);
            // check_ decides whether this loss of focus needs the check.
            if (check_.ShouldCheck(hwnd_)) RunLeaveCheck(id);
            return;
        }
        // Typed text goes to the model without a Refresh, so the edit part is left as it was
        // typed.
        if (code == CBN_EDITCHANGE) {
            const std::string text = win::ControlText(combo);
            if (id == IDC_SCHEDULE_HOUR) model_.HourTyped(text);
            else if (id == IDC_SCHEDULE_MINUTE) model_.MinuteTyped(text);
            else if (id == IDC_SCHEDULE_SECOND) model_.SecondTyped(text);
            return;
        }
        if (code != CBN_SELCHANGE) return;
        // The chosen index goes to the model for the list that raised the change.
        const int index = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
        switch (id) {
            case IDC_SCHEDULE_MODE: model_.ModeChosen(index); break;
            case IDC_SCHEDULE_DAY_OF_MONTH: model_.DayOfMonthChosen(index); break;
            case IDC_SCHEDULE_WEEK_OF_MONTH: model_.WeekOfMonthChosen(index); break;
            case IDC_SCHEDULE_WEEKDAY: model_.WeekdayChosen(index); break;
            case IDC_SCHEDULE_HOUR: model_.HourChosen(index); break;
            case IDC_SCHEDULE_MINUTE: model_.MinuteChosen(index); break;
            case IDC_SCHEDULE_SECOND: model_.SecondChosen(index); break;
            case IDC_SCHEDULE_STEP_UNIT: model_.UnitChosen(index); break;
            default: break;
        }
        Refresh();
    }

    void EditEvent(int id, int code) {
        if (code == EN_SETFOCUS) {
            check_.Entered(Item(id));
            return Focus(id, true);
        }
        // Read on every notification but used only for EN_CHANGE.
        const std::string text = win::ControlText(Item(id));
        // A change is stored without a redraw; the typed text is checked on EN_KILLFOCUS.
        if (code == EN_CHANGE) {
            switch (id) {
                case IDC_SCHEDULE_DATE: model_.DateTyped(text); break;
                case IDC_SCHEDULE_WINDOW: model_.TitleChanged(text); break;
                case IDC_SCHEDULE_FILE:
                    model_.PathChanged(text);
                    ::InvalidateRect(Item(id), nullptr, TRUE);
                    break;
                case IDC_SCHEDULE_TERMINATE: model_.TerminateTyped(text); break;
                case IDC_SCHEDULE_REPEAT_COUNT: model_.RepeatCountTyped(text); break;
                case IDC_SCHEDULE_STEP: model_.StepTyped(text); break;
                default: break;
            }
            return;
        }
        if (code != EN_KILLFOCUS) return;
        Focus(id, false);
        if (check_.ShouldCheck(hwnd_)) RunLeaveCheck(id);
    }

    // The time caption sets the current time, the day caption the day or a picker, and the
    // terminate caption asks for the media length.
    void CaptionDoubleClicked(int id) {
        if (id == IDC_SCHEDULE_TIME_CAPTION) {
            model_.NowForTime();
            Refresh();
        } else if (id == IDC_SCHEDULE_DAY_CAPTION) {
            NowForDay();
        } else {
            MediaLength();
        }
    }

    // The model sets the day, or names the control the dialog must open or focus next.
    void NowForDay() {
        switch (model_.NowForDay()) {
            case NowAction::FocusDate:
                Refresh();
                ::SetFocus(Item(IDC_SCHEDULE_DATE));
                break;
            case NowAction::PickWindow: PickWindow(); break;
            case NowAction::PickFile: PickFile(); break;
            case NowAction::Done: Refresh(); break;
        }
    }

    // Ctrl+N sets the day first, then the time, and redraws once at the end.
    void Now() {
        NowForDay();
        model_.NowForTime();
        Refresh();
    }

    void PickWindow() {
        // A cancelled pick changes nothing, and no redraw is needed.
        if (!PickWindowFor(core_, hwnd_, model_.WindowPick(), hooks_)) return;
        model_.AfterWindowPick();
        Refresh();
    }

    std::optional<OpenFileResult> ShowPicker(const FilePickRequest& r) { return ShowFilePicker(hwnd_, r, hooks_); }

    void PickFile() {
        // The file picker opens only in File Change mode; the redraw after it runs even when the
        // pick is cancelled.
        if (model_.mode() != ScheduleMode::FileChange) return;
        if (const auto chosen = ShowPicker(model_.WatchFilePick())) model_.WatchFilePicked(*chosen);
        Refresh();
    }

    void ExclusionFile(bool save) {
        const auto chosen = ShowPicker(model_.ExclusionFilePick(save));
        // A cancelled chooser leaves the exclusion list as it is.
        if (!chosen) return;
        if (save) model_.ExclusionFileSaved(*chosen);
        else model_.ExclusionFileOpened(*chosen);
    }

    void AddDate() {
        const auto q = model_.AddDateQuestion();
        std::string answer;
        // The askInput hook, when set, replaces the built-in box.
        if (hooks_.askInput) {
            answer = hooks_.askInput(hwnd_, q.prompt, q.title, q.defaultAnswer);
        } else {
            RECT r{}, list{};
            ::GetWindowRect(hwnd_, &r);
            ::GetWindowRect(Item(IDC_SCHEDULE_EXCLUDED_DATES), &list);
            // The box is placed a third of the way across the dialog and, below its top, half the
            // list's height; a dialog at left 100 and 450 wide puts it at x 250.
            answer = InputBox(q.prompt, q.title, q.defaultAnswer)
                         .Ask(hwnd_, r.left + (r.right - r.left) / 3, r.top + (list.bottom - list.top) / 2);
        }
        // The answer goes to the model even when it is empty, as after Cancel.
        model_.AddExcludedDate(answer);
    }

    void MediaLength() {
        const auto commands = model_.MediaLengthCommands();
        // No commands means the event opens no media file, and nothing happens.
        if (!commands) return;
        const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        // Zero-filled, so it reads as an empty string if no command writes into it.
        char answer[64] = {};
        for (std::size_t i = 0; i < commands->size(); ++i) {
            // Only the third command's answer is kept; the others are sent with no buffer.
            const bool status = i == 2;
            ::mciSendStringA((*commands)[i].c_str(), status ? answer : nullptr, status ? sizeof answer : 0, nullptr);
        }
        // The focus moves to the terminate box only when the answer filled it.
        if (model_.MediaLengthAnswered(answer)) {
            Refresh();
            ::SetFocus(Item(IDC_SCHEDULE_TERMINATE));
        }
        ::SetCursor(old);
    }

    // The file probe the model reads; it must be declared before model_, which is built with a
    // reference to it.
    win::WatchedFileProbe probe_;
    ScheduleEditorModel model_;
    std::string caption_;
    // A reference: the hooks passed to ShowScheduleEditor must outlive the dialog.
    const ScheduleEditorHooks& hooks_;
    HWND savedOwner_ = nullptr;
    // Owns the underlined heading font and deletes it with the dialog.
    win::UniqueFont underline_;
};

}  // namespace

bool ShowScheduleEditor(Core& core, HWND mainWindow, int eventIndex, const std::string& caption,
                        const ScheduleEditorHooks& hooks) {
    // The dialog is a temporary that lives only for this modal run; its Run result is returned.
    return ScheduleEditorDialog(core, mainWindow, eventIndex, caption, hooks).Run();
}

}  // namespace tavrix
