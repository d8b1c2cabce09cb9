#include "mainwin/main_window_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_model.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/path_routines.h"
#include "core/runner_start_stop.h"
#include "core/scheduler_tick.h"
#include "core/wait_seconds.h"
#include "mainwin/accelerator_filter.h"
#include "mainwin/event_list_win32.h"
#include "mainwin/main_window_geometry.h"
#include "mainwin/main_window_rules.h"
#include "mainwin/security_state.h"
#include "mainwin/status_pane_win32.h"
#include "mainwin/tray_icon_win32.h"
#include "mainwin/toolbar_win32.h"
#include "resource.h"
#include "win/end_session_win32.h"
#include "win/handles.h"
#include "win/runner_host_win32.h"

namespace tavrix {
namespace {

constexpr UINT kMsgFirstActivation = WM_APP + 10;
constexpr UINT kMsgAskPassword = WM_APP + 11;
constexpr UINT kMsgDeferredClose = WM_APP + 12;

constexpr UINT kHelpContext = 1;   // HELP_CONTEXT
constexpr UINT kHelpQuit = 2;      // HELP_QUIT
constexpr UINT kHelpContents = 3;  // HELP_CONTENTS

// Colours of the form, as &HBBGGRR.
constexpr COLORREF kBarGrey = 0xE0E0E0;
constexpr COLORREF kHelpBarBack = 0xFFFFC0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kErrorRed = 0x0000FF;

// The runner's start-up modes (LoadOpt) by their menu items; a mode without
// an item of its own shows as "Don't Load".
struct StartupModeItem {
    int menuId;
    int mode;
};
constexpr StartupModeItem kStartupModeItems[] = {
    {IDM_RUNNER_DONT_LOAD, 0}, {IDM_RUNNER_LOAD_AT_STARTUP, 1}, {IDM_RUNNER_LOAD_AS_SERVICE, 2}};

// The three buttons under the menu, in the order of the layout's command1.
constexpr int kCommandButtons[] = {IDC_EDIT_EVENT_BUTTON, IDC_RUN_NOW_BUTTON, IDC_EXIT_BUTTON};

int StartupModeItemFor(int mode) {
    for (const StartupModeItem& item : kStartupModeItems)
        if (item.mode == mode) return item.menuId;
    return IDM_RUNNER_DONT_LOAD;
}

class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

class MainWindow;

// The tick's window side.
class MainTickParts : public CoreTickParts {
public:
    MainTickParts(MainWindow& window, DueScanServices& dueScan) : CoreTickParts(dueScan), window_(window) {}
    void ProcessTerminationQueue(Core& core) override;
    void CheckMissedEvents(Core& core) override;
    std::string StatusText() override;
    void SetStatusText(const std::string& text) override;
    void CheckTrayIcon(Core& core) override;
    void SetClockText(const std::string& text) override;
    void RefreshAfterReload(Core& core) override;
    void SendWaitingNotices(Core& core) override;

private:
    MainWindow& window_;
};

class MainWindow {
public:
    MainWindow(Core& core, const MainWindowOptions& options)
        : core_(core), options_(options), tick_(*this, *options.dueScan) {}
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static MainWindow* From(HWND hwnd) {
        return reinterpret_cast<MainWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }

    // Counts the handlers running on this window. A close accepted while one
    // runs (a nested message pump: a running event, a dialog, a question) is
    // carried out when the outermost one returns; the last scope frees the
    // object once the window is gone.
    class DispatchScope {
    public:
        explicit DispatchScope(MainWindow* w) : w_(w) { ++w_->depth_; }
        ~DispatchScope() {
            if (w_->depth_ == 1) w_->AfterDispatch();
            if (--w_->depth_ == 0 && w_->destroyed_) delete w_;
        }
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

    private:
        MainWindow* w_;
    };

    static HWND Create(Core& core, const MainWindowOptions& options);
    void ForceClose();
    // The running event's own exit: nothing to ask, carried out once the run is over.
    void ExitAfterTheRun() { RequestClose(CloseReason::FromCode, false); }
    void ApplySecurityNow() { ApplySecurity(); }
    // What a command does now. Until the lock state has been applied (at
    // creation) every command the lock governs is refused.
    CommandVerdict Verdict(int id) const {
        if (!lockApplied_ && LockGoverns(id)) return CommandVerdict::Refuse;
        return JudgeCommand(core_, id);
    }

    std::string Text(int id) const;
    void SetText(int id, std::string_view text);
    void CheckTrayIcon();
    const MainWindowHooks& hooks() const { return hooks_; }
    const MainWindowOptions& options() const { return options_; }
    bool loading() const { return mLoading; }

private:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void CreateChildren();
    void Layout();
    void OnSize(WPARAM kind);
    void OnFirstActivation();
    void OnCommand(int id);
    void OnTray(LPARAM mouse);
    void OnPaneMouse(int id, UINT mouse);
    void OnPaneTextChanged(int id);
    long ErrorLinesAt(long width) const;
    void OnAskPassword();
    void TellLockHasNoWayOut();
    void Load();
    void Show();
    void OnEndSession();
    void RequestClose(CloseReason reason, bool userExit);
    void AcceptClose(CloseReason reason);
    void AfterDispatch();
    bool Quiet() const;
    void CarryOutClose();
    void Unload();
    void NotifySystemEvent(std::string_view what, const std::function<void()>& send);
    std::optional<StoredPlacement> NormalPlacement() const;

    void Restore();
    bool RunnerProgramPresent() const;
    bool ExitToRunnerOffered() const;
    void Exit();
    void RunNow();
    bool ShowDialog(MainDialog dialog);
    void ShowBusyDialog(MainDialog dialog);
    void ApplySecurity();
    void ApplyLockToControls(const SecurityView& view);
    void SetMainWindowShown(bool show);
    void Secure();
    void EnterPassword(bool makeVisible);
    void Unlock();
    void Prompts(MainDialog face);
    void ShowHelp(UINT command, unsigned long data);
    void Command(int id);
    void Pump();
    bool Ask(const PromptRequest& request);
    void ShowPopup(int position);
    void SetActivityBold(bool bold);
    void ArmTimer();
    void SetCheck(int id, bool checked);
    void ShowStatusHelp();
    void LoadStep(const std::function<void()>& step);

    bool TranslateKey(MSG& msg);
    bool NavigateByKey(const MSG& msg);
    HWND ButtonWithMnemonic(char typed) const;
    HWND FocusTarget() const;
    void OnActivate(WPARAM wp);
    static LRESULT CALLBACK KeyHook(int code, WPARAM wp, LPARAM lp);

    Core& core_;
    MainWindowOptions options_;
    const MainWindowHooks& hooks_ = options_.hooks;
    MainTickParts tick_;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    win::UniqueMenu popups_;
    std::vector<AcceleratorKey> accelerators_;
    HHOOK keyHook_ = nullptr;
    win::UniqueFont boldFont_;
    HFONT font_ = nullptr;
    long lineHeight_ = 13;
    long errorLines_ = 1;
    UINT taskbarCreated_ = 0;
    HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left

    int depth_ = 0;
    bool destroyed_ = false;
    std::optional<CloseReason> closePending_;
    bool closeAsking_ = false;
    // A close request that came while a modal dialog was open: its reason
    // and whether the user chose Exit.
    std::optional<std::pair<CloseReason, bool>> closeWaiting_;
    // From the save at close to the window's end: the last notice pumps, and a
    // second close arriving then must not start the close over again.
    bool closing_ = false;
    // Once a close is accepted no new due scan may start under it.
    std::optional<BusyGuard> closeHold_;

