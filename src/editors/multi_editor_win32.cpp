/*
 * Builds the Multi editor and its event-or-delay chooser as Win32 dialogs whose controls are
 * created in code, passing each user action on to the models. MultiEditorDialog creates every
 * control in Load, fills them from MultiEditorModel inside FillFromEvent, and routes each command
 * by control id to a model call; after each call it lays out the condition row again or refills
 * the step list from model state. Add and Delay open EventChooserDialog modally beside the editor;
 * its StepChoice carries either an event index or a delay step, which the editor passes back into
 * the model. The setting_ flag lets the dialog write to its own boxes without their change notices
 * reaching the model. OK runs the focused box's leave-check first, then the model's Ok, then ends
 * the dialog.
 */
#include "editors/multi_editor_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/prompt.h"
#include "editors/multi_editor_model.h"
#include "mainwin/main_window_rules.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

// Check boxes take the height of the buttons, so they line up in a row.
constexpr int kCheckBoxHeight = 23;  // as tall as the buttons

// Refusals in both dialogs: a plain box, or the stop box for "Bad Idea".
void Tell(Core& core, std::string_view text, std::string_view title, PromptIcon icon) {
    // Without a prompt service the refusal is dropped and the dialog simply stays open.
    if (!core.svc.prompt) return;
    core.svc.prompt->Ask(PromptRequest{std::string(text), std::string(title), PromptButtons::Ok, icon, 0});
}

// ---- frmEList -----------------------------------------------------------------------

constexpr int kChooserWidth = 252;
// The event list's height; the description line and buttons are placed below it.
constexpr int kChooserListHeight = 212;

// Shows either the delay row (number and unit) or the event list with its description line, never
// both, then Add and Cancel.
class EventChooserDialog : public win::ModalDialog {
public:
    EventChooserDialog(Core& core, bool delayMode, const RECT& editor)
        : core_(core), model_(core), delayMode_(delayMode), editor_(editor) {}

    // result_ is left empty unless Add succeeds, so a cancelled or closed chooser returns no event
    // and no delay.
    StepChoice Show(HWND owner) {
        RunModal(owner, WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW);
        return result_;
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        switch (msg) {
            // FALSE because Load sets the focus itself.
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        ::SetWindowTextA(hwnd_, "Add to Event List");
        int buttonsTop = 0;
        if (delayMode_) {
            win::MakeControl(hwnd_, "STATIC", "Delay", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 13, 34, 16,
                             IDC_CHOOSER_DELAY_CAPTION);
            // ES_NUMBER accepts only digits, and the limit of 3 lets a three-digit number reach
            // CheckDelay's range check.
            win::MakeControl(hwnd_, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, 44, 10, 40, 20,
                             IDC_CHOOSER_DELAY, WS_EX_CLIENTEDGE);
            ::SendMessageA(Item(IDC_CHOOSER_DELAY), EM_LIMITTEXT, 3, 0);
            win::MakeControl(hwnd_, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 90, 10, 96,
                             120, IDC_CHOOSER_DELAY_UNIT);
            static constexpr std::string_view kUnits[] = {"Seconds", "Minutes"};
            win::FillCombo(Item(IDC_CHOOSER_DELAY_UNIT), kUnits);
            // The unit list opens on the unit kept from the last use.
            win::SelectEntry(Item(IDC_CHOOSER_DELAY_UNIT), model_.UnitEntry());
            // The buttons sit below the delay row: its caption top plus height plus a 10-pixel
            // gap.
            buttonsTop = 13 + 16 + 10;
        } else {
            win::MakeControl(hwnd_, "LISTBOX", "",
                             WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 8, 8,
                             kChooserWidth - 16, kChooserListHeight, IDC_CHOOSER_EVENTS);
            win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 8,
                             8 + kChooserListHeight + 4, kChooserWidth - 16, 16, IDC_CHOOSER_DESCRIPTION);
            // FillRows also leaves the list with no selection and an empty description.
            FillRows();
            // The buttons go below the list and the description line.
            buttonsTop = 8 + kChooserListHeight + 26;
        }
        const int buttonWidth = 75;
        win::MakeControl(hwnd_, "BUTTON", "Add", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                         kChooserWidth - 2 * buttonWidth - 16, buttonsTop, buttonWidth, 23, IDOK);
        win::MakeControl(hwnd_, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                         kChooserWidth - buttonWidth - 8, buttonsTop, buttonWidth, 23, IDCANCEL);
        // The client area is sized after all controls exist, and Place follows so it works with
        // the real window size.
        win::SizeClientArea(hwnd_, kChooserWidth, buttonsTop + 23 + 10);
        Place();
        ::SetFocus(Item(delayMode_ ? IDC_CHOOSER_DELAY : IDC_CHOOSER_EVENTS));
    }

