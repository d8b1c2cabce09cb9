/*
 * Runs a dialog whose controls are made in code from an empty in-memory template, modally or
 * modeless, with StaticProc as the procedure for both. The object pointer travels as the creation
 * parameter, is stored in DWLP_USER at WM_INITDIALOG, and from then on each message goes to
 * HandleMessage. At WM_NCDESTROY the link is cut and Closed runs; Of finds the object again from a
 * window.
 */
#include "win/modal_dialog_win32.h"

#include <vector>

#include "win/code_dialog_win32.h"

namespace tavrix::win {

INT_PTR ModalDialog::RunModal(HWND owner, DWORD style, DWORD exStyle) {
    std::vector<WORD> tmpl = EmptyDialogTemplate(style, exStyle);
    return ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()),
                                     owner, &ModalDialog::StaticProc, reinterpret_cast<LPARAM>(this));
}

HWND ModalDialog::RunModeless(HWND owner, DWORD style, DWORD exStyle) {
    std::vector<WORD> tmpl = EmptyDialogTemplate(style, exStyle);
    HWND dialog = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                               reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), owner,
                                               &ModalDialog::StaticProc, reinterpret_cast<LPARAM>(this));
    if (dialog) ::ShowWindow(dialog, SW_SHOW);
    return dialog;
}

ModalDialog* ModalDialog::Of(HWND window) {
    // Only a window whose dialog procedure is StaticProc has an object in DWLP_USER; any other
    // window's slot may hold anything, so it is not read.
    if (!::IsWindow(window) || ::GetWindowLongPtrA(window, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&StaticProc))
        return nullptr;
    return reinterpret_cast<ModalDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
}

INT_PTR CALLBACK ModalDialog::StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lp);
        reinterpret_cast<ModalDialog*>(lp)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no object yet and take the default handling.
    if (!self) return FALSE;
    const INT_PTR result = self->HandleMessage(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        self->Closed();  // may delete self
    }
    return result;
}

}  // namespace tavrix::win
