#include "mainwin/password_dialog_win32.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "core/event_log.h"
#include "core/password_file.h"
#include "core/password_gate.h"
#include "core/wait_seconds.h"
#include "mainwin/password_question.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"
#include "win/modal_dialog_win32.h"
#include "resource.h"

namespace tavrix {
namespace {

constexpr UINT_PTR kTimeOutTimer = 1;
// The check has ended. Any program can post it, so it carries nothing: the
// answer is what the check itself left.
constexpr UINT kMsgChecked = WM_APP + 1;
constexpr COLORREF kMessageBack = RGB(255, 192, 192);  // &H00C0C0FF

using win::UniqueFont;

UniqueFont DialogFont(HWND dialog, double points, bool bold, bool underline) {
    LOGFONTA lf{};
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (font) ::GetObjectA(font, sizeof lf, &lf);
    if (points > 0) {
        const win::WindowDc dc(dialog);
        lf.lfHeight = -int(points * (dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 96) / 72.0 + 0.5);
    }
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    return UniqueFont(::CreateFontIndirectA(&lf));
}

class PasswordDialog : public win::ModalDialog {
public:
    PasswordDialog(Core& core, HWND owner, Notifier& notifier) : core_(core), owner_(owner), question_(core, notifier) {}
    ~PasswordDialog() {
        if (check_.joinable()) check_.join();
    }

    bool Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW);
        openQuestion_ = nullptr;
        // The one way out of the dialog, whatever closed it.
        question_.Close();
        return question_.accepted();
    }