    bool mUserExit = false;
    bool handOverAnnounced_ = false;  // by a starting runner, for the close it posts next
    bool mLoading = false;
    bool mActivated = false;
    bool mResizing = false;
    bool loadHourglass_ = false;
    int hourglass_ = 0;
    bool inMenuLoop_ = false;
    bool passwordAskPosted_ = false;
    bool lockApplied_ = false;
    win::EndSessionGate endSession_;
    bool mWindowHidden = false;  // hidden because the lock does not let it show

    static MainWindow* keyTarget_;
};

MainWindow* MainWindow::keyTarget_ = nullptr;

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoA(monitor, &info)) {
        const RECT& w = info.rcWork;
        auto* areas = reinterpret_cast<std::vector<PixelRect>*>(data);
        const PixelRect area{w.left, w.top, w.right, w.bottom};
        if (info.dwFlags & MONITORINFOF_PRIMARY) areas->insert(areas->begin(), area);
        else areas->push_back(area);
    }
    return TRUE;
}

class Hourglass {
public:
    explicit Hourglass(int& count) : count_(count) {
        ++count_;
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    }
    ~Hourglass() {
        if (--count_ == 0) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    int& count_;
};

// --- the tick's window side ---

void MainTickParts::ProcessTerminationQueue(Core&) {
    if (window_.hooks().processTerminationQueue) window_.hooks().processTerminationQueue();
}
void MainTickParts::CheckMissedEvents(Core&) {
    if (window_.hooks().checkMissedEvents) window_.hooks().checkMissedEvents();
}
void MainTickParts::SendWaitingNotices(Core&) {
    if (window_.hooks().sendWaitingNotices) window_.hooks().sendWaitingNotices();
}
std::string MainTickParts::StatusText() { return window_.Text(IDC_ACTIVITY_LINE); }
void MainTickParts::SetStatusText(const std::string& text) { window_.SetText(IDC_ACTIVITY_LINE, text); }
void MainTickParts::CheckTrayIcon(Core&) { window_.CheckTrayIcon(); }
void MainTickParts::SetClockText(const std::string& text) { window_.SetText(IDC_DATE_TIME_BOX, text); }
void MainTickParts::RefreshAfterReload(Core& core) {
    if (window_.hooks().refreshEventList) window_.hooks().refreshEventList();
    window_.SetText(IDC_FILE_NAME_BOX, " " + core.settings.DataFileName);
}

// --- the window ---

MainWindow::~MainWindow() {
    if (keyHook_) ::UnhookWindowsHookEx(keyHook_);
    if (keyTarget_ == this) keyTarget_ = nullptr;
}

LRESULT CALLBACK MainWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    MainWindow* self = From(hwnd);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    DispatchScope scope(self);
    try {
        return self->Handle(msg, wp, lp);
    } catch (const std::exception& e) {
        // Nothing may escape into the system's dispatcher.
        self->core_.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), "frmEvent");
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
        TrayIconRestore(core_, hwnd_, icon_, Text(IDC_ACTIVITY_LINE));
        return 0;
    }
    static const UINT runnerTakingOver = ::RegisterWindowMessageA(kMainProgramStoppingMessage);
    if (runnerTakingOver != 0 && msg == runnerTakingOver) {
        // Any program can post it; only our own runner's counts.
        if (win::ProcessRunsProgram(wp, core_.gAppDir + "wexlo.exe")) {
            core_.startup.gRunnerTakingOver = true;
            handOverAnnounced_ = true;
        }
        return 0;
    }
    switch (msg) {
        case WM_CREATE:
            CreateChildren();
            core_.svc.showStatus = [this](const std::string& text) { SetText(IDC_ACTIVITY_LINE, text); };
            if (options_.created) options_.created(hwnd_);
            // Before any posted or sent command can be handled; the window's
            // own state (minimised, hidden) follows at the first activation.
            ApplyLockToControls(MakeSecurityView(core_));
            lockApplied_ = true;
            return 0;
        case WM_GETMINMAXINFO: {
            const PixelSize minimum = MinimumWindowSize({core_.system.gTwipsPerPixelX, core_.system.gTwipsPerPixelY});
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            info->ptMinTrackSize = POINT{minimum.width, minimum.height};
            return 0;
        }
        case WM_SIZE: OnSize(wp); return 0;
        case WM_CLOSE:
            // The close a starting runner announced is no user's: it asks nothing.
            RequestClose(std::exchange(handOverAnnounced_, false) ? CloseReason::HandOver : CloseReason::Other,
                         mUserExit);
            return 0;
        case WM_ENABLE:
            if (wp && closeWaiting_) ::PostMessageA(hwnd_, kMsgDeferredClose, 0, 0);
            return 0;
        case kMsgDeferredClose:
            if (closeWaiting_ && ::IsWindowEnabled(hwnd_)) {
                const auto [reason, userExit] = *std::exchange(closeWaiting_, std::nullopt);
                RequestClose(reason, userExit);
            }
            return 0;
        case WM_QUERYENDSESSION:
            endSession_.Queried(lp);
            return TRUE;
        case WM_ENDSESSION:
            if (endSession_.Ends(wp, lp)) OnEndSession();
            return 0;
        case WM_COMMAND:
            if (lp == 0 || HIWORD(wp) == BN_CLICKED) OnCommand(LOWORD(wp));
            return 0;
        case WM_TIMER:
            if (wp == IDC_SCAN_TIMER) SchedulerTick(core_, tick_);
            return 0;
        case WM_MOUSEMOVE:
            SetText(IDC_HELP_BAR, "");
            SetActivityBold(false);
            if (hooks_.clearBar) hooks_.clearBar(-1);
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && (loadHourglass_ || hourglass_ > 0)) {
                ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_ACTIVATE: OnActivate(wp); return 0;
        case WM_SETFOCUS:
            // The frame itself takes no keys a user can see; its control does.
            if (HWND target = FocusTarget()) ::SetFocus(target);
            return 0;
        case WM_ENTERMENULOOP: inMenuLoop_ = true; return 0;
        case WM_EXITMENULOOP: inMenuLoop_ = false; return 0;
        case kTrayCallbackMessage: OnTray(lp); return 0;
        case kPaneMouseMessage: OnPaneMouse(int(wp), UINT(lp)); return 0;
        case kPaneTextChanged: OnPaneTextChanged(int(wp)); return 0;
        case kMsgFirstActivation: OnFirstActivation(); return 0;
        case kMsgAskPassword:
            if (wp == 1) EnterPassword(false);
            else OnAskPassword();
            return 0;
        case WM_DESTROY:
            ::KillTimer(hwnd_, IDC_SCAN_TIMER);
            core_.svc.showStatus = nullptr;
            if (core_.mainWindow.gTrayIconShown) TrayIconRemove(core_, hwnd_);
            return 0;
        case WM_NCDESTROY:
            ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
            destroyed_ = true;
            closeHold_.reset();
            break;
        default: break;
    }
    return ::DefWindowProcA(hwnd_, msg, wp, lp);
}

std::string MainWindow::Text(int id) const {
    HWND child = ::GetDlgItem(hwnd_, id);
    const int length = child ? ::GetWindowTextLengthA(child) : 0;
    if (length <= 0) return "";
    std::string text(std::size_t(length) + 1, '\0');
    ::GetWindowTextA(child, text.data(), length + 1);
    text.resize(std::size_t(length));
    return text;
}

