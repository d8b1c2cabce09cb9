/*
 * Shows one modal window that serves either as the key-code reference or as the tip of the day,
 * chosen once at construction. Load creates every control hidden or at a placeholder size, then
 * LoadReference or LoadTip positions, labels and shows the ones its mode uses. In reference mode
 * the More button flips between an owner-drawn key-code picture and a read-only examples text that
 * share one rectangle; in tip mode it advances core_.settings.TipNum and redisplays. The tip
 * number and the startup check box are written into core_.settings as they change, not on close.
 */
#include "editors/key_ref_win32.h"

#include <algorithm>
#include <string>

#include "editors/editor_frame_win32.h"
#include "editors/key_ref_model.h"
#include "mainwin/main_window_rules.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

constexpr COLORREF kPaleYellow = RGB(0xFF, 0xFF, 0xF0);
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 23;

// Font height in pixels from tenths of a point: pixels per inch times tenths over 720. At 96
// pixels per inch, 80 gives 11 after MulDiv's rounding and 100 gives 13; the minus sign asks for
// character height.
HFONT PointFont(HWND window, int tenthsOfPoint, bool bold) {
    const int height = -::MulDiv(tenthsOfPoint, win::TwipsToPixels(window, 1440), 720);
    return ::CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         "MS Sans Serif");
}

class KeyReference : public win::ModalDialog {
public:
    KeyReference(Core& core, HWND owner, KeyReferencePage page)
        : core_(core), owner_(owner), tipMode_(page == KeyReferencePage::TipOfTheDay) {}

