/*
 * Creates dialog controls in code and wraps the messages dialogs send to them. Every maker and
 * every table row goes through Make. Make takes the kind's class, base style and default height
 * from StyleOf, adds the caller's style, and passes them to MakeControl, which creates the child
 * and copies the dialog's font onto it. The other functions read or set text, selection, check
 * state and visibility on controls that already exist.
 */
#include "win/controls_win32.h"

#include "win/code_dialog_win32.h"

namespace tavrix::win {
namespace {

// The window class, the kind's own styles and the height used when the caller gives 0.
struct KindStyle {
    const char* cls;
    DWORD style;
    DWORD exStyle;
    int height;
};

KindStyle StyleOf(ControlKind kind, DWORD style) {
    switch (kind) {
        case ControlKind::Caption: return {"STATIC", SS_NOPREFIX, 0, 16};
        case ControlKind::TextBox:
            return {"EDIT", WS_TABSTOP | ((style & ES_MULTILINE) ? 0u : DWORD(ES_AUTOHSCROLL)), WS_EX_CLIENTEDGE, 20};
        case ControlKind::List: {
            // A type the caller names (CBS_DROPDOWN) replaces the drop-down list.
            const DWORD type = (style & 3u) ? 0u : DWORD(CBS_DROPDOWNLIST);
            // The 200 is the dropped-down height, list included, not the height of the closed box.
            return {"COMBOBOX", WS_TABSTOP | WS_VSCROLL | type, 0, 200};
        }
        case ControlKind::Button: return {"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, 23};
        case ControlKind::CheckBox: return {"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 20};
        case ControlKind::OptionButton: return {"BUTTON", BS_AUTORADIOBUTTON, 0, 20};
        case ControlKind::Frame: return {"BUTTON", BS_GROUPBOX, 0, 20};
    }
    // Reached only for a value outside the enumerators, which gets a plain static.
    return {"STATIC", 0, 0, 16};
}

HWND Make(HWND dialog, ControlKind kind, const ControlArgs& a) {
    const KindStyle own = StyleOf(kind, a.style);
    // besideBox moves the control down 3 pixels. fitText widens the control after it is made, so
    // it measures with the font MakeControl has just set.
    HWND control = MakeControl(dialog, own.cls, a.text, (a.visible ? DWORD(WS_VISIBLE) : 0u) | own.style | a.style,
                               a.x, a.y + (a.besideBox ? 3 : 0), a.w, a.h ? a.h : own.height, a.id, own.exStyle);
    if (control && a.fitText) WidenToText(control);
    return control;
}

}  // namespace

HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle) {
    HWND c = ::CreateWindowExA(exStyle, cls, text, WS_CHILD | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleA(nullptr), nullptr);
    // The parent's font is copied with redraw FALSE, so nothing is repainted yet.
    if (c) ::SendMessageA(c, WM_SETFONT, ::SendMessageA(parent, WM_GETFONT, 0, 0), FALSE);
    return c;
}

HWND MakeCaption(HWND dialog, const ControlArgs& args) { return Make(dialog, ControlKind::Caption, args); }
HWND MakeTextBox(HWND dialog, const ControlArgs& args) { return Make(dialog, ControlKind::TextBox, args); }
HWND MakeList(HWND dialog, const ControlArgs& args) { return Make(dialog, ControlKind::List, args); }
HWND MakeButton(HWND dialog, const ControlArgs& args) { return Make(dialog, ControlKind::Button, args); }
HWND MakeCheckBox(HWND dialog, const ControlArgs& args) { return Make(dialog, ControlKind::CheckBox, args); }

void MakeControls(HWND dialog, std::span<const ControlRow> rows) {
    for (const ControlRow& row : rows)
        Make(dialog, row.kind, {.id = row.id, .text = row.text, .x = row.x, .y = row.y, .w = row.w, .h = row.h,
                                .style = row.style});
}

void SizeClientArea(HWND window, int width, int height) {
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, DWORD(::GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                         DWORD(::GetWindowLongPtrA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ControlText(HWND control) {
    const int length = ::GetWindowTextLengthA(control);
    // One extra char makes room for the terminator. The string is then cut to what was actually
    // read, so a failed read gives an empty string.
    std::string text(std::size_t(length > 0 ? length : 0) + 1, '\0');
    const int read = ::GetWindowTextA(control, text.data(), int(text.size()));
    text.resize(std::size_t(read > 0 ? read : 0));
    return text;
}

void SetControlText(HWND control, std::string_view text) {
    const std::string wanted(text);
    if (ControlText(control) != wanted) ::SetWindowTextA(control, wanted.c_str());
}

void SelectEntry(HWND combo, std::optional<int> index) {
    ::SendMessageA(combo, CB_SETCURSEL, index ? WPARAM(*index) : WPARAM(-1), 0);
}

int SelectedEntry(HWND combo) {
    const LRESULT index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

void FocusControl(HWND dialog, HWND control) {
    ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void SetChecked(HWND button, bool on) { ::SendMessageA(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

bool IsChecked(HWND button) { return ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ShowControl(HWND control, bool on) { ::ShowWindow(control, on ? SW_SHOWNA : SW_HIDE); }

std::optional<LRESULT> EnterActsAsDoubleClick(UINT msg, WPARAM wp, LPARAM lp, const std::function<void()>& act) {
    switch (msg) {
        case WM_GETDLGCODE: {
            const auto* key = reinterpret_cast<const MSG*>(lp);
            // Only Enter asks for all keys; every other key keeps the dialog's own handling.
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return LRESULT(DLGC_WANTALLKEYS);
            return std::nullopt;
        }
        case WM_KEYDOWN:
            if (wp != VK_RETURN) return std::nullopt;
            act();
            return 0;
        case WM_CHAR:
            // Returning 0 keeps the carriage return out of the box's default procedure.
            if (wp != '\r') return std::nullopt;
            return 0;
        default: return std::nullopt;
    }
}

}  // namespace tavrix::win
