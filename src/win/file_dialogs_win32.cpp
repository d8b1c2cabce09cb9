/*
 * Shows the common open or save dialog for an OpenFileRequest: DialogDefaultExtension cuts a
 * default extension down to what the dialog can append, and ShowFileDialog builds the dialog's
 * buffers from the request and returns the chosen path with its bare file name.
 */
#include "win/file_dialogs_win32.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace tavrix::win {

std::string DialogDefaultExtension(std::string_view extension) {
    // Keeps only what follows the last dot, so "*.edf" becomes "edf", while "*.*" leaves "*" and
    // is dropped as a wildcard; text without a dot is kept whole.
    const auto dot = extension.find_last_of('.');
    if (dot != std::string_view::npos) extension.remove_prefix(dot + 1);
    if (extension.find_first_of("*?") != std::string_view::npos) return std::string();
    return std::string(extension);
}

std::optional<OpenFileResult> ShowFileDialog(HWND owner, const OpenFileRequest& request, FileDialogKind kind) {
    // The filter is pairs of NUL-terminated texts, ended by an extra NUL.
    std::string filter = request.filterName;
    filter += '\0';
    filter += request.pattern;
    filter += '\0';
    filter += '\0';
    std::vector<char> path(32768, '\0');
    // The copy stops one short of the buffer's end, so a long initial name still ends in a NUL.
    request.initialName.copy(path.data(), std::min(request.initialName.size(), path.size() - 1));
    std::vector<char> title(MAX_PATH, '\0');
    const std::string extension = DialogDefaultExtension(request.defaultExtension);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = DWORD(path.size());
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = DWORD(title.size());
    ofn.lpstrInitialDir = request.initialFolder.empty() ? nullptr : request.initialFolder.c_str();
    ofn.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    // An empty extension is passed as null, so the dialog appends none.
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = request.flags;
    const BOOL chosen = kind == FileDialogKind::Save ? ::GetSaveFileNameA(&ofn) : ::GetOpenFileNameA(&ofn);
    if (!chosen) return std::nullopt;
    return OpenFileResult{std::string(path.data()), std::string(title.data())};
}

}  // namespace tavrix::win
