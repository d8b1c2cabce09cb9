/*
 * Shows one options face as a modal dialog whose controls are made in code, not from a resource.
 * Load builds the face's controls from the settings, widens the form to its rightmost control and
 * puts OK and Cancel under them; while it runs, loading_ keeps the notifications of the controls
 * it fills from being read back. The timer face edits a working copy that box edits keep current
 * and that a win::LeaveCheck checks when a box loses focus; the other faces are read straight from
 * their controls by Ok. Only OK writes core.settings, through the options_model store functions,
 * and only then does Show return true.
 */
#include "engine/options_dialog_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/options_model.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/modal_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/leave_check_win32.h"

namespace tavrix {
namespace {

constexpr DWORD kFormStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The least client width; a face whose widened controls reach further makes the form wider.
constexpr int kFormWidth = 320;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void SetChecked(HWND dialog, int id, bool on) { ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Does nothing when the id names no control of the dialog.
void Enable(HWND dialog, int id, bool on) {
    if (HWND control = ::GetDlgItem(dialog, id)) ::EnableWindow(control, on);
}

// Longer text is cut to 63 characters before it is read.
std::string TextOfItem(HWND dialog, int id) {
    char buf[64] = {};
    ::GetDlgItemTextA(dialog, id, buf, sizeof buf);
    return buf;
}

class OptionsWindow : public win::ModalDialog {
public:
    OptionsWindow(Core& core, HWND owner, int face) : core_(core), owner_(owner), face_(face) {}

    // Blocks until the dialog ends; true only when Ok stored the face's values, false for Cancel
    // or the close box.
    bool Show() {
        RunModal(owner_, kFormStyle);
        return stored_;
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        const HWND hwnd = hwnd_;
        switch (msg) {
            case WM_INITDIALOG:
                hwnd_ = hwnd;
                Load();
                return FALSE;  // Load sets the focus
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return FALSE;
        }
    }

    // Builds the face, sizes and centres the form and sets the first focus; every step runs under
    // loading_.
    void Load() {
        loading_ = true;
        ::SetWindowTextA(hwnd_, std::string(OptionsCaption(face_)).c_str());
        win::TakeOwnerIcon(hwnd_, owner_);
        // Each face loader returns the top of the button row, so this starting value is always
        // replaced.
        int buttonTop = 150;
        if (face_ == kPreferencesFace) buttonTop = LoadPreferences();
        else if (face_ == kTimerFace) buttonTop = LoadTimer();
        else buttonTop = LoadRemote();
        // Example: with every control ending inside 310 the form stays 320 wide, OK starts at 320
        // - 150 - 20 = 150 and Cancel at 233, ending at 308, 12 from the edge.
        const int formWidth = std::max(kFormWidth, RightmostControl() + 10);
        const int left = formWidth - 2 * kButtonWidth - 20;
        win::MakeButton(hwnd_, {.id = IDOK, .text = "OK", .x = left, .y = buttonTop, .w = kButtonWidth,
                                .h = kButtonHeight, .style = BS_DEFPUSHBUTTON});
        win::MakeButton(hwnd_, {.id = IDCANCEL, .text = "Cancel", .x = left + kButtonWidth + 8, .y = buttonTop,
                                .w = kButtonWidth, .h = kButtonHeight});
        ::SendMessageA(hwnd_, DM_SETDEFID, IDOK, 0);

        // The client height is the button row plus 10 below it, e.g. 130 + 23 + 10 = 163 for the
        // preferences face; AdjustWindowRectEx turns that client rectangle into the outer size for
        // this style.
        RECT frame{0, 0, formWidth, buttonTop + kButtonHeight + 10};
        ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        win::CenterForm(hwnd_, hwnd_);

        // The timer face starts in the frequency box, the others on OK; WM_NEXTDLGCTL with TRUE in
        // lParam moves the focus to that control.
        HWND first = ::GetDlgItem(hwnd_, face_ == kTimerFace ? kOptFreqId : IDOK);
        if (first) ::SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        // Cleared last, so the notifications raised by filling the controls above are all ignored
        // by Command.
        loading_ = false;
    }

    // Every control is made visible; the caller adds its own style bits and id.
    HWND Add(const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int h) {
        return win::MakeControl(hwnd_, cls, text, WS_VISIBLE | style, x, y, w, h, id);
    }
    // One line, never narrower than its text: a label that wrapped would lose
    // its second line.
    HWND Label(const char* text, int x, int y, int w, int id = -1) {
        HWND label = Add("STATIC", text, SS_LEFTNOWORDWRAP, id, x, y, w, 16);
        win::WidenToText(label);
        return label;
    }
    // An auto check box in the tab order, widened to its caption like Label.
    HWND Box(const char* text, int id, int x, int y, int w, DWORD extra = 0) {
        HWND box = Add("BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX | extra, id, x, y, w, 18);
        win::WidenToText(box);
        return box;
    }
    int RightOf(HWND control) const { return win::RightEdgeIn(hwnd_, control); }
    // The furthest right edge of any child; Load makes the form at least 10 wider than this.
    int RightmostControl() const {
        int right = 0;
        for (HWND c = ::GetWindow(hwnd_, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) right = std::max(right, RightOf(c));
        return right;
    }

    // The four confirm boxes sit at y 30, 52, 74 and 96 with ids kOptPromptId to kOptPromptId + 3,
    // ending at 114, so the buttons go at 130.
    int LoadPreferences() {
        const PreferencesOptions o = ReadPreferences(core_.settings);
        Label("General Options", 10, 10, 140);
        Box("Use tray icon", kOptSystrayId, 20, 30, 130, WS_GROUP);
        Box("Show help bar", kOptHelpId, 20, 52, 130);
        Box("Hide mouse", kOptMouseId, 20, 74, 130);
        Label("Confirm before:", 165, 10, 140);
        static const char* const kPrompts[] = {"Exit program", "Run now", "Password secure", "Delete, clear, paste"};
        for (int i = 0; i < 4; ++i) Box(kPrompts[i], kOptPromptId + i, 175, 30 + 22 * i, 135);
        SetChecked(hwnd_, kOptSystrayId, o.useTrayIcon);
        SetChecked(hwnd_, kOptHelpId, o.showHelpBar);
        SetChecked(hwnd_, kOptMouseId, o.hideMouse);
        for (int i = 0; i < 4; ++i) SetChecked(hwnd_, kOptPromptId + i, o.confirm[size_t(i)]);
        return 130;
    }

    int LoadTimer() {
        // working_ is what TimerCommand keeps in step with the controls and what Ok stores.
        working_ = ReadTimerOptions(core_.settings);
        // The boxes stand after their captions as wide as today's fonts make them.
        HWND every = Label("Check for events every ", 10, 14, 130);
        HWND yield = Label("Yield time to: ", 10, 44, 130);
        // The boxes start at 140 or 4 past the longer caption; captions ending at 150 and 120 put
        // both at 154.
        const int boxLeft = std::max({140, RightOf(every) + 4, RightOf(yield) + 4});
        Add("EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kOptFreqId, boxLeft, 11, 55, 21);
        Label("milliseconds", boxLeft + 60, 14, 100);
        HWND combo =
            Add("COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kOptYieldId, boxLeft, 41, 165, 120);
        // The recheck box follows the widened check box caption the same way, never left of 195.
        const int recheckLeft = std::max(195, RightOf(Box("Check for missed events every", kOptMissedId, 10, 74, 180)) + 4);
        Add("EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kOptRecheckId, recheckLeft, 72, 45, 21);
        Label("minutes", recheckLeft + 50, 75, 60);
        // A label with an id, so EnableMissedControls can grey it together with the radio buttons.
        Label("Action", 30, 102, 45, kOptActionId);
        static const char* const kActions[] = {"Log", "Notify", "Run"};
        // Ids kOptRerunId to kOptRerunId + 2 stand for rerunOpt 0 to 2; WS_GROUP on the first
        // makes the three one radio group.
        for (int i = 0; i < 3; ++i)
            Add("BUTTON", kActions[i], WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), kOptRerunId + i,
                80 + 70 * i, 100, 65, 18);

        for (const char* item : YieldChoices()) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(working_.yieldToOthers), 0);  // out of range selects nothing
        ::SetDlgItemTextA(hwnd_, kOptFreqId, std::to_string(working_.checkFreq).c_str());
        ::SetDlgItemTextA(hwnd_, kOptRecheckId, std::to_string(working_.recheck).c_str());
        SetChecked(hwnd_, kOptMissedId, working_.checkMissed);
        // A rerunOpt outside 0..2 leaves every radio button clear.
        if (working_.rerunOpt >= 0 && working_.rerunOpt <= 2) SetChecked(hwnd_, kOptRerunId + working_.rerunOpt, true);
        EnableMissedControls();
        return 132;
    }

    int LoadRemote() {
        const RemoteOptions o = ReadRemoteOptions(core_.settings);
        // The group box spans the form's least width less 8 on each side.
        Add("BUTTON", "Remote Session Options", BS_GROUPBOX, -1, 8, 6, kFormWidth - 16, 100);
        Box("Allow Remote Sessions", kOptAllowRemoteId, 20, 28, 270, WS_GROUP);
        Box("Allow only if no previous instance", kOptMultiInstId, 36, 52, 254);
        Box("Reload when data file is changed", kOptUpdateDataId, 20, 76, 270);
        SetChecked(hwnd_, kOptAllowRemoteId, o.allowRemote);
        SetChecked(hwnd_, kOptMultiInstId, o.multiInstance);
        SetChecked(hwnd_, kOptUpdateDataId, o.updateData);
        // The instance box only applies when remote sessions are allowed, so it starts greyed when
        // they are not.
        Enable(hwnd_, kOptMultiInstId, o.allowRemote);
        return 116;
    }

    // Follows working_.checkMissed, not the check box itself, so that value must be updated before
    // this runs.
    void EnableMissedControls() {
        Enable(hwnd_, kOptRecheckId, working_.checkMissed);
        Enable(hwnd_, kOptActionId, working_.checkMissed);
        for (int i = 0; i < 3; ++i) Enable(hwnd_, kOptRerunId + i, working_.checkMissed);
    }

    // OK and Cancel are handled even while loading; any other notification during Load comes from
    // filling controls and is dropped.
    void Command(int id, int code) {
        if (id == IDOK) return Ok();
        if (id == IDCANCEL) {
            ::EndDialog(hwnd_, IDCANCEL);
            return;
        }
        if (loading_) return;
        // The preferences face needs no live handling: Ok reads its boxes.
        if (face_ == kTimerFace) TimerCommand(id, code);
        else if (face_ == kRemoteFace && id == kOptAllowRemoteId && code == BN_CLICKED)
            Enable(hwnd_, kOptMultiInstId, Checked(hwnd_, kOptAllowRemoteId));
    }

    // Keeps working_ in step with the controls as they change, so Ok stores what the boxes show.
    void TimerCommand(int id, int code) {
        if (id == kOptFreqId || id == kOptRecheckId) {
            long& value = id == kOptFreqId ? working_.checkFreq : working_.recheck;
            // Each edit stores the number as TimerBoxNumber reads it; entering a box registers it
            // with check_, and leaving checks it only when check_.ShouldCheck agrees.
            if (code == EN_CHANGE) value = TimerBoxNumber(TextOfItem(hwnd_, id));
            else if (code == EN_SETFOCUS) check_.Entered(::GetDlgItem(hwnd_, id));
            else if (code == EN_KILLFOCUS && check_.ShouldCheck(hwnd_)) CheckBox(id);
        } else if (id == kOptYieldId && code == CBN_SELCHANGE) {
            // The selected index is the YieldToOthers value, in the order of YieldChoices.
            working_.yieldToOthers = int(::SendDlgItemMessageA(hwnd_, kOptYieldId, CB_GETCURSEL, 0, 0));
        } else if (id == kOptMissedId && code == BN_CLICKED) {
            working_.checkMissed = Checked(hwnd_, kOptMissedId);
            EnableMissedControls();
        } else if (id >= kOptRerunId && id < kOptRerunId + 3 && code == BN_CLICKED) {
            // Only a button that is now checked changes rerunOpt, to its offset from kOptRerunId.
            if (Checked(hwnd_, id)) working_.rerunOpt = id - kOptRerunId;
        }
    }

    // True when the box's working value stands.
    bool CheckBox(int id) {
        // Example: 50 in the frequency box is outside 100..1000, so the working value and the text
        // go back to the saved CheckFreq and the refusal is asked; 500 stands and returns true at
        // once.
        const TimerBox box = id == kOptFreqId ? TimerBox::CheckFreq : TimerBox::Recheck;
        long& value = id == kOptFreqId ? working_.checkFreq : working_.recheck;
        const TimerBoxVerdict verdict = CheckTimerBox(box, value, core_.settings);
        if (!verdict.refusal) return true;
        // The result is what check_.Run returns for the box; the refusal step resets value and
        // text, and asks core.svc.prompt only when one is set.
        return check_.Run(hwnd_, ::GetDlgItem(hwnd_, id), [&] {
            value = verdict.value;
            loading_ = true;  // the box's change would read the text back; the value is already right
            ::SetDlgItemTextA(hwnd_, id, std::to_string(verdict.value).c_str());
            loading_ = false;
            if (core_.svc.prompt) core_.svc.prompt->Ask(*verdict.refusal);
            return false;
        });
    }

    // Each face builds and stores its values, and only then is stored_ set and the dialog ended,
    // so a refused timer box keeps the dialog open with nothing stored.
    void Ok() {
        if (face_ == kPreferencesFace) {
            PreferencesOptions o;
            o.useTrayIcon = Checked(hwnd_, kOptSystrayId);
            o.showHelpBar = Checked(hwnd_, kOptHelpId);
            o.hideMouse = Checked(hwnd_, kOptMouseId);
            for (int i = 0; i < 4; ++i) o.confirm[size_t(i)] = Checked(hwnd_, kOptPromptId + i);
            StorePreferences(core_.settings, o);
        } else if (face_ == kTimerFace) {
            // Enter reaches OK without leaving the box, so its value is checked here too.
            if (check_.Refusing() || !CheckBox(kOptFreqId) || !CheckBox(kOptRecheckId)) return;
            // working_ holds both checked box values by now.
            StoreTimerOptions(core_.settings, working_);
        } else {
            StoreRemoteOptions(core_.settings, RemoteOptions{Checked(hwnd_, kOptAllowRemoteId),
                                                             Checked(hwnd_, kOptMultiInstId),
                                                             Checked(hwnd_, kOptUpdateDataId)});
        }
        stored_ = true;
        ::EndDialog(hwnd_, IDOK);
    }

    Core& core_;
    HWND owner_;
    const int face_;
    TimerOptions working_;
    win::LeaveCheck check_;
    bool loading_ = false;
    bool stored_ = false;
};

}  // namespace

// A face without a caption, such as 2, makes no window and returns false.
bool ShowOptionsDialog(Core& core, HWND owner, int face) {
    if (OptionsCaption(face).empty()) return false;
    OptionsWindow window(core, owner, face);
    return window.Show();
}

}  // namespace tavrix
