/*
 * Turns parsed key events into SendInput records, sends them in one call, and waits until the
 * foreground window's thread has had time to take them. Named keys map through VirtualKeyOf.
 * Characters map through the active layout's VkKeyScanA, with any Shift, Ctrl or Alt that the
 * layout needs pressed around them. Characters no key types go as Unicode input. After sending,
 * WaitUntilTaken pumps messages when the foreground window belongs to this thread, and otherwise
 * makes round trips to the target's thread.
 */
#include "engine/send_keys_win32.h"

#include "core/core_state.h"
#include "core/wait_seconds.h"
#include "win/win32_error.h"

namespace tavrix::win {
namespace {

// The press order; AddModifiers releases in the reverse.
constexpr std::uint8_t kModifierOrder[] = {kModShift, kModControl, kModAlt};

// These keys are flagged extended so the system tells them apart from numeric keypad keys that
// share their scan codes.
bool IsExtended(KeyName key) {
    switch (key) {
        case KeyName::Insert:
        case KeyName::Delete:
        case KeyName::Home:
        case KeyName::End:
        case KeyName::PageUp:
        case KeyName::PageDown:
        case KeyName::Up:
        case KeyName::Down:
        case KeyName::Left:
        case KeyName::Right:
        case KeyName::NumLock:
        case KeyName::Divide:
        case KeyName::Break:
        case KeyName::PrintScreen: return true;
        default: return false;
    }
}

INPUT VirtualKeyInput(WORD vk, bool down, bool extended) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

// The ANSI byte is converted through the active code page; if that fails, the byte value itself is
// used as the code point.
INPUT UnicodeInput(char c, bool down) {
    wchar_t wide = 0;
    if (::MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1) != 1) wide = static_cast<unsigned char>(c);
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = static_cast<WORD>(wide);
    in.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
    return in;
}

void AddModifiers(std::vector<INPUT>& out, std::uint8_t modifiers, bool down) {
    if (down) {
        for (std::uint8_t m : kModifierOrder)
            if (modifiers & m) out.push_back(VirtualKeyInput(VirtualKeyOf(ModifierKeyOf(m)), true, false));
    } else {
        for (int i = 2; i >= 0; --i)
            if (modifiers & kModifierOrder[i])
                out.push_back(VirtualKeyInput(VirtualKeyOf(ModifierKeyOf(kModifierOrder[i])), false, false));
    }
}

void AddCharacter(std::vector<INPUT>& out, const KeyEvent& e) {
    const SHORT scan = ::VkKeyScanA(e.character);
    // -1 means no key of the layout types this character, so it goes as Unicode.
    if (scan == -1) {
        out.push_back(UnicodeInput(e.character, e.down));
        return;
    }
    const WORD vk = LOBYTE(scan);
    // The layout's shift-state bits are Shift 1, Ctrl 2, Alt 4, as ours.
    const std::uint8_t extra = std::uint8_t(HIBYTE(scan) & 7 & ~e.modifiers);
    // Extras go down before the key's press and up after its release, so they span both halves of
    // the tap.
    if (e.down) AddModifiers(out, extra, true);
    out.push_back(VirtualKeyInput(vk, e.down, false));
    if (!e.down) AddModifiers(out, extra, false);
}

// Each round trip of a sent message lets the target's thread take at least one
// more queued message; a key makes up to two (the key and its character).
void WaitUntilTaken(std::size_t inputs, MessagePump* pump) {
    HWND target = ::GetForegroundWindow();
    if (target == nullptr) return;
    // For a window of this thread, sent messages would run its window procedure directly without
    // draining the input queue, so pumping is what delivers the keys.
    if (::GetWindowThreadProcessId(target, nullptr) == ::GetCurrentThreadId()) {
        // Our own window: its thread is this one, so the keys are taken by
        // pumping. Without the program's pump (tests of the sender alone) a
        // plain loop does it.
        for (int round = 0; round < 4; ++round) {
            if (pump) {
                pump->PumpPending();
                pump->SleepMs(1);
                continue;
            }
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The quit message is posted again so the program's own loop still sees it, and
                // the wait ends.
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    return;
                }
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            ::Sleep(1);
        }
        return;
    }
    ::Sleep(1);
    // Two round trips per input plus four: 6 inputs make 16 WM_NULL messages. Each may take up to
    // 1000 ms, and the first failure or hung target ends the wait.
    for (std::size_t i = 0; i < inputs * 2 + 4; ++i) {
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &result)) return;
    }
}

}  // namespace

