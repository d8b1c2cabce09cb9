/*
 * Shows the task editor as a Windows dialog over TaskEditorModel, which holds the values and rules
 * while the dialog builds controls and relays messages. Load creates every control once, hiding
 * those a code may not use, then has the model read the event and Apply copy the model's view into
 * the controls. Each click, choice or edit goes to the matching model method. Apply runs again
 * wherever the code, list position, age test or a browse result can change what shows. Apply and
 * the box rewrite set quiet_, so the messages their own writes raise are not treated as input. OK
 * runs the leave-checks of the focused box and the age count before the model writes the event and
 * the dialog ends.
 */
#include "editors/task_editor_win32.h"

#include <commctrl.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editors/part_box_win32.h"
#include "editors/program_editor_model.h"
#include "editors/task_editor_model.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

// Client area in pixels; the bottom row of Logging level, OK and Cancel sits at y 180 to 202
// inside the 212 height.
constexpr int kClientWidth = 466;
constexpr int kClientHeight = 212;
// Height given to each drop-down list; a Win32 combo box's height includes its dropped part, not
// only the closed box.
constexpr int kListHeight = 220;
constexpr int kButtonHeight = 22;
// Text colour of the task box while the view marks its source as missing, applied in
// WM_CTLCOLOREDIT.
constexpr COLORREF kMissingSourceColour = RGB(192, 0, 0);
// The left captions start at x 14 and are 84 wide, so they end at 98, two pixels before every box
// in this column.
constexpr int kBoxLeft = 100;  // right of the widest caption, "Ignore errors"

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_TASK_NAME, {IDC_TASK_NAME_CAPTION, 0}},
    {IDC_TASK_MODE, {IDC_TASK_MODE_CAPTION, 0}},
    {IDC_TASK_WINDOW, {IDC_TASK_WINDOW_CAPTION, 0}},
    {IDC_TASK_BOX, {IDC_TASK_BOX_CAPTION, 0}},
    {IDC_TASK_COUNT, {IDC_TASK_COUNT_CAPTION, IDC_TASK_COUNT_UNIT}},
    {IDC_TASK_LINE_LIST, {IDC_TASK_LINE_CAPTION, 0}},
    {IDC_TASK_LINE_FILE, {IDC_TASK_LINE_CAPTION, 0}},
    {IDC_TASK_ASK, {IDC_TASK_ASK, 0}},
    {IDC_TASK_REMOTE_FORCE, {IDC_TASK_REMOTE_FORCE, 0}},
    {IDC_TASK_REMOTE_REBOOT, {IDC_TASK_REMOTE_REBOOT, 0}},
    {IDC_TASK_KIND_EXIT, {IDC_TASK_KIND_EXIT, 0}},
    {IDC_TASK_KIND_SEND_KEYS, {IDC_TASK_KIND_SEND_KEYS, 0}},
    {IDC_TASK_KIND_CONTROL_PANEL, {IDC_TASK_KIND_CONTROL_PANEL, 0}},
    {IDC_TASK_KIND_FILE, {IDC_TASK_KIND_FILE, 0}},
};

// The kind of a task kind's option button; none for another control.
std::optional<TaskKind> KindOfButton(int id) {
    // The position in kTaskKindButtons is taken as the TaskKind value, so the buttons must be
    // listed in enum order: ExitWin, SendKey, RunCPLA, FileOPT.
    for (std::size_t i = 0; i < kTaskKindButtons.size(); ++i)
        if (kTaskKindButtons[i] == id) return TaskKind(i);
    return std::nullopt;
}

