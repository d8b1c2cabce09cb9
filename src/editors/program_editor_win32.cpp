/*
 * Builds and runs the modal Event Properties dialog for a program event on top of EditorFrame,
 * with ProgramEditorModel holding the slot logic. MakeControls lays out two columns and returns
 * how much wider today's fonts need the dialog to be; Load opens it and then fills the controls
 * from the model's view. Command sorts control notices by control kind, and each notice ends in a
 * model call. Texts the dialog sets itself go through Quietly so Changed does not store them
 * again. OK runs the focused box's leave-check and the run-as password rule before the model
 * writes the event back.
 */
#include "editors/program_editor_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/stored_secret.h"
#include "editors/editor_frame_win32.h"
#include "win/code_dialog_win32.h"
#include "win/handles.h"
#include "editors/part_box_win32.h"
#include "editors/program_editor_model.h"
#include "editors/window_picker_win32.h"
#include "mainwin/main_window_rules.h"
#include "resource.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

// The design client size; Load widens it by what MakeControls returns, and the height never
// changes.
constexpr int kClientWidth = 466;
constexpr int kClientHeight = 296;
// The name box is made to show a name this long whole.
constexpr char kTypicalName[] = "Open Notepad on weekdays";
// Background of the pop-up full-path box; pathBrush_ is made in this colour.
constexpr COLORREF kFullPathColour = RGB(255, 255, 192);  // &H00C0FFFF
constexpr int kButtonHeight = 22;

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_PROGRAM_NAME, {IDC_PROGRAM_NAME_CAPTION, 0}},
    {IDC_PROGRAM_CMD_LINE, {IDC_PROGRAM_CMD_LINE_CAPTION, 0}},
    {IDC_PROGRAM_KILL_TITLE, {IDC_PROGRAM_KILL_TITLE_CAPTION, 0}},
    {IDC_PROGRAM_KILL_TITLE_CLEAR, {IDC_PROGRAM_KILL_TITLE_CAPTION, 0}},
    {IDC_PROGRAM_KEYSTROKES, {IDC_PROGRAM_KEYSTROKES_CAPTION, 0}},
    {IDC_PROGRAM_KILL_KEYS, {IDC_PROGRAM_KILL_KEYS_CAPTION, 0}},
    {IDC_PROGRAM_WORK_DIR, {IDC_PROGRAM_WORK_DIR_CAPTION, 0}},
    {IDC_PROGRAM_PATH_SET, {IDC_PROGRAM_PATH_CAPTION, 0}},
    {IDC_PROGRAM_PATH_CLEAR, {IDC_PROGRAM_PATH_CAPTION, 0}},
    {IDC_PROGRAM_RELOAD_CLEAR, {IDC_PROGRAM_RELOAD_CAPTION, 0}},
    {IDC_PROGRAM_IGNORE_ERRORS, {IDC_PROGRAM_IGNORE_ERRORS_CAPTION, 0}},
    {IDC_PROGRAM_DELAY, {IDC_PROGRAM_DELAY_CAPTION, IDC_PROGRAM_DELAY_SECONDS}},
    {IDC_PROGRAM_WINDOW_STYLE, {IDC_PROGRAM_WINDOW_STYLE_CAPTION, 0}},
    {IDC_PROGRAM_KILL_DELAY, {IDC_PROGRAM_KILL_DELAY_CAPTION, IDC_PROGRAM_KILL_DELAY_SECONDS}},
    {IDC_PROGRAM_ASK, {IDC_PROGRAM_ASK, 0}},
};

