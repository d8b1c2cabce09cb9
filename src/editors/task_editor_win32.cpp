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

constexpr int kClientWidth = 466;
constexpr int kClientHeight = 212;
constexpr int kListHeight = 220;
constexpr int kButtonHeight = 22;
constexpr COLORREF kMissingSourceColour = RGB(192, 0, 0);
constexpr int kBoxLeft = 100;  // right of the widest caption, "Ignore errors"

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_TASK_TEXT1, {IDC_TASK_PANEL3D4, 0}},
    {IDC_TASK_COMBO6, {IDC_TASK_PANEL3D8, 0}},
    {IDC_TASK_TEXT6, {IDC_TASK_PANEL3D19, 0}},
    {IDC_TASK_TEXT4, {IDC_TASK_PANEL3D2, 0}},
    {IDC_TASK_COMBO5, {IDC_TASK_PANEL3D12_0, IDC_TASK_PANEL3D12_1}},
    {IDC_TASK_COMBO2, {IDC_TASK_LABEL4, 0}},
    {IDC_TASK_TXTFILE, {IDC_TASK_LABEL4, 0}},
    {IDC_TASK_CHECK3D1, {IDC_TASK_CHECK3D1, 0}},
    {IDC_TASK_CHECK1_0, {IDC_TASK_CHECK1_0, 0}},
    {IDC_TASK_CHECK1_1, {IDC_TASK_CHECK1_1, 0}},
    {IDC_TASK_OPTION3D1_0, {IDC_TASK_OPTION3D1_0, 0}},
    {IDC_TASK_OPTION3D1_0 + 1, {IDC_TASK_OPTION3D1_0 + 1, 0}},
    {IDC_TASK_OPTION3D1_0 + 2, {IDC_TASK_OPTION3D1_0 + 2, 0}},
    {IDC_TASK_OPTION3D1_0 + 3, {IDC_TASK_OPTION3D1_0 + 3, 0}},
};

