#pragma once
// The one frame of every dialog whose controls are made in code: the object
// owns the dialog's state, and the window procedure only forwards to it.
#include <windows.h>

namespace tavrix::win {

class ModalDialog {
public:
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

protected:
    ModalDialog() = default;
    virtual ~ModalDialog() = default;

    // Shows the dialog modally over owner on an empty template of this style
    // (8 pt dialog font); returns what EndDialog was given, -1 when the
    // dialog could not be made.
    INT_PTR RunModal(HWND owner, DWORD style, DWORD exStyle = 0);
    // The same dialog modeless and shown; null when it could not be made.
    // Closed() runs once its window is gone.
    HWND RunModeless(HWND owner, DWORD style, DWORD exStyle = 0);
    virtual void Closed() {}

    // The dialog object of a window made by this frame, or null.
    static ModalDialog* Of(HWND window);

    // Every message from WM_INITDIALOG on, with hwnd_ already set. The return
    // value is the dialog procedure's.
    virtual INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;

    HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace tavrix::win