// Every control event ends in a model_ call; the dialog itself only carries texts between the
// controls and the model.
class ProgramEditorDialog : public EditorFrame {
public:
    // The hooks are held by reference and must outlive the dialog.
    ProgramEditorDialog(Core& core, HWND mainWindow, int eventIndex, const ProgramEditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex, HelpBar::ClearedOnActivity), model_(core), hooks_(hooks) {}

private:
    // The boxes with a double-click (and Enter) action, and Label7's press.
    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM, LPARAM) override {
        // A double-click is consumed (0) after its action runs. Presses and releases return
        // nullopt so the control's own handling still runs. Pressing the path label shows the
        // full-path box until the button is released.
        switch (msg) {
            case WM_LBUTTONDBLCLK: DoubleClicked(id); return 0;
            case WM_LBUTTONDOWN:
                if (id == IDC_PROGRAM_PATH) ShowFullPath(true);
                if (id == IDC_PROGRAM_RELOAD) win::HighlightCaption(Item(IDC_PROGRAM_RELOAD_CAPTION), 1);
                return std::nullopt;
            case WM_LBUTTONUP:
                if (id == IDC_PROGRAM_PATH) ShowFullPath(false);
                return std::nullopt;
            default: return std::nullopt;
        }
    }

    // Of the boxes with a double-click action, all but the command line and full-path boxes also
    // act on Enter.
    bool EnterActs(int id) const override {
        return id == IDC_PROGRAM_KILL_TITLE || id == IDC_PROGRAM_KEYSTROKES || id == IDC_PROGRAM_WORK_DIR || id == IDC_PROGRAM_RELOAD;
    }

    // WM_COMMAND is always taken (TRUE); other messages return nullopt and are left to
    // EditorFrame.
    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return TRUE;
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORBTN: return ColourFor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return std::nullopt;
        }
    }

    // The path label paints on white with the stock brush, and the full-path box on pale yellow
    // with pathBrush_. Every other static or button goes to PaintCaption.
    INT_PTR ColourFor(HDC dc, HWND control) {
        const int id = ::GetDlgCtrlID(control);
        if (id == IDC_PROGRAM_PATH) {
            ::SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
        }
        if (id == IDC_PROGRAM_FULL_PATH) {
            ::SetBkColor(dc, kFullPathColour);
            return reinterpret_cast<INT_PTR>(pathBrush_.get());
        }
        return win::PaintCaption(dc, control);
    }

    // ---- Load ---------------------------------------------------------------

    void Load() {
        // The brush must exist before the first colour request; it lives in pathBrush_ as long as
        // the dialog does.
        pathBrush_.reset(::CreateSolidBrush(kFullPathColour));
        const int wider = MakeControls();
        // The width is the design width plus the widening that MakeControls returned.
        Open({.title = "Event Properties", .width = kClientWidth + wider, .height = kClientHeight});
        // FillFromEvent runs the model's Load, shows the view, and receives whether an error was
        // reported.
        FillFromEvent([&] {
            const bool failed = model_.Load(eventIndex_);
            Show(model_.view());
            return failed;
        });
        win::FocusControl(hwnd_, Item(IDC_PROGRAM_NAME));
    }

    // A caption is one line, at least as wide as its text in today's fonts: a
    // wrapped one would lose its second line below the box. A caption of
    // another type (centred, bordered) names it.
    HWND Caption(const char* text, int x, int y, int w, int id, DWORD type = SS_LEFTNOWORDWRAP) {
        // SS_NOTIFY makes the caption send STN_CLICKED and STN_DBLCLK, which Command uses for
        // caption clicks.
        return win::MakeCaption(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .style = SS_NOTIFY | type,
                                        .besideBox = true, .fitText = true});
    }
    // The widest of these texts in the dialog's font.
    int WidestText(std::initializer_list<const char*> texts) const {
        int widest = 0;
        for (const char* t : texts) widest = std::max(widest, win::TextWidthInControl(hwnd_, t));
        return widest;
    }
    // Returns how much wider than its design the dialog is: the left column
    // grows until its lists show their longest entries whole and the name
    // box its typical name.
    int MakeControls() {
        // The left column. The boxes start after the widest caption as today's
        // fonts draw it, and keep their right edge.
        constexpr int L = 14;
        // F, the left edge of the boxes, sits 4 pixels past the widest caption and is at least the
        // design's 86.
        const int F = std::max(86, L + WidestText({"Program", "Window Style", "Cmd Line", "Work Dir", "Keystrokes",
                                                   "Ignore errors", "Delay Time"}) + 4);
        int longestEntry = 0;
        for (std::string_view entry : kEditIgnoreErrors)
            longestEntry = std::max(longestEntry, WidestText({std::string(entry).c_str()}));
        // x is the widening: the lists from F to 230+x must hold the longest Ignore errors entry
        // plus a scroll bar and 10 pixels. For example, with F 86, entry 120 and scroll bar 17:
        // 86+120+17+10-230 = 3 pixels wider.
        int x = std::max(0, F + longestEntry + ::GetSystemMetrics(SM_CXVSCROLL) + 10 - 230);

        // The top line ends where the frame does. The name box shows a name
        // as long as the demo file's whole; the dialog widens for it when
        // today's fonts need more than the design allows.
        const int nameLeft = std::max(42, 6 + WidestText({" Name"}) + 3);
        const int nameWidth = std::max(150, WidestText({kTypicalName}) + 14);
        const int askWidth = std::max(112, WidestText({"Ask to run, choose"}) + 20);
        // Widens further until the name box, which runs from nameLeft to 8 pixels before the ask
        // check box at 312+x-askWidth, is nameWidth wide. With 42, 150 and 112 the sum is 0, so
        // nothing widens.
        x = std::max(x, nameLeft + nameWidth + 8 + askWidth - 312);
        const int askLeft = 312 + x - askWidth;
        Caption(" Name", 6, 6, 34, IDC_PROGRAM_NAME_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_NAME, .x = nameLeft, .y = 6, .w = askLeft - 8 - nameLeft});
        win::MakeCheckBox(hwnd_, {.id = IDC_PROGRAM_ASK, .text = "Ask to run, choose", .x = askLeft, .y = 5,
                                  .w = askWidth, .h = kButtonHeight, .style = BS_NOTIFY});
        // The ask answer list, its timeout list and their captions sit at fixed offsets right of
        // the ask check box, shifted by x.
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_ASK_ANSWER, .x = 320 + x, .y = 6, .w = 48});
        Caption("in", 372 + x, 6, 12, IDC_PROGRAM_ASK_IN);
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_ASK_TIMEOUT, .x = 386 + x, .y = 6, .w = 44});
        Caption("sec", 434 + x, 6, 26, IDC_PROGRAM_ASK_SEC);

        // W spans the left column's lists and boxes from F to 230+x.
        const int W = 230 + x - F;
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 30, 454 + x, 230, IDC_PROGRAM_FRAME);
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_ETCHEDVERT, 236 + x, 40, 2, 212, IDC_PROGRAM_DIVIDER);
        const int clearWidth = std::max(32, WidestText({"Clear"}) + 8);
        const int setWidth = std::max(22, WidestText({"Set"}) + 8);
        // Clear ends at 234+x, and Set sits 1 pixel to its left.
        const int setLeft = 234 + x - clearWidth - 1 - setWidth;
        Caption("Program", L, 42, 70, IDC_PROGRAM_PATH_CAPTION);
        // Label7 is bordered and ellipsised. The move fixes its box to span F to setLeft-2 and to
        // be 20 pixels high after the caption helper has placed it.
        Caption("", F, 42, setLeft - 2 - F, IDC_PROGRAM_PATH, WS_BORDER | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS);
        ::MoveWindow(Item(IDC_PROGRAM_PATH), F, 42, setLeft - 2 - F, 20, FALSE);
        win::MakeButton(hwnd_, {.id = IDC_PROGRAM_PATH_SET, .text = "Set", .x = setLeft, .y = 41, .w = setWidth,
                                .h = kButtonHeight, .style = BS_NOTIFY});
        win::MakeButton(hwnd_, {.id = IDC_PROGRAM_PATH_CLEAR, .text = "Clear", .x = 234 + x - clearWidth, .y = 41,
                                .w = clearWidth, .h = kButtonHeight, .style = BS_NOTIFY});
        // The full-path box lies over Label7 and is made without WS_VISIBLE; ShowFullPath shows it
        // while Label7 is pressed.
        win::MakeControl(hwnd_, "EDIT", "", ES_READONLY | ES_AUTOHSCROLL, F, 44, setLeft - 2 - F, 16, IDC_PROGRAM_FULL_PATH);
        Caption("Window Style", L, 70, 70, IDC_PROGRAM_WINDOW_STYLE_CAPTION);
        // The style list and the two delay lists start hidden; FirstActivated shows them.
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_WINDOW_STYLE, .x = F, .y = 70, .w = W, .visible = false});
        Caption("Cmd Line", L, 98, 70, IDC_PROGRAM_CMD_LINE_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_CMD_LINE, .x = F, .y = 98, .w = W});
        Caption("Work Dir ", L, 126, 70, IDC_PROGRAM_WORK_DIR_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_WORK_DIR, .x = F, .y = 126, .w = W});
        Caption("Keystrokes", L, 154, 70, IDC_PROGRAM_KEYSTROKES_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_KEYSTROKES, .x = F, .y = 154, .w = W});
        Caption("Ignore errors", L, 182, 70, IDC_PROGRAM_IGNORE_ERRORS_CAPTION);
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_IGNORE_ERRORS, .x = F, .y = 182, .w = W});
        Caption("Delay Time", L, 210, 70, IDC_PROGRAM_DELAY_CAPTION);
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_DELAY, .x = F, .y = 210, .w = 60, .visible = false});
        Caption("seconds", F + 66, 210, 60, IDC_PROGRAM_DELAY_SECONDS);

        // The right column.
        const int R = 246 + x;
        // RF, the box edge of the right column, follows the same rule as F: the widest caption
        // plus 4, and at least 304+x.
        const int RF = std::max(304 + x, R + WidestText({"Run As", "Title", "Send keys", "Reload", "Delay Time"}) + 4);
        const int clearLeft = 452 + x - clearWidth;
        win::MakeCheckBox(hwnd_, {.id = IDC_PROGRAM_RUN_AS_CHECK, .text = "Run under another user account", .x = R, .y = 40,
                                  .w = 206, .h = kButtonHeight, .style = BS_NOTIFY});
        Caption("Run As", R, 66, 50, IDC_PROGRAM_RUN_AS_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_RUN_AS, .x = RF, .y = 66, .w = 412 + x - RF});
        win::MakeButton(hwnd_, {.id = IDC_PROGRAM_RUN_AS_PASSWORD, .text = "Pass", .x = 414 + x, .y = 65, .w = 38,
                                .h = kButtonHeight, .style = BS_NOTIFY});
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, R, 94, 206, 2, IDC_PROGRAM_KILL_RULE);
        // Only the heading is bold; MakeBold keeps its font in boldFont_.
        HWND heading = Caption("Kill Program", R, 96, 206, IDC_PROGRAM_KILL_HEADING, SS_CENTER);
        MakeBold(heading);
        Caption("Title", R, 122, 50, IDC_PROGRAM_KILL_TITLE_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_KILL_TITLE, .x = RF, .y = 122, .w = clearLeft - 4 - RF});
        win::MakeButton(hwnd_, {.id = IDC_PROGRAM_KILL_TITLE_CLEAR, .text = "Clear", .x = clearLeft, .y = 121, .w = clearWidth,
                                .h = kButtonHeight, .style = BS_NOTIFY});
        Caption("Send keys", R, 150, 58, IDC_PROGRAM_KILL_KEYS_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_KILL_KEYS, .x = RF, .y = 150, .w = 452 + x - RF});
        Caption("Reload", R, 178, 50, IDC_PROGRAM_RELOAD_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_PROGRAM_RELOAD, .x = RF, .y = 178, .w = clearLeft - 4 - RF,
                                 .style = ES_READONLY});
        win::MakeButton(hwnd_, {.id = IDC_PROGRAM_RELOAD_CLEAR, .text = "Clear", .x = clearLeft, .y = 177, .w = clearWidth,
                                .h = kButtonHeight, .style = BS_NOTIFY});
        Caption("Delay Time", R, 210, 58, IDC_PROGRAM_KILL_DELAY_CAPTION);
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_KILL_DELAY, .x = RF, .y = 210, .w = 60, .visible = false});
        Caption("seconds", RF + 66, 210, 60, IDC_PROGRAM_KILL_DELAY_SECONDS);

        // The bottom line.
        const int logLeft = std::max(80, 6 + WidestText({"Logging level"}) + 4);
        Caption("Logging level", 6, 268, 70, IDC_PROGRAM_LOG_CAPTION);
        win::MakeList(hwnd_, {.id = IDC_PROGRAM_LOG, .x = logLeft, .y = 268, .w = 80});
        win::MakeButton(hwnd_, {.id = IDOK, .text = "OK", .x = 300 + x, .y = 266, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY | BS_DEFPUSHBUTTON});
        win::MakeButton(hwnd_, {.id = IDCANCEL, .text = "Cancel", .x = 385 + x, .y = 266, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY});

        // Each list is filled in the order of its array, so a list index is also an index into
        // that array.
        win::FillCombo(Item(IDC_PROGRAM_ASK_ANSWER), kAskChoices);
        win::FillCombo(Item(IDC_PROGRAM_ASK_TIMEOUT), kAskTimeouts);
        win::FillCombo(Item(IDC_PROGRAM_WINDOW_STYLE), kLaunchStyleCaptions);
        win::FillCombo(Item(IDC_PROGRAM_IGNORE_ERRORS), kEditIgnoreErrors);
        win::FillCombo(Item(IDC_PROGRAM_DELAY), kEditKeyDelays);
        win::FillCombo(Item(IDC_PROGRAM_KILL_DELAY), kEditReloadDelays);
        win::FillCombo(Item(IDC_PROGRAM_LOG), kLogLevels);
        // Subclassed so that BoxMessage receives their mouse messages.
        for (int id : {IDC_PROGRAM_CMD_LINE, IDC_PROGRAM_KILL_TITLE, IDC_PROGRAM_KEYSTROKES, IDC_PROGRAM_WORK_DIR, IDC_PROGRAM_RELOAD, IDC_PROGRAM_FULL_PATH,
                       IDC_PROGRAM_PATH})
            SubclassBox(id);
        // Disabled until Show's UpdateRunAsControls and UpdateAskControls enable them for the
        // loaded event.
        for (int id : {IDC_PROGRAM_ASK_IN, IDC_PROGRAM_ASK_SEC, IDC_PROGRAM_ASK_TIMEOUT, IDC_PROGRAM_ASK_ANSWER, IDC_PROGRAM_RUN_AS_CAPTION,
                       IDC_PROGRAM_RUN_AS, IDC_PROGRAM_RUN_AS_PASSWORD})
            ::EnableWindow(Item(id), FALSE);
        return x;
    }

    // Copies the dialog's font with bold weight; when the font cannot be read or made, the heading
    // keeps the normal font.
    void MakeBold(HWND label) {
        LOGFONTA lf{};
        const auto font = reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
        if (!font || !::GetObjectA(font, sizeof lf, &lf)) return;
        lf.lfWeight = FW_BOLD;
        boldFont_.reset(::CreateFontIndirectA(&lf));
        if (boldFont_) ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), FALSE);
    }

    void SetText(int id, const std::string& text) { win::SetControlText(Item(id), text); }
    void Select(int id, std::optional<int> index) { win::SelectEntry(Item(id), index); }

    // UpdateAskControls reads the ask check box, so the box is checked first; UpdateRunAsControls
    // reads the model.
    void Show(const ProgramEditorView& v) {
        ::CheckDlgButton(hwnd_, IDC_PROGRAM_RUN_AS_CHECK, v.runAsChecked ? BST_CHECKED : BST_UNCHECKED);
        SetText(IDC_PROGRAM_RUN_AS, v.runAsUser);
        UpdateRunAsControls();
        SetText(IDC_PROGRAM_NAME, v.frame.name);
        SetText(IDC_PROGRAM_CMD_LINE, v.cmdLine);
        SetText(IDC_PROGRAM_KILL_TITLE, v.killTitle);
        SetText(IDC_PROGRAM_KEYSTROKES, v.keystrokes);
        SetText(IDC_PROGRAM_KILL_KEYS, v.killKeys);
        SetText(IDC_PROGRAM_WORK_DIR, v.workDir);
        ::CheckDlgButton(hwnd_, IDC_PROGRAM_ASK, v.frame.ask ? BST_CHECKED : BST_UNCHECKED);
        UpdateAskControls();
        SetText(IDC_PROGRAM_RELOAD, v.reloadFile);
        SetText(IDC_PROGRAM_PATH, v.program);
        Select(IDC_PROGRAM_DELAY, v.keyDelay);
        Select(IDC_PROGRAM_WINDOW_STYLE, v.style);
        Select(IDC_PROGRAM_KILL_DELAY, v.reloadDelay);
        Select(IDC_PROGRAM_ASK_ANSWER, v.frame.askChoice);
        Select(IDC_PROGRAM_ASK_TIMEOUT, v.frame.askTime);
        Select(IDC_PROGRAM_IGNORE_ERRORS, v.ignoreErrors);
        Select(IDC_PROGRAM_LOG, v.frame.logLevel);
    }

    void FirstActivated() override {
        // SW_SHOWNA shows the hidden lists without activating them; the full-path box gets its
        // text now, before any press.
        for (int id : {IDC_PROGRAM_DELAY, IDC_PROGRAM_WINDOW_STYLE, IDC_PROGRAM_KILL_DELAY}) ::ShowWindow(Item(id), SW_SHOWNA);
        SetText(IDC_PROGRAM_FULL_PATH, model_.FullPath());
    }

    void UpdateAskControls() {
        const BOOL on = ::IsDlgButtonChecked(hwnd_, IDC_PROGRAM_ASK) == BST_CHECKED;
        for (int id : {IDC_PROGRAM_ASK_ANSWER, IDC_PROGRAM_ASK_TIMEOUT, IDC_PROGRAM_ASK_IN, IDC_PROGRAM_ASK_SEC}) ::EnableWindow(Item(id), on);
    }

    void UpdateRunAsControls() {
        // Pass needs the flag and a non-empty user; the caption and the box need only the flag.
        const BOOL on = model_.RunAsControlsEnabled();
        ::EnableWindow(Item(IDC_PROGRAM_RUN_AS_CAPTION), on);
        ::EnableWindow(Item(IDC_PROGRAM_RUN_AS), on);
        ::EnableWindow(Item(IDC_PROGRAM_RUN_AS_PASSWORD), model_.PassEnabled());
    }

    // Shown only when it has text, and sized to that text by ShowOverNeighbours; hiding needs no
    // check.
    void ShowFullPath(bool show) {
        HWND box = Item(IDC_PROGRAM_FULL_PATH);
        if (!show) {
            ::ShowWindow(box, SW_HIDE);
            return;
        }
        const std::string text = win::ControlText(box);
        if (text.empty()) return;
        win::ShowOverNeighbours(box, win::TextExtentInControl(box, text));
    }

    // ---- Events -------------------------------------------------------------

    void Focus(int id, bool on) override {
        // Lights or dims the captions that kHighlights lists for the control.
        LightCaptions(kHighlights, id, on);
    }

    int ComboIndex(int id) { return win::SelectedEntry(Item(id)); }

    // The captions that Command treats as clickable; they are SS_NOTIFY statics.
    static bool IsLabel(int id) {
        return id == IDC_PROGRAM_KEYSTROKES_CAPTION || id == IDC_PROGRAM_KILL_TITLE_CAPTION || id == IDC_PROGRAM_KILL_KEYS_CAPTION ||
               id == IDC_PROGRAM_RELOAD_CAPTION;
    }
    static bool IsCombo(int id) {
        return id == IDC_PROGRAM_ASK_TIMEOUT || id == IDC_PROGRAM_ASK_ANSWER || id == IDC_PROGRAM_IGNORE_ERRORS || id == IDC_PROGRAM_LOG ||
               id == IDC_PROGRAM_DELAY || id == IDC_PROGRAM_WINDOW_STYLE || id == IDC_PROGRAM_KILL_DELAY;
    }
    // Matches any control of class Edit, which includes the read-only reload and full-path boxes.
    bool IsEdit(int id) const {
        char cls[16] = {};
        ::GetClassNameA(Item(id), cls, sizeof cls);
        return lstrcmpiA(cls, "Edit") == 0;
    }

    // Notification codes of the control classes overlap (STN_CLICKED is
    // BN_CLICKED, STN_DBLCLK is CBN_SELCHANGE), so the control decides.
    void Command(int id, int code) {
        // A click on the Keystrokes caption shows the key reference; the other captions act only
        // on a double-click.
        if (IsLabel(id)) {
            if (code == STN_CLICKED && id == IDC_PROGRAM_KEYSTROKES_CAPTION) ShowKeyReference();
            else if (code == STN_DBLCLK) LabelDoubleClicked(id);
            return;
        }
        if (IsCombo(id)) {
            // Combo focus notices drive the caption lights, as BN_SETFOCUS and BN_KILLFOCUS do for
            // buttons.
            if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) Focus(id, code == CBN_SETFOCUS);
            else if (code == CBN_SELCHANGE) Chosen(id);
            return;
        }
        if (IsEdit(id)) return TextBoxNotice(id, code);
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        switch (id) {
            case IDC_PROGRAM_ASK:
                model_.AskChecked(::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED);
                UpdateAskControls();
                break;
            case IDC_PROGRAM_RUN_AS_CHECK:
                model_.RunAsChecked(::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED);
                UpdateRunAsControls();
                break;
            case IDC_PROGRAM_RUN_AS_PASSWORD: AskPassword(); break;
            case IDC_PROGRAM_PATH_SET: PickProgram(); break;
            case IDC_PROGRAM_PATH_CLEAR:
                model_.ClearProgram();
                SetText(IDC_PROGRAM_PATH, "");
                SetText(IDC_PROGRAM_FULL_PATH, "");
                break;
            case IDC_PROGRAM_KILL_TITLE_CLEAR:
                model_.ClearKillTitle();
                // Quietly keeps the emptied box from reaching Changed, because the slot is already
                // cleared.
                Quietly([&] { SetText(IDC_PROGRAM_KILL_TITLE, ""); });
                break;
            case IDC_PROGRAM_RELOAD_CLEAR:
                model_.ClearReload();
                SetText(IDC_PROGRAM_RELOAD, "");
                break;
            case IDOK:
                // Enter reaches OK while a box still has the focus: its
                // leave-check runs first, as for every editor dialog.
                if (check_.Refusing()) break;
                // A focused text box of this dialog whose LostFocus refuses its text stops OK;
                // only the run-as box can refuse.
                if (HWND focus = ::GetFocus(); focus && ::GetParent(focus) == hwnd_ && IsEdit(::GetDlgCtrlID(focus)) &&
                                               !LostFocus(::GetDlgCtrlID(focus)))
                    break;
                // When the program is locked and the run-as record has changed without a new
                // password, the user is told and the focus moves to Pass instead of closing.
                if (model_.RunAsPasswordMustBeRetyped()) {
                    TellStoredSecretMustBeRetyped(core_.svc.prompt, kApplicationTitle);
                    ::SetFocus(Item(IDC_PROGRAM_RUN_AS_PASSWORD));
                    break;
                }
                // The dialog closes with 1 even when Ok wrote no event; written_ records whether
                // it did.
                written_ = model_.Ok().has_value();
                ::EndDialog(hwnd_, 1);
                break;
            // Cancel closes without WriteBack, so the event keeps its stored values.
            case IDCANCEL: ::EndDialog(hwnd_, 0); break;
            default: break;
        }
    }

    template <typename F>
    void Quietly(F&& f) {
        // Saves and restores the previous flag, so a nested Quietly does not end the outer one
        // early.
        const bool was = quiet_;
        quiet_ = true;
        f();
        quiet_ = was;
    }

    void Changed(int id) override {
        // Texts set by the dialog itself are not stored again.
        if (quiet_) return;
        const std::string text = win::ControlText(Item(id));
        switch (id) {
            case IDC_PROGRAM_NAME: model_.NameChanged(text); break;
            case IDC_PROGRAM_CMD_LINE: model_.CmdLineChanged(text); break;
            case IDC_PROGRAM_KILL_TITLE: model_.KillTitleChanged(text); break;
            case IDC_PROGRAM_KILL_KEYS: model_.KillKeysChanged(text); break;
            case IDC_PROGRAM_WORK_DIR: model_.WorkDirChanged(text); break;
            // A text holding "|" is not stored, so the Pass button follows the user the model
            // kept.
            case IDC_PROGRAM_RUN_AS:
                model_.RunAsUserChanged(text);
                UpdateRunAsControls();
                break;
            // When the rule appended ",", the box is rewritten quietly and its selection put back.
            // Typing "b" after "a," gives "a,b", which is shown as "a,b," with the caret at 3,
            // before the added comma.
            case IDC_PROGRAM_KEYSTROKES: {
                const std::string keys = model_.KeystrokesChanged(text);
                if (keys == text) break;
                DWORD start = 0, end = 0;
                ::SendMessageA(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                Quietly([&] { SetText(id, keys); });
                ::SendMessageA(Item(id), EM_SETSEL, start, end);
                break;
            }
            default: break;
        }
    }

    // False when the box refused its text (said why, and has the focus back).
    bool LostFocus(int id) override {
        // Leaving a box stores its final text; the run-as box is only checked, because Changed has
        // already handled its text.
        const std::string text = win::ControlText(Item(id));
        if (id == IDC_PROGRAM_RUN_AS) return KeepPartWhole(core_, hwnd_, Item(id), check_);
        if (id == IDC_PROGRAM_NAME) model_.NameChanged(text);
        else if (id == IDC_PROGRAM_KILL_TITLE) model_.KillTitleChanged(text);
        else if (id == IDC_PROGRAM_KEYSTROKES) model_.KeystrokesEdited(text);
        return true;
    }

    void Chosen(int id) {
        const int index = ComboIndex(id);
        // No selection (-1) changes nothing.
        if (index < 0) return;
        switch (id) {
            case IDC_PROGRAM_DELAY: model_.KeyDelayChosen(index); break;
            case IDC_PROGRAM_WINDOW_STYLE: model_.StyleChosen(index); break;
            case IDC_PROGRAM_KILL_DELAY: model_.ReloadDelayChosen(index); break;
            case IDC_PROGRAM_IGNORE_ERRORS: model_.IgnoreErrorsChosen(index); break;
            case IDC_PROGRAM_ASK_ANSWER: model_.AskChoiceChosen(index); break;
            case IDC_PROGRAM_ASK_TIMEOUT: model_.AskTimeChosen(index); break;
            case IDC_PROGRAM_LOG: model_.LogLevelChosen(index); break;
            default: break;
        }
    }

    // Double-click actions; the full-path box, shown only while Label7 is pressed, picks the
    // program.
    void DoubleClicked(int id) override {
        switch (id) {
            case IDC_PROGRAM_CMD_LINE: PickCommandLineFile(); break;
            case IDC_PROGRAM_KILL_TITLE: PickWindow(); break;
            case IDC_PROGRAM_KEYSTROKES: EditKeystrokes(); break;
            case IDC_PROGRAM_WORK_DIR: BrowseWorkDir(); break;
            case IDC_PROGRAM_RELOAD: PickReloadProgram(); break;
            case IDC_PROGRAM_FULL_PATH: PickProgram(); break;
            default: break;
        }
    }

    // Caption double-clicks mirror their boxes; the Send keys caption shows the key reference
    // instead of opening a picker.
    void LabelDoubleClicked(int id) {
        if (id == IDC_PROGRAM_KILL_TITLE_CAPTION) PickWindow();
        else if (id == IDC_PROGRAM_RELOAD_CAPTION) PickReloadProgram();
        else if (id == IDC_PROGRAM_KILL_KEYS_CAPTION) ShowKeyReference();
    }

    // ---- The dialogs it opens -------------------------------------------------

    std::optional<OpenFileResult> ShowPicker(const FilePickRequest& r) { return ShowFilePicker(hwnd_, r, hooks_); }

    // A cancelled picker gives no result and changes nothing; an OK updates Label7 and the
    // full-path text from the model.
    void PickProgram() {
        if (const auto chosen = ShowPicker(model_.ProgramPick())) {
            model_.ProgramPicked(*chosen);
            SetText(IDC_PROGRAM_PATH, model_.view().program);
            SetText(IDC_PROGRAM_FULL_PATH, model_.FullPath());
        }
    }

    void PickReloadProgram() {
        if (const auto chosen = ShowPicker(model_.ReloadPick())) {
            model_.ReloadPicked(*chosen);
            SetText(IDC_PROGRAM_RELOAD, model_.view().reloadFile);
        }
    }

    void PickCommandLineFile() {
        if (const auto chosen = ShowPicker(model_.CommandLinePick())) {
            model_.CommandLinePicked(*chosen);
            // Quietly, because the model already holds the new command line.
            Quietly([&] { SetText(IDC_PROGRAM_CMD_LINE, model_.view().cmdLine); });
        }
    }

    void BrowseWorkDir() {
        const std::string title = "Select Working Directory";
        // An empty folder is a cancelled browse.
        const std::string folder = BrowseFolderFor(core_, hwnd_, title, hooks_);
        if (folder.empty()) return;
        model_.WorkDirBrowsed(folder);
        Quietly([&] { SetText(IDC_PROGRAM_WORK_DIR, folder); });
    }

    void PickWindow() {
        // Cancel changes nothing, not even the reload proposal from a title
        // clicked before it.
        if (!PickWindowFor(core_, hwnd_, model_.WindowPick(), hooks_)) return;
        // Reads what the picker left in WorkEvent and in gLastPickedTitle.
        model_.AfterWindowPick();
        Quietly([&] { SetText(IDC_PROGRAM_KILL_TITLE, model_.view().killTitle); });
        SetText(IDC_PROGRAM_RELOAD, model_.view().reloadFile);
    }

    void EditKeystrokes() {
        // Without the hook, the double-click does nothing.
        if (!hooks_.editKeystrokes) return;
        hooks_.editKeystrokes(hwnd_);
        // The keystroke editor works on WorkEvent directly; the box shows its result without the
        // separator rule running.
        Quietly([&] { SetText(IDC_PROGRAM_KEYSTROKES, core_.WorkEvent[fldKeystrokes]); });
    }

    void ShowKeyReference() {
        if (hooks_.showKeyReference) hooks_.showKeyReference(hwnd_);
    }

    // The hook gets the account name and its answer goes to the model; a refused protection is
    // reported only when a prompt service exists.
    void AskPassword() {
        if (!hooks_.accountPassword) return;
        const std::optional<std::string> typed = hooks_.accountPassword(hwnd_, model_.runAs().user);
        if (!model_.AccountPasswordTyped(typed) && core_.svc.prompt) {
            PromptRequest r;
            r.text = "Sorry, I can't store that password here.  The password was not changed.";
            r.title = std::string(kApplicationTitle);
            r.icon = PromptIcon::Exclamation;
            core_.svc.prompt->Ask(r);
        }
    }

    // Owns the model for the dialog's lifetime; the model edits core_.WorkEvent.
    ProgramEditorModel model_;
    const ProgramEditorHooks& hooks_;
    // GDI objects kept alive while the controls use them: the bold heading font and the full-path
    // brush.
    win::UniqueFont boldFont_;
    win::UniqueBrush pathBrush_;
};

}  // namespace

// Builds the dialog on the stack and returns what Run returns; the hooks outlive it.
bool ShowProgramEditor(Core& core, HWND mainWindow, int eventIndex, const ProgramEditorHooks& hooks) {
    return ProgramEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