    void Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU);
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return TRUE;
            // A read-only edit control asks for colours with WM_CTLCOLORSTATIC, an editable one
            // with WM_CTLCOLOREDIT, so both are caught; other controls keep default colours.
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
                if (reinterpret_cast<HWND>(lp) != text_) return FALSE;
                ::SetBkColor(reinterpret_cast<HDC>(wp), kPaleYellow);
                return reinterpret_cast<INT_PTR>(yellow_.get());
            case WM_DRAWITEM: {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
                if (item->CtlID != UINT(kKeyRefPictureId)) return FALSE;
                DrawKeyCodes(item->hDC, item->rcItem);
                return TRUE;
            }
            case WM_HELP:
                if (tipMode_) win::ShowHelp(core_, hwnd_, HELP_CONTEXT, ULONG_PTR(TipHelpContext(core_.settings.TipNum)));
                return TRUE;
            case WM_COMMAND: return Command(LOWORD(wp), HIWORD(wp));
            case WM_CLOSE: ::EndDialog(hwnd_, 0); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        win::TakeOwnerIcon(hwnd_, FindMainWindow() ? FindMainWindow() : owner_);
        yellow_.reset(::CreateSolidBrush(kPaleYellow));
        // Controls start at placeholder sizes; only OK and More are created visible, and the
        // mode's loader shows the rest it needs.
        picture_ = win::MakeControl(hwnd_, "STATIC", "", SS_OWNERDRAW, 8, 8, 10, 10, kKeyRefPictureId);
        constexpr DWORD kTextStyle = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_BORDER;
        text_ = win::MakeControl(hwnd_, "EDIT", "", kTextStyle, 8, 8, 10, 10, kKeyRefTextId);
        icon_ = win::MakeControl(hwnd_, "STATIC", "", SS_ICON, 12, 36, 32, 32, kKeyRefIconId);
        ::SendMessageA(icon_, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_INFORMATION)), 0);
        // OK (Close) is the default button: Enter presses it.
        ok_ = win::MakeControl(hwnd_, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, kButtonWidth,
                               kButtonHeight, kKeyRefOkId);
        ::SendMessageA(hwnd_, DM_SETDEFID, WPARAM(kKeyRefOkId), 0);
        more_ = win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, kButtonWidth,
                                 kButtonHeight, kKeyRefMoreId);
        check_ = win::MakeControl(hwnd_, "BUTTON", "Show tips at startup?", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 10,
                                  kButtonHeight, kKeyRefShowTipsId);
        // The text scrolls by keyboard too; it comes last in the Tab round,
        // so the dialog still opens on OK.
        ::SetWindowPos(text_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The bold 8-point font serves the reference buttons and the picture's headings and bold
        // lines.
        boldFont_.reset(PointFont(hwnd_, 80, true));
        if (tipMode_) LoadTip();
        else LoadReference();
    }

    void LoadReference() {
        ::SendMessageA(ok_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), FALSE);
        ::SendMessageA(more_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), FALSE);
        ::SetWindowTextA(text_, KeyExamplesText().c_str());
        // Picture and text share the rectangle from 8,8 to 512,348; buttons sit at y 358. OK's
        // left edge is 520-8-65 = 447; More's is 520-8-130-12 = 370, ending at 435, 12 pixels
        // short of OK.
        win::SizeClientArea(hwnd_, 520, 392);
        ::MoveWindow(picture_, 8, 8, 504, 340, FALSE);
        ::MoveWindow(text_, 8, 8, 504, 340, FALSE);
        ::MoveWindow(ok_, 520 - 8 - kButtonWidth, 358, kButtonWidth, kButtonHeight, FALSE);
        ::MoveWindow(more_, 520 - 8 - 2 * kButtonWidth - 12, 358, kButtonWidth, kButtonHeight, FALSE);
        ShowPicture(true);
        win::CenterForm(hwnd_, nullptr);
    }

    // Swaps which of the two same-sized controls shows and relabels the caption and More button;
    // pictureShown_ remembers the choice for the next toggle.
    void ShowPicture(bool picture) {
        ::ShowWindow(picture_, picture ? SW_SHOW : SW_HIDE);
        ::ShowWindow(text_, picture ? SW_HIDE : SW_SHOW);
        ::SetWindowTextA(hwnd_, picture ? "KeyCode Formatting Reference" : "KeyCode Examples");
        ::SetWindowTextA(more_, picture ? "More..." : "Reference");
        pictureShown_ = picture;
    }

    void LoadTip() {
        // Moves the stored number on before display, so the setting names the tip on screen and
        // Next Tip continues from it.
        core_.settings.TipNum = StartupTip(core_.settings.TipNum);
        ::SetWindowTextA(hwnd_, (std::string(kApplicationTitle) + " Tip of the day").c_str());
        // Outer size from twips: 6000 by 3500 twips is 400 by about 233 pixels at 96 per inch; the
        // client area read next is smaller by the frame and caption.
        const int width = win::TwipsToPixels(hwnd_, 6000), height = win::TwipsToPixels(hwnd_, 3500);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT c{};
        ::GetClientRect(hwnd_, &c);
        // The text starts at x 64, right of the icon, leaving 6 pixels on the right; the 42 below
        // covers 6 above, 6 before the buttons, 23 of button and 7 under them.
        const int textWidth = std::max<int>(0, c.right - 70), textHeight = std::max<int>(0, c.bottom - 42);
        textFont_.reset(PointFont(hwnd_, 100, false));
        ::SendMessageA(text_, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_.get()), FALSE);
        ::MoveWindow(text_, 64, 6, textWidth, textHeight, FALSE);
        ::ShowWindow(text_, SW_SHOW);
        ::ShowWindow(icon_, SW_SHOW);
        const int buttonTop = 6 + textHeight + 6;
        const int right = 64 + textWidth;
        ::SetWindowTextA(ok_, "&Close");
        ::MoveWindow(ok_, right - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight, FALSE);
        ::SetWindowTextA(more_, "&Next Tip");
        ::MoveWindow(more_, right - kButtonWidth - 24 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight, FALSE);
        const char* checkText = "Show tips at startup?";
        // Sized to fit the label: its measured width plus the check mark glyph and 8 pixels of
        // spacing.
        const int checkWidth = win::TextWidthInControl(check_, checkText) + ::GetSystemMetrics(SM_CXMENUCHECK) + 8;
        ::MoveWindow(check_, 64, buttonTop, checkWidth, kButtonHeight, FALSE);
        win::SetChecked(check_, core_.settings.useTips);
        ::ShowWindow(check_, SW_SHOW);
        ShowTip();
        win::CenterForm(hwnd_, FindMainWindow());
    }

    // Run on open and on each Next Tip; text and both help ids change together, so context help
    // points at the tip being shown.
    void ShowTip() {
        const int tip = core_.settings.TipNum;
        ::SetWindowTextA(text_, TipText(tip, kApplicationTitle).c_str());
        ::SetWindowContextHelpId(text_, DWORD(TipHelpContext(tip)));
        ::SetWindowContextHelpId(hwnd_, DWORD(TipHelpContext(tip)));
    }

    INT_PTR Command(int id, int code) {
        // kKeyRefOkId is IDCANCEL, so the OK or Close button and Esc share one id; IDOK is
        // accepted as well.
        if (id == kKeyRefOkId || id == IDOK || id == IDCANCEL) {
            ::EndDialog(hwnd_, 0);
        } else if (id == kKeyRefMoreId) {
            if (!tipMode_) {
                ShowPicture(!pictureShown_);
            } else {
                core_.settings.TipNum = NextTip(core_.settings.TipNum);
                ShowTip();
            }
        } else if (id == kKeyRefShowTipsId && code == BN_CLICKED) {
            core_.settings.useTips = win::IsChecked(check_);
        } else {
            return FALSE;
        }
        return TRUE;
    }

    // The key-code picture: a bordered white page with the two columns of
    // keys and codes, the modifier signs and the notes.
    void DrawKeyCodes(HDC dc, RECT r) const {
        ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::FrameRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::SetBkMode(dc, TRANSPARENT);
        // The DC's own font is restored at the end, so the DC goes back as it came.
        const HGDIOBJ old = ::SelectObject(dc, boldFont_.get());
        TEXTMETRICA tm{};
        ::GetTextMetricsA(dc, &tm);
        // Line spacing comes from the bold font and is used for the plain rows too.
        const int line = tm.tmHeight + 4;
        const int width = r.right - r.left;
        // Columns start at 16 pixels, 24%, half plus 8 and 74% of the width; for the 504-pixel
        // picture that is 16, 120, 260 and 372, integer division dropping fractions.
        const int columns[4] = {r.left + 16, r.left + width * 24 / 100, r.left + width / 2 + 8,
                                r.left + width * 74 / 100};
        auto out = [&](int x, int y, std::string_view s) { ::TextOutA(dc, x, y, s.data(), int(s.size())); };
        int y = r.top + 10;
        out(columns[0], y, "Key");
        out(columns[1], y, "Code");
        out(columns[2], y, "Key");
        out(columns[3], y, "Code");
        y += line;
        HGDIOBJ plain = reinterpret_cast<HGDIOBJ>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
        if (!plain) plain = ::GetStockObject(DEFAULT_GUI_FONT);
        ::SelectObject(dc, plain);
        for (const KeyCodeRow& row : KeyCodeTable()) {
            out(columns[0], y, row.leftKey);
            out(columns[1], y, row.leftCode);
            out(columns[2], y, row.rightKey);
            out(columns[3], y, row.rightCode);
            y += line;
        }
        y += 6;
        ::SelectObject(dc, boldFont_.get());
        out(columns[0], y, kModifierNote);
        y += line + 4;
        ::SelectObject(dc, plain);
        for (std::string_view note : {kRepeatNote, kLiteralNote}) {
            // Each note wraps within the span from the first column to 16 pixels short of the
            // right edge; DrawTextA returns the height used, which moves y past the wrapped lines.
            RECT box{columns[0], y, r.right - 16, r.bottom - 4};
            const int used = ::DrawTextA(dc, note.data(), int(note.size()), &box, DT_WORDBREAK | DT_NOPREFIX);
            y += used + 4;
        }
        ::SelectObject(dc, old);
    }

    Core& core_;
    HWND owner_;
    bool tipMode_;
    // Starts true to match the picture LoadReference shows first; unused in tip mode.
    bool pictureShown_ = true;
    HWND picture_ = nullptr;
    HWND text_ = nullptr;
    HWND icon_ = nullptr;
    HWND ok_ = nullptr;
    HWND more_ = nullptr;
    HWND check_ = nullptr;
    // Fonts and brush are kept here because controls and the DC only borrow them; textFont_ is
    // made only in tip mode.
    win::UniqueFont textFont_;
    win::UniqueFont boldFont_;
    win::UniqueBrush yellow_;
};

}  // namespace

void ShowKeyReference(Core& core, HWND owner, KeyReferencePage page) {
    KeyReference reference(core, owner, page);
    reference.Show();
}

}  // namespace tavrix
