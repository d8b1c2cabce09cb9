/*
 * Builds three modal dialogs on win::ModalDialog: the password options, the set-password form and
 * the two password messages. Each builds its controls in Load on WM_INITDIALOG, sends WM_COMMAND
 * through Command and ends with EndDialog. The set-password and options dialogs keep their rules
 * in SetPasswordModel and PasswordOptionsModel; the dialog reads the controls, passes their text
 * to the model and shows what comes back. The options dialog opens the other two from its buttons,
 * owned by itself. The free functions at the end each build a dialog on the stack and run it until
 * it closes.
 */
#include "mainwin/password_dialogs_win32.h"

#include <string>
#include <string_view>
#include <utility>

#include "mainwin/main_window_win32.h"
#include "mainwin/password_options_model.h"
#include "mainwin/set_password_model.h"
#include "win/caption_colour_win32.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/modal_dialog_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {

using win::ControlKind;
using win::ControlText;
using win::FillCombo;
using win::HighlightCaption;
using win::IsChecked;
using win::PaintCaption;
using win::SelectedEntry;
using win::SelectEntry;
using win::SetChecked;
using win::SetControlText;
using win::ShowControl;
using win::SizeClientArea;

constexpr COLORREF kFocusBlue = RGB(0, 0, 255);  // &HFF0000
// No WS_SYSMENU, so these dialogs have no close box in the caption; the options dialog adds it
// back in its own Show.
constexpr DWORD kNoControlBox = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

// Through the program's prompt, so tests script the answers; a dialog shown
// on its own asks with a message box over itself.
PromptAnswer AskOver(Core& core, HWND dialog, const PromptRequest& request) {
    // The local prompt exists only for this one call and is owned by the dialog, so the message
    // box stays over it.
    if (core.svc.prompt) return core.svc.prompt->Ask(request);
    win::MessageBoxPrompt local;
    local.owner = dialog;
    return local.Ask(request);
}

constexpr DWORD kPasswordBox = ES_PASSWORD | ES_CENTER;
// A check box is a line high, so the rows below keep their captions clear.
constexpr int kCheckBoxHeight = 18;

// A password box shows dashes and takes no more than a password can hold.
void HidePassword(HWND box) {
    ::SendMessageA(box, EM_SETPASSWORDCHAR, WPARAM('-'), 0);
    ::SendMessageA(box, EM_LIMITTEXT, WPARAM(kPasswordBoxLimit), 0);
}

