/*
 * Builds the about box on top of AboutFrame. Load sizes the box to its widest text, centres it on
 * its owner, sets the version caption, and places the name, tagline, link, etched panel and OK
 * button. The modal box lives on ShowAboutBox's stack; the modeless one is allocated by
 * CreateAboutBox and deletes itself in Closed. OK or Escape shows the wait cursor and starts a 50
 * ms timer whose tick closes the box, by EndDialog when modal and DestroyWindow otherwise. The
 * free functions build the caption, check a link before the shell opens it, and reach the link's
 * highlight through AboutFrame::Of.
 */
#include "mainwin/about_box_win32.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <string>

#include "mainwin/about_frame_win32.h"
#include "mainwin/main_window_rules.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

// The pixel width of text drawn in font on the window's screen, or 0 when no device context can be
// had; the old font is selected back so the DC is left as it was found.
int TextWidth(HWND window, HFONT font, const char* text) {
    const win::WindowDc dc(window);
    if (!dc) return 0;
    const HGDIOBJ old = ::SelectObject(dc.get(), font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc.get(), text, lstrlenA(text), &size);
    ::SelectObject(dc.get(), old);
    return size.cx;
}

constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
constexpr DWORD kAboutExStyle = WS_EX_TOOLWINDOW;

class AboutBox : public AboutFrame {
public:
    explicit AboutBox(bool modal) : AboutFrame(kAboutLabel2, kAboutLabel5, IDC_UPARROW), modal_(modal) {}

    void Show(HWND owner) { RunModal(owner, kAboutStyle, kAboutExStyle); }
    HWND Create(HWND owner) { return RunModeless(owner, kAboutStyle, kAboutExStyle); }

private:
    // Points in the LOGFONT height of the box's screen.
    Font MakeFont(double points, int weight, bool underline) const {
        const win::WindowDc dc(hwnd_);
        const int dpi = dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
        LOGFONTA lf{};
        // A negative height asks for the character height rather than the cell height; for
        // example, 9 points at 96 dpi give 9 * 96 / 72 = 12, so -12.
        lf.lfHeight = -int(points * dpi / 72.0 + 0.5);
        lf.lfWeight = weight;
        lf.lfUnderline = underline ? TRUE : FALSE;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpyA(lf.lfFaceName, "Arial");
        return Font(::CreateFontIndirectA(&lf));
    }

    void Load() override {
        HWND dlg = hwnd_;
        title_ = MakeFont(20.25, FW_BOLD, false);
        tagline_ = MakeFont(9, FW_BOLD, false);
        link_ = MakeFont(9, FW_NORMAL, true);
        linkBold_ = MakeFont(9, FW_BOLD, true);

        // The box is as wide as its title needs in the fonts of the day, and
        // never narrower than its design width.
        const std::string name(kMainWindowTitle);
        const int margin = win::TwipsToPixels(dlg, 120);
        int width = win::TwipsToPixels(dlg, 3840);
        // Each text's need counts both margins and both fixed frame edges, and the widest need
        // wins over the design width.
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
        Label(kAboutLabel2, name.c_str(), 0, 0, px(120), w, px(540), title_.get());
        Label(kAboutLabel7, kAboutTagline, 0, 0, px(720), w, px(300), tagline_.get());
        // SS_NOTIFY makes the label send STN_CLICKED, which the frame routes to LinkClicked.
        Label(kAboutLabel5, kMakerSiteText, SS_NOTIFY, 0, px(1080), w, px(300), link_.get());
        win::MakeControl(dlg, "STATIC", "", WS_VISIBLE | SS_ETCHEDFRAME, px(120), px(1500), w - 2 * px(120), px(720),
                         kAboutPanel);
        const int okWidth = px(855);
        win::MakeButton(dlg, {.id = kAboutOk, .text = "&OK", .x = (w - okWidth) / 2, .y = int(client.bottom) - px(540),
                              .w = okWidth, .h = px(375), .style = BS_DEFPUSHBUTTON});
    }

    void LinkClicked() override { OpenWebPage(kProductPageUrl); }

    void Command(int id) override {
        // Escape (the dialog's cancel) closes the box as OK does.
        if (id != kAboutOk && id != IDCANCEL) return;
        // While this is set, the frame's cursor handling shows the wait cursor everywhere, so the
        // hourglass holds until the timer closes the box.
        waiting_ = true;
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        ::SetTimer(hwnd_, kAboutTimer1, 50, nullptr);
    }

    INT_PTR Other(UINT msg, WPARAM wp, LPARAM) override {
        switch (msg) {
            case WM_TIMER:
                if (wp == kAboutTimer1) Close();
                return TRUE;
            // FALSE lets the dialog's default handling go on once the timer is stopped.
            case WM_DESTROY:
                ::KillTimer(hwnd_, kAboutTimer1);
                return FALSE;
            default: return FALSE;
        }
    }

    void Closed() override {
        if (!modal_) delete this;
    }

    void Close() {
        ::KillTimer(hwnd_, kAboutTimer1);
        if (modal_) ::EndDialog(hwnd_, IDOK);
        else ::DestroyWindow(hwnd_);
    }

    bool modal_;
    Font title_, tagline_;
};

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
    AboutBox box(true);
    box.Show(owner);
}

HWND CreateAboutBox(HWND owner) {
    auto* box = new AboutBox(false);
    HWND dlg = box->Create(owner);
    // A box whose window was never made is freed here.
    if (!dlg) delete box;
    return dlg;
}

void UnhighlightAboutLink(HWND box) {
    // Of yields null for a window that is not an about frame, and then nothing happens.
    if (AboutFrame* b = AboutFrame::Of(box)) b->SetHighlight(false);
}

bool AboutLinkHighlighted(HWND box) {
    const AboutFrame* b = AboutFrame::Of(box);
    return b && b->highlighted();
}

}  // namespace tavrix