class TaskEditorDialog : public EditorFrame {
public:
    TaskEditorDialog(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex, HelpBar::ClearedOnActivity), model_(core), hooks_(hooks) {}

private:
    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_CTLCOLOREDIT:
                if (reinterpret_cast<HWND>(lp) == Item(IDC_TASK_TEXT4)) {
                    ::SetTextColor(reinterpret_cast<HDC>(wp), model_.view().sourceMissing ? kMissingSourceColour : 0);
                    ::SetBkColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_WINDOW));
                    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
                }
                return FALSE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return std::nullopt;
        }
    }

    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM, LPARAM) override {
        switch (msg) {
            case WM_LBUTTONDBLCLK:
                if (id == IDC_TASK_PANEL3D2) CaptionDoubleClicked();
                else DoubleClicked(id);
                return 0;
            case WM_MOUSEMOVE: MouseOver(id); return std::nullopt;
            default: return std::nullopt;
        }
    }

    // The keystroke caption tells where its reference is; the rest clear the
    // help bar.
    void MouseOver(int id) {
        const bool keys = model_.view().code == TaskKind::SendKey || model_.view().code == TaskKind::RunCPLA;
        if (id == IDC_TASK_PANEL3D2 && keys) {
            if (HWND bar = main_ ? ::GetDlgItem(main_, IDC_LABEL2) : nullptr)
                ::SetWindowTextA(bar, "Double-click here for a keystroke formatting reference");
        } else {
            ClearHelpBar();
        }
    }

    bool EnterActs(int id) const override {
        if (id == IDC_TASK_TEXT6) return true;
        if (id == IDC_TASK_TEXT4) return model_.EnterOpensBox();
        if (id == IDC_TASK_TXTFILE) return model_.FileBoxBrowses();
        return false;
    }

    // ---- Load ---------------------------------------------------------------

    void Load() {
        Open({.title = "Task Properties",
              .width = kClientWidth,
              .height = kClientHeight,
              .offset = {.upByHeightOver = 15, .activates = false}});
        MakeControls();
        FillFromEvent([&] { return ShowEvent(); });
        win::FocusControl(hwnd_, Item(IDC_TASK_TEXT1));
    }

    // The event in the controls; true when a step of its load failed.
    bool ShowEvent() {
        const bool error = model_.Load(eventIndex_);
        const TaskEditorView& v = model_.view();
        win::SetControlText(Item(IDC_TASK_TEXT1), v.frame.name);
        win::SetChecked(Item(IDC_TASK_CHECK3D1), v.frame.ask);
        UpdateAskControls();
        win::SelectEntry(Item(IDC_TASK_COMBO1_1), v.frame.askChoice);
        win::SelectEntry(Item(IDC_TASK_COMBO1_0), v.frame.askTime);
        win::SelectEntry(Item(IDC_TASK_COMBO3), v.frame.logLevel);
        win::SelectEntry(Item(IDC_TASK_COMBO2), v.ignoreErrors);
        win::SetChecked(Item(IDC_TASK_CKFORCE), v.force);
        win::SetChecked(Item(IDC_TASK_CHECK1_0), v.remoteForce);
        win::SetChecked(Item(IDC_TASK_CHECK1_1), v.remoteReboot);
        Apply();
        return error;
    }

    void MakeControls() {
        win::MakeCaption(hwnd_, {.id = IDC_TASK_PANEL3D4, .text = " Name", .x = 6, .y = 6, .w = 38,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_TEXT1, .x = 46, .y = 6, .w = 140});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_CHECK3D1, .text = "Ask to run, choose", .x = 192, .y = 5, .w = 130,
                                  .h = kButtonHeight, .style = BS_NOTIFY});
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO1_1, .x = 326, .y = 6, .w = 48, .h = kListHeight});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_LBLIN, .text = "in", .x = 378, .y = 6, .w = 12, .style = SS_NOTIFY,
                                 .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO1_0, .x = 392, .y = 6, .w = 44, .h = kListHeight});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_LBLSEC, .text = "sec", .x = 440, .y = 6, .w = 24, .style = SS_NOTIFY,
                                 .besideBox = true});

        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 30, 454, 140, IDC_TASK_FRAME1);
        for (int i = 0; i < 4; ++i) {
            const std::string caption(kTaskOptionCaptions[std::size_t(i)]);
            win::MakeButton(hwnd_, {.id = IDC_TASK_OPTION3D1_0 + i, .text = caption.c_str(), .x = 14 + 110 * i, .y = 42,
                                    .w = 104, .h = kButtonHeight,
                                    .style = BS_NOTIFY | BS_AUTORADIOBUTTON | (i == 0 ? DWORD(WS_GROUP) : 0u)});
        }
        // WS_GROUP ends the option buttons' group, so their arrow keys stay in it.
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 14, 77, 84, 16,
                         IDC_TASK_PANEL3D8);
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO6, .x = kBoxLeft, .y = 74, .w = 166, .h = kListHeight,
                              .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_PANEL3D19, .text = "Window ", .x = 14, .y = 74, .w = 84,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_TEXT6, .x = kBoxLeft, .y = 74, .w = 162, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_CHECK2, .text = "If ", .x = 206, .y = 73, .w = 34,
                                  .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_TEXT2, .x = 242, .y = 74, .w = 36, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_PANEL3D12_0, .text = "", .x = 272, .y = 74, .w = 52,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO5, .x = 326, .y = 74, .w = 62, .h = kListHeight, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_PANEL3D12_1, .text = "", .x = 394, .y = 74, .w = 60,
                                 .style = SS_NOTIFY, .besideBox = true});

        win::MakeCaption(hwnd_, {.id = IDC_TASK_PANEL3D2, .text = "", .x = 14, .y = 106, .w = 84, .style = SS_NOTIFY,
                                 .besideBox = true});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_TEXT4, .x = kBoxLeft, .y = 106, .w = 284, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_CKFORCE, .text = "Force running programs to close", .x = 14,
                                  .y = 105, .w = 260, .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_CHECK1_0, .text = "Force Apps to close", .x = 300, .y = 105,
                                  .w = 150, .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});
        win::MakeCaption(hwnd_, {.id = IDC_TASK_LABEL4, .text = "", .x = 14, .y = 138, .w = 84, .style = SS_NOTIFY,
                                 .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO2, .x = kBoxLeft, .y = 138, .w = 180, .h = kListHeight,
                              .visible = false});
        win::MakeTextBox(hwnd_, {.id = IDC_TASK_TXTFILE, .x = kBoxLeft, .y = 138, .w = 284, .visible = false});
        win::MakeCheckBox(hwnd_, {.id = IDC_TASK_CHECK1_1, .text = "Reboot System", .x = 300, .y = 137, .w = 150,
                                  .h = kButtonHeight, .style = BS_NOTIFY, .visible = false});

        win::MakeCaption(hwnd_, {.id = IDC_TASK_LBLLOG, .text = "Logging level", .x = 6, .y = 182, .w = 80,
                                 .style = SS_NOTIFY, .besideBox = true});
        win::MakeList(hwnd_, {.id = IDC_TASK_COMBO3, .x = 88, .y = 182, .w = 80, .h = kListHeight});
        win::MakeButton(hwnd_, {.id = IDOK, .text = "OK", .x = 300, .y = 180, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY | BS_DEFPUSHBUTTON});
        win::MakeButton(hwnd_, {.id = IDCANCEL, .text = "Cancel", .x = 385, .y = 180, .w = 75, .h = kButtonHeight,
                                .style = BS_NOTIFY});

        win::FillCombo(Item(IDC_TASK_COMBO1_1), kAskChoices);
        win::FillCombo(Item(IDC_TASK_COMBO1_0), kAskTimeouts);
        win::FillCombo(Item(IDC_TASK_COMBO2), kEditIgnoreErrors);
        win::FillCombo(Item(IDC_TASK_COMBO3), kLogLevels);
        for (int id : {IDC_TASK_TEXT4, IDC_TASK_TEXT6, IDC_TASK_TXTFILE, IDC_TASK_PANEL3D2}) SubclassBox(id);
        ::SendMessageA(Item(IDC_TASK_TEXT2), EM_LIMITTEXT, 5, 0);
    }

    // ---- The controls from the model ---------------------------------------

    void Place(int id, int x, int y, int width) {
        RECT r{};
        ::GetWindowRect(Item(id), &r);
        ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(Item(id), nullptr, x, y, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Apply() {
        const bool was = quiet_;
        quiet_ = true;
        const TaskEditorView& v = model_.view();
        const TaskLayout& l = v.layout;
        for (int i = 0; i < 4; ++i) win::SetChecked(Item(IDC_TASK_OPTION3D1_0 + i), int(v.code) == i);
        if (v.list != shownList_) {
            win::FillCombo(Item(IDC_TASK_COMBO6), v.list);
            shownList_ = v.list;
        }
        win::SelectEntry(Item(IDC_TASK_COMBO6), v.listPosition);
        if (v.secondList != shownSecond_) {
            win::FillCombo(Item(IDC_TASK_COMBO5), v.secondList);
            shownSecond_ = v.secondList;
        }
        win::SelectEntry(Item(IDC_TASK_COMBO5), v.secondPosition);
        win::SetControlText(Item(IDC_TASK_PANEL3D8), l.listCaption);
        win::SetControlText(Item(IDC_TASK_PANEL3D2), l.boxCaption);
        win::SetControlText(Item(IDC_TASK_LABEL4), l.lineCaption);
        win::SetControlText(Item(IDC_TASK_PANEL3D12_0), l.unitCaption0);
        win::SetControlText(Item(IDC_TASK_PANEL3D12_1), l.unitCaption1);
        win::SetControlText(Item(IDC_TASK_TEXT4), v.box);
        win::SetControlText(Item(IDC_TASK_TXTFILE), v.fileBox);
        win::SetControlText(Item(IDC_TASK_TEXT6), v.window);
        win::SetControlText(Item(IDC_TASK_TEXT2), v.ageCount);
        win::SetChecked(Item(IDC_TASK_CHECK2), v.ageTest);

        const bool fileOps = v.code == TaskKind::FileOPT;
        // "Accessibility Properties" needs the wider list.
        Place(IDC_TASK_COMBO6, kBoxLeft, 74, fileOps ? 100 : 166);
        // The age test's unit list stands left of where the delay list does.
        // Wide enough for "Default" of the applet's tab list.
        Place(IDC_TASK_COMBO5, fileOps ? 282 : 326, 74, fileOps ? 70 : 68);
        Place(IDC_TASK_PANEL3D12_1, fileOps ? 358 : 400, 77, 54);
        Place(IDC_TASK_TEXT4, kBoxLeft, 106, l.boxWidth);
        Place(IDC_TASK_TXTFILE, kBoxLeft, 138, l.fileBoxWidth);

        win::ShowControl(Item(IDC_TASK_PANEL3D8), !l.listCaption.empty());
        win::ShowControl(Item(IDC_TASK_COMBO6), !l.listCaption.empty());
        win::ShowControl(Item(IDC_TASK_PANEL3D19), l.window);
        win::ShowControl(Item(IDC_TASK_TEXT6), l.window);
        win::ShowControl(Item(IDC_TASK_PANEL3D2), !l.boxCaption.empty());
        win::ShowControl(Item(IDC_TASK_TEXT4), !l.boxCaption.empty());
        win::ShowControl(Item(IDC_TASK_LABEL4), !l.lineCaption.empty());
        win::ShowControl(Item(IDC_TASK_COMBO2), l.ignoreErrors);
        win::ShowControl(Item(IDC_TASK_TXTFILE), l.fileBox);
        win::ShowControl(Item(IDC_TASK_PANEL3D12_0), !l.unitCaption0.empty());
        win::ShowControl(Item(IDC_TASK_PANEL3D12_1), !l.unitCaption1.empty());
        win::ShowControl(Item(IDC_TASK_COMBO5), l.secondList);
        win::ShowControl(Item(IDC_TASK_CHECK2), l.ageTest);
        win::ShowControl(Item(IDC_TASK_TEXT2), l.ageTest);
        win::ShowControl(Item(IDC_TASK_CKFORCE), l.force);
        win::ShowControl(Item(IDC_TASK_CHECK1_0), l.remoteFlags);
        win::ShowControl(Item(IDC_TASK_CHECK1_1), l.remoteFlags);
        const BOOL unitsOn = !fileOps || v.ageTest;
        for (int id : {IDC_TASK_TEXT2, IDC_TASK_COMBO5, IDC_TASK_PANEL3D12_1})
            ::EnableWindow(Item(id), id == IDC_TASK_TEXT2 ? BOOL(v.ageTest) : unitsOn);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        quiet_ = was;
    }

    void UpdateAskControls() {
        const BOOL on = win::IsChecked(Item(IDC_TASK_CHECK3D1));
        for (int id : {IDC_TASK_COMBO1_1, IDC_TASK_COMBO1_0, IDC_TASK_LBLIN, IDC_TASK_LBLSEC})
            ::EnableWindow(Item(id), on);
    }

    // ---- Events -------------------------------------------------------------

    void Focus(int id, bool on) override {
        LightCaptions(kHighlights, id, on);
    }

    static bool IsCombo(int id) {
        return id == IDC_TASK_COMBO1_0 || id == IDC_TASK_COMBO1_1 || id == IDC_TASK_COMBO2 || id == IDC_TASK_COMBO3 ||
               id == IDC_TASK_COMBO5 || id == IDC_TASK_COMBO6;
    }
    static bool IsEdit(int id) {
        return id == IDC_TASK_TEXT1 || id == IDC_TASK_TEXT2 || id == IDC_TASK_TEXT4 || id == IDC_TASK_TEXT6 ||
               id == IDC_TASK_TXTFILE;
    }

    void Command(int id, int code) {
        if (id == IDC_TASK_PANEL3D2) {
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
        switch (id) {
            case IDC_TASK_OPTION3D1_0:
            case IDC_TASK_OPTION3D1_0 + 1:
            case IDC_TASK_OPTION3D1_0 + 2:
            case IDC_TASK_OPTION3D1_0 + 3:
                if (!checked) return;
                model_.CodeChosen(TaskKind(id - IDC_TASK_OPTION3D1_0));
                Apply();
                break;
            case IDC_TASK_CHECK3D1:
                model_.AskChecked(checked);
                UpdateAskControls();
                break;
            case IDC_TASK_CHECK2:
                model_.AgeTestClicked(checked);
                Apply();
                break;
            case IDC_TASK_CKFORCE: model_.ForceClicked(checked); break;
            case IDC_TASK_CHECK1_0: model_.RemoteForceClicked(checked); break;
            case IDC_TASK_CHECK1_1: model_.RemoteRebootClicked(checked); break;
            case IDOK: Ok(); break;
            case IDCANCEL: Close(IDCANCEL); break;
            default: break;
        }
    }

    void Chosen(int id) {
        const int index = win::SelectedEntry(Item(id));
        if (index < 0) return;
        switch (id) {
            case IDC_TASK_COMBO6:
                model_.ListChosen(index);
                Apply();
                break;
            case IDC_TASK_COMBO5: model_.SecondListChosen(index); break;
            case IDC_TASK_COMBO2: model_.IgnoreErrorsChosen(index); break;
            case IDC_TASK_COMBO1_1: model_.AskChoiceChosen(index); break;
            case IDC_TASK_COMBO1_0: model_.AskTimeChosen(index); break;
            case IDC_TASK_COMBO3: model_.LogLevelChosen(index); break;
            default: break;
        }
    }

    void Changed(int id) override {
        const std::string text = win::ControlText(Item(id));
        switch (id) {
            case IDC_TASK_TEXT1: model_.NameChanged(text); break;
            case IDC_TASK_TEXT2: model_.AgeCountChanged(text); break;
            case IDC_TASK_TEXT6: model_.WindowChanged(text); break;
            case IDC_TASK_TXTFILE: model_.FileBoxChanged(text); break;
            case IDC_TASK_TEXT4: {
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
        const bool partBox = id == IDC_TASK_TEXT4     ? model_.BoxAccepted().has_value()
                             : id == IDC_TASK_TXTFILE ? model_.FileBoxAccepted().has_value()
                                                      : false;
        if (partBox && !KeepPartWhole(core_, hwnd_, Item(id), check_)) return false;
        if (id == IDC_TASK_TEXT1) model_.NameChanged(text);
        else if (id == IDC_TASK_TEXT6) model_.WindowChanged(text);
        else if (id == IDC_TASK_TEXT4) model_.BoxLeft(text);
        else if (id == IDC_TASK_TEXT2) return AgeCountLeft();
        return true;
    }

    bool AgeCountLeft() {
        return check_.Run(hwnd_, Item(IDC_TASK_TEXT2), [this] {
            if (model_.AgeCountLeft()) return true;
            Apply();
            return false;
        });
    }

    void Ok() {
        // Enter reaches OK without the focused box being left: its check runs
        // first, and the age count's even when the focus went elsewhere.
        if (check_.Refusing()) return;
        const int focused = ::GetDlgCtrlID(::GetFocus());
        if (IsEdit(focused) && ::GetParent(::GetFocus()) == hwnd_ && !LostFocus(focused)) return;
        if (!AgeCountLeft()) return;
        written_ = model_.Ok().has_value();
        Close(IDOK);
    }

    void Close(int result) {
        closing_ = true;
        ::EndDialog(hwnd_, result);
    }

    void DoubleClicked(int id) override {
        if (id == IDC_TASK_TEXT6) return PickWindow();
        if (id == IDC_TASK_TXTFILE) {
            if (!model_.FileBoxBrowses()) return;
            model_.DestinationBrowsed(BrowseFolderFor(core_, hwnd_, "Select Destination Directory", hooks_));
            return Apply();
        }
        if (id != IDC_TASK_TEXT4) return;
        switch (model_.BoxDoubleClicked()) {
            case TaskEditorModel::BoxAction::ComputerBrowser: {
                const std::string title = "Select Computer to Shut Down";
                model_.ComputerBrowsed(hooks_.browseComputer ? hooks_.browseComputer(hwnd_, title)
                                                             : win::BrowseForFolder(core_, hwnd_, 1, title));
                break;
            }
            case TaskEditorModel::BoxAction::KeystrokeEditor:
                if (!hooks_.editKeystrokes) return;
                hooks_.editKeystrokes(hwnd_);
                model_.AfterKeystrokeEditor();
                break;
            case TaskEditorModel::BoxAction::SourceFile:
                if (const auto chosen = ShowFilePicker(hwnd_, model_.SourcePick(), hooks_)) model_.SourcePicked(*chosen);
                break;
            case TaskEditorModel::BoxAction::None: return;
        }
        Apply();
    }

    void CaptionDoubleClicked() {
        if (model_.view().code == TaskKind::ExitWin) return DoubleClicked(IDC_TASK_TEXT4);
        if (hooks_.showKeyReference) hooks_.showKeyReference(hwnd_);
    }

    void PickWindow() {
        if (!PickWindowFor(core_, hwnd_, model_.WindowPick(), hooks_)) return;
        model_.AfterWindowPick();
        Apply();
    }

    TaskEditorModel model_;
    const EditorHooks& hooks_;
    std::vector<std::string> shownList_, shownSecond_;
};

}  // namespace

bool ShowTaskEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks) {
    return TaskEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
