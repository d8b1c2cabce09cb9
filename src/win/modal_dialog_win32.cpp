#include "win/modal_dialog_win32.h"

#include <vector>

#include "win/code_dialog_win32.h"

namespace tavrix::win {

INT_PTR ModalDialog::RunModal(HWND owner, DWORD style, DWORD exStyle) {
    std::vector<WORD> tmpl = EmptyDialogTemplate(style, exStyle);
    return ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()),
                                     owner, &ModalDialog::StaticProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lp);
        reinterpret_cast<ModalDialog*>(lp)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!self) return FALSE;
    const INT_PTR result = self->HandleMessage(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace tavrix::win