// The label of the box that has the focus shows blue.
INT_PTR FocusColours(HDC dc, HWND control, HWND focusedLabel) {
    ::SetTextColor(dc, control == focusedLabel ? kFocusBlue : ::GetSysColor(COLOR_BTNTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    // A system colour brush, so nothing here has to free it when it is returned as the
    // WM_CTLCOLORSTATIC result.
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

// ---- frmSetPwd ------------------------------------------------------------------

class SetPasswordDialog : public win::ModalDialog {
public:
    // AskAccountPassword passes a user name here; ShowSetPassword leaves it empty.
    SetPasswordDialog(Core& core, HWND owner, std::optional<std::string> accountUser = std::nullopt)
        : core_(core), owner_(owner), model_(core, std::move(accountUser)) {}

    // Blocks until Close calls EndDialog; the model's state is still readable afterwards.
    void Show() { RunModal(owner_, kNoControlBox); }
    const std::optional<std::string>& accountPassword() const { return model_.accountPassword(); }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            // FALSE leaves focus unset; the model's Activate step places it at the first
            // activation.
            case WM_INITDIALOG: Load(); return FALSE;  // the focus waits for the activation
            case WM_ACTIVATE:
                // activated_ makes Activate run once, at the first activation, not each time the
                // window comes back to the front.
                if (LOWORD(wp) != WA_INACTIVE && !activated_) Activate();
                return FALSE;
            case WM_CTLCOLORSTATIC:
                // Every static control goes through FocusColours; only the one in focusedLabel_
                // turns blue.
                return FocusColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), focusedLabel_);
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: Close(); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        ::SetWindowTextA(hwnd_, "Set Password");
        SizeClientArea(hwnd_, 300, 132);
        win::CenterForm(hwnd_, owner_);
        win::TakeOwnerIcon(hwnd_, FindMainWindow() ? FindMainWindow() : owner_);
        // While loading_ is set, EN_CHANGE from the boxes is not passed to the model (see
        // Command).
        loading_ = true;
        // In account mode the old label widens from 112 to 280 and is centred.
        const bool account = model_.accountMode();
        // In account mode the old label is a heading over the whole width.
        const win::ControlRow rows[] = {
            {ControlKind::Caption, kSetPwdOldLabel, "Old Password :", 10, 16, account ? 280 : 112, 16,
             DWORD(account ? SS_CENTER : SS_RIGHT)},
            {ControlKind::Caption, kSetPwdNewLabel, "New Password :", 10, 44, 112, 16, SS_RIGHT},
            {ControlKind::Caption, kSetPwdRetypeLabel, "Retype Password :", 10, 72, 112, 16, SS_RIGHT},
            {ControlKind::TextBox, kSetPwdOld, "", 128, 12, 160, 20, kPasswordBox},
            {ControlKind::TextBox, kSetPwdNew, "", 128, 40, 160, 20, kPasswordBox},
            {ControlKind::TextBox, kSetPwdRetype, "", 128, 68, 160, 20, kPasswordBox},
            {ControlKind::Button, IDOK, "Ok", 70, 100, 75, 23, BS_DEFPUSHBUTTON},
            {ControlKind::Button, IDCANCEL, "Cancel", 155, 100, 75, 23},
        };
        win::MakeControls(hwnd_, rows);
        // All three boxes show dashes and are limited to kPasswordBoxLimit characters.
        for (int box : {kSetPwdOld, kSetPwdNew, kSetPwdRetype}) HidePassword(Item(box));
        ShowView();
        loading_ = false;
    }

    void Activate() {
        activated_ = true;
        Apply(model_.Activate());
    }

    void ShowView() {
        const SetPasswordView& v = model_.view();
        SetControlText(Item(kSetPwdOldLabel), v.oldCaption);
        SetControlText(Item(kSetPwdNewLabel), v.newCaption);
        SetControlText(Item(kSetPwdRetypeLabel), v.retypeCaption);
        ShowControl(Item(kSetPwdOld), v.oldShown);
        for (int id : {kSetPwdOld, kSetPwdOldLabel}) ::EnableWindow(Item(id), v.oldEnabled);
        for (int id : {kSetPwdNew, kSetPwdRetype, kSetPwdNewLabel, kSetPwdRetypeLabel})
            ::EnableWindow(Item(id), v.newEnabled);
        ::EnableWindow(Item(IDOK), v.okEnabled);
    }

    // Carries out one model step in a fixed order: the message first, then emptying the boxes, the
    // view, the focus, and closing last.
    void Apply(const SetPasswordStep& step) {
        if (step.message) {
            // While the prompt is modal, asking_ stops the old box's loss of focus to the prompt
            // from being handled as leaving the box.
            asking_ = true;
            AskOver(core_, hwnd_, *step.message);
            asking_ = false;
        }
        if (step.emptyOld) SetControlText(Item(kSetPwdOld), "");
        if (step.emptyNew) {
            SetControlText(Item(kSetPwdNew), "");
            SetControlText(Item(kSetPwdRetype), "");
        }
        ShowView();
        // The focus is set after ShowView, so the box it goes to has already been shown and
        // enabled.
        if (step.focus) ::SetFocus(Item(*step.focus == PasswordFocus::Old ? kSetPwdOld : kSetPwdNew));
        if (step.close) Close();
    }

    // Maps a box to its label and keeps focusedLabel_ on the label of the box with the focus.
    void Focus(int box, bool on) {
        const int label = box == kSetPwdOld ? kSetPwdOldLabel : box == kSetPwdNew ? kSetPwdNewLabel : kSetPwdRetypeLabel;
        HWND previous = focusedLabel_;
        // A loss clears the label only if it is still this box's label; a move from Old to New
        // gives EN_KILLFOCUS for Old first (focusedLabel_ becomes null), then EN_SETFOCUS for New.
        focusedLabel_ = on ? Item(label) : (focusedLabel_ == Item(label) ? nullptr : focusedLabel_);
        // Both the old and the new label are repainted, so one loses its blue and the other gains
        // it.
        for (HWND w : {previous, focusedLabel_})
            if (w) ::InvalidateRect(w, nullptr, TRUE);
    }

    void OldLeft() {
        // Nothing is checked while closing, while a prompt is open, or before the first
        // activation.
        if (closing_ || asking_ || !activated_) return;
        // Another program taking the front is no leaving of the box.
        HWND next = ::GetFocus();
        if (!next || !::IsChild(hwnd_, next)) return;
        // A press of Cancel takes the focus first; that is no leaving to check.
        if (::GetFocus() == Item(IDCANCEL) && (::GetKeyState(VK_LBUTTON) & 0x8000) != 0) model_.CancelPressed();
        Apply(model_.OldLeft(ControlText(Item(kSetPwdOld))));
    }

    void Command(int id, int code) {
        switch (id) {
            case kSetPwdOld:
            case kSetPwdNew:
            case kSetPwdRetype:
                // The label colour is updated before the old-box check, so a prompt raised by the
                // check appears with the label already repainted.
                if (code == EN_SETFOCUS || code == EN_KILLFOCUS) Focus(id, code == EN_SETFOCUS);
                if (code == EN_KILLFOCUS && id == kSetPwdOld) OldLeft();
                // Only Old and New changes reach the model here; the retype box is read only when
                // Ok is pressed.
                if (code != EN_CHANGE || loading_) return;
                if (id == kSetPwdOld) Apply(model_.OldChanged(ControlText(Item(id))));
                else if (id == kSetPwdNew) {
                    model_.NewChanged(ControlText(Item(id)));
                    ShowView();
                }
                return;
            case IDOK:
                if (code == BN_CLICKED) Ok();
                return;
            case IDCANCEL:
                // The model is told of the cancel before the dialog closes.
                model_.CancelPressed();
                Close();
                return;
            default: return;
        }
    }

    // Closing_ drops an Ok that arrives after Close.
    void Ok() {
        if (closing_) return;
        // Enter in the old box: its leave-check first, as a click on OK would.
        if (::GetFocus() == Item(kSetPwdOld)) {
            // Enter in the old box raises no EN_KILLFOCUS, so the leave check runs here; if it
            // yields a message, only that step is applied and Ok is not attempted.
            const SetPasswordStep left = model_.OldLeft(ControlText(Item(kSetPwdOld)));
            if (left.message) return Apply(left);
        }
        Apply(model_.Ok(ControlText(Item(kSetPwdOld)), ControlText(Item(kSetPwdNew)),
                        ControlText(Item(kSetPwdRetype))));
    }

    void Close() {
        // closing_ prevents a second EndDialog, and OldLeft and Ok ignore focus and command
        // messages that arrive afterwards.
        if (closing_) return;
        closing_ = true;
        ::EndDialog(hwnd_, 0);
    }

    Core& core_;
    HWND owner_;
    SetPasswordModel model_;
    // The label drawn in blue, or null when no box has the focus.
    HWND focusedLabel_ = nullptr;
    bool loading_ = false;
    bool activated_ = false;
    // True only while Apply has a prompt open.
    bool asking_ = false;
    bool closing_ = false;
};