    // The question on the screen, while one is.
    static HWND open() { return openQuestion_; }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;  // the focus is set
            case WM_TIMER:
                if (wp == kTimeOutTimer) {
                    ::KillTimer(hwnd_, kTimeOutTimer);
                    // An entry under check was typed in time: its answer comes first.
                    if (checking_) timeUp_ = true;
                    else TimeUp();
                }
                return TRUE;
            case kMsgChecked: Checked(); return TRUE;
            case WM_CTLCOLORSTATIC:
                if (reinterpret_cast<HWND>(lp) == Item(kPwdMessage)) {
                    ::SetBkColor(reinterpret_cast<HDC>(wp), kMessageBack);
                    return reinterpret_cast<INT_PTR>(messageBrush_.get());
                }
                return FALSE;
            case WM_COMMAND:
                if (LOWORD(wp) == kPwdOk && HIWORD(wp) == BN_CLICKED) Submit();
                else if (LOWORD(wp) == kPwdCancel) Cancel();
                return TRUE;
            case WM_CLOSE: Cancel(); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        HWND hwnd = hwnd_;
        openQuestion_ = hwnd;
        ::SetWindowTextA(hwnd, "Password");
        const int w = win::TwipsToPixels(hwnd, 4200), h = win::TwipsToPixels(hwnd, 2400);
        ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, w, h, SWP_NOMOVE | SWP_NOACTIVATE);
        win::CenterForm(hwnd, nullptr);
        messageBrush_.reset(::CreateSolidBrush(kMessageBack));
        messageFont_ = DialogFont(hwnd, 9.75, true, false);
        captionFont_ = DialogFont(hwnd, 0, true, true);
        RECT c;
        ::GetClientRect(hwnd, &c);
        const int width = int(c.right), middle = int(c.right) / 2;
        HWND message =
            win::MakeCaption(hwnd, {.id = kPwdMessage, .x = 6, .y = 6, .w = width - 12, .h = 58, .style = SS_CENTER});
        ::SendMessageA(message, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont_.get()), FALSE);
        HWND caption = win::MakeCaption(
            hwnd, {.id = kPwdCaption, .text = "PASSWORD", .x = 6, .y = 70, .w = width - 12, .style = SS_CENTER});
        ::SendMessageA(caption, WM_SETFONT, reinterpret_cast<WPARAM>(captionFont_.get()), FALSE);
        HWND box = win::MakeTextBox(
            hwnd, {.id = kPwdBox, .x = middle - 80, .y = 88, .w = 160, .style = ES_PASSWORD | ES_CENTER});
        ::SendMessageA(box, EM_SETPASSWORDCHAR, WPARAM('-'), 0);
        // The buttons stand clear of the box; the window grows for them where
        // today's frame leaves too little room.
        const int buttonY = std::max(int(c.bottom) - 30, 88 + 20 + 8);
        if (buttonY + 23 + 7 > c.bottom)
            ::SetWindowPos(hwnd, nullptr, 0, 0, w, h + buttonY + 23 + 7 - int(c.bottom),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::MakeButton(hwnd, {.id = kPwdOk, .text = "Ok", .x = middle - 82, .y = buttonY, .w = 75,
                               .style = BS_DEFPUSHBUTTON});
        win::MakeButton(hwnd, {.id = kPwdCancel, .text = "Cancel", .x = middle + 7, .y = buttonY, .w = 75});
        const int timeout = question_.Open();
        ::SetWindowTextA(message, question_.message().c_str());
        ::SetTimer(hwnd, kTimeOutTimer, UINT(timeout), nullptr);
        ::SetFocus(box);
    }

    void Submit() {
        if (finishing_ || checking_) return;
        char typed[256] = {};
        ::GetWindowTextA(Item(kPwdBox), typed, sizeof typed);
        std::string entry(typed);
        ::SecureZeroMemory(typed, sizeof typed);
        const ProgramPasswordCheck check(core_);
        if (!PasswordQuestion::MayMatch(entry) || !check.slow()) {
            const bool matched = PasswordQuestion::MayMatch(entry) && check.Matches(entry);
            ::SecureZeroMemory(entry.data(), entry.size());
            Answer(question_.Judge(matched));
            return;
        }
        // A hash takes its rounds: the window goes on answering meanwhile,
        // and the entry is judged (and counted) when the check is done.
        checking_ = true;
        question_.Checking();
        ::SetWindowTextA(Item(kPwdMessage), question_.message().c_str());
        for (int id : {kPwdBox, kPwdOk}) ::EnableWindow(Item(id), FALSE);
        const HWND dialog = hwnd_;
        checkDone_ = false;
        try {
            check_ = std::thread([this, dialog, check, entry]() mutable {
                checkMatched_ = check.Matches(entry);
                ::SecureZeroMemory(entry.data(), entry.size());
                checkDone_ = true;
                ::PostMessageA(dialog, kMsgChecked, 0, 0);
            });
        } catch (const std::system_error&) {
            // No thread to be had: checked here, the window waiting.
            checkMatched_ = check.Matches(entry);
            checkDone_ = true;
            ::PostMessageA(dialog, kMsgChecked, 0, 0);
        }
        ::SecureZeroMemory(entry.data(), entry.size());
    }

    void Checked() {
        if (!checking_ || !checkDone_) return;
        if (check_.joinable()) check_.join();
        const bool matched = checkMatched_;
        checking_ = false;
        for (int id : {kPwdBox, kPwdOk}) ::EnableWindow(Item(id), TRUE);
        const PasswordQuestion::Outcome outcome = question_.Judge(matched);
        if (outcome == PasswordQuestion::Outcome::TryAgain && timeUp_) return TimeUp();
        if (outcome == PasswordQuestion::Outcome::TryAgain && cancelled_) {
            ::SetWindowTextA(Item(kPwdMessage), question_.message().c_str());
            return End();
        }
        Answer(outcome);
    }

    void Answer(PasswordQuestion::Outcome outcome) {
        ::SetWindowTextA(Item(kPwdMessage), question_.message().c_str());
        switch (outcome) {
            case PasswordQuestion::Outcome::TryAgain:
                // The wrong try stays, selected, so the next one replaces it.
                ::SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kPwdBox)), TRUE);
                ::SendMessageA(Item(kPwdBox), EM_SETSEL, 0, -1);
                return;
            case PasswordQuestion::Outcome::Accepted: End(); return;
            case PasswordQuestion::Outcome::Refused: Finish(); return;
        }
    }

    void TimeUp() {
        question_.TimeUp();
        Finish();
    }

    // An entry under check is judged first: a wrong one counts, whoever
    // closes the question meanwhile.
    void Cancel() {
        if (checking_) cancelled_ = true;
        else End();
    }

    // The third failure and the time-out: the message stands a second with
    // nothing left to press, then the dialog closes.
    void Finish() {
        if (finishing_) return;
        finishing_ = true;
        ::KillTimer(hwnd_, kTimeOutTimer);
        ::SetWindowTextA(Item(kPwdMessage), question_.message().c_str());
        for (int id : {kPwdBox, kPwdOk, kPwdCancel}) ::EnableWindow(Item(id), FALSE);
        // Logged and notified now: a kill during the second loses nothing.
        question_.Close();
        if (core_.svc.pump) WaitSeconds(core_, *core_.svc.pump, 1.0);
        ::EndDialog(hwnd_, 0);
    }

    void End() {
        if (finishing_) return;
        finishing_ = true;
        ::KillTimer(hwnd_, kTimeOutTimer);
        ::EndDialog(hwnd_, 0);
    }

    Core& core_;
    HWND owner_;
    PasswordQuestion question_;
    win::UniqueBrush messageBrush_;
    UniqueFont messageFont_;
    UniqueFont captionFont_;
    bool finishing_ = false;
    bool checking_ = false;
    bool timeUp_ = false;
    bool cancelled_ = false;
    std::atomic<bool> checkDone_{false};
    std::atomic<bool> checkMatched_{false};
    std::thread check_;
    static HWND openQuestion_;
};