void MainWindow::SetText(int id, std::string_view text) {
    if (Text(id) == text) return;  // no repaint, no flicker while the pointer moves
    HWND child = ::GetDlgItem(hwnd_, id);
    if (child) ::SetWindowTextA(child, std::string(text).c_str());
}

void MainWindow::SetActivityBold(bool bold) {
    if (HWND label3 = ::GetDlgItem(hwnd_, IDC_ACTIVITY_LINE)) StatusPane::SetBold(label3, bold);
}

void MainWindow::CreateChildren() {
    font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA lf{};
    ::GetObjectA(font_, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    boldFont_.reset(::CreateFontIndirectA(&lf));
    if (const win::WindowDc dc(hwnd_); dc) {
        HGDIOBJ old = ::SelectObject(dc.get(), font_);
        TEXTMETRICA tm{};
        if (::GetTextMetricsA(dc.get(), &tm)) lineHeight_ = tm.tmHeight;
        ::SelectObject(dc.get(), old);
    }
    HFONT bold = boldFont_ ? boldFont_.get() : font_;

    auto pane = [&](int id, const char* text, PaneStyle style) {
        return StatusPane::Create(hwnd_, id, text, style, font_, bold);
    };
    PaneStyle bar{kBarGrey};
    bar.toolbarEdge = true;
    HWND picBar = pane(IDC_TOOLBAR_STRIP, "", bar);
    // The strip is painted in the button face (its edge and box), so the
    // images stand on that, not on the strip's design grey.
    if (CreateToolbar(core_, picBar, hwnd_, ::GetSysColor(COLOR_BTNFACE))) {
        // Every place that clears the bar (this window, the event list) goes
        // through the hook, so the images join whatever the hook already does.
        auto prior = options_.hooks.clearBar;
        options_.hooks.clearBar = [picBar, prior](int image) {
            ClearToolbar(picBar, image);
            if (prior) prior(image);
        };
    }
    // The boxes before their captions, so a caption that reaches into its box
    // lies under it.
    PaneStyle box{kWhite};
    box.border = true;
    pane(IDC_FILE_NAME_BOX, " ", box);
    pane(IDC_DATE_TIME_BOX, "", box);
    PaneStyle caption{};
    caption.systemBack = true;
    pane(IDC_FILE_NAME_CAPTION, "File Name", caption);
    pane(IDC_DATE_TIME_CAPTION, " Date/Time", caption);
    PaneStyle frame{};
    frame.systemBack = true;
    frame.border = true;
    pane(IDC_EVENT_LIST_FRAME, "", frame);
    PaneStyle activity{kBarGrey};
    activity.centred = true;
    pane(IDC_ACTIVITY_LINE, "", activity);
    PaneStyle help{kHelpBarBack};
    help.border = true;
    HWND label2 = pane(IDC_HELP_BAR, "", help);
    // Drawn over the foot of the help bar, in its colour: the form's
    // transparent error line.
    PaneStyle error{kHelpBarBack, false, kErrorRed};
    pane(IDC_ERROR_LINE, "", error);

    const char* captions[] = {"&Edit Event", "&Run Now", "E&xit"};
    HWND previous = HWND_TOP;
    for (std::size_t n = 0; n < std::size(kCommandButtons); ++n) {
        HWND b = ::CreateWindowExA(0, "BUTTON", captions[n],
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                   hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCommandButtons[n])),
                                   options_.instance, nullptr);
        ::SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // The tab order follows the z-order: the buttons come before the list.
        ::SetWindowPos(b, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = b;
    }
    // Tab walks on into the list's headers and columns.
    if (HWND frame = ::GetDlgItem(hwnd_, IDC_EVENT_LIST_FRAME))
        ::SetWindowLongPtrA(frame, GWL_EXSTYLE, ::GetWindowLongPtrA(frame, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    ::CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ZIP_NAME_BOX)), options_.instance, nullptr);
    ::CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP, 0, 0, 0, 0, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SIZE_GRIP)), options_.instance, nullptr);
    // The strip and the help bar lie under the buttons and the error line.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    ::SetWindowPos(picBar, HWND_BOTTOM, 0, 0, 0, 0, keep);
    ::SetWindowPos(label2, HWND_BOTTOM, 0, 0, 0, 0, keep);
}

void MainWindow::Layout() {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    LayoutInput in;
    in.clientWidth = client.right;
    in.clientHeight = client.bottom;
    in.stopHelp = core_.settings.StopHelp != 0;
    in.textLineHeight = lineHeight_;
    in.scale = {core_.system.gTwipsPerPixelX, core_.system.gTwipsPerPixelY};
    in.errorLines = errorLines_ = ErrorLinesAt(client.right - 11);
    const MainWindowLayout l = LayoutMainWindow(in);
    FlagScope resizing(mResizing);
    auto place = [&](int id, const PixelRect& r) {
        if (HWND child = ::GetDlgItem(hwnd_, id))
            ::MoveWindow(child, int(r.left), int(r.top), int(r.width()), int(r.height()), TRUE);
    };
    place(IDC_TOOLBAR_STRIP, l.picBar);
    place(IDC_FILE_NAME_CAPTION, l.label7_0);
    place(IDC_FILE_NAME_BOX, l.label5);
    place(IDC_DATE_TIME_CAPTION, l.label7_1);
    place(IDC_DATE_TIME_BOX, l.label1);
    place(IDC_SIZE_GRIP, l.image1);
    place(IDC_HELP_BAR, l.label2);
    StatusPane::SetTextBottomInset(::GetDlgItem(hwnd_, IDC_HELP_BAR), int(l.label2.bottom - l.label4.top));
    place(IDC_ERROR_LINE, l.label4);
    place(IDC_ACTIVITY_LINE, l.label3);
    if (HWND frame = ::GetDlgItem(hwnd_, IDC_EVENT_LIST_FRAME)) {
        ::ShowWindow(frame, SW_HIDE);
        place(IDC_EVENT_LIST_FRAME, l.picture2);
        // A lock that no password can open keeps the window up, but not the events.
        ::ShowWindow(frame, LockHasNoWayOut(core_) ? SW_HIDE : SW_SHOW);
    }
    for (std::size_t n = 0; n < std::size(kCommandButtons); ++n) place(kCommandButtons[n], l.command1[n]);
}

void MainWindow::ShowStatusHelp() {
    const bool show = core_.settings.StopHelp == 0;
    ::ShowWindow(::GetDlgItem(hwnd_, IDC_HELP_BAR), show ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(hwnd_, IDC_ERROR_LINE), show ? SW_SHOW : SW_HIDE);
}

void MainWindow::OnSize(WPARAM kind) {
    if (mResizing) return;
    const bool trayWanted = core_.settings.DoTBar != 0 && TaskbarExists();
    if (kind == SIZE_MINIMIZED) {
        if (trayWanted && !core_.mainWindow.gTrayIconShown) TrayIconAdd(core_, hwnd_, icon_, Text(IDC_ACTIVITY_LINE));
        return;
    }
    if (trayWanted && core_.mainWindow.gTrayIconShown) TrayIconRemove(core_, hwnd_);
    // Minimising at every restore to ask for a password that cannot open the
    // lock would be a loop with no way out; the user has been told how to reset.
    if (RestoreNeedsPassword(core_) && !LockHasNoWayOut(core_)) {
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        // The password dialog opens from the queue, not from inside a resize.
        if (!core_.startup.gStartingUp && !passwordAskPosted_) {
            passwordAskPosted_ = true;
            ::PostMessageA(hwnd_, kMsgAskPassword, 0, 0);
        }
        return;
    }
    Layout();
}

