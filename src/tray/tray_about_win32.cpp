/*
 * Shows the tray program's modal about box on top of AboutFrame. Load sets the caption by service
 * mode, sizes the dialog and builds fonts from the dialog's own font. It then lays out three
 * labels and a Web and a Close button. Clicking the link or Web opens the maker's page, and Close
 * or Cancel ends the dialog.
 */
#include "tray/tray_about_win32.h"

#include "mainwin/about_box_win32.h"
#include "mainwin/about_frame_win32.h"
#include "resource.h"
#include "tray/tray_model.h"
#include "win/controls_win32.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

class TrayAboutBox : public AboutFrame {
public:
    // The service flag is used only to pick the caption.
    explicit TrayAboutBox(bool useServiceControl)
        : AboutFrame(IDC_NIMBO_ABOUT_TITLE, IDC_NIMBO_ABOUT_LINK, IDC_HAND), service_(useServiceControl) {}

    // No control box, not in the taskbar.
    void Show(HWND owner) { RunModal(owner, WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_TOOLWINDOW); }

private:
    // Copies the dialog's current font and overrides its weight and underline. A height of 0 keeps
    // the base height; otherwise the negative lfHeight asks for a character height of that many
    // pixels. Without a dialog font, the LOGFONT stays zeroed.
    Font BaseFontWith(int heightPx, int weight, bool underline) const {
        LOGFONTA lf{};
        HFONT base = reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
        if (base) ::GetObjectA(base, sizeof lf, &lf);
        if (heightPx) lf.lfHeight = -heightPx;
        lf.lfWeight = weight;
        lf.lfUnderline = underline ? TRUE : FALSE;
        return Font(::CreateFontIndirectA(&lf));
    }

    void Load() override {
        HWND dlg = hwnd_;
        ::SetWindowTextA(dlg, TrayAboutCaption(service_).c_str());
        // This is the outer size; the client rectangle read next gives the inside width used for
        // the layout.
        const int w = 320, h = 190;
        ::SetWindowPos(dlg, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        ::GetClientRect(dlg, &client);
        const int cw = client.right;
        title_ = BaseFontWith(30, FW_BOLD, false);
        link_ = BaseFontWith(0, FW_NORMAL, true);
        linkBold_ = BaseFontWith(0, FW_BOLD, true);
        Label(IDC_NIMBO_ABOUT_TITLE, "Brastel", 0, 8, 8, cw - 16, 36, title_.get());
        Label(IDC_NIMBO_ABOUT_INFO, kTrayAboutInfoLine, 0, 8, 48, cw - 16, 34, nullptr);
        Label(IDC_NIMBO_ABOUT_LINK, kMakerWebAddress, SS_NOTIFY, 8, 86, cw - 16, 18, link_.get());
        // The buttons sit 10 px above the client bottom, 16 px apart around the centre. With a
        // client width of 300, Web spans 62–142 and Close spans 158–238.
        const int bw = 80, bh = 24, top = client.bottom - bh - 10;
        win::MakeButton(dlg, {.id = IDC_NIMBO_ABOUT_WEB, .text = "&Web", .x = cw / 2 - bw - 8, .y = top, .w = bw,
                              .h = bh});
        win::MakeButton(dlg, {.id = IDC_NIMBO_ABOUT_CLOSE, .text = "&Close", .x = cw / 2 + 8, .y = top, .w = bw,
                              .h = bh, .style = BS_DEFPUSHBUTTON});
        win::CenterForm(dlg, nullptr);
    }

    // The wait cursor shows while the page opens. Messages that queued up meanwhile are dispatched
    // before the arrow comes back.
    void LaunchURL() {
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        OpenWebPage(kMakerWebAddress);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }

    void LinkClicked() override { LaunchURL(); }

    void Command(int id) override {
        switch (id) {
            case IDC_NIMBO_ABOUT_WEB: LaunchURL(); break;
            case IDC_NIMBO_ABOUT_CLOSE:
            // Escape and Close end the dialog alike, both with IDOK.
            case IDCANCEL: ::EndDialog(hwnd_, IDOK); break;
            default: break;
        }
    }

    bool service_;
    Font title_;
};

}  // namespace

std::string TrayAboutCaption(bool useServiceControl) {
    // For example, "Brastel TB  (service)".
    return std::string(kTrayTitle) + "  " + (useServiceControl ? "(service)" : "(standalone)");
}

void ShowTrayAboutBox(HWND owner, bool useServiceControl) {
    TrayAboutBox box(useServiceControl);
    box.Show(owner);
}

}  // namespace tavrix
