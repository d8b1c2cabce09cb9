#include "win/schedule_probes_win32.h"

#include <windows.h>

#include <string>

#include "core/file_system.h"
#include "core/path_routines.h"
#include "win/system_services_win32.h"

namespace tavrix::win {
namespace {

struct TitleSearch {
    std::string_view text;
    const Core* core;
    bool found = false;
};

BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<TitleSearch*>(lp);
    if (search->core->gExiting) return FALSE;
    char title[128] = {};
    const int n = ::GetWindowTextA(hwnd, title, sizeof title);
    if (n > 0 && std::string_view(title, std::size_t(n)).find(search->text) != std::string_view::npos) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool TopLevelWindowProbe::TitleExists(std::string_view title) {
    return ::FindWindowA(nullptr, std::string(title).c_str()) != nullptr;
}

bool TopLevelWindowProbe::TitleContains(std::string_view text) {
    TitleSearch search{text, &core_};
    ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WatchedFileProbe::Exists(std::string_view path) { return FileExists(RealFileSystem(), path); }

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