void MainWindow::TellLockHasNoWayOut() {
    WriteLog(core_, kNoEvent, LockNoWayOutLogLine(core_), kLogError);
    PromptRequest box;
    box.text = LockNoWayOutText(core_);
    box.title = std::string(kApplicationTitle);
    box.buttons = PromptButtons::Ok;
    box.icon = PromptIcon::Exclamation;
    core_.svc.prompt->Ask(box);
}

void MainWindow::OnAskPassword() {
    passwordAskPosted_ = false;
    if (!core_.password.gLocked) return;
    const bool alreadyAsking = core_.password.passwordGate.open();
    if (ShowDialog(MainDialog::GetPassword)) {
        core_.password.gLocked = false;
        ApplySecurity();
        ::ShowWindow(hwnd_, SW_RESTORE);
    } else if (!alreadyAsking) {
        ::ShowWindow(hwnd_, SW_MINIMIZE);
    }
}

void MainWindow::CheckTrayIcon() {
    if (::IsIconic(hwnd_) && !core_.mainWindow.gTrayIconShown && core_.settings.DoTBar != 0 && TaskbarExists())
        TrayIconAdd(core_, hwnd_, icon_, Text(IDC_ACTIVITY_LINE));
}

void MainWindow::LoadStep(const std::function<void()>& step) {
    ErrorInfo error;
    try {
        step();
        return;
    } catch (const std::bad_alloc&) {
        error = MakeError(kErrOutOfMemory);
    } catch (const std::exception& e) {
        error = MakeError(kErrInvalidCall, e.what());
    }
    core_.gErrorMessage = LoadErrorText(error.number, error.description);
    SetText(IDC_ERROR_LINE, ErrorLineText(core_));
}

void MainWindow::Load() {
    HMENU menu = ::GetMenu(hwnd_);
    HMENU fileMenu = menu ? ::GetSubMenu(menu, 0) : nullptr;
    // No due scan while the window loads.
    BusyGuard loading(core_.scheduler.mBusy);
    LoadStep([&] { loadHourglass_ = true; ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); });
    LoadStep([&] { ::SetWindowTextA(hwnd_, std::string(kMainWindowTitle).c_str()); });
    LoadStep([&] {
        if (!core_.system.gIsWin2000XP && menu) ::DeleteMenu(menu, IDM_OPTIONS_REMOTE, MF_BYCOMMAND);
    });
    LoadStep([&] {
        if (!(core_.system.gRemoteSession && core_.startup.gOtherCopyActive)) return;
        if (menu) ::EnableMenuItem(menu, IDM_FILE_EXIT_TO_RUNNER, MF_BYCOMMAND | MF_GRAYED);
        core_.scheduler.gTimerDisabled = Ask(RemoteTimerQuestion());
        if (core_.scheduler.gTimerDisabled) SetText(IDC_ACTIVITY_LINE, "Remote session, timer disabled");
    });
    LoadStep([&] {
        if (hooks_.addControls) hooks_.addControls();
        // The columns exist now: hidden at once when the lock hides them.
        ApplyLockToControls(MakeSecurityView(core_));
    });
    LoadStep([&] { ArmTimer(); });
    mLoading = true;
    LoadStep([&] {
        if (hooks_.refreshEventList) hooks_.refreshEventList();
    });
    LoadStep([&] {
        if (!core_.startup.gRunSwitch) return;
        BusyGuard busy(core_.scheduler.mBusy);
        if (hooks_.runStartupEvents) hooks_.runStartupEvents();
    });
    LoadStep([&] {
        if (!core_.startup.gExitSwitch) return;
        mLoading = false;
        ExitAfterDelay(core_, [] { ::ExitProcess(0); });
    });
    LoadStep([&] {
        SetCheck(IDM_START_NORMAL, WindowStyleIsNormal(core_.settings.WindowStyle));
        SetCheck(IDM_START_MINIMIZED, !WindowStyleIsNormal(core_.settings.WindowStyle));
        SetCheck(IDM_OPTIONS_LOG_ON, core_.settings.KeepLog != 0);
        SetCheck(IDM_OPTIONS_LOG_OFF, core_.settings.KeepLog == 0);
        const int checked = StartupModeItemFor(core_.settings.LoadOpt);
        for (const StartupModeItem& item : kStartupModeItems) SetCheck(item.menuId, item.menuId == checked);
    });
    LoadStep([&] { SetText(IDC_FILE_NAME_BOX, " " + core_.settings.DataFileName); });
    LoadStep([&] {
        if (core_.gErrorMessage.empty()) return;
        TakeOverStoredError(core_);
        SetText(IDC_ERROR_LINE, ErrorLineText(core_));
    });
    LoadStep([&] { ShowStatusHelp(); });
    LoadStep([&] {
        if (RunnerProgramPresent() || !fileMenu) return;
        const int count = ::GetMenuItemCount(fileMenu);
        for (int i = 0; i < count; ++i) {
            if (::GetMenuItemID(fileMenu, i) != IDM_FILE_EXIT_TO_RUNNER) continue;
            ::DeleteMenu(fileMenu, UINT(i), MF_BYPOSITION);
            if (i > 0 && ::GetMenuItemID(fileMenu, i - 1) == 0) ::DeleteMenu(fileMenu, UINT(i - 1), MF_BYPOSITION);
            break;
        }
    });
    LoadStep([&] {
        // Placed while still invisible, so a minimised start restores to it.
        std::vector<PixelRect> areas;
        ::EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
        const Settings& s = core_.settings;
        const PixelRect r = PlaceMainWindow({s.MainLeft, s.MainTop, s.MainWidth, double(s.MainHeight)},
                                            {core_.system.gTwipsPerPixelX, core_.system.gTwipsPerPixelY}, areas);
        ::MoveWindow(hwnd_, int(r.left), int(r.top), int(r.width()), int(r.height()), FALSE);
    });
    LoadStep([&] { Layout(); });
}

