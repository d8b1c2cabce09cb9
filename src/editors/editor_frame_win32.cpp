#include "editors/editor_frame_win32.h"

#include "editors/window_picker_win32.h"
#include "mainwin/main_window_rules.h"
#include "mainwin/main_window_win32.h"
#include "resource.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

constexpr char kForeColourProp[] = "TavrixForeColor";

bool HasTextColour(HWND control) {
    char cls[32] = {};
    ::GetClassNameA(control, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0) return true;
    if (lstrcmpiA(cls, "Button") != 0) return false;
    const LONG_PTR type = ::GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

void HighlightCaption(HWND control, long on) {
    if (!control || !HasTextColour(control)) return;
    const COLORREF colour = on == 1 ? kHighlightColour : 0;
    // The property holds colour + 1 so black is told apart from "never set".
    ::SetPropA(control, kForeColourProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(colour) + 1));
    ::InvalidateRect(control, nullptr, TRUE);
}

COLORREF CaptionColour(HWND control) {
    const auto stored = reinterpret_cast<UINT_PTR>(::GetPropA(control, kForeColourProp));
    return stored ? COLORREF(stored - 1) : 0;
}

INT_PTR PaintCaption(HDC dc, HWND control) {
    ::SetTextColor(dc, CaptionColour(control));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

void ShowFieldHelp(HWND mainWindow, std::string_view code) {
    if (!mainWindow || !code.empty()) return;
    if (HWND bar = ::GetDlgItem(mainWindow, IDC_LABEL2)) ::SetWindowTextA(bar, "");
}

void ShowEditorError(const Core& core, HWND mainWindow) {
    if (!mainWindow) return;
    if (HWND line = ::GetDlgItem(mainWindow, IDC_LABEL4)) ::SetWindowTextA(line, ErrorLineText(core).c_str());
}

HWND FindMainWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[64] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            if (lstrcmpA(cls, kMainWindowClass) != 0) return TRUE;
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle) {
    HWND c = ::CreateWindowExA(exStyle, cls, text, WS_CHILD | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (c) ::SendMessageA(c, WM_SETFONT, ::SendMessageA(parent, WM_GETFONT, 0, 0), FALSE);
    return c;
}

void SizeClientArea(HWND window, int width, int height) {
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, DWORD(::GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                         DWORD(::GetWindowLongPtrA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ControlText(HWND control) {
    const int length = ::GetWindowTextLengthA(control);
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

void FocusControl(HWND dialog, HWND control) {
    ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

int SelectedEntry(HWND combo) {
    const LRESULT index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

void SetChecked(HWND button, bool on) { ::SendMessageA(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

bool IsChecked(HWND button) { return ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ShowControl(HWND control, bool on) { ::ShowWindow(control, on ? SW_SHOWNA : SW_HIDE); }

std::optional<LRESULT> EnterActsAsDoubleClick(UINT msg, WPARAM wp, LPARAM lp, const std::function<void()>& act) {
    switch (msg) {
        case WM_GETDLGCODE: {
            const auto* key = reinterpret_cast<const MSG*>(lp);
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return LRESULT(DLGC_WANTALLKEYS);
            return std::nullopt;
        }
        case WM_KEYDOWN:
            if (wp != VK_RETURN) return std::nullopt;
            act();
            return 0;
        case WM_CHAR:
            if (wp != '\r') return std::nullopt;
            return 0;
        default: return std::nullopt;
    }
}

std::optional<OpenFileResult> ShowFilePicker(HWND owner, const FilePickRequest& request, const EditorHooks& hooks) {
    win::InitOpenFileDialog(request.filter, owner, request.fileName, request.defaultExtension, request.initialFolder);
    win::OpenFileDialogRecord& record = win::SharedOpenFileRecord();
    record.SetTitle(request.title);
    record.SetFlags(request.flags);
    const auto kind = request.save ? win::FileDialogKind::Save : win::FileDialogKind::Open;
    if (hooks.fileDialog) return hooks.fileDialog(owner, record.request, kind);
    return win::ShowSharedFileDialog(kind);
}

std::string BrowseFolderFor(Core& core, HWND owner, const std::string& title, const EditorHooks& hooks) {
    return hooks.browseFolder ? hooks.browseFolder(owner, title) : win::BrowseForFolder(core, owner, 0, title);
}

bool PickWindowFor(Core& core, HWND owner, const EditorHooks& hooks) {
    return hooks.pickWindow ? hooks.pickWindow(owner) : ShowWindowPicker(core, owner);
}

}  // namespace tavrix
