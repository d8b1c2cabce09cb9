#include "engine/prompts_dialog_win32.h"

#include <algorithm>
#include <vector>

#include "win/code_dialog_win32.h"
#include "win/modal_dialog_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {

// The question face in pixels. The main program's: the form 2500 twips high,
// the frame 110 pixels, the label 1500 twips, the buttons 115 pixels from the
// top. The runner's: its own label, 16 pixels from the top, 217 x 102.
struct FaceLayout {
    int formWidth, formHeight;
    int labelLeft, labelTop, labelWidth, labelHeight;  // labelWidth 0: the form's width less the margins
    int buttonTop;
};
constexpr FaceLayout kMainFace{330, 167, 10, 6, 0, 100, 115};
constexpr FaceLayout kRunnerFace{330, 180, 10, 16, 217, 102, 124};
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 10;

constexpr DWORD kFormStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

class QuestionWindow : public win::ModalDialog {
public:
    QuestionWindow(const RunQuestion& question, HWND owner, const FaceLayout& layout)
        : question_(question), owner_(owner), layout_(layout) {}

    RunAnswer Show() {
        // Over the window the user is in: a question that comes under an open
        // box or dialog belongs to it, not to the window that one disables.
        const INT_PTR r = RunModal(win::UserWindow(owner_), kFormStyle);
        if (r <= 0 && !answered_) {
            return RunAnswer{question_.timeoutSeconds ? question_.timeoutAnswersYes : false, true};
        }
        return answer_;
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        const HWND hwnd = hwnd_;
        switch (msg) {
            case WM_INITDIALOG: Load(hwnd); return FALSE;  // the focus is set in Load
            case WM_ACTIVATE:
                if (LOWORD(wp) != WA_INACTIVE)
                    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                return FALSE;
            case WM_COMMAND:
                if (LOWORD(wp) == kPromptsYesId) Finish(hwnd, RunAnswer{true, false});
                else if (LOWORD(wp) == kPromptsNoId) Finish(hwnd, RunAnswer{false, false});  // also the close box
                return TRUE;
            case WM_TIMER:
                if (wp == kPromptsTimeoutTimer) Finish(hwnd, RunAnswer{question_.timeoutAnswersYes, true});
                return TRUE;
            default: return FALSE;
        }
    }

    void Load(HWND hwnd) {
        ::SetWindowTextA(hwnd, question_.caption.c_str());
        win::TakeOwnerIcon(hwnd, owner_);
        PlaceForm(hwnd, layout_);

        RECT client{};
        ::GetClientRect(hwnd, &client);
        const int width = client.right;
        const HFONT font = reinterpret_cast<HFONT>(::SendMessageA(hwnd, WM_GETFONT, 0, 0));
        const HINSTANCE inst = ::GetModuleHandleA(nullptr);
        const FaceLayout& l = layout_;
        // The frame is plain, so the label stands straight on the form.
        const int labelWidth = l.labelWidth > 0 ? l.labelWidth : width - 2 * l.labelLeft;
        HWND label = ::CreateWindowExA(0, "STATIC", question_.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                       l.labelLeft, l.labelTop, labelWidth, l.labelHeight, hwnd,
                                       reinterpret_cast<HMENU>(INT_PTR(kPromptsQuestionId)), inst, nullptr);
        const int buttonHeight = std::max(16, std::min<int>(kButtonHeight, client.bottom - l.buttonTop - 2));
        const int left = (width - 2 * kButtonWidth - kButtonGap) / 2;
        HWND yes = ::CreateWindowExA(0, "BUTTON", "&Yes", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, left,
                                     l.buttonTop, kButtonWidth, buttonHeight, hwnd,
                                     reinterpret_cast<HMENU>(INT_PTR(kPromptsYesId)), inst, nullptr);
        HWND no = ::CreateWindowExA(0, "BUTTON", "&No", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                    left + kButtonWidth + kButtonGap, l.buttonTop, kButtonWidth, buttonHeight, hwnd,
                                    reinterpret_cast<HMENU>(INT_PTR(kPromptsNoId)), inst, nullptr);
        for (HWND control : {label, yes, no})
            if (control && font) ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Through the dialog manager, so the focus it restores on activation is Yes too.
        ::SendMessageA(hwnd, DM_SETDEFID, kPromptsYesId, 0);
        if (yes) ::SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(yes), TRUE);

        if (question_.timeoutSeconds && *question_.timeoutSeconds > 0)
            ::SetTimer(hwnd, kPromptsTimeoutTimer, UINT(*question_.timeoutSeconds) * 1000u, nullptr);
        // An hourglass left by the run would otherwise stay over the question.
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }

    // Centred on the screen, whatever the owner's place.
    static void PlaceForm(HWND hwnd, const FaceLayout& l) {
        const int screenW = ::GetSystemMetrics(SM_CXSCREEN);
        const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
        ::SetWindowPos(hwnd, nullptr, (screenW - l.formWidth) / 2, (screenH - l.formHeight) / 2, l.formWidth,
                       l.formHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Finish(HWND hwnd, RunAnswer answer) {
        if (answered_) return;
        answered_ = true;
        answer_ = answer;
        ::KillTimer(hwnd, kPromptsTimeoutTimer);
        ::EndDialog(hwnd, 1);
    }

    const RunQuestion& question_;
    HWND owner_;
    const FaceLayout& layout_;
    bool answered_ = false;
    RunAnswer answer_;
};

}  // namespace

RunAnswer PromptsDialog::Ask(Core& core, const RunQuestion& question) {
    QuestionWindow window(question, owner_, core.mode.isRunner ? kRunnerFace : kMainFace);
    return window.Show();
}

}  // namespace tavrix
