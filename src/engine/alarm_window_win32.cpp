/*
 * Hosts the alarm session in a Win32 window: AlarmWindow forwards to Impl, which creates a
 * captioned popup under a hidden owner, builds an AlarmSession and serves as its AlarmView, so the
 * session decides and the window arranges, draws and closes on request. Messages go from Proc to
 * Handle; timer ticks and button clicks go to the session, and every close reaches QueryUnload
 * before the window is destroyed. The model gives sizes in twips, and this code divides them by
 * twips per pixel. Show can also run a local modal loop that lasts until the window is gone, and
 * each paint records the text it drew.
 */
#include "engine/alarm_window_win32.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

using win::UniqueFont;
using win::UniqueIcon;

// Both timers run at the same tickMs_ interval set in Open; Handle tells them apart by id and
// passes each to its own session handler.
constexpr UINT_PTR kTimer1 = 1;  // flash and sound repeat
constexpr UINT_PTR kTimer2 = 2;  // closing by time
// Shared by CreateWindowExA in Open and AdjustWindowRectEx in Arrange, so the measured non-client
// height matches the window that was actually created.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_CLIPCHILDREN;
constexpr const char* kDefaultFont = kAlarmDefaultFont;
constexpr int kDefaultFontSize = kAlarmDefaultFontSize;
// Twips: at the default 15 twips per pixel the picture sits at 8 pixels and is 36 pixels square.
constexpr long kPictureAt = 120;
constexpr long kPictureSize = 540;
constexpr long kMuteHeight = 345;

// The height is negative so CreateFontA matches character height rather than cell height; at 96
// dpi, 12 points gives -MulDiv(12, 96, 72) = -16. Without a screen DC, 96 dpi is assumed.
UniqueFont MakeFont(const std::string& name, int points, bool bold) {
    const win::WindowDc screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return UniqueFont(::CreateFontA(-::MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                    FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, name.c_str()));
}

// Text sizes in the window's font, in twips.
class DcMeasure : public AlarmTextMeasure {
public:
    DcMeasure(HDC dc, long twipsPerPixel) : dc_(dc), tpp_(twipsPerPixel) {}
    long LineWidth(std::string_view line) const override {
        SIZE s{};
        // An empty line or a failed measurement counts as zero width, so it never widens the
        // window.
        if (line.empty() || !::GetTextExtentPoint32A(dc_, line.data(), int(line.size()), &s)) return 0;
        return s.cx * tpp_;
    }
    long LineHeight() const override {
        // The height of "9" in pixels times twips per pixel; a 16-pixel line at 15 tpp gives 240
        // twips.
        SIZE s{};
        ::GetTextExtentPoint32A(dc_, "9", 1, &s);
        return s.cy * tpp_;
    }

private:
    HDC dc_;
    long tpp_;
};

// A memory DC with a font selected, for measuring outside WM_PAINT.
class FontDc {
public:
    // With no font the DC keeps its default font, so measurements then use that font.
    explicit FontDc(HFONT font) : dc_(::CreateCompatibleDC(nullptr)) {
        if (dc_ && font) old_ = ::SelectObject(dc_.get(), font);
    }
    // The font goes back out before the DC is deleted.
    ~FontDc() {
        if (dc_ && old_) ::SelectObject(dc_.get(), old_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC get() const { return dc_.get(); }

private:
    win::UniqueCreatedDc dc_;
    HGDIOBJ old_ = nullptr;
};

// Compares the last four characters ignoring case, so "Bell.Ico" matches; a path shorter than four
// characters never matches.
bool EndsWithIco(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(::toupper(static_cast<unsigned char>(c)));
    return tail == ".ICO";
}

}  // namespace

bool WinmmAlarmSound::Play(const std::string& path) {
    // SND_NODEFAULT makes a missing file play nothing, and the failure reaches the session as
    // false.
    return ::PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP) != FALSE;
}
// A null name stops the sound this process is playing asynchronously.
void WinmmAlarmSound::Stop() { ::PlaySoundA(nullptr, nullptr, 0); }
void WinmmAlarmSound::Beep() { ::MessageBeep(MB_OK); }