void MainWindow::Show() {
    ::ShowWindow(hwnd_, core_.settings.WindowStyle == "Minimized" ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
    // Handled from the queue, so its dialogs do not open inside ShowWindow.
    ::PostMessageA(hwnd_, kMsgFirstActivation, 0, 0);
}

void MainWindow::OnFirstActivation() {
    if (mActivated) return;
    loadHourglass_ = false;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    ApplySecurity();
    if (HWND target = FocusTarget()) ::SetFocus(target);
    mLoading = false;
    mActivated = true;
    Pump();
    if (LockHasNoWayOut(core_)) TellLockHasNoWayOut();
    NotifySystemEvent("Tavrix Startup", hooks_.sendNotification);
    if (!::IsIconic(hwnd_) && core_.settings.useTips) {
        ShowDialog(MainDialog::TipOfTheDay);
    }
}

// --- closing ---

void MainWindow::RequestClose(CloseReason reason, bool userExit) {
    if (closePending_ || closeAsking_ || closing_ || destroyed_) return;
    // Under a modal dialog the exit question would stand over it, and its No
    // would leave the window free under the dialog: a close that asks waits
    // until the window is the user's again, with its reason. A hand-over
    // waits too (the dialog may hold the user's edits).
    const bool waits = reason == CloseReason::Other || reason == CloseReason::HandOver ||
                       (reason == CloseReason::FromCode && userExit);
    if (waits && !::IsWindowEnabled(hwnd_)) {
        closeWaiting_ = std::make_pair(reason, userExit);
        return;
    }
    {
        FlagScope asking(closeAsking_);
        if (!CloseAllowed(core_, reason, userExit)) return;
    }
    AcceptClose(reason);
}

void MainWindow::AcceptClose(CloseReason reason) {
    if (closePending_) return;
    closePending_ = reason;
    closeHold_.emplace(core_.scheduler.mBusy);
    // Waits of a running event return at once, so it ends soon and the close
    // can be carried out.
    core_.gExiting = true;
}

bool MainWindow::Quiet() const {
    const int ownHold = closeHold_ ? 1 : 0;
    return ::IsWindowEnabled(hwnd_) && !core_.scheduler.mRunInProgress && !core_.gWaitSecondsActive &&
           core_.scheduler.mBusy.holders() <= ownHold;
}

void MainWindow::AfterDispatch() {
    if (closePending_ && !closing_ && !destroyed_ && Quiet()) CarryOutClose();
}

std::optional<StoredPlacement> MainWindow::NormalPlacement() const {
    if (!::IsWindowVisible(hwnd_) || ::IsIconic(hwnd_) || ::IsZoomed(hwnd_)) return std::nullopt;
    RECT r;
    if (!::GetWindowRect(hwnd_, &r)) return std::nullopt;
    const double tx = core_.system.gTwipsPerPixelX, ty = core_.system.gTwipsPerPixelY;
    return StoredPlacement{r.left * tx, r.top * ty, (r.right - r.left) * tx, (r.bottom - r.top) * ty};
}

void MainWindow::CarryOutClose() {
    FlagScope closing(closing_);
    closePending_.reset();
    if (!SaveAtClose(core_, NormalPlacement(), hooks_.savePasswordFile)) {
        // The user stays, with the events still in the window.
        closeHold_.reset();
        core_.gExiting = false;
        return;
    }
    Unload();
    closeHold_.reset();
    ::DestroyWindow(hwnd_);
}

void MainWindow::ForceClose() {
    AcceptClose(CloseReason::FromCode);
    CarryOutClose();
}

void MainWindow::NotifySystemEvent(std::string_view what, const std::function<void()>& send) {
    if (!NotifiesSystemEvents(core_) || !send) return;
    core_.notice.gNotifySubject = "QV Notify: System Event";
    core_.notice.gNotifyBody = SystemEventBody(core_, what);
    send();
}

void MainWindow::Unload() {
    ::KillTimer(hwnd_, IDC_SCAN_TIMER);
    {
        // The accepted close raised gExiting early so that a running event's
        // waits end at once; the notifier takes that flag as "send nothing
        // more", and the shut-down notice is the one that must still go out.
        const bool exiting = std::exchange(core_.gExiting, false);
        if (NotifiesSystemEvents(core_))
            NotifySystemEvent("Tavrix Shutdown",
                              hooks_.sendClosingNotification ? hooks_.sendClosingNotification : hooks_.sendNotification);
        else if (hooks_.sendWaitingNoticesAtClose)
            hooks_.sendWaitingNoticesAtClose();
        core_.gExiting = exiting;
    }
    if (core_.mainWindow.gTrayIconShown) TrayIconRemove(core_, hwnd_);
    core_.gExiting = true;
    if (core_.mainWindow.gHelpOpen) ShowHelp(kHelpQuit, 0);
}

void MainWindow::OnEndSession() {
    // The session ends as soon as this returns: save now, once, and ask
    // nothing. What that save could not write is kept beside the file; a
    // second try would only ask, or keep it a second time.
    SaveAtClose(core_, NormalPlacement(), hooks_.savePasswordFile, SaveAsking::Unattended);
    core_.startup.gSavedAtExit = true;
    if (core_.mainWindow.gTrayIconShown) TrayIconRemove(core_, hwnd_);
    AcceptClose(CloseReason::SessionEnding);
}

// --- commands ---

void MainWindow::Pump() {
    if (core_.svc.pump) core_.svc.pump->PumpPending();
}

bool MainWindow::Ask(const PromptRequest& request) {
    return core_.svc.prompt && core_.svc.prompt->Ask(request) == PromptAnswer::Yes;
}

bool MainWindow::ShowDialog(MainDialog dialog) { return hooks_.showDialog && hooks_.showDialog(dialog); }

void MainWindow::ShowBusyDialog(MainDialog dialog) {
    BusyGuard busy(core_.scheduler.mBusy);
    TableLock held(core_.scheduler.tableLock);
    ShowDialog(dialog);
}

void MainWindow::Prompts(MainDialog face) {
    const int stopHelp = core_.settings.StopHelp;
    const long checkFreq = core_.settings.CheckFreq;
    ShowBusyDialog(face);
    if (core_.settings.CheckFreq != checkFreq) ArmTimer();
    if (core_.settings.StopHelp != stopHelp) {
        ShowStatusHelp();
        if (!::IsIconic(hwnd_)) OnSize(SIZE_RESTORED);
    }
}

void MainWindow::ShowHelp(UINT command, unsigned long data) {
    if (hooks_.showHelp) hooks_.showHelp(command, data);
}

void MainWindow::Command(int id) {
    if (hooks_.command) hooks_.command(id);
}

void MainWindow::ArmTimer() {
    ::SetTimer(hwnd_, IDC_SCAN_TIMER, UINT(std::clamp(core_.settings.CheckFreq, 100L, 1000L)), nullptr);
}

void MainWindow::SetCheck(int id, bool checked) {
    if (HMENU menu = ::GetMenu(hwnd_)) ::CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool MainWindow::RunnerProgramPresent() const {
    return core_.svc.fs && FileExists(*core_.svc.fs, core_.gAppDir + "wexlo.exe");
}

bool MainWindow::ExitToRunnerOffered() const {
    return RunnerProgramPresent() && !(core_.system.gRemoteSession && core_.startup.gOtherCopyActive);
}

void MainWindow::Exit() {
    // Stays set when the close is then refused.
    mUserExit = true;
    RequestClose(CloseReason::FromCode, true);
}

void MainWindow::RunNow() {
    PumpHoldingTheTable(core_);
    if (hooks_.runNow) hooks_.runNow(SelectedEvent(core_));
}

void MainWindow::Restore() {
    if (RestoreNeedsPassword(core_) && !Ask(RestoreLockedQuestion())) return;
    ::ShowWindow(hwnd_, SW_RESTORE);
}

void MainWindow::ShowPopup(int position) {
    HMENU menu = popups_ ? ::GetSubMenu(popups_.get(), position) : nullptr;
    if (!menu) return;
    POINT at;
    ::GetCursorPos(&at);
    // Without the foreground the pop-up of a tray icon never closes.
    ::SetForegroundWindow(hwnd_);
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
    ::PostMessageA(hwnd_, WM_NULL, 0, 0);
}

// --- the lock ---

void MainWindow::ApplySecurity() {
    const SecurityView view = MakeSecurityView(core_);
    ApplyLockToControls(view);
    // A lock no password can open keeps the window in sight to say how it is reset.
    const bool noWayOut = LockHasNoWayOut(core_);
    if (core_.password.gLocked && view.minimise && !noWayOut && !::IsIconic(hwnd_) && !mWindowHidden)
        ::ShowWindow(hwnd_, SW_MINIMIZE);
    if (view.hideWindow && !noWayOut && !mWindowHidden) SetMainWindowShown(false);
    else if (!view.hideWindow && mWindowHidden) SetMainWindowShown(true);
    if (hooks_.applySecurityState) hooks_.applySecurityState();
}

void MainWindow::ApplyLockToControls(const SecurityView& view) {
    HMENU menu = ::GetMenu(hwnd_);
    // Hidden items of the tray menu come back only from a fresh copy.
    popups_.reset(::LoadMenuA(options_.resources, MAKEINTRESOURCEA(IDR_MAINPOPUPS)));
    HMENU tray = popups_ ? ::GetSubMenu(popups_.get(), IDR_POPUP_MNUTB) : nullptr;
    for (const MenuItemState& item : view.items) {
        const UINT state = MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED);
        if (menu) ::EnableMenuItem(menu, UINT(item.id), state);
        if (tray) {
            if (item.visible) ::EnableMenuItem(tray, UINT(item.id), state);
            else ::DeleteMenu(tray, UINT(item.id), MF_BYCOMMAND);
        }
        if (HWND button = ::GetDlgItem(hwnd_, item.id)) ::EnableWindow(button, item.enabled);
    }
    if (menu) {
        ::EnableMenuItem(menu, 0, MF_BYPOSITION | (view.fileMenu ? MF_ENABLED : MF_GRAYED));
        if (HMENU options = ::GetSubMenu(menu, 2)) {
            ::EnableMenuItem(options, 3, MF_BYPOSITION | (view.logFileMenu ? MF_ENABLED : MF_GRAYED));
            ::EnableMenuItem(options, 5, MF_BYPOSITION | (view.startupMenu ? MF_ENABLED : MF_GRAYED));
        }
        ::DrawMenuBar(hwnd_);
    }
    // The headers stand in the list's frame and the columns in its panel.
    HWND frame = ::GetDlgItem(hwnd_, IDC_EVENT_LIST_FRAME);
    HWND panel = frame ? ::GetDlgItem(frame, IDC_EVENT_LIST_PANEL) : nullptr;
    for (int i = 0; i < kListColumnCount; ++i) {
        for (HWND column : {frame ? ::GetDlgItem(frame, kColumnHeadIds[i]) : nullptr,
                            panel ? ::GetDlgItem(panel, kColumnListIds[i]) : nullptr})
            if (column) ::ShowWindow(column, view.columns ? SW_SHOW : SW_HIDE);
    }
}

// Its own window only: a window found by title could be another program's.
void MainWindow::SetMainWindowShown(bool show) {
    ::ShowWindow(hwnd_, show ? SW_SHOWNORMAL : SW_HIDE);
    mWindowHidden = !show;
}

void MainWindow::Secure() {
    Pump();
    if (!ProgramPasswordSet(core_)) {
        Ask(SecureNeedsPasswordNotice());
        return;
    }
    if ((core_.settings.Confirm & 4) != 0) {
        PromptRequest r;
        r.text = "Are you SURE?  Selecting \"YES\" will immediately enable the password \rprotection options "
                 "specified in the \"Password Options\" dialog.";
        r.title = "Enable Password Protection";
        r.buttons = PromptButtons::YesNo;
        r.icon = PromptIcon::Question;
        r.defaultButton = 1;
        if (!Ask(r)) return;
    }
    core_.password.gLocked = true;
    ApplySecurity();
}

void MainWindow::EnterPassword(bool makeVisible) {
    if (makeVisible && mWindowHidden) SetMainWindowShown(true);
    if (!core_.password.gLocked) return;
    // Asked again while the question is open: it comes to the front, and the
    // lock is not applied under it (a minimised owner would hide it).
    const bool alreadyAsking = core_.password.passwordGate.open();
    if (ShowDialog(MainDialog::GetPassword)) core_.password.gLocked = false;
    if (alreadyAsking) return;
    // A refused password applies the lock again.
    ApplySecurity();
}

// The unlock step in place of a command: the lock state changes only when the
// password is accepted.
void MainWindow::Unlock() {
    if (!core_.password.gLocked || !ShowDialog(MainDialog::GetPassword)) return;
    core_.password.gLocked = false;
    ApplySecurity();
}

void MainWindow::OnCommand(int id) {
    // A posted command runs even when its item is greyed: the lock's table decides.
    switch (Verdict(id)) {
        case CommandVerdict::Run: break;
        case CommandVerdict::Refuse: return;
        case CommandVerdict::AskPassword: Unlock(); return;
    }
    switch (id) {
        case IDM_PASSWORD_SECURE: Secure(); return;
        case IDM_PASSWORD_ENTER: EnterPassword(true); return;
        case IDC_EDIT_EVENT_BUTTON: Command(IDM_EVENT_PROPERTIES); return;
        case IDC_RUN_NOW_BUTTON:
        case IDM_EVENT_RUN: RunNow(); return;
        case IDC_EXIT_BUTTON:
        case IDM_FILE_EXIT:
        case IDM_TRAY_EXIT: Exit(); return;
        case IDM_FILE_EXIT_TO_RUNNER:
            // A posted command runs even when its item is greyed or gone.
            if (!ExitToRunnerOffered()) return;
            core_.startup.gExitToRunner = true;
            RequestClose(CloseReason::FromCode, false);
            return;
        case IDM_FILE_OPEN: {
            Pump();
            Hourglass wait(hourglass_);
            Command(id);
            return;
        }
        case IDM_FILE_PRINT: ShowBusyDialog(MainDialog::Print); return;
        case IDM_OPTIONS_PREFERENCES: Prompts(MainDialog::Preferences); return;
        case IDM_OPTIONS_NOTIFICATION: ShowBusyDialog(MainDialog::Notify); return;
        case IDM_OPTIONS_REMOTE:
            if (core_.system.gIsWin2000XP) Prompts(MainDialog::RemoteOptions);
            return;
        case IDM_OPTIONS_TIMER: Prompts(MainDialog::TimerOptions); return;
        case IDM_OPTIONS_LOG_ON:
        case IDM_OPTIONS_LOG_OFF:
            SetCheck(IDM_OPTIONS_LOG_ON, id == IDM_OPTIONS_LOG_ON);
            SetCheck(IDM_OPTIONS_LOG_OFF, id == IDM_OPTIONS_LOG_OFF);
            core_.settings.KeepLog = id == IDM_OPTIONS_LOG_ON ? -1 : 0;
            return;
        case IDM_RUNNER_DONT_LOAD:
        case IDM_RUNNER_LOAD_AT_STARTUP:
        case IDM_RUNNER_LOAD_AS_SERVICE: {
            const auto chosen = std::find_if(std::begin(kStartupModeItems), std::end(kStartupModeItems),
                                             [id](const StartupModeItem& item) { return item.menuId == id; });
            const int mode = chosen->mode;
            if (hooks_.setStartupMode && !hooks_.setStartupMode(mode)) return;
            core_.settings.LoadOpt = mode;
            for (const StartupModeItem& item : kStartupModeItems) SetCheck(item.menuId, item.menuId == id);
            return;
        }
        case IDM_START_NORMAL:
        case IDM_START_MINIMIZED:
            SetCheck(IDM_START_NORMAL, id == IDM_START_NORMAL);
            SetCheck(IDM_START_MINIMIZED, id == IDM_START_MINIMIZED);
            core_.settings.WindowStyle = id == IDM_START_NORMAL ? "Normal" : "Minimized";
            return;
        case IDM_OPTIONS_LOG_VIEW:
        case IDM_PASSWORD_OPTIONS: {
            Pump();
            Hourglass wait(hourglass_);
            ShowDialog(id == IDM_OPTIONS_LOG_VIEW ? MainDialog::LogView : MainDialog::PasswordOptions);
            return;
        }
        case IDM_HELP_ABOUT:
        case IDM_TRAY_ABOUT: {
            Pump();
            {
                Hourglass wait(hourglass_);
                ShowDialog(MainDialog::About);
            }
            Pump();
            return;
        }
        case IDM_HELP_CONTENTS: ShowHelp(kHelpContents, 1); return;
        case IDM_HELP_OVERVIEW: ShowHelp(kHelpContext, 5); return;
        case IDM_HELP_TIP_OF_THE_DAY: ShowDialog(MainDialog::TipOfTheDay); return;
        case IDM_HELP_KEYCODES: ShowDialog(MainDialog::KeyReference); return;
        case IDM_TRAY_RESTORE: Restore(); return;
        case IDM_TRAY_SECURE: Secure(); return;
        case IDM_TRAY_ENTER_PASSWORD: EnterPassword(true); return;
        case IDM_QUEUE_VIEW: ShowDialog(MainDialog::Queue); return;
        case IDM_QUEUE_CLEAR: {
            const int count = hooks_.queuedCount ? hooks_.queuedCount() : 0;
            if (Ask(ClearQueueQuestion(count)) && hooks_.clearQueue) hooks_.clearQueue();
            return;
        }
        default: Command(id); return;
    }
}

// --- the tray icon and the status lines ---

void MainWindow::OnTray(LPARAM mouse) {
    if (inMenuLoop_) ::EndMenu();
    if (mouse == WM_LBUTTONDBLCLK) {
        Restore();
        Pump();
        if (::IsWindowVisible(hwnd_) && !::IsIconic(hwnd_)) ::SetForegroundWindow(hwnd_);
    } else if (mouse == WM_RBUTTONUP) {
        // On the release, as the shell's own icons do: a menu opened on the
        // press takes the release that follows for a click beside it and closes.
        ShowPopup(IDR_POPUP_MNUTB);
    }
}

void MainWindow::OnPaneMouse(int id, UINT mouse) {
    switch (id) {
        case IDC_DATE_TIME_BOX:
            // The system's applet starter by its full path, never by a name
            // the program folder could answer first.
            if (mouse == WM_LBUTTONDBLCLK && !core_.system.gSystemDir.empty())
                ::ShellExecuteA(hwnd_, "open", JoinPath(core_.system.gSystemDir, "rundll32.exe").c_str(),
                                "shell32.dll,Control_RunDLL Timedate.cpl", nullptr, SW_SHOWNORMAL);
            return;
        case IDC_HELP_BAR:
            if (mouse == WM_MOUSEMOVE) SetText(IDC_HELP_BAR, HelpBarHoverText(Text(IDC_ERROR_LINE)));
            return;
        case IDC_ACTIVITY_LINE: {
            if (mouse == WM_MOUSEMOVE) {
                const Activity a = CurrentActivity(core_);
                SetText(IDC_HELP_BAR, ActivityHelpText(a));
                SetActivityBold(a != Activity::None);
            } else if (mouse == WM_LBUTTONDBLCLK) {
                if (core_.backup.gBackupRunning) {
                    if (!Ask(AbortQuestion(core_, Activity::Backup))) return;
                    if (hooks_.abortBackup) hooks_.abortBackup();
                    Pump();
                    core_.backup.gBackupRunning = false;
                } else if (core_.engine.gTransferRunning) {
                    if (Ask(AbortQuestion(core_, Activity::Transfer))) core_.engine.gTransferRunning = false;
                } else {
                    ShowDialog(MainDialog::Queue);
                }
            } else if (mouse == WM_RBUTTONDOWN) {
                const int count = hooks_.queuedCount ? hooks_.queuedCount() : 0;
                if (popups_)
                    ::EnableMenuItem(::GetSubMenu(popups_.get(), IDR_POPUP_MNUPQUED), IDM_QUEUE_CLEAR,
                                     MF_BYCOMMAND | (count != 0 ? MF_ENABLED : MF_GRAYED));
                ShowPopup(IDR_POPUP_MNUPQUED);
            }
            return;
        }
        case IDC_ERROR_LINE:
            if (mouse == WM_MOUSEMOVE) SetActivityBold(false);
            if (mouse == WM_LBUTTONDBLCLK) {
                SetText(IDC_ERROR_LINE, "");
                core_.gErrorMessage.clear();
            }
            return;
        case IDC_EVENT_LIST_FRAME:
            if (mouse == WM_MOUSEMOVE) SetActivityBold(false);
            return;
        case IDC_TOOLBAR_STRIP:
            if (mouse == WM_MOUSEMOVE && hooks_.clearBar) hooks_.clearBar(-1);
            return;
        default: return;
    }
}

// How many lines the error line's text wraps to at this width, as its pane
// draws it.
long MainWindow::ErrorLinesAt(long width) const {
    HWND pane = ::GetDlgItem(hwnd_, IDC_ERROR_LINE);
    const std::string text = pane ? Text(IDC_ERROR_LINE) : std::string();
    if (text.empty() || lineHeight_ <= 0) return 1;
    const win::WindowDc dc(hwnd_);
    const HGDIOBJ old = ::SelectObject(dc.get(), font_);
    RECT need{0, 0, std::max(1L, width - 1), 0};
    ::DrawTextA(dc.get(), text.c_str(), int(text.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc.get(), old);
    return std::max(1L, (need.bottom + lineHeight_ - 1) / lineHeight_);
}

void MainWindow::OnPaneTextChanged(int id) {
    if (id == IDC_ERROR_LINE && !mResizing) {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        if (ErrorLinesAt(client.right - 11) != errorLines_) Layout();
    }
    // While the window sits in the tray its tip follows the activity line.
    if (id == IDC_ACTIVITY_LINE && core_.mainWindow.gTrayIconShown && !::IsWindowVisible(hwnd_) && core_.settings.DoTBar != 0 &&
        TaskbarExists())
        TrayIconUpdate(hwnd_, Text(IDC_ACTIVITY_LINE));
}

// --- accelerators ---

// The program's loops are plain pumps, so the accelerators are read off the
// thread's message stream; a key that matches becomes a posted command.
LRESULT CALLBACK MainWindow::KeyHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && wp == PM_REMOVE && keyTarget_) {
        auto* msg = reinterpret_cast<MSG*>(lp);
        if (keyTarget_->TranslateKey(*msg)) msg->message = WM_NULL;
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

bool MainWindow::TranslateKey(MSG& msg) {
    if (destroyed_ || inMenuLoop_ || !::IsWindowEnabled(hwnd_)) return false;
    if (msg.hwnd != hwnd_ && !::IsChild(hwnd_, msg.hwnd)) return false;
    // Ctrl+F4, whatever else is held, is the locked window's way to the password.
    if (msg.message == WM_KEYUP && msg.wParam == VK_F4 && ::GetKeyState(VK_CONTROL) < 0) {
        if (!core_.password.gLocked) return false;
        ::PostMessageA(hwnd_, kMsgAskPassword, 1, 0);
        return true;
    }
    if (NavigateByKey(msg)) return true;
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    char className[32] = {};
    ::GetClassNameA(msg.hwnd, className, sizeof className);
    const bool textBox = ::lstrcmpiA(className, "Edit") == 0 || ::_strnicmp(className, "RichEdit", 8) == 0;
    const KeyPress press{unsigned(msg.wParam), ::GetKeyState(VK_SHIFT) < 0, ::GetKeyState(VK_CONTROL) < 0,
                         ::GetKeyState(VK_MENU) < 0};
    const std::optional<int> command = MatchAccelerator(accelerators_, press, textBox);
    if (!command) return false;
    ::PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
    return true;
}

// --- the keyboard: the window is no dialog, so it moves the focus as one does ---

bool IsPushButton(HWND w) {
    char className[16] = {};
    ::GetClassNameA(w, className, sizeof className);
    const LONG type = ::GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK;
    return ::lstrcmpiA(className, "Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Tab and Shift+Tab go from tab stop to tab stop, Enter presses a focused
// button and Alt with a letter the button of that mnemonic. The press is
// posted, so a dialog it opens runs outside this hook.
bool MainWindow::NavigateByKey(const MSG& msg) {
    if (::GetKeyState(VK_CONTROL) < 0) return false;
    HWND focus = ::GetFocus();
    if (focus != hwnd_ && !(focus && ::IsChild(hwnd_, focus))) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && ::GetKeyState(VK_MENU) >= 0) {
        if (focus != hwnd_ &&
            (::SendMessageA(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTTAB))
            return false;
        HWND next = ::GetNextDlgTabItem(hwnd_, focus == hwnd_ ? nullptr : focus, ::GetKeyState(VK_SHIFT) < 0);
        if (next) ::SetFocus(next);
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && focus != hwnd_ && IsPushButton(focus)) {
        ::PostMessageA(focus, BM_CLICK, 0, 0);
        return true;
    }
    if (msg.message == WM_SYSCHAR) {
        HWND button = ButtonWithMnemonic(char(msg.wParam));
        if (!button) return false;  // the menu bar's letters
        ::PostMessageA(button, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

HWND MainWindow::ButtonWithMnemonic(char typed) const {
    struct Search {
        char typed;
        HWND found = nullptr;
    } search{typed};
    ::EnumChildWindows(
        hwnd_,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (!IsPushButton(w) || !::IsWindowVisible(w) || !::IsWindowEnabled(w)) return TRUE;
            char caption[64] = {};
            ::GetWindowTextA(w, caption, sizeof caption);
            if (!MatchesMnemonic(caption, s->typed)) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Where the keys go when the window comes back: the control left last, else
// the list of the event names.
HWND MainWindow::FocusTarget() const {
    auto usable = [this](HWND w) {
        return w && ::IsChild(hwnd_, w) && ::IsWindowVisible(w) && ::IsWindowEnabled(w);
    };
    if (usable(lastFocus_)) return lastFocus_;
    HWND frame = ::GetDlgItem(hwnd_, IDC_EVENT_LIST_FRAME);
    HWND panel = frame ? ::GetDlgItem(frame, IDC_EVENT_LIST_PANEL) : nullptr;
    HWND names = panel ? ::GetDlgItem(panel, IDC_COLUMN_LIST_0) : nullptr;
    return usable(names) ? names : nullptr;
}

void MainWindow::OnActivate(WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
        return;
    }
    if (HIWORD(wp)) return;  // minimised
    HWND target = FocusTarget();
    ::SetFocus(target ? target : hwnd_);
}

std::vector<AcceleratorKey> ReadAccelerators(HMODULE resources) {
    std::vector<AcceleratorKey> keys;
    HACCEL table = ::LoadAcceleratorsA(resources, MAKEINTRESOURCEA(IDR_MAINACCEL));
    if (!table) return keys;
    const int count = ::CopyAcceleratorTableA(table, nullptr, 0);
    std::vector<ACCEL> entries(std::size_t(count > 0 ? count : 0));
    if (count > 0) ::CopyAcceleratorTableA(table, entries.data(), count);
    for (const ACCEL& a : entries) {
        if (!(a.fVirt & FVIRTKEY)) continue;
        keys.push_back(AcceleratorKey{a.key, (a.fVirt & FSHIFT) != 0, (a.fVirt & FCONTROL) != 0,
                                      (a.fVirt & FALT) != 0, a.cmd});
    }
    return keys;
}

HWND MainWindow::Create(Core& core, const MainWindowOptions& options) {
    if (!options.dueScan) return nullptr;
    MainWindowOptions opts = options;
    if (!opts.resources) opts.resources = opts.instance;
    HICON icon = static_cast<HICON>(
        ::LoadImageA(opts.resources, MAKEINTRESOURCEA(IDI_MARLEK), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    if (!icon) icon = ::LoadIcon(nullptr, IDI_APPLICATION);

    WNDCLASSEXA wc{};
    if (!::GetClassInfoExA(opts.instance, kMainWindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &MainWindow::WndProc;
        wc.hInstance = opts.instance;
        wc.hIcon = icon;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kMainWindowClass;
        if (!::RegisterClassExA(&wc)) return nullptr;
    }

    auto* window = new MainWindow(core, opts);
    window->icon_ = icon;
    window->popups_.reset(::LoadMenuA(opts.resources, MAKEINTRESOURCEA(IDR_MAINPOPUPS)));
    window->accelerators_ = ReadAccelerators(opts.resources);
    window->taskbarCreated_ = ::RegisterWindowMessageA("TaskbarCreated");
    // The window owns its menu from its creation on; until then it is ours.
    win::UniqueMenu menu(::LoadMenuA(opts.resources, MAKEINTRESOURCEA(IDR_MAINMENU)));
    // No maximise button: the layout is made for sizes the user drags to.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    HWND hwnd = ::CreateWindowExA(0, kMainWindowClass, std::string(kMainWindowTitle).c_str(), style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 500, 500, nullptr, menu.get(), opts.instance, window);
    if (!hwnd) {
        if (!window->hwnd_) delete window;  // never reached WM_NCCREATE
        return nullptr;
    }
    menu.release();
    window->keyTarget_ = window;
    window->keyHook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &MainWindow::KeyHook, nullptr, ::GetCurrentThreadId());
    {
        DispatchScope scope(window);
        window->Load();
        window->Show();
    }
    return hwnd;
}

}  // namespace

HWND CreateMainWindow(Core& core, const MainWindowOptions& options) { return MainWindow::Create(core, options); }

void CloseMainWindowForExit(HWND hwnd) {
    if (!::IsWindow(hwnd)) return;
    MainWindow* window = MainWindow::From(hwnd);
    if (!window) return;
    MainWindow::DispatchScope scope(window);
    window->ForceClose();
}

void ExitMainWindowAfterTheRun(HWND hwnd) {
    if (!MainWindowOptionsOf(hwnd)) return;
    MainWindow::From(hwnd)->ExitAfterTheRun();
}

CommandVerdict MainWindowVerdict(HWND hwnd, int commandId) {
    if (!MainWindowOptionsOf(hwnd)) return LockGoverns(commandId) ? CommandVerdict::Refuse : CommandVerdict::Run;
    return MainWindow::From(hwnd)->Verdict(commandId);
}

void ApplyMainWindowSecurity(HWND hwnd) {
    if (!MainWindowOptionsOf(hwnd)) return;
    MainWindow* window = MainWindow::From(hwnd);
    MainWindow::DispatchScope scope(window);
    window->ApplySecurityNow();
}

const MainWindowOptions* MainWindowOptionsOf(HWND hwnd) {
    if (!::IsWindow(hwnd)) return nullptr;
    char className[64] = {};
    ::GetClassNameA(hwnd, className, sizeof className);
    if (std::string_view(className) != kMainWindowClass) return nullptr;
    const MainWindow* window = MainWindow::From(hwnd);
    return window ? &window->options() : nullptr;
}

bool MainWindowLoading(HWND hwnd) {
    const MainWindow* window = MainWindowOptionsOf(hwnd) ? MainWindow::From(hwnd) : nullptr;
    return window && window->loading();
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

void ShowErrorLine(const Core& core, HWND window) {
    if (!window) return;
    if (HWND line = ::GetDlgItem(window, IDC_ERROR_LINE)) ::SetWindowTextA(line, ErrorLineText(core).c_str());
}

}  // namespace tavrix
