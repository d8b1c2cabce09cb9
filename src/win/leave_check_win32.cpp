#include "win/leave_check_win32.h"

#include <commctrl.h>

namespace tavrix::win {
namespace {

constexpr UINT_PTR kSubclassId = 0x4C43;     // one per dialog
constexpr UINT kReturnFocus = WM_APP + 0x4C;  // wParam: the refused box

std::string TextOf(HWND box) {
    const int length = ::GetWindowTextLengthA(box);
    std::string text(std::size_t(length > 0 ? length : 0) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(box, text.data(), int(text.size()))));
    return text;
}

bool IsClass(HWND window, const char* name) {
    char cls[16] = {};
    ::GetClassNameA(window, cls, sizeof cls);
    return ::lstrcmpiA(cls, name) == 0;
}

}  // namespace

LeaveCheck::~LeaveCheck() {
    if (dialog_ && ::IsWindow(dialog_)) ::RemoveWindowSubclass(dialog_, &LeaveCheck::DialogProc, kSubclassId);
}

void LeaveCheck::Entered(HWND box) {
    // The focus passes through controls while a refusal closes and comes
    // back; none of that is the user entering a box.
    if (Refusing()) return;
    entered_ = box;
    entryText_ = TextOf(box);
}

bool LeaveCheck::ShouldCheck(HWND dialog) const {
    if (Refusing()) return false;
    // The focus is already where it went: nowhere in this thread when
    // another program took it, a window of our own outside the dialog (a
    // message box, a picker) or Cancel, none of which is a reason to refuse.
    HWND to = ::GetFocus();
    return to && ::IsChild(dialog, to) && to != ::GetDlgItem(dialog, IDCANCEL);
}

bool LeaveCheck::Run(HWND dialog, HWND box, const std::function<bool()>& check) {
    showing_ = true;
    const bool accepted = check();
    showing_ = false;
    if (accepted) return true;
    // The dialog hands the focus back once whatever moved it away has run
    // to its end (a click on OK goes on to its command after the refusal).
    if (dialog_ != dialog && ::SetWindowSubclass(dialog, &LeaveCheck::DialogProc, kSubclassId, DWORD_PTR(this)))
        dialog_ = dialog;
    returning_ = box;
    if (!::PostMessageA(dialog, kReturnFocus, reinterpret_cast<WPARAM>(box), 0)) returning_ = nullptr;
    return false;
}

LRESULT CALLBACK LeaveCheck::DialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<LeaveCheck*>(data);
    if (msg == kReturnFocus) {
        HWND box = reinterpret_cast<HWND>(wp);
        // Still returning while the focus moves, so the control it leaves
        // does not check (the user never went there).
        if (::IsWindow(box) && ::IsWindowVisible(box) && ::IsWindowEnabled(box)) {
            ::SendMessageA(dialog, WM_NEXTDLGCTL, wp, TRUE);
            if (IsClass(box, "ComboBox")) ::SendMessageA(box, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
            else if (IsClass(box, "Edit")) ::SendMessageA(box, EM_SETSEL, 0, -1);
        }
        self->returning_ = nullptr;
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(dialog, &LeaveCheck::DialogProc, kSubclassId);
        self->dialog_ = nullptr;
    }
    return ::DefSubclassProc(dialog, msg, wp, lp);
}

}  // namespace tavrix::win