// ---- frmPwdMsg ------------------------------------------------------------------

class PasswordMessagesDialog : public win::ModalDialog {
public:
    // Edits settings.PwdMessage1 and PwdMessage2; only OK copies the boxes back, Cancel and
    // WM_CLOSE leave both as they were.
    PasswordMessagesDialog(Core& core, HWND owner) : core_(core), owner_(owner) {}
    void Show() { RunModal(owner_, kNoControlBox); }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_CTLCOLORSTATIC:
                return FocusColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), focusedLabel_);
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: ::EndDialog(hwnd_, IDCANCEL); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        ::SetWindowTextA(hwnd_, "Set Password Message");
        SizeClientArea(hwnd_, 340, 226);
        win::CenterForm(hwnd_, owner_);
        // Multiline with ES_WANTRETURN, so Enter in a message box starts a new line instead of
        // pressing OK.
        constexpr DWORD box = WS_VSCROLL | ES_MULTILINE | ES_CENTER | ES_AUTOVSCROLL | ES_WANTRETURN;
        const win::ControlRow rows[] = {
            {ControlKind::Frame, kPwdMsgFrame1, "Message to display as a password warning", 8, 6, 324, 92},
            {ControlKind::Frame, kPwdMsgFrame2, "Message to show if bad password is entered", 8, 104, 324, 92},
            {ControlKind::TextBox, kPwdMsgText1, core_.settings.PwdMessage1.c_str(), 16, 24, 308, 66, box},
            {ControlKind::TextBox, kPwdMsgText2, core_.settings.PwdMessage2.c_str(), 16, 122, 308, 66, box},
            {ControlKind::Button, IDOK, "OK", 88, 200, 75, 23, BS_DEFPUSHBUTTON},
            {ControlKind::Button, IDCANCEL, "Cancel", 177, 200, 75, 23},
        };
        win::MakeControls(hwnd_, rows);
        ::SetFocus(Item(kPwdMsgText1));
    }

    void Command(int id, int code) {
        switch (id) {
            case kPwdMsgText1:
            case kPwdMsgText2:
                if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
                    HWND previous = focusedLabel_;
                    // The frame around the focused box draws its caption in blue; any loss of
                    // focus clears it.
                    focusedLabel_ = code == EN_SETFOCUS ? Item(id == kPwdMsgText1 ? kPwdMsgFrame1 : kPwdMsgFrame2)
                                                        : nullptr;
                    for (HWND w : {previous, focusedLabel_})
                        if (w) ::InvalidateRect(w, nullptr, TRUE);
                }
                return;
            case IDOK:
                // Written to the settings in memory only; nothing is saved here.
                core_.settings.PwdMessage1 = ControlText(Item(kPwdMsgText1));
                core_.settings.PwdMessage2 = ControlText(Item(kPwdMsgText2));
                ::EndDialog(hwnd_, IDOK);
                return;
            case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); return;
            default: return;
        }
    }

    Core& core_;
    HWND owner_;
    HWND focusedLabel_ = nullptr;
};