WORD VirtualKeyOf(KeyName key) {
    // Function keys by offset from VK_F1. None and any key not listed give 0.
    if (key >= KeyName::F1 && key <= KeyName::F16) return static_cast<WORD>(VK_F1 + (int(key) - int(KeyName::F1)));
    switch (key) {
        case KeyName::Shift: return VK_SHIFT;
        case KeyName::Control: return VK_CONTROL;
        case KeyName::Alt: return VK_MENU;
        case KeyName::Enter: return VK_RETURN;
        case KeyName::Tab: return VK_TAB;
        case KeyName::Backspace: return VK_BACK;
        case KeyName::Delete: return VK_DELETE;
        case KeyName::Insert: return VK_INSERT;
        case KeyName::Home: return VK_HOME;
        case KeyName::End: return VK_END;
        case KeyName::PageUp: return VK_PRIOR;
        case KeyName::PageDown: return VK_NEXT;
        case KeyName::Up: return VK_UP;
        case KeyName::Down: return VK_DOWN;
        case KeyName::Left: return VK_LEFT;
        case KeyName::Right: return VK_RIGHT;
        case KeyName::Escape: return VK_ESCAPE;
        case KeyName::Break: return VK_CANCEL;
        case KeyName::CapsLock: return VK_CAPITAL;
        case KeyName::NumLock: return VK_NUMLOCK;
        case KeyName::ScrollLock: return VK_SCROLL;
        case KeyName::PrintScreen: return VK_SNAPSHOT;
        case KeyName::Help: return VK_HELP;
        case KeyName::Clear: return VK_CLEAR;
        case KeyName::Add: return VK_ADD;
        case KeyName::Subtract: return VK_SUBTRACT;
        case KeyName::Multiply: return VK_MULTIPLY;
        case KeyName::Divide: return VK_DIVIDE;
        default: return 0;
    }
}

// The reserve is a floor only: a character can add up to three modifier presses or releases around
// its key. Named events whose key maps to 0 are dropped.
std::vector<INPUT> InputsForKeyEvents(const KeyEvents& events) {
    std::vector<INPUT> out;
    out.reserve(events.size());
    for (const KeyEvent& e : events) {
        if (e.kind == KeyEvent::Kind::Character) {
            AddCharacter(out, e);
        } else if (const WORD vk = VirtualKeyOf(e.key); vk != 0) {
            out.push_back(VirtualKeyInput(vk, e.down, IsExtended(e.key)));
        }
    }
    return out;
}

ErrorInfo SendInputSender::Send(const KeyEvents& events) {
    std::vector<INPUT> inputs = InputsForKeyEvents(events);
    // With nothing to type, nothing is sent and there is no wait.
    if (inputs.empty()) return {};
    ::SetLastError(0);
    const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // The last error is cleared first so that a short count with no error code can be told apart
    // and reported as permission denied.
    if (sent != inputs.size()) {
        // Input blocked by another desktop or a higher-integrity window.
        const DWORD code = ::GetLastError();
        return code != 0 ? ErrorFromWin32(code) : MakeError(kErrPermissionDenied);
    }
    WaitUntilTaken(inputs.size(), core_ ? core_->svc.pump : nullptr);
    return {};
}

// A parse failure returns before the sender is called, so nothing is typed.
ErrorInfo SendKeysNotation(KeySender& sender, std::string_view notation) {
    KeyEvents events;
    if (ErrorInfo e = ParseSendKeys(notation, events); e.failed()) return e;
    return sender.Send(events);
}

}  // namespace tavrix::win
