#include "mainwin/about_frame_win32.h"

#include <shellapi.h>

#include "mainwin/about_box_win32.h"
#include "win/controls_win32.h"

namespace tavrix {

AboutFrame* AboutFrame::Of(HWND box) { return dynamic_cast<AboutFrame*>(win::ModalDialog::Of(box)); }

void AboutFrame::SetHighlight(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    HWND link = Item(linkId_);
    ::SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(on ? linkBold_.get() : link_.get()), FALSE);
    // The label draws its text on a transparent ground: the box itself must
    // paint under it, or the ends of the wider bold underline stay.
    RECT r{};
    ::GetWindowRect(link, &r);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    ::RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HWND AboutFrame::Label(int id, const char* text, DWORD style, int x, int top, int width, int height, HFONT font) {
    HWND label = win::MakeControl(hwnd_, "STATIC", text, WS_VISIBLE | SS_CENTER | style, x, top, width, height, id);
    if (font) ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return label;
}

void AboutFrame::OpenWebPage(const char* url) {
    if (IsWebAddress(url)) ::ShellExecuteA(::GetDesktopWindow(), "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

INT_PTR AboutFrame::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: Load(); return TRUE;
        case WM_CTLCOLORSTATIC: return Colours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_SETCURSOR:
            if (!SetCursorFor(reinterpret_cast<HWND>(wp))) return FALSE;
            ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == linkId_) {
                if (HIWORD(wp) == STN_CLICKED) LinkClicked();
            } else {
                Command(LOWORD(wp));
            }
            return TRUE;
        default: return Other(msg, wp, lp);
    }
}

INT_PTR AboutFrame::Colours(HDC dc, HWND control) const {
    const int id = ::GetDlgCtrlID(control);
    ::SetBkMode(dc, TRANSPARENT);
    const bool blue = id == titleId_ || (id == linkId_ && highlighted_);
    ::SetTextColor(dc, blue ? RGB(0, 0, 255) : RGB(0, 0, 0));
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

// The labels but the link pass the pointer through to the box, so the box
// sees every move and whether it is over the link. True when the cursor was
// set here.
bool AboutFrame::SetCursorFor(HWND over) {
    if (over == Item(linkId_)) {
        SetHighlight(true);
        ::SetCursor(::LoadCursor(nullptr, waiting_ ? IDC_WAIT : linkCursor_));
        return true;
    }
    char cls[16] = {};
    if (over == hwnd_ || (::GetParent(over) == hwnd_ && ::GetClassNameA(over, cls, sizeof cls) &&
                          lstrcmpiA(cls, "Static") == 0))
        SetHighlight(false);
    if (!waiting_) return false;
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    return true;
}

}  // namespace tavrix
