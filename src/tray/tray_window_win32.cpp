/*
 * Hidden window of the tray program that keeps a notification-area icon and follows the runner's
 * status item over DDE. TryLink makes a hot link whose callback only stores the text and posts
 * kMsgStatusChanged; OnStatus then updates the label and tip and ends the tray on a stop text.
 * When no runner answers at start, a one-shot timer drives RunnerStartPoll step by step until
 * linked, given up or failed. Afterwards CheckRunner relinks at most once a second and unloads
 * when the runner's window is gone. Unload sets exiting_, after which polls, commands and status
 * posts do nothing.
 */
#include "tray/tray_window_win32.h"

#include <optional>

#include "core/runner_start_stop.h"
#include "mainwin/tray_icon_win32.h"
#include "resource.h"
#include "tray/tray_about_win32.h"
#include "win/handles.h"
#include "win/service_control_win32.h"

namespace tavrix {
namespace {

// The hot link's callback only posts this; the text is handled on the
// window's own turn.
constexpr UINT kMsgStatusChanged = WM_APP + 20;
// One-shot: each tick kills it and PollStep sets it again when it waits.
constexpr UINT_PTR kPollTimer = 1;
// Minimum gap between two relink attempts.
constexpr ULONGLONG kRelinkEveryMs = 1000;

// The runner window is found by this caption.
const std::string kRunnerTitleText(kRunnerServiceDisplayName);

}  // namespace

TrayWindow::TrayWindow(const TrayOptions& options) : options_(options), host_(options.appDir) {
    // Boxes from the start helper are owned by the tray window.
    host_.message = [this](const std::string& text) {
        ::MessageBoxA(hwnd_, text.c_str(), std::string(kTrayTitle).c_str(), MB_OK);
    };
}

std::unique_ptr<TrayWindow> TrayWindow::Create(const TrayOptions& options) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TrayWindow::WndProc;
    wc.hInstance = options.instance;
    wc.hIcon = ::LoadIconA(options.instance, MAKEINTRESOURCEA(IDI_NIMBO));
    if (!wc.hIcon) wc.hIcon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    wc.lpszClassName = kTrayWindowClass;
    ::RegisterClassA(&wc);

    std::unique_ptr<TrayWindow> self(new TrayWindow(options));
    // Kept for the icon and for restoring it after a shell restart.
    self->icon_ = wc.hIcon;
    self->hwnd_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, kTrayWindowClass, std::string(kTrayTitle).c_str(),
                                    WS_POPUP | WS_MINIMIZE, -32000, -32000, 120, 40, nullptr, nullptr,
                                    options.instance, self.get());
    if (!self->hwnd_) return nullptr;
    ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 16, self->hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NIMBO_STATUS)), options.instance, nullptr);
    // Zero when registration fails; Handle then never matches it.
    self->taskbarCreated_ = ::RegisterWindowMessageA("TaskbarCreated");
    // Linking or the start poll begins before Create returns.
    self->BeginLinking();
    return self;
}

