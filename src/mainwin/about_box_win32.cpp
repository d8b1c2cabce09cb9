#include "mainwin/about_box_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "mainwin/main_window_rules.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

struct FontDeleter {
    void operator()(HFONT f) const { ::DeleteObject(f); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// Points in the LOGFONT height of the box's screen.
UniqueFont MakeFont(HWND window, double points, int weight, bool underline) {
    HDC dc = ::GetDC(window);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(window, dc);
    LOGFONTA lf{};
    lf.lfHeight = -int(points * dpi / 72.0 + 0.5);
    lf.lfWeight = weight;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "Arial");
    return UniqueFont(::CreateFontIndirectA(&lf));
}

int TextWidth(HWND window, HFONT font, const char* text) {
    HDC dc = ::GetDC(window);
    if (!dc) return 0;
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

class AboutBox {
public:
    explicit AboutBox(bool modal) : modal_(modal) {}

    static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) {
            ::SetWindowLongPtrA(dlg, DWLP_USER, lp);
            reinterpret_cast<AboutBox*>(lp)->Load(dlg);
            return TRUE;
        }
        auto* box = reinterpret_cast<AboutBox*>(::GetWindowLongPtrA(dlg, DWLP_USER));
        if (!box) return FALSE;
        if (msg == WM_NCDESTROY) {
            ::SetWindowLongPtrA(dlg, DWLP_USER, 0);
            if (!box->modal_) delete box;
            return FALSE;
        }
        return box->Handle(msg, wp, lp);
    }

    bool highlighted() const { return highlighted_; }