// One event's editor: model_ holds the edited values and this class maps control ids to model
// calls.
class TaskEditorDialog : public EditorFrame {
public:
    // hooks_ keeps a reference, so the caller's EditorHooks must outlive the dialog;
    // ShowTaskEditor keeps it alive by running the dialog inside the call.
    TaskEditorDialog(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex, HelpBar::ClearedOnActivity), model_(core), hooks_(hooks) {}

private:
    // A nullopt result means the editor did not take the message.
    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            // FALSE from WM_INITDIALOG stops Windows from setting its own focus, which keeps the
            // focus Load gave the name box.
            case WM_INITDIALOG: Load(); return FALSE;
            // Only the task box gets its own colours: dark red text while its source is missing,
            // black otherwise, on the window colour. A system colour brush is returned, which is
            // not freed.
            case WM_CTLCOLOREDIT:
                if (reinterpret_cast<HWND>(lp) == Item(IDC_TASK_BOX)) {
                    ::SetTextColor(reinterpret_cast<HDC>(wp), model_.view().sourceMissing ? kMissingSourceColour : 0);
                    ::SetBkColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_WINDOW));
                    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
                }
                // Every other edit keeps the default colours.
                return FALSE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return std::nullopt;
        }
    }

    // Mouse messages of the four controls subclassed in MakeControls: the task box, the window
    // box, the file box and the task box's caption.
    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM, LPARAM) override {
        switch (msg) {
            case WM_LBUTTONDBLCLK:
                // The caption has its own double-click action, see CaptionDoubleClicked; the three
                // boxes go to DoubleClicked.
                if (id == IDC_TASK_BOX_CAPTION) CaptionDoubleClicked();
                else DoubleClicked(id);
                return 0;
            // Hovering only updates the help bar; nullopt lets the control handle the move as
            // well.
            case WM_MOUSEMOVE: MouseOver(id); return std::nullopt;
            default: return std::nullopt;
        }
    }

    // The keystroke caption tells where its reference is; the rest clear the
    // help bar.
    void MouseOver(int id) {
        const bool keys = model_.view().code == TaskKind::SendKey || model_.view().code == TaskKind::RunCPLA;
        // The keystroke hint shows only for Send Keys and Control Panel, the codes whose box holds
        // keystrokes. It is written to the main window's help bar, so nothing shows when there is
        // no main window.
        if (id == IDC_TASK_BOX_CAPTION && keys) {
            if (HWND bar = main_ ? ::GetDlgItem(main_, IDC_HELP_BAR) : nullptr)
                ::SetWindowTextA(bar, "Double-click here for a keystroke formatting reference");
        } else {
            ClearHelpBar();
        }
    }

    // Enter in these boxes acts as their double-click instead of pressing OK: always in the window
    // box, in the task box only when the model has something to open, and in the file box only
    // when it browses for a destination.
    bool EnterActs(int id) const override {
        if (id == IDC_TASK_WINDOW) return true;
        if (id == IDC_TASK_BOX) return model_.EnterOpensBox();
        if (id == IDC_TASK_LINE_FILE) return model_.FileBoxBrowses();
        return false;
    }

    // ---- Load ---------------------------------------------------------------

    void Load() {
        Open({.title = "Task Properties",
              .width = kClientWidth,
              .height = kClientHeight,
              .offset = {.upByHeightOver = 15, .activates = false}});
        // The controls must exist before FillFromEvent, because ShowEvent writes into them.
        MakeControls();
        FillFromEvent([&] { return ShowEvent(); });
        win::FocusControl(hwnd_, Item(IDC_TASK_NAME));
    }

    // The event in the controls; true when a step of its load failed.
    bool ShowEvent() {
        // The model fills the whole view; the rest of this method only copies it into the controls
        // and passes on the load result.
        const bool error = model_.Load(eventIndex_);
        const TaskEditorView& v = model_.view();
        win::SetControlText(Item(IDC_TASK_NAME), v.frame.name);
        win::SetChecked(Item(IDC_TASK_ASK), v.frame.ask);
        // The Ask box is checked first, because UpdateAskControls reads that check box to enable
        // the answer and timeout lists.
        UpdateAskControls();
        win::SelectEntry(Item(IDC_TASK_ASK_ANSWER), v.frame.askChoice);
        win::SelectEntry(Item(IDC_TASK_ASK_TIMEOUT), v.frame.askTime);
        win::SelectEntry(Item(IDC_TASK_LOG), v.frame.logLevel);
        win::SelectEntry(Item(IDC_TASK_LINE_LIST), v.ignoreErrors);
        win::SetChecked(Item(IDC_TASK_FORCE_CLOSE), v.force);
        win::SetChecked(Item(IDC_TASK_REMOTE_FORCE), v.remoteForce);
        win::SetChecked(Item(IDC_TASK_REMOTE_REBOOT), v.remoteReboot);
        // Apply sets everything that depends on the code and list position, including which kind
        // button is checked and which controls show.
        Apply();
        return error;
    }

    // Each control is created once here. Those a code may hide start invisible, and Apply later
    // shows, moves and resizes them.
    void MakeControls() {
        win::MakeCaption(hwnd_, {.id = IDC_TASK_NAME_CAPTION, .text = " Name", .x = 6, .y = 6, .w = 38,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_NAME, .x = 46, .y = 6, .w = 140});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_ASK, .text = "Ask to run, choose", .x = 192, .y = 5, .w = 130,
                                  .h = kButtonHeight, .style = BS_NOTIFY});
        win::MakeList(hwnd_, {.id = IDC_TASK_ASK_ANSWER, .x = 326, .y = 6, .w = 48, .h = kListHeight});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_ASK_IN, .text = "in", .x = 378, .y = 6, .w = 12, .style = SS_NOTIFY,
                                 .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_ASK_TIMEOUT, .x = 392, .y = 6, .w = 44, .h = kListHeight});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_ASK_SEC, .text = "sec", .x = 440, .y = 6, .w = 24, .style = SS_NOTIFY,
                                 .besideBox = true});

        // The group box around the task part spans x 6 to 460 and y 30 to 170.
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 30, 454, 140, IDC_TASK_FRAME);
        // Four option buttons, 110 pixels apart from x 14, so the last spans 344 to 448. Only the
        // first carries WS_GROUP, which makes all four one radio group.
        for (int i = 0; i < 4; ++i) {
            const std::string caption(kTaskOptionCaptions[std::size_t(i)]);
            win::MakeButton(hwnd_, {.id = kTaskKindButtons[std::size_t(i)], .text = caption.c_str(), .x = 14 + 110 * i, .y = 42,
                                    .w = 104, .h = kButtonHeight,
                                    .style = BS_NOTIFY | BS_AUTORADIOBUTTON | (i == 0 ? DWORD(WS_GROUP) : 0u)});
        }
        // WS_GROUP ends the option buttons' group, so their arrow keys stay in it.
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 14, 77, 84, 16,
                         IDC_TASK_MODE_CAPTION);
        // The mode list and the window box share the spot at y 74; the layout decides which one
        // shows.
        win::MakeList(hwnd_, {.id = IDC_TASK_MODE, .x = kBoxLeft, .y = 74, .w = 166, .h = kListHeight,
                              .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_WINDOW_CAPTION, .text = "Window ", .x = 14, .y = 74, .w = 84,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_WINDOW, .x = kBoxLeft, .y = 74, .w = 162, .visible = false});
        // The age test's check and count box, and the second list with its two captions, fill the
        // rest of row 74 to the right.
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_IF_CHECK, .text = "If ", .x = 206, .y = 73, .w = 34,
                                  .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_IF_TEXT, .x = 242, .y = 74, .w = 36, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_COUNT_CAPTION, .text = "", .x = 272, .y = 74, .w = 52,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_COUNT, .x = 326, .y = 74, .w = 62, .h = kListHeight, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_COUNT_UNIT, .text = "", .x = 394, .y = 74, .w = 60,
                                 .style = SS_NOTIFY, .besideBox = true});

        win::MakeCaption(hwnd_, {.id = IDC_TASK_BOX_CAPTION, .text = "", .x = 14, .y = 106, .w = 84, .style = SS_NOTIFY,
                                 .besideBox = true});
        // The task box, the force check and the remote force check all use row 105 to 106; the
        // layout decides which show.
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_BOX, .x = kBoxLeft, .y = 106, .w = 284, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_FORCE_CLOSE, .text = "Force running programs to close", .x = 14,
                                  .y = 105, .w = 260, .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_REMOTE_FORCE, .text = "Force Apps to close", .x = 300, .y = 105,
                                  .w = 150, .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_LINE_CAPTION, .text = "", .x = 14, .y = 138, .w = 84, .style = SS_NOTIFY,
                                 .besideBox = true});
        // The line list and the file box share row 138 and the line caption.
        win::MakeList(hwnd_, {.id = IDC_TASK_LINE_LIST, .x = kBoxLeft, .y = 138, .w = 180, .h = kListHeight,
                              .visible = false});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_LINE_FILE, .x = kBoxLeft, .y = 138, .w = 284, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_REMOTE_REBOOT, .text = "Reboot System", .x = 300, .y = 137, .w = 150,
                                  .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});

        win::MakeCaption(hwnd_, {.id = IDC_TASK_LOG_CAPTION, .text = "Logging level", .x = 6, .y = 182, .w = 80,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_LOG, .x = 88, .y = 182, .w = 80, .h = kListHeight});
        win::MakeButton(hwnd_, {.id = IDOK, .text = "OK", .x = 300, .y = 180, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY | BS_DEFPUSHBUTTON});
        win::MakeButton(hwnd_, {.id = IDCANCEL, .text = "Cancel", .x = 385, .y = 180, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY});

        // These lists never change and are filled once. The mode and count lists are refilled by
        // Apply whenever the view's entries change.
        win::FillCombo(Item(IDC_TASK_ASK_ANSWER), kAskChoices);
        win::FillCombo(Item(IDC_TASK_ASK_TIMEOUT), kAskTimeouts);
        win::FillCombo(Item(IDC_TASK_LINE_LIST), kEditIgnoreErrors);
        win::FillCombo(Item(IDC_TASK_LOG), kLogLevels);
        // Subclassing routes these controls' double-clicks and mouse moves to BoxMessage.
        for (int id : {IDC_TASK_BOX, IDC_TASK_WINDOW, IDC_TASK_LINE_FILE, IDC_TASK_BOX_CAPTION}) SubclassBox(id);
        ::SendMessageA(Item(IDC_TASK_IF_TEXT), EM_LIMITTEXT, 5, 0);
    }

    // ---- The controls from the model ---------------------------------------

    void Place(int id, int x, int y, int width) {
        // Moves the control and sets its width; only the height is kept from its current
        // rectangle.
        RECT r{};
        ::GetWindowRect(Item(id), &r);
        ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(Item(id), nullptr, x, y, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Copies the whole view into the controls. quiet_ is saved and set, so Command ignores the
    // selection and click notices these writes raise. It is restored rather than cleared, so a
    // nested call leaves an outer one quiet.
    void Apply() {
        const bool was = quiet_;
        quiet_ = true;
        const TaskEditorView& v = model_.view();
        const TaskLayout& l = v.layout;
        for (std::size_t i = 0; i < kTaskKindButtons.size(); ++i)
            win::SetChecked(Item(kTaskKindButtons[i]), int(v.code) == int(i));
        // The list is refilled only when its entries differ from the last fill, recorded in
        // shownList_.
        if (v.list != shownList_) {
            win::FillCombo(Item(IDC_TASK_MODE), v.list);
            shownList_ = v.list;
        }
        win::SelectEntry(Item(IDC_TASK_MODE), v.listPosition);
        if (v.secondList != shownSecond_) {
            win::FillCombo(Item(IDC_TASK_COUNT), v.secondList);
            shownSecond_ = v.secondList;
        }
        win::SelectEntry(Item(IDC_TASK_COUNT), v.secondPosition);
        win::SetControlText(Item(IDC_TASK_MODE_CAPTION), l.listCaption);
        win::SetControlText(Item(IDC_TASK_BOX_CAPTION), l.boxCaption);
        win::SetControlText(Item(IDC_TASK_LINE_CAPTION), l.lineCaption);
        win::SetControlText(Item(IDC_TASK_COUNT_CAPTION), l.unitCaption0);
        win::SetControlText(Item(IDC_TASK_COUNT_UNIT), l.unitCaption1);
        win::SetControlText(Item(IDC_TASK_BOX), v.box);
        win::SetControlText(Item(IDC_TASK_LINE_FILE), v.fileBox);
        win::SetControlText(Item(IDC_TASK_WINDOW), v.window);
        win::SetControlText(Item(IDC_TASK_IF_TEXT), v.ageCount);
        win::SetChecked(Item(IDC_TASK_IF_CHECK), v.ageTest);

        // For File Functions the mode list narrows to 100 and the second list moves left: for
        // example the count list at x 282, width 70, with its unit at 358, against 326, width 68,
        // and 400 for the other codes.
        const bool fileOps = v.code == TaskKind::FileOPT;
        // "Accessibility Properties" needs the wider list.
        Place(IDC_TASK_MODE, kBoxLeft, 74, fileOps ? 100 : 166);
        // The age test's unit list stands left of where the delay list does.
        // Wide enough for "Default" of the applet's tab list.
        Place(IDC_TASK_COUNT, fileOps ? 282 : 326, 74, fileOps ? 70 : 68);
        Place(IDC_TASK_COUNT_UNIT, fileOps ? 358 : 400, 77, 54);
        Place(IDC_TASK_BOX, kBoxLeft, 106, l.boxWidth);
        Place(IDC_TASK_LINE_FILE, kBoxLeft, 138, l.fileBoxWidth);

        win::ShowControl(Item(IDC_TASK_MODE_CAPTION), !l.listCaption.empty());
        win::ShowControl(Item(IDC_TASK_MODE), !l.listCaption.empty());
        win::ShowControl(Item(IDC_TASK_WINDOW_CAPTION), l.window);
        win::ShowControl(Item(IDC_TASK_WINDOW), l.window);
        win::ShowControl(Item(IDC_TASK_BOX_CAPTION), !l.boxCaption.empty());
        win::ShowControl(Item(IDC_TASK_BOX), !l.boxCaption.empty());
        win::ShowControl(Item(IDC_TASK_LINE_CAPTION), !l.lineCaption.empty());
        win::ShowControl(Item(IDC_TASK_LINE_LIST), l.ignoreErrors);
        win::ShowControl(Item(IDC_TASK_LINE_FILE), l.fileBox);
        win::ShowControl(Item(IDC_TASK_COUNT_CAPTION), !l.unitCaption0.empty());
        win::ShowControl(Item(IDC_TASK_COUNT_UNIT), !l.unitCaption1.empty());
        win::ShowControl(Item(IDC_TASK_COUNT), l.secondList);
        win::ShowControl(Item(IDC_TASK_IF_CHECK), l.ageTest);
        win::ShowControl(Item(IDC_TASK_IF_TEXT), l.ageTest);
        win::ShowControl(Item(IDC_TASK_FORCE_CLOSE), l.force);
        win::ShowControl(Item(IDC_TASK_REMOTE_FORCE), l.remoteFlags);
        win::ShowControl(Item(IDC_TASK_REMOTE_REBOOT), l.remoteFlags);
        // The count box follows the age test for every code. The second list and its unit caption
        // stay enabled for every code except File Functions, where they also follow the age test.
        const BOOL unitsOn = !fileOps || v.ageTest;
        for (int id : {IDC_TASK_IF_TEXT, IDC_TASK_COUNT, IDC_TASK_COUNT_UNIT})
            ::EnableWindow(Item(id), id == IDC_TASK_IF_TEXT ? BOOL(v.ageTest) : unitsOn);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        quiet_ = was;
    }

    // Answer, timeout and their two captions are enabled only while Ask is checked. The check box
    // is read, not the model.
    void UpdateAskControls() {
        const BOOL on = win::IsChecked(Item(IDC_TASK_ASK));
        for (int id : {IDC_TASK_ASK_ANSWER, IDC_TASK_ASK_TIMEOUT, IDC_TASK_ASK_IN, IDC_TASK_ASK_SEC})
            ::EnableWindow(Item(id), on);
    }

    // ---- Events -------------------------------------------------------------

    void Focus(int id, bool on) override {
        // kHighlights lists the captions lit with each control; the second list lights both of its
        // captions.
        LightCaptions(kHighlights, id, on);
    }

    // These ids' notices are read as combo codes. Command tests them before the button codes,
    // whose numbers differ.
    static bool IsCombo(int id) {
        return id == IDC_TASK_ASK_TIMEOUT || id == IDC_TASK_ASK_ANSWER || id == IDC_TASK_LINE_LIST || id == IDC_TASK_LOG ||
               id == IDC_TASK_COUNT || id == IDC_TASK_MODE;
    }
    static bool IsEdit(int id) {
        return id == IDC_TASK_NAME || id == IDC_TASK_IF_TEXT || id == IDC_TASK_BOX || id == IDC_TASK_WINDOW ||
               id == IDC_TASK_LINE_FILE;
    }

    // WM_COMMAND is routed by control family: the box caption first, then lists, edits and
    // buttons. Selection and click notices are dropped while quiet_ is set.
    void Command(int id, int code) {
        // The caption reports a double-click as STN_DBLCLK because it is made with SS_NOTIFY.
        if (id == IDC_TASK_BOX_CAPTION) {
            if (code == STN_DBLCLK) CaptionDoubleClicked();
            return;
        }
        if (IsCombo(id)) {
            if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) Focus(id, code == CBN_SETFOCUS);
            else if (code == CBN_SELCHANGE && !quiet_) Chosen(id);
            return;
        }
        if (IsEdit(id)) return TextBoxNotice(id, code);
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED || quiet_) return;
        const bool checked = win::IsChecked(Item(id));
        // A kind button acts only when it ends up checked. CodeChosen can change the list, its
        // position and the layout, so Apply redraws everything.
        if (const auto kind = KindOfButton(id)) {
            if (!checked) return;
            model_.CodeChosen(*kind);
            Apply();
            return;
        }
        switch (id) {
            case IDC_TASK_ASK:
                model_.AskChecked(checked);
                UpdateAskControls();
                break;
            // The age test changes which of the count controls are enabled, so Apply follows.
            case IDC_TASK_IF_CHECK:
                model_.AgeTestClicked(checked);
                Apply();
                break;
            case IDC_TASK_FORCE_CLOSE: model_.ForceClicked(checked); break;
            case IDC_TASK_REMOTE_FORCE: model_.RemoteForceClicked(checked); break;
            case IDC_TASK_REMOTE_REBOOT: model_.RemoteRebootClicked(checked); break;
            case IDOK: Ok(); break;
            case IDCANCEL: Close(IDCANCEL); break;
            default: break;
        }
    }

    // A negative index means no entry is selected, and it is ignored.
    void Chosen(int id) {
        const int index = win::SelectedEntry(Item(id));
        if (index < 0) return;
        switch (id) {
            // A new list position can change the second list and the layout (on Exit/Restart,
            // position 5 is kShutDownRemote), so this is the only list choice that reapplies.
            case IDC_TASK_MODE:
                model_.ListChosen(index);
                Apply();
                break;
            case IDC_TASK_COUNT: model_.SecondListChosen(index); break;
            case IDC_TASK_LINE_LIST: model_.IgnoreErrorsChosen(index); break;
            case IDC_TASK_ASK_ANSWER: model_.AskChoiceChosen(index); break;
            case IDC_TASK_ASK_TIMEOUT: model_.AskTimeChosen(index); break;
            case IDC_TASK_LOG: model_.LogLevelChosen(index); break;
            default: break;
        }
    }

    // Runs on each text change and passes the control's current text to the model.
    void Changed(int id) override {
        const std::string text = win::ControlText(Item(id));
        switch (id) {
            case IDC_TASK_NAME: model_.NameChanged(text); break;
            case IDC_TASK_IF_TEXT: model_.AgeCountChanged(text); break;
            case IDC_TASK_WINDOW: model_.WindowChanged(text); break;
            case IDC_TASK_LINE_FILE: model_.FileBoxChanged(text); break;
            case IDC_TASK_BOX: {
                // BoxChanged can rewrite the text by the keystroke rule. The rewrite is written
                // back with quiet_ set, so its own change notice is not handled again, and the
                // selection is put back afterwards. The repaint lets WM_CTLCOLOREDIT pick up a
                // changed sourceMissing.
                const std::string shown = model_.BoxChanged(text);
                if (shown != text) {
                    DWORD start = 0, end = 0;
                    ::SendMessageA(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                    quiet_ = true;
                    win::SetControlText(Item(id), shown);
                    quiet_ = false;
                    ::SendMessageA(Item(id), EM_SETSEL, start, end);
                }
                ::InvalidateRect(Item(id), nullptr, TRUE);
                break;
            }
            default: break;
        }
    }

    // False when the box refused its value (the message was shown and the
    // focus goes back to it).
    bool LostFocus(int id) override {
        const std::string text = win::ControlText(Item(id));
        // A box is checked as a part box only while the model keeps a last accepted value for it;
        // otherwise it takes any text.
        const bool partBox = id == IDC_TASK_BOX     ? model_.BoxAccepted().has_value()
                             : id == IDC_TASK_LINE_FILE ? model_.FileBoxAccepted().has_value()
                                                      : false;
        // When KeepPartWhole refuses, false returns before the model sees the text.
        if (partBox && !KeepPartWhole(core_, hwnd_, Item(id), check_)) return false;
        if (id == IDC_TASK_NAME) model_.NameChanged(text);
        else if (id == IDC_TASK_WINDOW) model_.WindowChanged(text);
        else if (id == IDC_TASK_BOX) model_.BoxLeft(text);
        else if (id == IDC_TASK_IF_TEXT) return AgeCountLeft();
        return true;
    }

    // check_.Run wraps the model's check. On refusal the model has already put back the last
    // accepted count, so Apply shows it in the box.
    bool AgeCountLeft() {
        return check_.Run(hwnd_, Item(IDC_TASK_IF_TEXT), [this] {
            if (model_.AgeCountLeft()) return true;
            Apply();
            return false;
        });
    }

    void Ok() {
        // Enter reaches OK without the focused box being left: its check runs
        // first, and the age count's even when the focus went elsewhere.
        if (check_.Refusing()) return;
        // The focused edit is checked as if it had been left. The parent test counts only this
        // dialog's own edits.
        const int focused = ::GetDlgCtrlID(::GetFocus());
        if (IsEdit(focused) && ::GetParent(::GetFocus()) == hwnd_ && !LostFocus(focused)) return;
        if (!AgeCountLeft()) return;
        // written_ records whether the model wrote the event back; the dialog closes with IDOK
        // either way.
        written_ = model_.Ok().has_value();
        Close(IDOK);
    }

    void Close(int result) {
        closing_ = true;
        ::EndDialog(hwnd_, result);
    }

    // The double-click and Enter actions. Each branch that changes the model ends with Apply,
    // except a cancelled window pick.
    void DoubleClicked(int id) override {
        if (id == IDC_TASK_WINDOW) return PickWindow();
        if (id == IDC_TASK_LINE_FILE) {
            if (!model_.FileBoxBrowses()) return;
            // Only reached when FileBoxBrowses allows a destination folder to be browsed.
            model_.DestinationBrowsed(BrowseFolderFor(core_, hwnd_, "Select Destination Directory", hooks_));
            return Apply();
        }
        if (id != IDC_TASK_BOX) return;
        switch (model_.BoxDoubleClicked()) {
            case TaskEditorModel::BoxAction::ComputerBrowser: {
                const std::string title = "Select Computer to Shut Down";
                // When the browseComputer hook is given, it replaces win::BrowseForFolder.
                model_.ComputerBrowsed(hooks_.browseComputer ? hooks_.browseComputer(hwnd_, title)
                                                             : win::BrowseForFolder(core_, hwnd_, 1, title));
                break;
            }
            case TaskEditorModel::BoxAction::KeystrokeEditor:
                // Without the hook nothing opens and Apply is skipped.
                if (!hooks_.editKeystrokes) return;
                hooks_.editKeystrokes(hwnd_);
                model_.AfterKeystrokeEditor();
                break;
            case TaskEditorModel::BoxAction::SourceFile:
                // A cancelled picker leaves the model untouched.
                if (const auto chosen = ShowFilePicker(hwnd_, model_.SourcePick(), hooks_)) model_.SourcePicked(*chosen);
                break;
            // None returns early, so Apply is skipped.
            case TaskEditorModel::BoxAction::None: return;
        }
        Apply();
    }

    // For Exit/Restart the caption acts as a double-click on the box. For the other codes it opens
    // the keystroke reference when that hook is given.
    void CaptionDoubleClicked() {
        if (model_.view().code == TaskKind::ExitWin) return DoubleClicked(IDC_TASK_BOX);
        if (hooks_.showKeyReference) hooks_.showKeyReference(hwnd_);
    }

    void PickWindow() {
        // A cancelled pick changes nothing; otherwise the model is told and the controls are
        // refreshed.
        if (!PickWindowFor(core_, hwnd_, model_.WindowPick(), hooks_)) return;
        model_.AfterWindowPick();
        Apply();
    }

    TaskEditorModel model_;
    const EditorHooks& hooks_;
    // The entries last filled into the mode and count lists, which Apply compares against to skip
    // needless refills.
    std::vector<std::string> shownList_, shownSecond_;
};

}  // namespace

// Builds the dialog on the stack and runs it, returning the result of its Run.
bool ShowTaskEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks) {
    return TaskEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
