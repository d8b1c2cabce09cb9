#include "win/message_pump_win32.h"

#include <windows.h>

#include <algorithm>

namespace tavrix {
namespace {

// A key for a modal dialog (its owner greyed while it runs) that a pump
// nested in its loop takes goes to the dialog manager, as the dialog's own
// loop would send it: else Tab, Esc, Enter and Alt letters do nothing there.
bool TakenByModalDialog(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
    HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || ::GetClassLongPtrA(root, GCW_ATOM) != reinterpret_cast<ULONG_PTR>(WC_DIALOG)) return false;
    HWND owner = ::GetWindow(root, GW_OWNER);
    if (!owner || ::IsWindowEnabled(owner)) return false;
    return ::IsDialogMessageA(root, &msg) != FALSE;
}

}  // namespace

void Win32MessagePump::PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitReceived_ = true;
            quitCode_ = static_cast<int>(msg.wParam);
            continue;
        }
        if (TakenByModalDialog(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Win32MessagePump::WaitForMessageOrTimeout(std::uint64_t ms) {
    // INFINITE is not a time-out; a longer wait comes back for another round.
    const DWORD timeout = static_cast<DWORD>(std::min<std::uint64_t>(ms, INFINITE - 1));
    // MWMO_INPUTAVAILABLE: also wake for input that an earlier peek saw but left queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32MessagePump::SleepMs(std::uint32_t ms) { ::Sleep(ms); }

std::function<void()> WakerOfThisThread() {
    // WM_NULL without a window: dispatched to nobody, it only ends the wait.
    return [thread = ::GetCurrentThreadId()] { ::PostThreadMessageA(thread, WM_NULL, 0, 0); };
}

}  // namespace tavrix
