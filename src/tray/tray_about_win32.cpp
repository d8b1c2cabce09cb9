#include "tray/tray_about_win32.h"

#include <shellapi.h>

#include <memory>
#include <vector>

#include "mainwin/about_box_win32.h"
#include "resource.h"
#include "tray/tray_model.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

struct FontDeleter {
    void operator()(HFONT f) const { ::DeleteObject(f); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

UniqueFont BaseFontWith(HWND dlg, int heightPx, int weight, bool underline) {
    LOGFONTA lf{};
    HFONT base = reinterpret_cast<HFONT>(::SendMessageA(dlg, WM_GETFONT, 0, 0));
    if (base) ::GetObjectA(base, sizeof lf, &lf);
    if (heightPx) lf.lfHeight = -heightPx;
    lf.lfWeight = weight;
    lf.lfUnderline = underline ? TRUE : FALSE;
    return UniqueFont(::CreateFontIndirectA(&lf));
}

class TrayAboutBox {
public:
    explicit TrayAboutBox(bool useServiceControl) : service_(useServiceControl) {}

    static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) {
            ::SetWindowLongPtrA(dlg, DWLP_USER, lp);
            reinterpret_cast<TrayAboutBox*>(lp)->Load(dlg);
            return TRUE;
        }
        auto* box = reinterpret_cast<TrayAboutBox*>(::GetWindowLongPtrA(dlg, DWLP_USER));
        return box ? box->Handle(msg, wp, lp) : FALSE;
    }

private:
    void Load(HWND dlg) {
        dlg_ = dlg;
        ::SetWindowTextA(dlg, TrayAboutCaption(service_).c_str());
        const int w = 320, h = 190;
        ::SetWindowPos(dlg, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        ::GetClientRect(dlg, &client);
        const int cw = client.right;
        title_ = BaseFontWith(dlg, 30, FW_BOLD, false);
        link_ = BaseFontWith(dlg, 0, FW_NORMAL, true);
        linkBold_ = BaseFontWith(dlg, 0, FW_BOLD, true);
        auto label = [&](int id, const char* text, DWORD style, int top, int height, HFONT font) {
            HWND c = win::AddControl(dlg, "STATIC", text, SS_CENTER | style, id, 8, top, cw - 16, height);
            if (font) ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        };
        label(IDC_NIMBO_ABOUT_LABEL1, "Brastel", 0, 8, 36, title_.get());
        label(IDC_NIMBO_ABOUT_LABEL7, kTrayAboutInfoLine, 0, 48, 34, nullptr);
        label(IDC_NIMBO_ABOUT_LABEL5, kMakerWebAddress, SS_NOTIFY, 86, 18, link_.get());
        const int bw = 80, bh = 24, top = client.bottom - bh - 10;
        win::AddControl(dlg, "BUTTON", "&Web", WS_TABSTOP, IDC_NIMBO_ABOUT_WEB, cw / 2 - bw - 8, top, bw, bh);
        win::AddControl(dlg, "BUTTON", "&Close", BS_DEFPUSHBUTTON | WS_TABSTOP, IDC_NIMBO_ABOUT_CLOSE, cw / 2 + 8,
                        top, bw, bh);
        win::CenterForm(dlg, nullptr);
    }

    void SetHighlight(bool on) {
        if (on == highlighted_) return;
        highlighted_ = on;
        HWND link = ::GetDlgItem(dlg_, IDC_NIMBO_ABOUT_LABEL5);
        ::SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(on ? linkBold_.get() : link_.get()), TRUE);
        ::InvalidateRect(link, nullptr, TRUE);
    }

    void LaunchURL() {
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        // Only a web address goes to the shell's open verb; a failure is ignored.
        if (IsWebAddress(kMakerWebAddress))
            ::ShellExecuteA(::GetDesktopWindow(), "open", kMakerWebAddress, nullptr, nullptr, SW_SHOWNORMAL);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }

    INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CTLCOLORSTATIC: {
                const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lp));
                HDC dc = reinterpret_cast<HDC>(wp);
                ::SetBkMode(dc, TRANSPARENT);
                const bool blue = id == IDC_NIMBO_ABOUT_LABEL1 || (id == IDC_NIMBO_ABOUT_LABEL5 && highlighted_);
                ::SetTextColor(dc, blue ? RGB(0, 0, 255) : RGB(0, 0, 0));
                return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            case WM_SETCURSOR: {
                HWND over = reinterpret_cast<HWND>(wp);
                if (over == ::GetDlgItem(dlg_, IDC_NIMBO_ABOUT_LABEL5)) {
                    SetHighlight(true);
                    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
                    ::SetWindowLongPtrA(dlg_, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
                if (over == dlg_ || over == ::GetDlgItem(dlg_, IDC_NIMBO_ABOUT_LABEL7)) SetHighlight(false);
                return FALSE;
            }
            case WM_COMMAND:
                switch (LOWORD(wp)) {
                    case IDC_NIMBO_ABOUT_LABEL5:
                        if (HIWORD(wp) == STN_CLICKED) LaunchURL();
                        return TRUE;
                    case IDC_NIMBO_ABOUT_WEB: LaunchURL(); return TRUE;
                    case IDC_NIMBO_ABOUT_CLOSE:
                    case IDCANCEL: ::EndDialog(dlg_, IDOK); return TRUE;
                    default: return FALSE;
                }
            default: return FALSE;
        }
    }

    bool service_;
    HWND dlg_ = nullptr;
    bool highlighted_ = false;
    UniqueFont title_, link_, linkBold_;
};

}  // namespace

std::string TrayAboutCaption(bool useServiceControl) {
    return std::string(kTrayTitle) + "  " + (useServiceControl ? "(service)" : "(standalone)");
}

void ShowTrayAboutBox(HWND owner, bool useServiceControl) {
    // No control box, not in the taskbar.
    const std::vector<WORD> t = win::EmptyDialogTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW);
    TrayAboutBox box(useServiceControl);
    ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner,
                              &TrayAboutBox::Proc, reinterpret_cast<LPARAM>(&box));
}

}  // namespace tavrix
