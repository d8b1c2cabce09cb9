/*
 * Answers the due scan's questions about top-level windows and watched files from live system
 * calls. MatchTitle and ReadOneTitle are EnumWindows callbacks that get their state (TitleSearch,
 * TitleWalk) through the LPARAM and end the walk as soon as the core is exiting. ReadTitles reads
 * every window's text once, keeping a cut leading part and a case-folded exact key. KeyOf builds
 * the same key from a caller's title, so the two compare byte for byte. WatchedFileProbe turns a
 * file's last write time and size into the state the schedules compare.
 */
#include "win/schedule_probes_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/path_routines.h"
#include "core/time_text.h"
#include "win/system_services_win32.h"

namespace tavrix::win {
namespace {

// State handed to MatchTitle through the LPARAM; found stays false unless some title contains
// text, and the walk stops at the first hit.
struct TitleSearch {
    std::string_view text;
    const Core* core;
    bool found = false;
};

BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<TitleSearch*>(lp);
    // Returning FALSE ends EnumWindows early, so an exiting program does not finish the walk and
    // found keeps its last value.
    if (search->core->gExiting) return FALSE;
    char title[128] = {};
    // A title is read into 128 chars, so at most 127 are searched and text past them is never
    // matched.
    const int n = ::GetWindowTextA(hwnd, title, sizeof title);
    if (n > 0 && std::string_view(title, std::size_t(n)).find(search->text) != std::string_view::npos) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// A title as long as this may have been cut short by the read; no exact
// lookup is answered from it.
constexpr int kKeyChars = 1024;
// The search for part of a title reads it into this many characters.
constexpr int kLeadingChars = 128;

// The exact lookup ignores letter case as the system's does: both sides in
// lower case, the wide characters kept as their bytes.
std::string FoldedKey(std::wstring& wide) {
    // CharLowerBuffW folds in place, which is why the string is taken by non-const reference; an
    // empty string skips the call.
    if (!wide.empty()) ::CharLowerBuffW(wide.data(), DWORD(wide.size()));
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string AnsiOf(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    // The first call only asks for the byte count; a count of zero or less gives an empty string
    // and no second conversion.
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(bytes, 0)), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

struct TitleWalk {
    const Core* core;
    std::vector<WindowTitleSource::Title>* titles;
};

BOOL CALLBACK ReadOneTitle(HWND hwnd, LPARAM lp) {
    auto* walk = reinterpret_cast<TitleWalk*>(lp);
    if (walk->core->gExiting) return FALSE;
    wchar_t text[kKeyChars] = {};
    // A failed read counts as an empty title, so the lengths below are never negative.
    const int n = std::max(0, ::GetWindowTextW(hwnd, text, kKeyChars));
    WindowTitleSource::Title title;
    // Only the first 127 UTF-16 units are converted, and the ANSI result is cut to 127 bytes too,
    // since a multibyte code page can turn one unit into two bytes: 127 double-byte characters
    // give 254 bytes, trimmed to 127.
    title.leading = AnsiOf(text, std::min(n, kLeadingChars - 1));
    if (title.leading.size() > std::size_t(kLeadingChars - 1)) title.leading.resize(std::size_t(kLeadingChars - 1));
    // A title that fills 1023 units may have been cut short, so its key is left at its default and
    // an exact lookup never matches it.
    if (n < kKeyChars - 1) {
        std::wstring whole(text, std::size_t(n));
        title.key = FoldedKey(whole);
    }
    walk->titles->push_back(std::move(title));
    return TRUE;
}

}  // namespace

void TopLevelTitleSource::ReadTitles(std::vector<Title>& titles) {
    TitleWalk walk{&core_, &titles};
    ::EnumWindows(ReadOneTitle, reinterpret_cast<LPARAM>(&walk));
}

// Widens the ANSI title in the same code page the walked titles are narrowed with, then folds it
// as FoldedKey does. A failed conversion or a title of 1023 units or more gives nullopt, the same
// titles ReadOneTitle leaves without a key. An empty title gives the empty key.
std::optional<std::string> TopLevelTitleSource::KeyOf(std::string_view title) {
    std::wstring wide;
    if (!title.empty()) {
        const int n = ::MultiByteToWideChar(CP_ACP, 0, title.data(), int(title.size()), nullptr, 0);
        if (n <= 0) return std::nullopt;
        wide.resize(std::size_t(n));
        ::MultiByteToWideChar(CP_ACP, 0, title.data(), int(title.size()), wide.data(), n);
    }
    if (wide.size() >= std::size_t(kKeyChars - 1)) return std::nullopt;
    return FoldedKey(wide);
}

// Asks the system at this moment instead of the snapshot; FindWindowA matches the whole title,
// ignoring case.
bool TopLevelTitleSource::TitleExistsNow(std::string_view title) {
    return ::FindWindowA(nullptr, std::string(title).c_str()) != nullptr;
}

bool TopLevelWindowProbe::TitleExists(std::string_view title) {
    return ::FindWindowA(nullptr, std::string(title).c_str()) != nullptr;
}

bool TopLevelWindowProbe::TitleContains(std::string_view text) {
    TitleSearch search{text, &core_};
    ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WatchedFileProbe::Exists(std::string_view path) { return FileExists(RealFileSystem(), path); }

// Fails without touching state when the attributes or the local time cannot be read. The size
// joins the two 32-bit halves: high 1 and low 5 give 4294967301.
bool WatchedFileProbe::Read(std::string_view path, WatchedFileState& state) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(std::string(path).c_str(), GetFileExInfoStandard, &data)) return false;
    LocalDateTime modified;
    if (!LocalTimeOfFileTime(data.ftLastWriteTime, modified)) return false;
    state.timeText = FileTimeText(format_, modified);
    state.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace tavrix::win