    void SetHighlight(bool on) {
        if (on == highlighted_) return;
        highlighted_ = on;
        HWND link = ::GetDlgItem(dlg_, kAboutLabel5);
        ::SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(on ? linkBold_.get() : link_.get()), FALSE);
        // The label draws its text on a transparent ground: the box itself
        // must paint under it, or the ends of the wider bold underline stay.
        RECT r{};
        ::GetWindowRect(link, &r);
        ::MapWindowPoints(nullptr, dlg_, reinterpret_cast<POINT*>(&r), 2);
        ::RedrawWindow(dlg_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }

private:
    void Load(HWND dlg) {
        dlg_ = dlg;
        title_ = MakeFont(dlg, 20.25, FW_BOLD, false);
        tagline_ = MakeFont(dlg, 9, FW_BOLD, false);
        link_ = MakeFont(dlg, 9, FW_NORMAL, true);
        linkBold_ = MakeFont(dlg, 9, FW_BOLD, true);

        // The box is as wide as its title needs in the fonts of the day, and
        // never narrower than its design width.
        const std::string name(kMainWindowTitle);
        const int margin = win::TwipsToPixels(dlg, 120);
        int width = win::TwipsToPixels(dlg, 3840);
        for (auto [text, font] : {std::pair{name.c_str(), title_.get()}, std::pair{kAboutTagline, tagline_.get()},
                                  std::pair{kMakerSiteText, linkBold_.get()}})
            width = std::max(width, TextWidth(dlg, font, text) + 2 * margin + 2 * ::GetSystemMetrics(SM_CXFIXEDFRAME));
        const int height = win::TwipsToPixels(dlg, 3525);
        ::SetWindowPos(dlg, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::CenterForm(dlg, ::GetWindow(dlg, GW_OWNER));
        ::KillTimer(dlg, kAboutTimer1);
        ::SetWindowTextA(
            dlg, AboutCaption(kApplicationTitle, kVersionMajor, kVersionMinor, kVersionRevision).c_str());

        RECT client;
        ::GetClientRect(dlg, &client);
        const int w = client.right;
        auto px = [dlg](int twips) { return win::TwipsToPixels(dlg, twips); };
        auto label = [&](int id, const char* text, DWORD style, int top, int h, HFONT font) {
            HWND c = win::AddControl(dlg, "STATIC", text, SS_CENTER | style, id, 0, top, w, h);
            ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        };
        label(kAboutLabel2, std::string(kMainWindowTitle).c_str(), 0, px(120), px(540), title_.get());
        label(kAboutLabel7, kAboutTagline, 0, px(720), px(300), tagline_.get());
        label(kAboutLabel5, kMakerSiteText, SS_NOTIFY, px(1080), px(300), link_.get());
        win::AddControl(dlg, "STATIC", "", SS_ETCHEDFRAME, kAboutPanel, px(120), px(1500), w - 2 * px(120),
                        px(720));
        const int okWidth = px(855);
        win::AddControl(dlg, "BUTTON", "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, kAboutOk, (w - okWidth) / 2,
                        client.bottom - px(540), okWidth, px(375));
    }

    INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CTLCOLORSTATIC: {
                const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lp));
                HDC dc = reinterpret_cast<HDC>(wp);
                ::SetBkMode(dc, TRANSPARENT);
                if (id == kAboutLabel2) ::SetTextColor(dc, RGB(0, 0, 255));
                else if (id == kAboutLabel5) ::SetTextColor(dc, highlighted_ ? RGB(0, 0, 255) : RGB(0, 0, 0));
                else ::SetTextColor(dc, RGB(0, 0, 0));
                return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            case WM_SETCURSOR: {
                // The labels pass the pointer through to the box but for the
                // link, so the box sees every move and which control it is over.
                HWND over = reinterpret_cast<HWND>(wp);
                if (over == ::GetDlgItem(dlg_, kAboutLabel5)) {
                    SetHighlight(true);
                    ::SetCursor(::LoadCursor(nullptr, waiting_ ? IDC_WAIT : IDC_UPARROW));
                    ::SetWindowLongPtrA(dlg_, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
                if (over == dlg_ || over == ::GetDlgItem(dlg_, kAboutLabel7) ||
                    over == ::GetDlgItem(dlg_, kAboutPanel))
                    SetHighlight(false);
                if (waiting_) {
                    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                    ::SetWindowLongPtrA(dlg_, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
                return FALSE;
            }
            case WM_COMMAND:
                if (LOWORD(wp) == kAboutLabel5 && HIWORD(wp) == STN_CLICKED) {
                    OpenProductPage();
                } else if (LOWORD(wp) == kAboutOk) {
                    waiting_ = true;
                    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                    ::SetTimer(dlg_, kAboutTimer1, 50, nullptr);
                }
                return TRUE;
            case WM_TIMER:
                if (wp == kAboutTimer1) Close();
                return TRUE;
            case WM_DESTROY:
                ::KillTimer(dlg_, kAboutTimer1);
                return FALSE;
            default: return FALSE;
        }
    }

    void OpenProductPage() {
        // A failure (no browser) leaves the box as it is.
        if (IsWebAddress(kProductPageUrl))
            ::ShellExecuteA(::GetDesktopWindow(), "open", kProductPageUrl, nullptr, nullptr, SW_SHOWNORMAL);
    }

    void Close() {
        ::KillTimer(dlg_, kAboutTimer1);
        if (modal_) ::EndDialog(dlg_, IDOK);
        else ::DestroyWindow(dlg_);
    }

    bool modal_;
    HWND dlg_ = nullptr;
    bool highlighted_ = false;
    bool waiting_ = false;
    UniqueFont title_, tagline_, link_, linkBold_;
};

std::vector<WORD> AboutTemplate() {
    return win::EmptyDialogTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW);
}

AboutBox* BoxOf(HWND box) {
    return ::IsWindow(box) ? reinterpret_cast<AboutBox*>(::GetWindowLongPtrA(box, DWLP_USER)) : nullptr;
}

}  // namespace

std::string AboutCaption(std::string_view title, int major, int minor, int revision) {
    return std::string(title) + " " + std::to_string(major) + "." + std::to_string(minor) + std::to_string(revision);
}

bool IsWebAddress(std::string_view url) {
    auto startsWith = [url](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (char(std::tolower(static_cast<unsigned char>(url[i]))) != prefix[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

void ShowAboutBox(HWND owner) {
    const std::vector<WORD> t = AboutTemplate();
    AboutBox box(true);
    ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner,
                              &AboutBox::Proc, reinterpret_cast<LPARAM>(&box));
}

HWND CreateAboutBox(HWND owner) {
    const std::vector<WORD> t = AboutTemplate();
    auto* box = new AboutBox(false);
    HWND dlg = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                            reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner, &AboutBox::Proc,
                                            reinterpret_cast<LPARAM>(box));
    if (!dlg) {
        delete box;
        return nullptr;
    }
    ::ShowWindow(dlg, SW_SHOW);
    return dlg;
}

void UnhighlightAboutLink(HWND box) {
    if (AboutBox* b = BoxOf(box)) b->SetHighlight(false);
}

bool AboutLinkHighlighted(HWND box) {
    const AboutBox* b = BoxOf(box);
    return b && b->highlighted();
}

}  // namespace tavrix