class AlarmWindow::Impl : public AlarmView {
public:
    Impl(AlarmSound& sound, UINT tickMs) : sound_(sound), tickMs_(tickMs) {}
    // A window still open when the host goes away is closed through the session first, as any
    // close is; the owner is destroyed last because it owns the window.
    ~Impl() override {
        if (hwnd_ && session_) session_->QueryUnload();
        if (hwnd_) ::DestroyWindow(hwnd_);
        if (owner_) ::DestroyWindow(owner_);
    }

    // `disable` is the window kept disabled during the modal run. Another event's alarm returns
    // before RunModal, so no second modal loop is started, and if Open fails nothing runs modally.
    void Show(Core& core, bool modal, HWND disable) {
        if (hwnd_) {
            // One window, and it stays with its own alarm: another event's
            // alarm is logged as not shown rather than taking it over.
            if (session_ && session_->event() != EventIdOf(core, core.gAlarmIndex)) {
                session_->LogNotShown(core.gAlarmIndex);
                return;
            }
            ::SetForegroundWindow(hwnd_);
        } else if (!Open(core)) {
            return;
        }
        if (modal) RunModal(core, disable);
    }

    HWND hwnd() const { return hwnd_; }
    std::string painted() const { return painted_; }

    // ---- AlarmView -----------------------------------------------------------
    void Arrange() override {
        const AlarmLookParts& look = session_->look();
        // A look size of 0 or less means the default of 12.
        fontSize_ = look.fontSize > 0 ? look.fontSize : kDefaultFontSize;
        font_ = MakeFont(look.fontName.empty() ? kDefaultFont : look.fontName, fontSize_, true);
        // If the named font cannot be created, both name and size fall back, so the fontSize_
        // passed to SizeAlarmWindow matches the font in use.
        if (!font_) {
            fontSize_ = kDefaultFontSize;
            font_ = MakeFont(kDefaultFont, fontSize_, true);
        }
        const AlarmColour colour = DecodeAlarmColour(look.colour);
        // System colours are looked up at each Arrange, so the text follows the current scheme.
        textColour_ = colour.system ? ::GetSysColor(colour.systemIndex) : COLORREF(colour.rgb);

        AlarmFrame frame;
        frame.twipsPerPixel = tpp_;
        frame.screenWidth = ::GetSystemMetrics(SM_CXSCREEN) * tpp_;
        frame.screenHeight = ::GetSystemMetrics(SM_CYSCREEN) * tpp_;
        // Adjusting an empty rectangle leaves only the caption and frame, which times tpp_ gives
        // nonClientHeight in twips.
        RECT nc{0, 0, 0, 0};
        ::AdjustWindowRectEx(&nc, kStyle, FALSE, WS_EX_DLGMODALFRAME);
        frame.nonClientHeight = (nc.bottom - nc.top) * tpp_;
        // Room for Mute is kept only when the wave is on and fldWaveDir is not empty.
        const bool muteRoom = session_->WaveOn() && !session_->Field(fldWaveDir).empty();
        {
            // The scope takes the font back out of the memory DC as soon as measuring ends.
            FontDc dc(font_.get());
            geometry_ = SizeAlarmWindow(session_->message(), DcMeasure(dc.get(), tpp_), frame, session_->iconShown(),
                                        fontSize_, muteRoom, runner_);
        }

        ::SetWindowTextA(hwnd_, session_->Field(fldDescription).c_str());
        // Twips become pixels by integer division, which truncates; 4500 twips at 15 tpp gives 300
        // pixels.
        const int width = int(geometry_.width / tpp_);
        const int height = int(geometry_.height / tpp_);
        const int top = int(geometry_.buttonTop / tpp_);
        ::MoveWindow(close_, int(geometry_.closeLeft / tpp_), top, int(945 / tpp_), int(350 / tpp_), FALSE);
        ::MoveWindow(mute_, int(geometry_.muteLeft / tpp_), top, int(900 / tpp_), int(kMuteHeight / tpp_), FALSE);
        ::ShowWindow(picture_, session_->iconShown() ? SW_SHOW : SW_HIDE);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::CenterForm(hwnd_, hwnd_);
    }
    void ShowMute() override { ::ShowWindow(mute_, SW_SHOW); }
    void EnableMute() override { ::EnableWindow(mute_, TRUE); }
    void MakeTopmost() override {
        ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void DrawIcon() override {
        const std::string path = session_->IconPath();
        // An .ico path is loaded directly from the file; any other path is treated as a file that
        // holds icons, and its first icon is extracted.
        if (EndsWithIco(path)) {
            icon_.reset(static_cast<HICON>(::LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE)));
        } else {
            HICON large = nullptr;
            HICON little = nullptr;
            ::ExtractIconExA(path.c_str(), 0, &large, &little, 1);
            UniqueIcon big(large);
            UniqueIcon smallOne(little);
            // The large icon wins; whichever handle is not kept is destroyed when its holder
            // leaves scope.
            icon_ = big ? std::move(big) : std::move(smallOne);
        }
        ::InvalidateRect(picture_, nullptr, TRUE);
    }
    void FlashCaption() override { ::FlashWindow(hwnd_, TRUE); }
    void StopTimers() override {
        ::KillTimer(hwnd_, kTimer1);
        ::KillTimer(hwnd_, kTimer2);
    }
    void Close() override {
        // The message is sent, not posted, so QueryUnload and DestroyWindow have run before Close
        // returns and hwnd_ is already null.
        if (hwnd_) ::SendMessageA(hwnd_, WM_CLOSE, 0, 0);
    }

private:
    bool Open(Core& core) {
        if (!Register()) return false;
        // The hidden owner is created once and reused by every later opening.
        if (!owner_) owner_ = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, Instance(), nullptr);
        runner_ = core.mode.isRunner;
        // Clamped to at least 1 because every twips-to-pixels conversion divides by tpp_.
        tpp_ = std::max(1L, long(core.system.gTwipsPerPixelX));
        // Clears what the previous opening drew and loaded.
        painted_.clear();
        icon_.reset();
        // The owner keeps the window out of the taskbar without a tool caption.
        hwnd_ = ::CreateWindowExA(WS_EX_DLGMODALFRAME, kAlarmWindowClass, "", kStyle, 0, 0, 200, 100, owner_,
                                  nullptr, Instance(), this);
        if (!hwnd_) return false;
        // Assigning here is what destroys the previous opening's session, which was kept alive
        // after its window died.
        session_ = std::make_unique<AlarmSession>(core, sound_, *this);
        // Runs after the window and its controls exist, because the session may call the view
        // while loading. On failure no timers are started and the window is not shown.
        if (!session_->Load()) {
            // The session has been through its close already.
            if (hwnd_) ::DestroyWindow(hwnd_);
            return false;
        }
        ::SetTimer(hwnd_, kTimer1, tickMs_, nullptr);
        ::SetTimer(hwnd_, kTimer2, tickMs_, nullptr);
        ::ShowWindow(hwnd_, SW_SHOW);
        ::SetForegroundWindow(hwnd_);
        ::SetFocus(close_);
        ::UpdateWindow(hwnd_);
        return true;
    }

    void RunModal(Core& core, HWND disable) {
        // EnableWindow returns zero when the window had been enabled, so reenable is true only
        // when this call disabled it, and only that is undone afterwards.
        const bool reenable = disable && ::IsWindowEnabled(disable) && !::EnableWindow(disable, FALSE);
        MSG msg;
        while (hwnd_) {
            const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
            // GetMessage returns -1 on error and 0 on WM_QUIT; either ends this loop.
            if (got <= 0) {
                // The quit belongs to the loop further out.
                if (got == 0) ::PostQuitMessage(int(msg.wParam));
                break;
            }
            // The buttons' subclass asks for all keys, so Enter, Esc and Tab get past
            // IsDialogMessageA to ButtonProc.
            if (!::IsDialogMessageA(hwnd_, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            // When the program is exiting, the window closes itself; Close nulls hwnd_, which ends
            // the loop.
            if (core.gExiting && hwnd_) Close();
        }
        if (reenable) ::EnableWindow(disable, TRUE);
    }

    static HINSTANCE Instance() { return ::GetModuleHandleA(nullptr); }

    static bool Register() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // The class is registered once per process; later openings reuse it.
        if (::GetClassInfoExA(Instance(), kAlarmWindowClass, &wc)) return true;
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Impl::Proc;
        wc.hInstance = Instance();
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        // A system colour index plus one is the standard way to use a system colour as the class
        // brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kAlarmWindowClass;
        return ::RegisterClassExA(&wc) != 0;
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        // WM_NCCREATE is the first message that carries the create parameters; storing the Impl
        // and hwnd_ here lets WM_CREATE reach CreateControls. Messages that arrive before it go to
        // DefWindowProcA.
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
            ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->hwnd_ = hwnd;
        }
        auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
        return self->Handle(hwnd, msg, wp, lp);
    }

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CREATE: CreateControls(hwnd); return 0;
            case WM_PAINT: Paint(hwnd); return 0;
            case WM_DRAWITEM: {
                auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
                // The icon is drawn at 32x32 pixels; without an icon the picture stays blank, but
                // the item still counts as drawn.
                if (item->CtlID == UINT(kAlarmPictureId) && icon_)
                    ::DrawIconEx(item->hDC, 0, 0, icon_.get(), 32, 32, 0, nullptr, DI_NORMAL);
                return TRUE;
            }
            case WM_TIMER:
                if (session_ && wp == kTimer1) session_->Timer1();
                else if (session_ && wp == kTimer2) session_->Timer2();
                return 0;
            case WM_COMMAND:
                // Only clicks go to the session; other notifications fall through to
                // DefWindowProcA.
                if (!session_ || HIWORD(wp) != BN_CLICKED) break;
                if (LOWORD(wp) == kAlarmCloseId) session_->CloseClicked();
                else if (LOWORD(wp) == kAlarmMuteId) session_->MuteClicked();
                return 0;
            case WM_ACTIVATE:
                // The keys go back to the button that had them.
                if (LOWORD(wp) == WA_INACTIVE) {
                    // Remembers which button had the keys when the window lost activation, so
                    // activation can give them back.
                    if (HWND focus = ::GetFocus(); focus == close_ || focus == mute_) focused_ = focus;
                } else {
                    FocusButton(focused_);
                }
                return 0;
            case WM_SETFOCUS: FocusButton(focused_); return 0;
            case WM_CLOSE:
                // Any WM_CLOSE, including the one sent by Close, passes through QueryUnload before
                // the window is destroyed.
                if (session_) session_->QueryUnload();
                ::DestroyWindow(hwnd);
                return 0;
            case WM_NCDESTROY:
                // The session stays until the next opening: its handlers may
                // still be on the stack.
                ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
                hwnd_ = nullptr;
                close_ = mute_ = picture_ = focused_ = nullptr;
                break;
            default: break;
        }
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }

    void CreateControls(HWND hwnd) {
        // Button captions use the default face at 8 points, normal weight.
        buttonFont_ = MakeFont(kDefaultFont, 8, false);
        const int pictureAt = int(kPictureAt / tpp_);
        const int pictureSize = int(kPictureSize / tpp_);
        picture_ = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_OWNERDRAW, pictureAt, pictureAt, pictureSize,
                                     pictureSize, hwnd, reinterpret_cast<HMENU>(INT_PTR(kAlarmPictureId)), Instance(),
                                     nullptr);
        // These pixel sizes hold only until Arrange moves and sizes the buttons from the geometry.
        close_ = ::CreateWindowExA(0, "BUTTON", "Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                   63, 23, hwnd, reinterpret_cast<HMENU>(INT_PTR(kAlarmCloseId)), Instance(), nullptr);
        // Hidden and disabled until there is a sound to mute; the default button.
        mute_ = ::CreateWindowExA(0, "BUTTON", "Mute ", WS_CHILD | WS_TABSTOP | WS_DISABLED | BS_DEFPUSHBUTTON, 0, 0,
                                  60, 23, hwnd, reinterpret_cast<HMENU>(INT_PTR(kAlarmMuteId)), Instance(), nullptr);
        // Subclass id 1, with this Impl passed as data so ButtonProc can reach it.
        for (HWND button : {close_, mute_}) {
            if (button && buttonFont_) ::SendMessageA(button, WM_SETFONT, WPARAM(buttonFont_.get()), FALSE);
            ::SetWindowSubclass(button, &Impl::ButtonProc, 1, reinterpret_cast<DWORD_PTR>(this));
        }
        focused_ = close_;
    }

    // Close, or the other button when it can take the keys.
    void FocusButton(HWND button) {
        // Falls back to Close when the requested button is missing, hidden or disabled, as Mute is
        // before there is a sound.
        if (!button || !::IsWindowVisible(button) || !::IsWindowEnabled(button)) button = close_;
        if (button) ::SetFocus(button);
    }

    // The window is no dialog and the program's loops pass it no dialog
    // keys, so its buttons take them as a dialog's would: Enter presses the
    // focused button, Esc presses Close, Tab goes to the other button. The
    // press is posted, since it may close the window under the button.
    static LRESULT CALLBACK ButtonProc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
        auto* self = reinterpret_cast<Impl*>(data);
        const bool dialogKey = wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_TAB;
        switch (msg) {
            // DLGC_WANTALLKEYS keeps IsDialogMessageA from taking Enter, Esc and Tab, so they
            // arrive here as WM_KEYDOWN.
            case WM_GETDLGCODE: return ::DefSubclassProc(button, msg, wp, lp) | DLGC_WANTALLKEYS;
            case WM_CHAR:
                // The characters produced by those keys are swallowed so they cause no second
                // action.
                if (wp == '\r' || wp == 27 || wp == '\t') return 0;
                break;
            case WM_KEYDOWN:
                // Once the window is gone, keys get the button's default handling.
                if (!dialogKey || !self->hwnd_) break;
                if (wp == VK_TAB) {
                    self->FocusButton(button == self->close_ ? self->mute_ : self->close_);
                } else {
                    HWND pressed = wp == VK_ESCAPE ? self->close_ : button;
                    ::PostMessageA(self->hwnd_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(pressed), BN_CLICKED),
                                   reinterpret_cast<LPARAM>(pressed));
                }
                return 0;
            // The subclass is removed as its button is destroyed.
            case WM_NCDESTROY: ::RemoveWindowSubclass(button, &Impl::ButtonProc, 1); break;
            default: break;
        }
        return ::DefSubclassProc(button, msg, wp, lp);
    }

    void Paint(HWND hwnd) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        if (session_ && dc) {
            HGDIOBJ old = font_ ? ::SelectObject(dc, font_.get()) : nullptr;
            ::SetTextColor(dc, textColour_);
            ::SetBkMode(dc, TRANSPARENT);
            RECT window{};
            ::GetWindowRect(hwnd, &window);
            // The layout is recomputed at each paint from the window's current width, using the
            // left margin from the last Arrange.
            const AlarmTextLayout layout = LayoutAlarmText(session_->message(), DcMeasure(dc, tpp_),
                                                           (window.right - window.left) * tpp_,
                                                           geometry_.leftMargin, runner_);
            std::string drawn;
            long lastY = kAlarmTextTop;
            for (const AlarmPiece& p : layout.pieces) {
                // A piece that fails to draw is skipped and left out of the record.
                if (!::TextOutA(dc, int(p.x / tpp_), int(p.y / tpp_), p.text.c_str(), int(p.text.size()))) continue;
                // Pieces with the same y are joined directly, and a change of y starts a new line;
                // pieces at y 90, 90 and 330 holding "a", "b" and "c" record "ab\r\nc".
                if (p.y != lastY && !drawn.empty()) drawn += "\r\n";
                lastY = p.y;
                drawn += p.text;
            }
            // This record is what LastPaintedText returns.
            painted_ = drawn;
            if (old) ::SelectObject(dc, old);
        }
        ::EndPaint(hwnd, &ps);
    }

    AlarmSound& sound_;
    UINT tickMs_;
    HWND owner_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND close_ = nullptr;
    HWND mute_ = nullptr;
    HWND picture_ = nullptr;
    HWND focused_ = nullptr;  // the button that had the keys when the window was left
    std::unique_ptr<AlarmSession> session_;
    UniqueFont font_;
    UniqueFont buttonFont_;
    UniqueIcon icon_;
    COLORREF textColour_ = 0;
    int fontSize_ = kDefaultFontSize;
    long tpp_ = 15;
    bool runner_ = false;
    AlarmGeometry geometry_;
    std::string painted_;
};

AlarmWindow::AlarmWindow(AlarmSound& sound, UINT tickMs) : impl_(std::make_unique<Impl>(sound, tickMs)) {}
AlarmWindow::~AlarmWindow() = default;

void AlarmWindow::Show(Core& core, bool modal, HWND owner) { impl_->Show(core, modal, owner); }
// True from the window's creation until its WM_NCDESTROY.
bool AlarmWindow::IsOpen() const { return impl_->hwnd() != nullptr; }
HWND AlarmWindow::window() const { return impl_->hwnd(); }
std::string AlarmWindow::LastPaintedText() const { return impl_->painted(); }

}  // namespace tavrix