TrayWindow::~TrayWindow() {
    // The link goes before the window that its callback posts to.
    link_.reset();
    if (iconShown_) HideTrayIcon(iconShown_, hwnd_);
    // User data is zeroed so messages sent during destruction fall to DefWindowProcA.
    if (hwnd_) {
        ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

LRESULT CALLBACK TrayWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages of the creation itself already reach Handle, so hwnd_ is set here, before
    // CreateWindowExA returns.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TrayWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<TrayWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

bool TrayWindow::TryLink() {
    // This conversation becomes the hot link; no connection means no runner answered.
    auto link = std::make_unique<win::DdeClient>("Wexlo", "fTopic");
    if (!link->connected()) return false;
    // The text as it is now, asked on a conversation of its own (a request
    // must not share the hot link's), then every change.
    std::optional<std::string> now;
    {
        // Closed at the end of this block.
        win::DdeClient ask("Wexlo", "fTopic");
        if (ask.connected()) now = ask.Request("Label3");
    }
    HWND hwnd = hwnd_;
    // Only the last text stored before the posted message is handled; earlier ones are
    // overwritten.
    const bool hot = link->StartHotLink("Label3", [this, hwnd](const std::string& text) {
        pendingStatus_ = text;
        ::PostMessageA(hwnd, kMsgStatusChanged, 0, 0);
    });
    // On failure the new link is dropped here and link_ keeps its old value.
    if (!hot) return false;
    link_ = std::move(link);
    // No answer to the request gives an empty text, which shows the idle tip.
    OnStatus(now.value_or(""));
    return true;
}

void TrayWindow::BeginLinking() {
    // The icon appears before any link attempt, so it also shows while starting the runner.
    AddIcon();
    if (TryLink()) return;
    // Checked only when the first link fails; it decides between starting the service and starting
    // the program.
    useServiceControl_ = win::ServiceExists(kRunnerServiceName);
    poll_ = std::make_unique<RunnerStartPoll>(useServiceControl_);
    PollStep();
}

void TrayWindow::PollStep() {
    // Each call makes exactly one step.
    if (!poll_ || poll_->done() || exiting_) return;
    RunnerStartPoll::Inputs in;
    in.nowMs = clock_.TickMs();
    // Every step tries the link first; success finishes the poll as Linked.
    in.linked = TryLink();
    if (useServiceControl_) in.serviceState = win::ServiceStateText(kRunnerServiceName);
    in.startedProcessEnded = host_.LastStartedEnded();
    in.startAccepted = lastStartAccepted_;
    switch (poll_->Step(in)) {
        case RunnerStartPoll::Action::StartService: lastStartAccepted_ = host_.StartService(); break;
        case RunnerStartPoll::Action::StartProgram:
            lastStartAccepted_ =
                host_.StartProgram(QuotedPath(options_.appDir + "wexlo.exe"), StartWindow::Minimized);
            break;
        case RunnerStartPoll::Action::Fail:
            ::MessageBoxA(hwnd_, std::string(kTrayNotInstalledMessage).c_str(), std::string(kTrayTitle).c_str(),
                          MB_OK);
            // Reached after kProgramStarts (4) program starts without a link.
            Unload();
            return;
        case RunnerStartPoll::Action::Linked:
        case RunnerStartPoll::Action::GiveUp:
            ::KillTimer(hwnd_, kPollTimer);
            return;
        // Wait and both starts fall through to rearm the timer for kPollMs (200 ms).
        case RunnerStartPoll::Action::Wait: break;
    }
    ::SetTimer(hwnd_, kPollTimer, RunnerStartPoll::kPollMs, nullptr);
}

void TrayWindow::CheckRunner() {
    if (exiting_ || (poll_ && !poll_->done())) return;
    // No window with the runner's caption ends the tray program.
    if (!::FindWindowA(nullptr, kRunnerTitleText.c_str())) {
        Unload();
        return;
    }
    // A runner that answered only after the start-up wait is linked now.
    if (!link_ || !link_->connected()) {
        const ULONGLONG now = ::GetTickCount64();
        // With a relink at 5000 ms, a check at 5600 is skipped and one at 6000 tries again.
        if (now - lastRelink_ >= kRelinkEveryMs) {
            lastRelink_ = now;
            link_.reset();
            TryLink();
        }
    }
}

void TrayWindow::OnStatus(const std::string& text) {
    status_ = text;
    ::SetDlgItemTextA(hwnd_, IDC_NIMBO_STATUS, text.c_str());
    // For example, "Service Stopping" ends the tray; this comes before the tip is set.
    if (StatusEndsTray(text)) {
        Unload();
        return;
    }
    // An empty text shows "Brastel (idle)".
    if (iconShown_) SetTrayTip(hwnd_, TrayTip(text));
}

void TrayWindow::AddIcon() {
    // Retried on WM_SIZE and after a shell restart until it succeeds.
    if (!iconShown_ && options_.trayCapable && TaskbarExists()) ShowTrayIcon(iconShown_, hwnd_, icon_, TrayTip(status_));
}

std::string TrayWindow::MenuStateText() {
    // With the service, the menu follows the service state word; otherwise it follows the runner's
    // status text.
    return useServiceControl_ ? win::ServiceStateText(kRunnerServiceName) : status_;
}

void TrayWindow::ShowMenu() {
    // "Paused" shows only Continue, and any other text shows only Pause; the second separator
    // shows either way.
    const TrayMenuState state = TrayMenuFor(MenuStateText());
    const win::UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return;
    ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_ABOUT, "&About Brastel");
    ::AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_OPEN, "Open &Tavrix Pro");
    if (state.showSep2) ::AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
    if (state.showPause) ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_PAUSE, "Pause");
    if (state.showContinue) ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_CONTINUE, "Continue");
    ::AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_EXIT, "E&xit Brastel");
    ::AppendMenuA(menu.get(), MF_STRING, IDM_NIMBO_HIDE, "&Hide TaskBar Icon");
    // The WM_NULL posted after TrackPopupMenu returns lets the next opening of the menu close
    // properly.
    POINT at;
    ::GetCursorPos(&at);
    // Without the foreground the pop-up of a tray icon never closes.
    ::SetForegroundWindow(hwnd_);
    ::TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
    ::PostMessageA(hwnd_, WM_NULL, 0, 0);
}

