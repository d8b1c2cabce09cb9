/*
 * Implements a self-painted child window class whose C++ object travels through lpCreateParams.
 * WndProc stores the object in the window's user data at WM_NCCREATE and deletes it at
 * WM_NCDESTROY. The static setters find it there, change a field and invalidate the window. Handle
 * paints, answers the font query and reports text changes and three mouse messages to the parent
 * by SendMessage.
 */
#include "mainwin/status_pane_win32.h"

#include <string>

#include "win/handles.h"

namespace tavrix {
namespace {

constexpr char kPaneClass[] = "TavrixStatusPane";

void RegisterPaneClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXA wc{};
    // Registers the class only once per instance; later panes reuse it with the same window
    // procedure.
    if (::GetClassInfoExA(instance, kPaneClass, &wc)) return;
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kPaneClass;
    ::RegisterClassExA(&wc);
}

// Null before WM_NCCREATE has stored the object and after WM_NCDESTROY has cleared it.
StatusPane* PaneOf(HWND hwnd) { return reinterpret_cast<StatusPane*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// Fills a one-pixel-high row; x2 is exclusive.
void Line(HDC dc, int x1, int y, int x2, int colorIndex) {
    RECT r{x1, y, x2, y + 1};
    ::FillRect(dc, &r, ::GetSysColorBrush(colorIndex));
}

}  // namespace

HWND StatusPane::Create(HWND parent, int id, const char* text, const PaneStyle& style, HFONT font, HFONT boldFont) {
    auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    RegisterPaneClass(instance, &StatusPane::WndProc);
    auto* pane = new StatusPane(style, font, boldFont);
    HWND hwnd = ::CreateWindowExA(0, kPaneClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, pane);
    // Once WM_NCCREATE has run the window owns the pane and frees it at
    // WM_NCDESTROY, so a failed creation must not free it again here.
    return hwnd;
}

void StatusPane::SetBold(HWND pane, bool bold) {
    StatusPane* self = PaneOf(pane);
    // Same value means no repaint.
    if (!self || self->bold_ == bold) return;
    self->bold_ = bold;
    ::InvalidateRect(pane, nullptr, TRUE);
}

void StatusPane::SetTextBottomInset(HWND pane, int pixels) {
    StatusPane* self = PaneOf(pane);
    if (!self || self->textBottomInset_ == pixels) return;
    self->textBottomInset_ = pixels;
    ::InvalidateRect(pane, nullptr, TRUE);
}

bool StatusPane::IsBold(HWND pane) {
    StatusPane* self = PaneOf(pane);
    return self && self->bold_;
}

LRESULT CALLBACK StatusPane::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* pane = static_cast<StatusPane*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
    }
    StatusPane* self = PaneOf(hwnd);
    // Messages arriving before WM_NCCREATE, or with no object, get default handling.
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        delete self;
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    return self->Handle(hwnd, msg, wp, lp);
}

LRESULT StatusPane::Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The control ID identifies the pane in both notifications sent to the parent.
    const auto id = static_cast<WPARAM>(::GetDlgCtrlID(hwnd));
    switch (msg) {
        case WM_PAINT: Paint(hwnd); return 0;
        case WM_ERASEBKGND: return 1;  // the paint fills everything
        case WM_GETFONT: return reinterpret_cast<LRESULT>(bold_ ? boldFont_ : font_);
        case WM_SETTEXT: {
            // The default handler stores the text first, so a parent reading it on
            // kPaneTextChanged already sees the new value.
            const LRESULT r = ::DefWindowProcA(hwnd, msg, wp, lp);
            ::InvalidateRect(hwnd, nullptr, TRUE);
            ::SendMessageA(::GetParent(hwnd), kPaneTextChanged, id, 0);
            return r;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            ::SendMessageA(::GetParent(hwnd), kPaneMouseMessage, id, static_cast<LPARAM>(msg));
            return 0;
        default: return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
}

void StatusPane::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT r;
    ::GetClientRect(hwnd, &r);
    if (style_.systemBack) {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    } else {
        const win::UniqueBrush back(::CreateSolidBrush(style_.back));
        ::FillRect(dc, &r, back.get());
    }
    // For a height of 30 the edge lines sit on rows 0, 1, 28 and 29, and the button face fills
    // rows 2 to 27 over whatever background was painted.
    if (style_.toolbarEdge) {
        const int w = r.right, h = r.bottom;
        Line(dc, 0, 0, w, COLOR_BTNSHADOW);
        Line(dc, 1, 1, w, COLOR_3DHILIGHT);
        Line(dc, 0, h - 1, w, COLOR_3DHILIGHT);
        Line(dc, 0, h - 2, w, COLOR_BTNSHADOW);
        RECT box{0, 2, w, h - 2};
        ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    if (style_.border) {
        ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        ::InflateRect(&r, -1, -1);
    }
    const int length = ::GetWindowTextLengthA(hwnd);
    if (length > 0) {
        // One extra byte for the terminator GetWindowTextA writes; the resize then drops it.
        std::string text(std::size_t(length) + 1, '\0');
        ::GetWindowTextA(hwnd, text.data(), length + 1);
        text.resize(std::size_t(length));
        HGDIOBJ old = ::SelectObject(dc, bold_ ? boldFont_ : font_);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, style_.text);
        RECT t = r;
        t.left += 1;
        t.bottom -= textBottomInset_;
        ::IntersectClipRect(dc, t.left, t.top, t.right, t.bottom);
        ::DrawTextA(dc, text.c_str(), length, &t,
                    DT_WORDBREAK | DT_NOPREFIX | (style_.centred ? DT_CENTER : DT_LEFT));
        ::SelectObject(dc, old);
    }
    ::EndPaint(hwnd, &ps);
}

}  // namespace tavrix
