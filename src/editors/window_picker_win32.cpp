/*
 * Shows the window picker as a modal Win32 dialog over the calling editor. DesktopWindows answers
 * the model's desktop walk with GetWindow calls and pumps messages between windows.
 * WindowPickerDialog builds its controls at WM_INITDIALOG, fills the list box from
 * WindowPickerModel, and forwards clicks, the Show all tasks box, OK and Cancel to the model. A
 * list row and the model's title index are the same number, since the titles go into an unsorted
 * list in the model's order. Show returns true only after the model wrote a title.
 */
#include "editors/window_picker_win32.h"

#include <vector>

#include "core/wait_seconds.h"
#include "editors/editor_frame_win32.h"
#include "win/code_dialog_win32.h"
#include "win/modal_dialog_win32.h"
#include "editors/window_list.h"
#include "resource.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

class DesktopWindows : public WindowTree {
public:
    DesktopWindows(HWND self, MessagePump* pump) : self_(self), pump_(pump) {}
    // GW_HWNDFIRST of the dialog gives the first window at the dialog's own Z-order level, which
    // for this popup is the top-level windows.
    Id First() override { return Of(::GetWindow(self_, GW_HWNDFIRST)); }
    Id Next(Id w) override { return Of(::GetWindow(H(w), GW_HWNDNEXT)); }
    Id Parent(Id w) override { return Of(::GetParent(H(w))); }
    Id Owner(Id w) override { return Of(::GetWindow(H(w), GW_OWNER)); }
    Id FirstChild(Id w) override { return Of(::GetWindow(H(w), GW_CHILD)); }
    std::string Title(Id w) override {
        const int length = ::GetWindowTextLengthA(H(w));
        if (length <= 0) return std::string();
        std::vector<char> buffer(std::size_t(length) + 1, '\0');
        // The text can change between the length query and the read, so only the count actually
        // read is kept.
        const int read = ::GetWindowTextA(H(w), buffer.data(), length + 1);
        return std::string(buffer.data(), std::size_t(read > 0 ? read : 0));
    }
    void PumpMessages() override {
        // Through the program's pump, so one place decides what runs under it.
        if (pump_) {
            pump_->PumpPending();
            return;
        }
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(int(msg.wParam));
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }

private:
    // Handles travel through WindowTree as integers, with the null handle as 0.
    static Id Of(HWND h) { return reinterpret_cast<Id>(h); }
    static HWND H(Id id) { return reinterpret_cast<HWND>(id); }
    HWND self_;
    MessagePump* pump_;
};

class WindowPickerDialog : public win::ModalDialog {
public:
    WindowPickerDialog(Core& core, HWND owner, const WindowPickRequest& request)
        : core_(core), model_(core, request), owner_(owner) {}

    bool Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW);
        return selected_;
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        const HWND hwnd = hwnd_;
        switch (msg) {
            case WM_INITDIALOG: Load(hwnd); return TRUE;
            case WM_COMMAND:
                switch (LOWORD(wp)) {
                    case IDC_PICKER_WINDOWS:
                        if (HIWORD(wp) == LBN_SELCHANGE) Clicked(hwnd);
                        else if (HIWORD(wp) == LBN_DBLCLK) Select(hwnd);
                        return TRUE;
                    case IDC_PICKER_SHOW_ALL:
                        // The box is BS_AUTOCHECKBOX, so its state has already flipped when this
                        // command arrives; the refill that follows also drops any highlight.
                        model_.ShowAllTasks(::IsDlgButtonChecked(hwnd, IDC_PICKER_SHOW_ALL) == BST_CHECKED);
                        Fill(hwnd);
                        return TRUE;
                    case IDOK: Select(hwnd); return TRUE;
                    // Cancel never passes through Select, so selected_ stays false and no
                    // WorkEvent field is written.
                    case IDCANCEL: ::EndDialog(hwnd, 0); return TRUE;
                    default: return FALSE;
                }
            default: return FALSE;
        }
    }

    void Load(HWND hwnd) {
        ::SetWindowTextA(hwnd, std::string(kWindowPickerCaption).c_str());
        win::TakeOwnerIcon(hwnd, FindMainWindow());
        // 3600 x 3015 twips.
        ::SetWindowPos(hwnd, nullptr, 0, 0, 240, 201, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT c{};
        ::GetClientRect(hwnd, &c);
        // Controls are placed from the client size: the list takes all but the bottom 60 pixels,
        // the check box sits above the buttons, and the two 78-pixel buttons straddle the centre
        // with a 12-pixel gap.
        const int w = c.right, h = c.bottom;
        win::MakeControl(hwnd, "LISTBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 6, 6,
                         w - 12, h - 60, IDC_PICKER_WINDOWS);
        win::MakeControl(hwnd, "BUTTON", "Show all tasks", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 6, h - 50, w - 12,
                         18, IDC_PICKER_SHOW_ALL);
        win::MakeControl(hwnd, "BUTTON", "Select", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, w / 2 - 84, h - 28, 78,
                         23, IDOK);
        win::MakeControl(hwnd, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, w / 2 + 6, h - 28, 78, 23,
                         IDCANCEL);
        Fill(hwnd);
        win::CenterForm(hwnd, owner_ ? owner_ : hwnd);
    }

    void Fill(HWND hwnd) {
        HWND list = ::GetDlgItem(hwnd, IDC_PICKER_WINDOWS);
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        // The walk starts from the dialog's own handle and pumps through the core's pump when it
        // has one.
        DesktopWindows desktop(hwnd, core_.svc.pump);
        const int highlighted = model_.Fill(desktop);
        for (const std::string& title : model_.titles())
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
        ::SendMessageA(list, LB_SETCURSEL, WPARAM(highlighted), 0);
        EnableSelect(hwnd);
    }

    // Select needs a highlighted row; without one it would wipe the field.
    void EnableSelect(HWND hwnd) {
        const bool row = ::SendDlgItemMessageA(hwnd, IDC_PICKER_WINDOWS, LB_GETCURSEL, 0, 0) != LB_ERR;
        ::EnableWindow(::GetDlgItem(hwnd, IDOK), row && model_.HasPick());
    }

    void Clicked(HWND hwnd) {
        const LRESULT index = ::SendDlgItemMessageA(hwnd, IDC_PICKER_WINDOWS, LB_GETCURSEL, 0, 0);
        // The row index can go straight to the model because Fill added the titles in the model's
        // order.
        if (index != LB_ERR) model_.Highlight(int(index));
        EnableSelect(hwnd);
    }

    // Also reached by a double-click and by Enter, so it checks for itself.
    void Select(HWND hwnd) {
        if (::SendDlgItemMessageA(hwnd, IDC_PICKER_WINDOWS, LB_GETCURSEL, 0, 0) == LB_ERR || !model_.Select()) return;
        selected_ = true;
        ::EndDialog(hwnd, 1);
    }

    Core& core_;
    WindowPickerModel model_;
    HWND owner_;
    bool selected_ = false;
};

}  // namespace

bool ShowWindowPicker(Core& core, HWND owner, const WindowPickRequest& request) {
    WindowPickerDialog dialog(core, owner, request);
    return dialog.Show();
}

}  // namespace tavrix