    // Beside the Multi editor, its middle 1500 twips below the editor's top:
    // on the right, or on the left where the screen has no room on the right.
    void Place() {
        RECT r{};
        ::GetWindowRect(hwnd_, &r);
        // The full window size, frame included, is what has to fit on the screen.
        const int width = r.right - r.left, height = r.bottom - r.top;
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        ::GetMonitorInfoA(::MonitorFromRect(&editor_, MONITOR_DEFAULTTONEAREST), &screen);
        const RECT& work = screen.rcWork;
        int left = int(editor_.right);
        // With no room on the right, the chooser goes to the editor's left: a 260-wide chooser
        // beside an editor ending at 800 on a 1024-wide screen moves left.
        if (left + width > work.right) left = int(editor_.left) - width;
        // Either way it is then pushed fully inside the work area.
        left = std::max(int(work.left), std::min(left, int(work.right) - width));
        // Its middle sits 1500 twips below the editor's top, converted to pixels for this window.
        int top = int(editor_.top) + win::TwipsToPixels(hwnd_, 1500) - height / 2;
        // The top is clamped too, so a tall chooser never runs off the screen.
        top = std::max(int(work.top), std::min(top, int(work.bottom) - height));
        ::SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    void FillRows() {
        // The names shown are kept so Add can tell whether the table changed since.
        shown_ = model_.Rows();
        win::FillCombo(Item(IDC_CHOOSER_EVENTS), shown_);
        ::SendMessageA(Item(IDC_CHOOSER_EVENTS), LB_SETCURSEL, WPARAM(-1), 0);
        // Clears the model's choice along with the list's selection.
        model_.Click(-1);
        win::SetControlText(Item(IDC_CHOOSER_DESCRIPTION), "");
    }

    void Command(int id, int code) {
        switch (id) {
            case IDC_CHOOSER_EVENTS:
                if (code == LBN_SELCHANGE) Clicked();
                else if (code == LBN_DBLCLK) Add();
                return;
            case IDC_CHOOSER_DELAY_UNIT:
                if (code == CBN_SELCHANGE) model_.UnitChosen(win::SelectedEntry(Item(id)));
                return;
            case IDOK:
                if (code == BN_CLICKED) Add();
                return;
            case IDCANCEL:
                // Cancel clears any result, so nothing is added.
                result_ = {};
                ::EndDialog(hwnd_, IDCANCEL);
                return;
            default: return;
        }
    }

    void Clicked() {
        // LB_GETCURSEL gives LB_ERR (-1) with no selection, which Click treats as no choice.
        model_.Click(int(::SendMessageA(Item(IDC_CHOOSER_EVENTS), LB_GETCURSEL, 0, 0)));
        win::SetControlText(Item(IDC_CHOOSER_DESCRIPTION), model_.Description());
    }

    void Add() {
        // In delay mode the event list does not exist, so Add checks the delay instead.
        if (delayMode_) return AddDelay();
        // The table may have been reloaded since the rows were filled: then
        // the row the user clicked may name another event.
        if (model_.Rows() != shown_) return FillRows();
        const auto choice = model_.choice();
        // Add with no event clicked does nothing and leaves the chooser open.
        if (!choice) return;
        if (!CanBeStep(core_, *choice)) {
            Tell(core_, kMultiInMultiMessage, kMultiInMultiTitle, PromptIcon::Critical);
            // The table may have changed while the message box was open, so the list is checked
            // again.
            if (model_.Rows() != shown_) FillRows();
            return;
        }
        result_.event = *choice;
        ::EndDialog(hwnd_, IDOK);
    }

    void AddDelay() {
        // The unit comes from the kept value, which UnitChosen updates on each unit change.
        const DelayCheck check = CheckDelay(win::ControlText(Item(IDC_CHOOSER_DELAY)), core_.editors.gEListDelayUnit);
        if (!check.step) {
            Tell(core_, check.error, kApplicationTitle, PromptIcon::None);
            ::SetFocus(Item(IDC_CHOOSER_DELAY));
            return;
        }
        result_.delay = check.step;
        ::EndDialog(hwnd_, IDOK);
    }

    Core& core_;
    EventChooserModel model_;
    bool delayMode_;
    RECT editor_;
    std::vector<std::string> shown_;
    StepChoice result_;
};

// ---- frmMacro ------------------------------------------------------------------------

constexpr int kClientWidth = 524;
constexpr int kClientHeight = 426;
constexpr int kKindLeft = 128;
constexpr int kKindWidth = 170;
// The tops of the two condition rows; each row's second line sits kLineHeight below.
constexpr int kRowTop[2] = {46, 102};
constexpr int kLineHeight = 26;

// Each control of a condition row: the run-if one, then the cancel-if one.
using RowIds = std::array<int, 2>;
constexpr RowIds kKindLists = {IDC_MULTI_RUN_IF_KIND, IDC_MULTI_CANCEL_IF_KIND};
constexpr RowIds kValueCaptions = {IDC_MULTI_RUN_IF_CAPTION, IDC_MULTI_CANCEL_IF_CAPTION};
constexpr RowIds kValueBoxes = {IDC_MULTI_RUN_IF_VALUE, IDC_MULTI_CANCEL_IF_VALUE};
constexpr RowIds kScrollBars = {IDC_MULTI_RUN_IF_SCROLL, IDC_MULTI_CANCEL_IF_SCROLL};
constexpr RowIds kComparisonLists = {IDC_MULTI_RUN_IF_COMPARISON, IDC_MULTI_CANCEL_IF_COMPARISON};
constexpr RowIds kTextCaptions = {IDC_MULTI_RUN_IF_TEXT_CAPTION, IDC_MULTI_CANCEL_IF_TEXT_CAPTION};
constexpr RowIds kTextBoxes = {IDC_MULTI_RUN_IF_TEXT, IDC_MULTI_CANCEL_IF_TEXT};

// Index 0 gives the run-if control's id, index 1 the cancel-if one.
int RowId(const RowIds& controls, int c) { return controls[std::size_t(c)]; }

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_MULTI_NAME, {IDC_MULTI_NAME_CAPTION}},        {IDC_MULTI_RUN_IF_VALUE, {IDC_MULTI_RUN_IF_CAPTION}},
    {IDC_MULTI_CANCEL_IF_VALUE, {IDC_MULTI_CANCEL_IF_CAPTION}}, {IDC_MULTI_RUN_IF_TEXT, {IDC_MULTI_RUN_IF_TEXT_CAPTION}},
    {IDC_MULTI_CANCEL_IF_TEXT, {IDC_MULTI_CANCEL_IF_TEXT_CAPTION}}, {IDC_MULTI_LOG, {IDC_MULTI_LOG_CAPTION}},
    {IDC_MULTI_ASK, {IDC_MULTI_ASK}},     {IDC_MULTI_RUN_IF, {IDC_MULTI_RUN_IF}},
    {IDC_MULTI_CANCEL_IF, {IDC_MULTI_CANCEL_IF}},         {IDC_MULTI_NO_TIMER_WAIT, {IDC_MULTI_NO_TIMER_WAIT}},
};