HWND PasswordDialog::openQuestion_ = nullptr;

std::uint64_t Now(const Core& core) { return core.svc.clock ? core.svc.clock->TickMs() : ::GetTickCount64(); }

constexpr UINT_PTR kHoldOverTimer = 0x7A11;

// The hold's text on the activity line goes when the hold ends, unless
// something else has been written there since.
void ClearHoldText(HWND activity) {
    if (!activity) return;
    char text[256] = {};
    ::GetWindowTextA(activity, text, int(sizeof text));
    if (IsPasswordHoldStatusText(text)) ::SetWindowTextA(activity, "");
}

void CALLBACK HoldOver(HWND owner, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(owner, id);
    ClearHoldText(::GetDlgItem(owner, IDC_ACTIVITY_LINE));
}

}  // namespace

bool ShowPasswordQuestion(Core& core, HWND owner, Notifier& notifier) {
    PasswordGate& gate = core.password.passwordGate;
    switch (gate.Request(Now(core))) {
        case PasswordGate::Decision::Open: break;
        case PasswordGate::Decision::AlreadyOpen:
            // Asked again while it is open (inside its own modal loop): the
            // one question comes to the front, no second one opens in it.
            if (HWND open = PasswordDialog::open()) {
                ::SetForegroundWindow(open);
                ::SetWindowPos(open, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            }
            return false;
        case PasswordGate::Decision::Wait:
            if (HWND activity = owner ? ::GetDlgItem(owner, IDC_ACTIVITY_LINE) : nullptr) {
                const std::uint64_t left = gate.WaitLeftMs(Now(core));
                ::SetWindowTextA(activity, PasswordHoldStatusText(left).c_str());
                ::SetTimer(owner, kHoldOverTimer, UINT(left), &HoldOver);
            }
            return false;
    }
    if (owner) {
        ::KillTimer(owner, kHoldOverTimer);
        ClearHoldText(::GetDlgItem(owner, IDC_ACTIVITY_LINE));
    }
    gate.Opened();
    PasswordDialog dialog(core, owner, notifier);
    const bool accepted = dialog.Show();
    // Each entry was counted and kept as it was refused.
    gate.Closed();
    return accepted;
}

}  // namespace tavrix