// ---- frmPwdOpt ------------------------------------------------------------------

class PasswordOptionsDialog : public win::ModalDialog {
public:
    PasswordOptionsDialog(Core& core, HWND mainWindow) : core_(core), main_(mainWindow), model_(core) {}
    // WS_SYSMENU gives this dialog a close box; WM_CLOSE ends it with IDCANCEL without calling
    // model_.Ok, so changes stay in memory and no options file is written.
    void Show() { RunModal(main_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME); }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_ACTIVATE:
                // The timeout list is created hidden and shown here once, at the first activation;
                // from then on shown_ also changes the third argument BoxClicked receives.
                if (LOWORD(wp) != WA_INACTIVE && !shown_) {
                    shown_ = true;
                    ShowControl(Item(kPwdOptTimeout), true);
                }
                return FALSE;
            case WM_CTLCOLORSTATIC:
            // Check boxes and statics both go through PaintCaption, which draws the highlight that
            // HighlightCaption sets.
            case WM_CTLCOLORBTN: return PaintCaption(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: ::EndDialog(hwnd_, IDCANCEL); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        ::SetWindowTextA(hwnd_, "Password Options");
        SizeClientArea(hwnd_, 470, 206);
        win::CenterForm(hwnd_, main_);
        win::TakeOwnerIcon(hwnd_, main_);
        const win::ControlRow frames[] = {
            {ControlKind::Frame, kPwdOptRestrictions, "RESTRICTIONS", 8, 6, 206, 166},
            {ControlKind::Frame, kPwdOptOptions, "OPTIONS", 222, 6, 240, 166},
        };
        win::MakeControls(hwnd_, frames);
        // Made frame by frame, so Tab goes through one frame before the other.
        constexpr int kOptionsBox = 6;
        auto checkBox = [&](int box, int x, int y, int w) {
            const std::string caption(kPwdOptionBoxes[std::size_t(box)].caption);
            win::MakeCheckBox(hwnd_, {.id = kPwdOptBox + box, .text = caption.c_str(), .x = x, .y = y, .w = w,
                                      .h = kCheckBoxHeight, .style = BS_NOTIFY});
        };
        int row = 0;
        for (int box = 0; box < int(kPwdOptionBoxes.size()); ++box) {
            if (box == kOptionsBox) continue;
            checkBox(box, 18, 24 + 20 * row++, 188);
        }
        checkBox(kOptionsBox, 232, 26, 192);
        MakeTimeoutRow(232, 60);
        const win::ControlRow buttons[] = {
            {ControlKind::Button, kPwdOptSetPassword, "Set Password", 277, 100, 130, 23},
            {ControlKind::Button, kPwdOptSetMessages, "Set Messages", 277, 132, 130, 23},
            {ControlKind::Button, kPwdOptOk, "OK", 197, 178, 75, 23, BS_DEFPUSHBUTTON},
        };
        win::MakeControls(hwnd_, buttons);

        loading_ = true;
        // Each box stored as checked is ticked and replayed to the model as a click; loading_
        // makes BoxCommand ignore clicks meanwhile.
        for (int box = 0; box < int(kPwdOptionBoxes.size()); ++box) {
            if (!model_.BoxChecked(box)) continue;
            SetChecked(Item(kPwdOptBox + box), true);
            model_.BoxClicked(box, true, true);
        }
        FillCombo(Item(kPwdOptTimeout), kPwdTimeouts);
        // The list is selected from the model's stored timeout after it is filled with
        // kPwdTimeouts.
        SelectEntry(Item(kPwdOptTimeout), model_.LoadTimeout());
        loading_ = false;
        ::SetFocus(Item(kPwdOptBox));
    }

