#pragma once
// Pieces the window tests of the main program share: a world without watched
// windows or files, the program's resources, window texts and the search for
// a dialog of the test's own thread.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/schedule_probes.h"
#include "resource.h"

namespace tavrix::test {

// The test's fixed date and time, with the system's tick count, so waits that
// watch the ticks end.
class RealTimeClock : public Clock {
public:
    LocalDateTime Now() const override { return LocalDateTime{2026, 12, 15, 7, 13, 5, 0, WeekdayOf(2026, 12, 15)}; }
    std::uint64_t TickMs() const override { return ::GetTickCount64() + skipped; }
    // A pause of the user's, without waiting for it.
    std::uint64_t skipped = 0;
};

class NoWindows : public WindowProbe {
public:
    bool TitleExists(std::string_view) override { return false; }
    bool TitleContains(std::string_view) override { return false; }
};

class NoFiles : public FileProbe {
public:
    bool Exists(std::string_view) override { return false; }
    bool Read(std::string_view, WatchedFileState&) override { return false; }
};

// The folder of the running test exe, ending in a backslash.
inline std::string ExeFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\') + 1);
}

// The menus, accelerators and dialogs live in Marlek's resources; a test exe
// built without them borrows them from the program in bin/.
inline HMODULE MarlekResources() {
    if (::FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_MAINMENU), MAKEINTRESOURCEA(4))) return ::GetModuleHandleA(nullptr);
    static HMODULE program =
        ::LoadLibraryExA((ExeFolder() + "bin\\Marlek.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return program;
}

inline std::string TextOf(HWND w) {
    char buffer[1024] = {};
    ::GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
}

// A visible top-level window of this thread with this title (a dialog, a
// message box).
inline HWND ThreadWindow(const std::string& title) {
    struct Search {
        const std::string* title;
        HWND found;
    } search{&title, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (::IsWindowVisible(w) && TextOf(w) == *s->title) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The selected entry of a combo box, "<none>" when there is none.
inline std::string ComboText(HWND dialog, int id) {
    HWND combo = ::GetDlgItem(dialog, id);
    const LRESULT index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "<none>";
    char buffer[256] = {};
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Selects an entry the way a user's click does: the dialog hears CBN_SELCHANGE.
inline void Choose(HWND dialog, int id, int index) {
    HWND combo = ::GetDlgItem(dialog, id);
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// The dialog hears a click of the control (a check box is not toggled).
inline void Click(HWND dialog, int id) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// A check box or option button toggled and clicked, as a mouse click does.
inline void Toggle(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline void Type(HWND dialog, int id, const char* text) { ::SetWindowTextA(::GetDlgItem(dialog, id), text); }
inline std::string ItemText(HWND dialog, int id) { return TextOf(::GetDlgItem(dialog, id)); }
inline bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
inline bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
inline bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A chord as the keyboard types it into the foreground window: the keys go
// down in order and come up in reverse ({VK_SHIFT, VK_TAB} is Shift+Tab).
inline bool PressKeys(std::initializer_list<WORD> chord) {
    std::vector<INPUT> in;
    for (WORD vk : chord) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        in.push_back(i);
    }
    for (auto it = chord.end(); it != chord.begin();) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    return ::SendInput(UINT(in.size()), in.data(), sizeof(INPUT)) == UINT(in.size());
}

// Dispatches this thread's messages for that long: what SendInput queued
// reaches the windows meanwhile (no dialog keys: those need a dialog's loop).
inline void PumpMessagesFor(ULONGLONG ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    MSG msg;
    while (::GetTickCount64() < end) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(20);
    }
}

// Controls whose pixels follow the clock or the disk (a file's stamp, the free
// space) are painted black in the screenshots while one of these lives.
class ShotMask {
public:
    explicit ShotMask(std::vector<int> ids) : previous_(Ids()) { Ids().insert(Ids().end(), ids.begin(), ids.end()); }
    ~ShotMask() { Ids() = previous_; }
    ShotMask(const ShotMask&) = delete;
    ShotMask& operator=(const ShotMask&) = delete;
    static std::vector<int>& Ids() {
        static std::vector<int> ids;
        return ids;
    }

private:
    std::vector<int> previous_;
};

// Writes the window, frame and all, as a 32-bit BMP. The caret is hidden for
// the copy, so its blink cannot make two runs of one tree differ.
inline bool SaveWindowBitmap(HWND w, const std::string& path) {
    RECT r{};
    if (!::GetWindowRect(w, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND caret = ::GetGUIThreadInfo(::GetCurrentThreadId(), &gui) ? gui.hwndCaret : nullptr;
    if (caret && !::HideCaret(caret)) caret = nullptr;
    ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC window = ::GetWindowDC(w);
    HDC memory = ::CreateCompatibleDC(window);
    HBITMAP bitmap = ::CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        copied = ::BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY) != FALSE;
        struct Masking {
            HWND top;
            RECT frame;
            HDC memory;
        } masking{w, r, memory};
        ::EnumChildWindows(
            w,
            [](HWND child, LPARAM lp) -> BOOL {
                auto* m = reinterpret_cast<Masking*>(lp);
                const std::vector<int>& ids = ShotMask::Ids();
                if (std::find(ids.begin(), ids.end(), ::GetDlgCtrlID(child)) == ids.end()) return TRUE;
                RECT c{};
                ::GetWindowRect(child, &c);
                ::OffsetRect(&c, -m->frame.left, -m->frame.top);
                ::FillRect(m->memory, &c, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&masking));
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    if (caret) ::ShowCaret(caret);
    bool written = false;
    if (copied) {
        const DWORD pixelBytes = DWORD(width) * DWORD(height) * 4;
        auto* pixels = static_cast<unsigned char*>(bits);
        for (DWORD i = 3; i < pixelBytes; i += 4) pixels[i] = 0;  // the unused byte, whatever GDI left there
        BITMAPFILEHEADER head{};
        head.bfType = 0x4D42;  // "BM"
        head.bfOffBits = sizeof head + sizeof info.bmiHeader;
        head.bfSize = head.bfOffBits + pixelBytes;
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD done = 0;
            written = ::WriteFile(file, &head, sizeof head, &done, nullptr) && done == sizeof head &&
                      ::WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &done, nullptr) &&
                      done == sizeof info.bmiHeader && ::WriteFile(file, bits, pixelBytes, &done, nullptr) &&
                      done == pixelBytes;
            ::CloseHandle(file);
        }
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    ::ReleaseDC(w, window);
    return written;
}

// With TAVRIX_SHOT_DIR set, every visible and enabled top-level window of
// this thread is written there as "<suite>.<test>-<call>-<caption>.bmp", so two builds can be
// compared pixel for pixel.
inline void SaveScreenshots() {
    char folder[MAX_PATH] = {};
    if (!::GetEnvironmentVariableA("TAVRIX_SHOT_DIR", folder, sizeof folder)) return;
    std::string test = "outside-a-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    static std::string lastTest;
    static int call = 0;
    if (test != lastTest) {
        lastTest = test;
        call = 0;
    }
    ++call;
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            // A window under a modal one is disabled: only the one the user is in is taken.
            if (::IsWindowVisible(w) && ::IsWindowEnabled(w)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    std::vector<std::string> taken;
    for (HWND w : windows) {
        std::string name = test + "-" + std::to_string(call) + "-" + TextOf(w);
        for (char& c : name)
            if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || c < ' ') c = '_';
        std::string unique = name;
        for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n)
            unique = name + "-" + std::to_string(n);
        taken.push_back(unique);
        std::string path = folder;
        if (!path.empty() && path.back() != '\\') path += '\\';
        SaveWindowBitmap(w, path + unique + ".bmp");
    }
}

// With TAVRIX_SHOT_MS set, a dialog stays up that long (its messages pumped)
// so a screenshot can be taken of it at its default size; with TAVRIX_SHOT_DIR
// set, it is also written to a file.
inline void PauseForScreenshot() {
    SaveScreenshots();
    char value[16] = {};
    if (!::GetEnvironmentVariableA("TAVRIX_SHOT_MS", value, sizeof value)) return;
    PumpMessagesFor(ULONGLONG(std::atoi(value)));
}

// Runs the action once on the dialog with this caption, from inside its
// modal loop; gives up (closing nothing) after a few seconds.
class OnceOpen {
public:
    OnceOpen(std::string caption, std::function<void(HWND)> action)
        : caption_(std::move(caption)), action_(std::move(action)), start_(::GetTickCount64()) {
        current_ = this;
        timer_ = ::SetTimer(nullptr, 0, 50, &OnceOpen::Tick);
    }
    ~OnceOpen() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool ran() const { return ran_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        OnceOpen* self = current_;
        if (!self || self->busy_) return;
        HWND dialog = ThreadWindow(self->caption_);
        // A dialog the action failed to close is closed here, so the test
        // fails instead of hanging.
        if (self->ran_) {
            if (dialog && ::GetTickCount64() - self->start_ > 10000) ::EndDialog(dialog, 0);
            return;
        }
        if (!dialog) {
            if (::GetTickCount64() - self->start_ > 10000) ::PostQuitMessage(1);
            return;
        }
        self->busy_ = true;
        self->ran_ = true;
        PauseForScreenshot();
        self->action_(dialog);
        self->busy_ = false;
    }
    static inline OnceOpen* current_ = nullptr;
    std::string caption_;
    std::function<void(HWND)> action_;
    ULONGLONG start_;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
    bool busy_ = false;
};

// Runs steps from inside a modal loop: a thread timer fires every 50 ms and,
// once a visible window of this thread has the caption, runs each step when
// its delay after the previous step has passed, or, for a step that says what
// it waits for, as soon as that holds (real keys arrive when the machine gets
// to them, so a step after a key waits for the key's effect, not for a time).
// A dialog still open 20 s after the start is closed, so a test fails instead
// of hanging.
class ModalScript {
public:
    struct Step {
        ULONGLONG delayMs;                  // for a step without a condition
        std::function<void(HWND)> action;
        std::function<bool(HWND)> ready{};  // what it waits for, in place of the delay
    };
    ModalScript(std::string caption, std::vector<Step> steps)
        : caption_(std::move(caption)), steps_(std::move(steps)), start_(::GetTickCount64()) {
        current_ = this;
        timer_ = ::SetTimer(nullptr, 0, 50, &ModalScript::Tick);
    }
    ~ModalScript() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    bool finished() const { return next_ == steps_.size(); }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalScript* self = current_;
        if (!self || self->pausing_) return;
        HWND dialog = ThreadWindow(self->caption_);
        if (!dialog) return;
        ULONGLONG now = ::GetTickCount64();
        if (now - self->start_ > 20000) {
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
            return;
        }
        if (self->next_ == self->steps_.size()) return;
        if (self->lastStep_ == 0) {
            // The dialog as it opened, before the first step touches it.
            self->pausing_ = true;
            PauseForScreenshot();
            self->pausing_ = false;
            now = ::GetTickCount64();
            self->lastStep_ = now;
        }
        Step& step = self->steps_[self->next_];
        if (step.ready ? !step.ready(dialog) : now - self->lastStep_ < step.delayMs) return;
        ++self->next_;
        self->lastStep_ = now;
        step.action(dialog);
    }

    static inline ModalScript* current_ = nullptr;
    std::string caption_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    ULONGLONG start_;
    ULONGLONG lastStep_ = 0;
    UINT_PTR timer_ = 0;
    bool pausing_ = false;
};

}  // namespace tavrix::test