void TrayWindow::PauseOrContinue(bool pause) {
    if (useServiceControl_) {
        // A successful service control ends here; a failed one, or no service, falls through to
        // the DDE command.
        if (pause ? win::PauseServiceByName(kRunnerServiceName) : win::ContinueServiceByName(kRunnerServiceName))
            return;
    }
    // A conversation of its own, apart from the hot link.
    win::DdeClient commands("Wexlo", "fTopic");
    const bool done = commands.connected() && commands.Execute(pause ? "Pause ZR" : "Resume ZR");
    // Only with the service does failure show a box; a standalone failure stays silent.
    if (!done && useServiceControl_)
        ::MessageBoxA(hwnd_, pause ? "Unable to pause Brastel" : "Unable to resume Brastel",
                      std::string(kTrayTitle).c_str(), MB_OK);
}

void TrayWindow::OpenMainProgram() {
    // The main program stops the runner itself at its start and starts it
    // again at its exit, so scheduling never silently stops.
    const std::string path = options_.appDir + "marlek.exe";
    // The tray unloads only when the main program started.
    if (host_.StartProgram(QuotedPath(path), StartWindow::Normal)) {
        Unload();
        return;
    }
    ::MessageBoxA(hwnd_, ("Unable to load " + path).c_str(), std::string(kTrayTitle).c_str(), MB_OK);
}

void TrayWindow::OnCommand(int id) {
    // A posted command runs whatever the menu showed; each checks its own rules.
    if (exiting_ || inCommand_) return;
    inCommand_ = true;
    switch (id) {
        case IDM_NIMBO_ABOUT: ShowTrayAboutBox(hwnd_, useServiceControl_); break;
        case IDM_NIMBO_OPEN: OpenMainProgram(); break;
        case IDM_NIMBO_PAUSE: PauseOrContinue(true); break;
        case IDM_NIMBO_CONTINUE: PauseOrContinue(false); break;
        case IDM_NIMBO_EXIT: {
            StopRunnerOptions stop;
            stop.isNT = options_.isNT;
            stop.logLastResort = false;
            // The hot link is dropped before the runner is stopped; the tray unloads afterwards
            // either way.
            link_.reset();
            StopRunner(host_, pump_, clock_, stop);
            Unload();
            break;
        }
        // Only the tray goes; the runner is left running.
        case IDM_NIMBO_HIDE: Unload(); break;
        default: break;
    }
    inCommand_ = false;
}

void TrayWindow::Unload() {
    // The window itself stays; from here on the timer, commands, mouse and status posts are
    // ignored.
    exiting_ = true;
    ::KillTimer(hwnd_, kPollTimer);
    if (iconShown_) HideTrayIcon(iconShown_, hwnd_);
}

LRESULT TrayWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    // A restarted shell has none of the old icons.
    if (taskbarCreated_ && msg == taskbarCreated_) {
        // A new shell has none of the old icons.
        if (iconShown_) RestoreTrayIcon(iconShown_, hwnd_, icon_, TrayTip(status_));
        else if (!exiting_) AddIcon();
        // Hidden once the icon exists.
        if (iconShown_) ::ShowWindow(hwnd_, SW_HIDE);
        return 0;
    }
    switch (msg) {
        case kMsgStatusChanged:
            // A text equal to the current one is skipped.
            if (!exiting_ && pendingStatus_ != status_) OnStatus(pendingStatus_);
            return 0;
        case WM_TIMER:
            if (wp == kPollTimer) {
                ::KillTimer(hwnd_, kPollTimer);
                PollStep();
            }
            return 0;
        case kTrayCallbackMessage:
            // Mouse messages are ignored while a command runs.
            if (exiting_ || inCommand_) return 0;
            // A double click opens the main program; releasing the right button shows the menu.
            if (LOWORD(lp) == WM_LBUTTONDBLCLK) OnCommand(IDM_NIMBO_OPEN);
            else if (LOWORD(lp) == WM_RBUTTONUP) ShowMenu();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wp));
            return 0;
        case WM_SIZE:
            // Another chance to add the icon.
            AddIcon();
            return 0;
        case WM_CLOSE:
            // Closing only unloads the tray.
            Unload();
            return 0;
        default: break;
    }
    return ::DefWindowProcA(hwnd_, msg, wp, lp);
}

}  // namespace tavrix