    // "Pwd timeout in :" and "seconds" around the list, which stands in the
    // blanks between them.
    void MakeTimeoutRow(int x, int y) {
        // The run of blanks in kText is the space the timeout list covers.
        static constexpr char kText[] = "Pwd timeout in :                    seconds";
        HWND label = win::MakeCaption(
            hwnd_, {.id = kPwdOptTimeoutLabel, .text = kText, .x = x, .y = y, .w = 192, .besideBox = true});
        // The measure leaves trailing blanks out; a letter after them keeps them in.
        const auto width = [&](std::string text) {
            // Measuring text + "s" and taking away the width of "s" keeps trailing blanks in the
            // count; "in : " is then measured with its final blank.
            return win::TextWidthInControl(label, (text + "s").c_str()) - win::TextWidthInControl(label, "s");
        };
        ::SetWindowPos(label, nullptr, 0, 0, width(kText) + 2, 16, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // before ends after "Pwd timeout in : " and upTo at the start of "seconds"; if they
        // measure 90 and 160, the list starts at x + 92 and is 64 wide, 2 clear of each text.
        const int before = width("Pwd timeout in : ");
        const int upTo = width(std::string(kText, std::string_view(kText).find("seconds")));
        // Shown at the first activation.
        win::MakeList(hwnd_, {.id = kPwdOptTimeout, .x = x + before + 2, .y = y, .w = upTo - before - 6, .h = 120,
                              .visible = false});
    }

    void Command(int id, int code) {
        // Any id in the check-box range goes to BoxCommand as its index from 0.
        if (id >= kPwdOptBox && id < kPwdOptBox + int(kPwdOptionBoxes.size())) return BoxCommand(id - kPwdOptBox, code);
        switch (id) {
            case kPwdOptTimeout:
                if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS)
                    HighlightCaption(Item(kPwdOptTimeoutLabel), code == CBN_SETFOCUS ? 1 : 0);
                else if (code == CBN_SELCHANGE) model_.TimeoutChosen(SelectedEntry(Item(id)));
                return;
            case kPwdOptSetPassword:
                if (code != BN_CLICKED) return;
                // Opened with this dialog as owner, so it stays modal over the options.
                ShowSetPassword(core_, hwnd_);
                return;
            case kPwdOptSetMessages:
                if (code == BN_CLICKED) ShowPasswordMessages(core_, hwnd_);
                return;
            case kPwdOptOk:
                if (code != BN_CLICKED) return;
                // If the model's Ok fails, the error line is shown on the main window, and the
                // dialog closes either way.
                if (model_.Ok().failed()) ShowErrorLine(core_, main_);
                ::EndDialog(hwnd_, IDOK);
                return;
            case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); return;
            default: return;
        }
    }

    void BoxCommand(int box, int code) {
        HWND control = Item(kPwdOptBox + box);
        // Focus changes only highlight the box's caption.
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return HighlightCaption(control, code == BN_SETFOCUS ? 1 : 0);
        if (code != BN_CLICKED || loading_) return;
        // The invisibility question is asked only when BoxClicked returns true; if
        // InvisibleAnswered then returns true, the box is unticked again.
        if (!model_.BoxClicked(box, IsChecked(control), !shown_)) return;
        if (model_.InvisibleAnswered(AskOver(core_, hwnd_, MakeInvisibleQuestion()))) SetChecked(control, false);
    }

    Core& core_;
    HWND main_;
    PasswordOptionsModel model_;
    bool loading_ = false;
    bool shown_ = false;
};

}  // namespace

// Each of these functions runs its dialog on the stack; it is destroyed when the function returns.
void ShowPasswordOptions(Core& core, HWND mainWindow) {
    PasswordOptionsDialog dialog(core, mainWindow);
    dialog.Show();
}

void ShowSetPassword(Core& core, HWND owner) {
    SetPasswordDialog dialog(core, owner);
    dialog.Show();
}

std::optional<std::string> AskAccountPassword(Core& core, HWND owner, const std::string& user) {
    SetPasswordDialog dialog(core, owner, user);
    dialog.Show();
    // Read after Show returns but before the dialog leaves scope; the optional is copied out.
    return dialog.accountPassword();
}

void ShowPasswordMessages(Core& core, HWND owner) {
    PasswordMessagesDialog dialog(core, owner);
    dialog.Show();
}

}  // namespace tavrix
