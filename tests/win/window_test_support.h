#pragma once
// Pieces the window tests of the main program share: a world without watched
// windows or files, the program's resources, window texts and the search for
// a dialog of the test's own thread.
#include <windows.h>

#include <string>
#include <string_view>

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

}  // namespace tavrix::test