// The editor window: it creates the controls, shows the model, and turns each control notice into
// a model call followed by a redraw of what changed.
class MultiEditorDialog : public EditorFrame {
public:
    MultiEditorDialog(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex), model_(core), hooks_(hooks) {}

private:
    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM, LPARAM) override {
        // Only a double-click on a value box opens a picker; ConditionOf gives -1 for any other
        // box and Pick ignores it.
        if (msg != WM_LBUTTONDBLCLK) return std::nullopt;
        Pick(ConditionOf(id, kValueBoxes));
        return 0;
    }

    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;  // Load sets the focus
            // A scroll-bar control sends its own window handle in lParam, which picks the
            // condition.
            case WM_VSCROLL: Scrolled(reinterpret_cast<HWND>(lp), LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return std::nullopt;
        }
    }

    // Each activation sets the condition controls' enabled state from their check boxes again.
    void Activated() override { EnableConditions(); }

    // ---- Load -----------------------------------------------------------------

    void Load() {
        Open({.title = "Multi-List Properties", .width = kClientWidth, .height = kClientHeight});
        MakeControls();
        FillFromEvent([&] {
            // The result of Load is not checked; the controls are filled from whatever state the
            // model holds.
            model_.Load(eventIndex_);
            ShowModel();
            return false;  // a failed step passes silently
        });
        // The name box gets the focus whatever was loaded.
        win::FocusControl(hwnd_, Item(IDC_MULTI_NAME));
    }

    void Caption(const char* text, int x, int y, int w, int id) {
        win::MakeCaption(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .besideBox = true});
    }
    void List(int x, int y, int w, int id) { win::MakeList(hwnd_, {.id = id, .x = x, .y = y, .w = w}); }
    void Button(const char* text, int x, int y, int w, int id, DWORD type = 0) {
        win::MakeButton(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .style = BS_NOTIFY | type});
    }
    void CheckBox(const char* text, int x, int y, int w, int id) {
        win::MakeCheckBox(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .h = kCheckBoxHeight,
                                  .style = BS_NOTIFY});
    }
    void TextBox(int x, int y, int w, int id) { win::MakeTextBox(hwnd_, {.id = id, .x = x, .y = y, .w = w}); }

    void MakeControls() {
        Caption(" Name", 6, 6, 40, IDC_MULTI_NAME_CAPTION);
        TextBox(48, 6, 190, IDC_MULTI_NAME);
        CheckBox("Ask to run, choose", 244, 5, 128, IDC_MULTI_ASK);
        List(376, 6, 48, IDC_MULTI_ASK_ANSWER);
        Caption("in", 428, 6, 12, IDC_MULTI_ASK_IN);
        List(442, 6, 44, IDC_MULTI_ASK_TIMEOUT);
        Caption("sec", 490, 6, 26, IDC_MULTI_ASK_SEC);

        win::MakeControl(hwnd_, "BUTTON", "Conditions", WS_VISIBLE | BS_GROUPBOX, 6, 30, 512, 130,
                         IDC_MULTI_CONDITIONS_FRAME);
        // Each row is made from the same parts; the value box, scroll bar and text parts start at
        // x 0 and are moved into place by LayOutRow.
        for (int c : {kRunIf, kCancelIf}) {
            const int y = kRowTop[c];
            CheckBox(c == kRunIf ? "Only run if:" : "Cancel if:", 14, y, 110,
                     c == kRunIf ? IDC_MULTI_RUN_IF : IDC_MULTI_CANCEL_IF);
            List(kKindLeft, y, kKindWidth, RowId(kKindLists, c));
            // Filled in ConditionKinds order, so a list entry index is the kind code the model
            // stores.
            win::FillCombo(Item(RowId(kKindLists, c)), Captions(c));
            Caption("", 14, y + kLineHeight, 110, RowId(kValueCaptions, c));
            List(kKindLeft, y + kLineHeight, 80, RowId(kComparisonLists, c));
            TextBox(kKindLeft, y + kLineHeight, kKindWidth, RowId(kValueBoxes, c));
            // Subclassing routes the value box's mouse messages to BoxMessage for the double-click
            // pick.
            SubclassBox(RowId(kValueBoxes, c));
            win::MakeControl(hwnd_, "SCROLLBAR", "", WS_VISIBLE | SBS_VERT, 0, y + kLineHeight, 17, 20,
                             RowId(kScrollBars, c));
            Caption("Text", 0, y + kLineHeight, 28, RowId(kTextCaptions, c));
            TextBox(0, y + kLineHeight, 180, RowId(kTextBoxes, c));
        }
        CheckBox("Don't wait on event timers", 14, 166, 200, IDC_MULTI_NO_TIMER_WAIT);

        win::MakeControl(hwnd_, "BUTTON", "Run these events", WS_VISIBLE | BS_GROUPBOX, 6, 192, 512, 194,
                         IDC_MULTI_STEPS_FRAME);
        win::MakeControl(hwnd_, "LISTBOX", "",
                         WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 14, 210,
                         408, 148, IDC_MULTI_STEPS);
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 14, 362, 408, 16,
                         IDC_MULTI_DESCRIPTION);
        Button("&Add", 432, 210, 78, IDC_MULTI_STEP_ADD);
        Button("&Rem", 432, 238, 78, IDC_MULTI_STEP_REMOVE);
        Button("De&lay", 432, 266, 78, IDC_MULTI_STEP_DELAY);
        Button("&Up", 432, 306, 78, IDC_MULTI_STEP_UP);
        Button("&Dn", 432, 334, 78, IDC_MULTI_STEP_DOWN);

        Caption("Logging level", 6, 397, 80, IDC_MULTI_LOG_CAPTION);
        List(88, 397, 80, IDC_MULTI_LOG);
        Button("OK", 358, 396, 75, IDOK, BS_DEFPUSHBUTTON);
        Button("Cancel", 443, 396, 75, IDCANCEL);

        win::FillCombo(Item(IDC_MULTI_ASK_ANSWER), kAskChoices);
        win::FillCombo(Item(IDC_MULTI_ASK_TIMEOUT), kAskTimeouts);
        win::FillCombo(Item(IDC_MULTI_LOG), kLogLevels);
    }

    // The kind captions in list order for filling a condition's kind list.
    static std::vector<std::string_view> Captions(int c) {
        std::vector<std::string_view> captions;
        for (const ConditionKind& kind : ConditionKinds(c)) captions.push_back(kind.caption);
        return captions;
    }

    void ShowModel() {
        const CommonFrameView& frame = model_.frame();
        win::SetControlText(Item(IDC_MULTI_NAME), frame.name);
        win::SetChecked(Item(IDC_MULTI_ASK), frame.ask);
        win::SelectEntry(Item(IDC_MULTI_ASK_ANSWER), frame.askChoice);
        win::SelectEntry(Item(IDC_MULTI_ASK_TIMEOUT), frame.askTime);
        win::SelectEntry(Item(IDC_MULTI_LOG), frame.logLevel);
        EnableAsk();
        for (int c : {kRunIf, kCancelIf}) {
            win::SetChecked(Item(c == kRunIf ? IDC_MULTI_RUN_IF : IDC_MULTI_CANCEL_IF), model_.condition(c).on);
            win::SelectEntry(Item(RowId(kKindLists, c)), model_.condition(c).kind);
            // Laying out needs the kind chosen, since the kind decides which parts are shown.
            LayOutRow(c);
        }
        win::SetChecked(Item(IDC_MULTI_NO_TIMER_WAIT), model_.noTimer());
        // Runs after the check boxes are set, because it reads their checked state.
        EnableConditions();
        FillSteps();
    }

    void EnableAsk() {
        // The answer, timeout and their captions are only enabled while the Ask box is checked.
        const BOOL on = win::IsChecked(Item(IDC_MULTI_ASK));
        for (int id : {IDC_MULTI_ASK_ANSWER, IDC_MULTI_ASK_TIMEOUT, IDC_MULTI_ASK_IN, IDC_MULTI_ASK_SEC})
            ::EnableWindow(Item(id), on);
    }

    void EnableConditions() {
        for (int c : {kRunIf, kCancelIf}) {
            const BOOL on = win::IsChecked(Item(c == kRunIf ? IDC_MULTI_RUN_IF : IDC_MULTI_CANCEL_IF));
            // Every part of a condition row follows that condition's check box, hidden parts
            // included.
            for (const RowIds* controls : {&kKindLists, &kValueCaptions, &kValueBoxes, &kScrollBars, &kComparisonLists,
                                           &kTextCaptions, &kTextBoxes})
                ::EnableWindow(Item(RowId(*controls, c)), on);
        }
    }

    void Place(const RowIds& controls, int c, int x, int w) {
        // Captions sit 3 pixels lower and are 16 tall; a comparison list is made 200 tall so its
        // drop-down has room, and other parts are 20 tall.
        const bool caption = &controls == &kValueCaptions || &controls == &kTextCaptions;
        ::SetWindowPos(Item(RowId(controls, c)), nullptr, x, kRowTop[c] + kLineHeight + (caption ? 3 : 0), w,
                       &controls == &kComparisonLists ? 200 : (caption ? 16 : 20), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The row of a condition as its kind lays it out.
    void LayOutRow(int c) {
        const ConditionView& v = model_.condition(c);
        const bool text = v.layout == ConditionLayout::Text;
        const bool amount = v.layout == ConditionLayout::Amount;
        const bool file = v.layout == ConditionLayout::FileAndText;
        const bool exitCode = v.layout == ConditionLayout::ExitCode;
        const bool compares = amount || exitCode;
        // While setting_ is on, the change notices from these writes do not reach the model.
        setting_ = true;
        win::SetControlText(Item(RowId(kValueCaptions, c)), v.valueCaption);
        win::ShowControl(Item(RowId(kValueCaptions, c)), v.layout != ConditionLayout::Nothing);
        win::ShowControl(Item(RowId(kComparisonLists, c)), compares);
        if (compares) {
            win::FillCombo(Item(RowId(kComparisonLists, c)), v.comparisons);
            win::SelectEntry(Item(RowId(kComparisonLists, c)), v.comparison);
        }
        HWND box = Item(RowId(kValueBoxes, c));
        // Text kinds take the full 382-pixel width; compared amounts sit right of the 80-wide
        // comparison list; file kinds leave room for the search text.
        if (text) Place(kValueBoxes, c, kKindLeft, 382);
        else if (compares) Place(kValueBoxes, c, kKindLeft + 84, 48);
        else if (file) Place(kValueBoxes, c, kKindLeft, 190);
        win::ShowControl(box, v.layout != ConditionLayout::Nothing);
        win::SetControlText(box, v.value);
        HWND scroll = Item(RowId(kScrollBars, c));
        if (amount) {
            Place(kScrollBars, c, kKindLeft + 84 + 48, 17);
            ::SetScrollRange(scroll, SB_CTL, 0, v.maximum - v.minimum, FALSE);
            ::SetScrollPos(scroll, SB_CTL, v.maximum - v.scroll, TRUE);
        }
        win::ShowControl(scroll, amount);
        // The search caption and box are always placed but shown only for the file layout.
        Place(kTextCaptions, c, kKindLeft + 196, 28);
        Place(kTextBoxes, c, kKindLeft + 226, 156);
        win::ShowControl(Item(RowId(kTextCaptions, c)), file);
        win::ShowControl(Item(RowId(kTextBoxes, c)), file);
        win::SetControlText(Item(RowId(kTextBoxes, c)), v.search);
        setting_ = false;
    }

    // The rows again from the model: an index stays a value, and its text is
    // taken from the table as it is now (it may have been reloaded).
    void FillSteps() {
        HWND list = Item(IDC_MULTI_STEPS);
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (const StepRow& row : model_.rows()) {
            const std::string text = StepRowText(core_, row);
            const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            const auto step = ParseStep(row.step);
            // step is only dereferenced for an event row, which requires a successful parse;
            // delays and placeholders carry -1 as item data.
            const LPARAM data = KindOfRow(core_, row) == StepRowKind::Event ? step->eventIndex : -1;
            ::SendMessageA(list, LB_SETITEMDATA, WPARAM(at), data);
        }
        const auto selected = model_.selected();
        ::SendMessageA(list, LB_SETCURSEL, selected ? WPARAM(*selected) : WPARAM(-1), 0);
        ShowSelection();
    }

    void ShowSelection() {
        const auto selected = model_.selected();
        // The description line is empty without a selection and for any row that is not an event.
        win::SetControlText(Item(IDC_MULTI_DESCRIPTION),
                            selected ? StepRowDescription(core_, model_.rows()[std::size_t(*selected)]) : "");
        // The button that still applies comes on first, so a move button
        // that greys out under the focus hands it there (else to the list).
        HWND up = Item(IDC_MULTI_STEP_UP);
        HWND down = Item(IDC_MULTI_STEP_DOWN);
        HWND list = Item(IDC_MULTI_STEPS);
        if (model_.UpEnabled()) win::EnableControl(hwnd_, up, true);
        if (model_.DownEnabled()) win::EnableControl(hwnd_, down, true);
        win::EnableControl(hwnd_, up, model_.UpEnabled(), model_.DownEnabled() ? down : list);
        win::EnableControl(hwnd_, down, model_.DownEnabled(), model_.UpEnabled() ? up : list);
    }

    // ---- Events -------------------------------------------------------------------

    void Focus(int id, bool on) override {
        // Focusing a control lights the captions listed for it in kHighlights.
        LightCaptions(kHighlights, id, on);
        ClearHelpBar();
    }

    // The row whose control among these has the id; -1 for another control.
    static int ConditionOf(int id, const RowIds& controls) {
        // Index 0 is the run-if row and 1 the cancel-if row.
        for (std::size_t c = 0; c < controls.size(); ++c)
            if (controls[c] == id) return int(c);
        return -1;
    }
    static bool InRow(int id, const RowIds& controls) { return ConditionOf(id, controls) >= 0; }

    void Command(int id, int code) {
        // Edit boxes go to BoxCommand; combo boxes pass on focus notices and selection changes;
        // the step list passes selection changes; buttons are handled below.
        if (InRow(id, kValueBoxes) || InRow(id, kTextBoxes) || id == IDC_MULTI_NAME) return BoxCommand(id, code);
        if (InRow(id, kKindLists) || InRow(id, kComparisonLists) || id == IDC_MULTI_ASK_TIMEOUT ||
            id == IDC_MULTI_ASK_ANSWER || id == IDC_MULTI_LOG) {
            if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) Focus(id, code == CBN_SETFOCUS);
            else if (code == CBN_SELCHANGE && !quiet_) Chosen(id);
            return;
        }
        if (id == IDC_MULTI_STEPS) {
            if (code == LBN_SELCHANGE) {
                const LRESULT row = ::SendMessageA(Item(id), LB_GETCURSEL, 0, 0);
                // LB_ERR means no selection and becomes an empty selection in the model.
                model_.Select(row == LB_ERR ? std::nullopt : std::optional<int>(int(row)));
                ShowSelection();
            }
            return;
        }
        // Focus notices from buttons and check boxes light their captions; only a click does
        // anything more.
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        switch (id) {
            case IDC_MULTI_ASK:
                StoreAskChecked(core_.WorkEvent, win::IsChecked(Item(id)));
                EnableAsk();
                break;
            case IDC_MULTI_RUN_IF:
            case IDC_MULTI_CANCEL_IF:
                // The model stores the on or off text, then the row's controls follow the check
                // box.
                model_.ConditionClicked(id == IDC_MULTI_RUN_IF ? kRunIf : kCancelIf, win::IsChecked(Item(id)));
                EnableConditions();
                break;
            case IDC_MULTI_NO_TIMER_WAIT: model_.NoTimerClicked(win::IsChecked(Item(id))); break;
            case IDC_MULTI_STEP_ADD: Choose(false); break;
            case IDC_MULTI_STEP_REMOVE:
                model_.Remove();
                FillSteps();
                ::SetFocus(Item(IDC_MULTI_STEPS));
                break;
            case IDC_MULTI_STEP_DELAY: Choose(true); break;
            case IDC_MULTI_STEP_UP:
                model_.MoveUp();
                // The step list is refilled after every move so the selection and move buttons
                // follow the row.
                FillSteps();
                break;
            case IDC_MULTI_STEP_DOWN:
                model_.MoveDown();
                FillSteps();
                break;
            case IDOK: Ok(); break;
            case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); break;
            default: break;
        }
    }

    void BoxCommand(int id, int code) {
        // Losing focus triggers the leave-check; gaining focus only lights captions.
        if (code == EN_SETFOCUS) return Focus(id, true);
        if (code == EN_KILLFOCUS) {
            Focus(id, false);
            Left(id);
            return;
        }
        // Only real typing counts: changes made while quiet_ or setting_ is on are ignored.
        if (code != EN_CHANGE || quiet_ || setting_) return;
        const std::string text = win::ControlText(Item(id));
        if (id == IDC_MULTI_NAME) return model_.NameChanged(text);
        if (InRow(id, kTextBoxes)) return model_.SearchChanged(ConditionOf(id, kTextBoxes), text);
        const int c = ConditionOf(id, kValueBoxes);
        // An out-of-range amount is replaced in the box with the model's corrected text before the
        // bar follows.
        if (const auto corrected = model_.ValueChanged(c, text)) SetBox(c, *corrected);
        SyncScroll(c);
    }

    // The leave-check of a box; OK runs it first for the focused box.
    void Left(int id) {
        // Leaving the name box stores its text again.
        if (id == IDC_MULTI_NAME) return model_.NameChanged(win::ControlText(Item(id)));
        if (!InRow(id, kValueBoxes)) return;
        const int c = ConditionOf(id, kValueBoxes);
        // Only an amount box left empty gets a corrected text, its minimum.
        if (const auto corrected = model_.ValueLeft(c, win::ControlText(Item(id)))) SetBox(c, *corrected);
        SyncScroll(c);
    }

    void SetBox(int c, const std::string& text) {
        // Held on so writing the box does not send its own change back into ValueChanged.
        setting_ = true;
        HWND box = Item(RowId(kValueBoxes, c));
        win::SetControlText(box, text);
        ::SendMessageA(box, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
        setting_ = false;
    }

    void SyncScroll(int c) {
        const ConditionView& v = model_.condition(c);
        // Only amount rows have a scroll bar; the position uses the same inversion as LayOutRow.
        if (v.layout == ConditionLayout::Amount)
            ::SetScrollPos(Item(RowId(kScrollBars, c)), SB_CTL, v.maximum - v.scroll, TRUE);
    }

    void Chosen(int id) {
        const int index = win::SelectedEntry(Item(id));
        // Nothing is selected when the index is -1, so nothing is stored.
        if (index < 0) return;
        switch (id) {
            case IDC_MULTI_ASK_ANSWER: StoreAskChoice(core_.WorkEvent, index); break;
            case IDC_MULTI_ASK_TIMEOUT: StoreAskTime(core_.WorkEvent, index); break;
            case IDC_MULTI_LOG: model_.LogLevelChosen(index); break;
            default:
                if (InRow(id, kKindLists)) {
                    const int c = ConditionOf(id, kKindLists);
                    model_.KindChosen(c, index);
                    // A new kind changes which parts are shown, so the row is laid out again.
                    LayOutRow(c);
                } else {
                    model_.ComparisonChosen(ConditionOf(id, kComparisonLists), index);
                }
                break;
        }
    }

    void Scrolled(HWND bar, int request, int thumb) {
        // Any bar other than the cancel-if one is first taken as run-if, then the check below
        // rejects bars of neither row.
        const int c = bar == Item(RowId(kScrollBars, 1)) ? kCancelIf : kRunIf;
        if (bar != Item(RowId(kScrollBars, c))) return;
        const ConditionView& v = model_.condition(c);
        int amount = v.scroll;
        switch (request) {
            // Line and page up raise the amount, because the bar's top stands for the maximum.
            case SB_LINEUP: amount += v.smallStep; break;
            case SB_LINEDOWN: amount -= v.smallStep; break;
            case SB_PAGEUP: amount += v.largeStep; break;
            case SB_PAGEDOWN: amount -= v.largeStep; break;
            case SB_TOP: amount = v.maximum; break;
            case SB_BOTTOM: amount = v.minimum; break;
            case SB_THUMBTRACK:
            // The thumb position is turned back into an amount: 9900 on Disk Space gives 100; the
            // model clamps whatever comes out.
            case SB_THUMBPOSITION: amount = v.maximum - thumb; break;
            default: return;
        }
        // The box shows the amount the model kept, and the bar is moved to it.
        SetBox(c, model_.Scrolled(c, amount));
        SyncScroll(c);
    }

    void Pick(int c) {
        if (c != kRunIf && c != kCancelIf) return;
        if (model_.PicksWindow(c)) {
            // The run-if title goes to the KillTitle field and the cancel-if one to TaskWindow,
            // the same title fields kFields names for each row.
            const WindowPickRequest request{c == kRunIf ? WindowPickField::KillTitle : WindowPickField::TaskWindow,
                                            win::ControlText(Item(RowId(kValueBoxes, c)))};
            PickWindowFor(core_, hwnd_, request, hooks_);
            model_.WindowPicked(c);
        } else if (model_.PicksFile(c)) {
            const auto chosen = ShowFilePicker(hwnd_, model_.FilePick(c), hooks_);
            // A cancelled file picker leaves the fields and box unchanged.
            if (chosen) model_.FilePicked(c, *chosen);
        } else {
            return;
        }
        // The box shows the picked value without passing it back through ValueChanged.
        SetBox(c, model_.condition(c).value);
        // The step rows are drawn again from the table as it is after the picker closed.
        FillSteps();
    }

    // Add and Delay: frmEList, then the list again (the chooser pumps).
    void Choose(bool delay) {
        RECT self{};
        ::GetWindowRect(hwnd_, &self);
        const StepChoice choice = ShowEventChooser(core_, hwnd_, delay, self);
        // The model checks the event again, since the table may have changed while the chooser was
        // open.
        if (choice.event) model_.AddEvent(*choice.event);
        if (choice.delay) model_.AddDelay(*choice.delay);
        // Refilled even after a cancel, so the rows reflect the table as it is now.
        FillSteps();
        ::SetFocus(Item(IDC_MULTI_STEPS));
    }

    void Ok() {
        // Enter reaches OK without the focused box being left: its check runs first.
        Left(::GetDlgCtrlID(::GetFocus()));
        // written_ records whether WriteBack gave a result; the dialog closes with IDOK either
        // way.
        written_ = model_.Ok().has_value();
        ::EndDialog(hwnd_, IDOK);
    }

    MultiEditorModel model_;
    const EditorHooks& hooks_;
    bool setting_ = false;
};

}  // namespace

StepChoice ShowEventChooser(Core& core, HWND owner, bool delayMode, const RECT& editor) {
    // The chooser runs modally and returns its result once it ends.
    EventChooserDialog dialog(core, delayMode, editor);
    return dialog.Show(owner);
}

bool ShowMultiEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks) {
    // Returns what Run reports for the editor once it closes.
    return MultiEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
