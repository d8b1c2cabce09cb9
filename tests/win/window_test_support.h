#pragma once
// Pieces the window tests of the main program share: a world without watched
// windows or files, the program's resources, window texts and the search for
// a dialog of the test's own thread.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/due_scan.h"
#include "resource.h"

namespace tavrix::test {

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

// Runs steps from inside a modal loop: a thread timer fires every 50 ms and,
// once a visible window of this thread has the caption, runs each step when
// its delay after the previous step has passed. A dialog still open 20 s
// after the start is closed, so a test fails instead of hanging.
class ModalScript {
public:
    using Step = std::pair<ULONGLONG, std::function<void(HWND)>>;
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
        if (!self) return;
        HWND dialog = ThreadWindow(self->caption_);
        if (!dialog) return;
        const ULONGLONG now = ::GetTickCount64();
        if (now - self->start_ > 20000) {
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
            return;
        }
        if (self->next_ == self->steps_.size()) return;
        if (self->lastStep_ == 0) self->lastStep_ = now;
        Step& step = self->steps_[self->next_];
        if (now - self->lastStep_ < step.first) return;
        ++self->next_;
        self->lastStep_ = now;
        step.second(dialog);
    }

    static inline ModalScript* current_ = nullptr;
    std::string caption_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    ULONGLONG start_;
    ULONGLONG lastStep_ = 0;
    UINT_PTR timer_ = 0;
};

}  // namespace tavrix::test
