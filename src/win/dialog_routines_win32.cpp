#include "win/dialog_routines_win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "core/application_title.h"
#include "core/form_placement.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"
#include "win/handles.h"
#include "win/startup_win32.h"

namespace tavrix::win {
namespace {

// Frees a shell item list with the shell's allocator.
struct ItemList {
    LPITEMIDLIST p = nullptr;
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() {
        if (p) ::CoTaskMemFree(p);
    }
};

std::string UpToNul(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// The shell's folder browser needs COM on the calling thread; the thread
// keeps whatever COM state it had before.
class ComScope {
public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

void TellHelpProblem(Core& core, const std::string& text) {
    if (!core.svc.prompt) return;
    PromptRequest box;
    box.text = text;
    box.title = kApplicationTitle;
    box.buttons = PromptButtons::Ok;
    box.icon = PromptIcon::Exclamation;
    core.svc.prompt->Ask(box);
}

constexpr char kHelpViewerClass[] = "MS_WINHELP";
constexpr ULONGLONG kHelpViewerStartMs = 10000;

// The system's viewer: in the Windows folder, where the system keeps it, or
// else in the system folder (as some systems do); "" when neither has one.
std::string SystemHelpViewer() {
    for (const std::string& folder : {WindowsFolder(), SystemFolder()}) {
        if (folder.empty()) continue;
        const std::string viewer = JoinPath(folder, "winhlp32.exe");
        if (::GetFileAttributesA(viewer.c_str()) != INVALID_FILE_ATTRIBUTES) return viewer;
    }
    return std::string();
}

// WinHelp starts a viewer by its bare name when none runs, and a bare name is
// looked for in the program folder and the current folder before the
// system's: a winhlp32.exe planted there would run, also from a locked
// window. So the system's viewer is started here by its full path, and
// WinHelp only ever finds it running.
bool StartHelpViewer(Core& core) {
    if (::FindWindowA(kHelpViewerClass, nullptr)) return true;
    const std::string viewer = SystemHelpViewer();
    if (viewer.empty()) return false;
    const std::string folder = PathPart(viewer);
    std::string line = "\"" + viewer + "\" -x";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(viewer.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return false;
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    const ULONGLONG deadline = ::GetTickCount64() + kHelpViewerStartMs;
    while (!::FindWindowA(kHelpViewerClass, nullptr)) {
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 || ::GetTickCount64() >= deadline) return false;
        if (!core.svc.pump) {
            ::Sleep(20);
            continue;
        }
        core.svc.pump->WaitForMessageOrTimeout(20);
        core.svc.pump->PumpPending();
    }
    return true;
}

}  // namespace

void ShowHelp(Core& core, HWND owner, UINT command, ULONG_PTR data) {
    const std::string file = core.gAppDir + "Marlek.hlp";
    if (command != HELP_QUIT && ::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        TellHelpProblem(core, "The help file " + file + " cannot be found, so no help can be shown.");
        return;
    }
    // A quit with no viewer running has nothing to end.
    const bool viewer = command == HELP_QUIT ? ::FindWindowA(kHelpViewerClass, nullptr) != nullptr : StartHelpViewer(core);
    if (command == HELP_QUIT && !viewer) {
        core.mainWindow.gHelpOpen = false;
    } else if (viewer && ::WinHelpA(owner, file.c_str(), command, data)) {
        core.mainWindow.gHelpOpen = command != HELP_QUIT;
    } else if (command != HELP_QUIT) {
        TellHelpProblem(core, "The help viewer could not show " + file + ".");
    }
}

void ShowContextHelp(Core& core, HWND owner, LPARAM helpInfo) {
    const auto* info = reinterpret_cast<const HELPINFO*>(helpInfo);
    if (!info || info->iContextType != HELPINFO_WINDOW || info->dwContextId == 0) return;
    ShowHelp(core, owner, HELP_CONTEXT, ULONG_PTR(info->dwContextId));
}

std::string GetSpecialFolderPath(HWND owner, int folderId) {
    ItemList item;
    if (FAILED(::SHGetSpecialFolderLocation(owner, folderId, &item.p)) || !item.p) return std::string();
    char path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListA(item.p, path)) return std::string();
    std::string result = UpToNul(path, sizeof path);
    if (result.empty()) return result;
    if (result.back() != '\\') result += '\\';
    return result;
}

OpenFileRequest InitOpenFileDialog(std::string_view filter, std::string_view fileName,
                                   std::string_view defaultExtension, std::string_view initialFolder) {
    OpenFileRequest r;
    // The file dialog joins the first pair and the rest itself; a filter
    // without pairs still gets its closing NULs there.
    const auto first = filter.find('\0');
    if (first == std::string_view::npos) {
        r.filterName = std::string(filter);
    } else {
        r.filterName = std::string(filter.substr(0, first));
        std::string_view rest = filter.substr(first + 1);
        while (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
        r.pattern = std::string(rest);
    }
    r.initialName = std::string(fileName);
    r.defaultExtension = std::string(defaultExtension);
    r.initialFolder = std::string(initialFolder);
    r.title = "Open File";
    return r;
}

bool PickColor(HWND owner, long& colour, unsigned long flags, std::array<long, 16>& customColours) {
    static_assert(sizeof(COLORREF) * 16 == 64);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    if (!block) return false;
    bool chosen = false;
    if (auto* colours = static_cast<COLORREF*>(::GlobalLock(block))) {
        for (std::size_t i = 0; i < 16; ++i) colours[i] = COLORREF(customColours[i]);
        CHOOSECOLORA cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = owner;
        cc.rgbResult = COLORREF(colour);
        cc.lpCustColors = colours;
        cc.Flags = flags;
        if (::ChooseColorA(&cc)) {
            colour = long(cc.rgbResult);
            for (std::size_t i = 0; i < 16; ++i) customColours[i] = long(colours[i]);
            chosen = true;
        }
        ::GlobalUnlock(block);
    }
    ::GlobalFree(block);
    return chosen;
}

std::string BrowseForFolder(const Core& core, HWND owner, int mode, std::string_view title) {
    ItemList root;
    BROWSEINFOA bi{};
    bi.hwndOwner = owner;
    const std::string titleText(title);
    bi.lpszTitle = titleText.c_str();
    if (mode == 0) {
        bi.ulFlags = BIF_RETURNONLYFSDIRS;
    } else {
        if (core.system.gHasSHGetFolderLocation) ::SHGetFolderLocation(owner, CSIDL_NETWORK, nullptr, 0, &root.p);
        if (!root.p) ::SHGetSpecialFolderLocation(owner, CSIDL_NETWORK, &root.p);
        bi.pidlRoot = root.p;
        bi.ulFlags = BIF_BROWSEFORCOMPUTER;
    }
    char displayName[260] = {};
    bi.pszDisplayName = displayName;
    ComScope com;
    ItemList item;
    item.p = ::SHBrowseForFolderA(&bi);
    if (!item.p) return std::string();
    if (mode != 0) return UpToNul(displayName, sizeof displayName);
    std::vector<char> path(512 > MAX_PATH ? 512 : MAX_PATH, '\0');
    if (!::SHGetPathFromIDListA(item.p, path.data())) return std::string();
    return UpToNul(path.data(), path.size());
}

void CenterForm(HWND form, HWND owner, int shift) {
    if (!form) return;
    if (::IsIconic(form) || ::IsZoomed(form)) return;
    RECT f{}, o{};
    ::GetWindowRect(form, &f);
    bool self = !owner || owner == form;
    if (!self) ::GetWindowRect(owner, &o);
    const long screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    if (self && shift != 0) {
        // Shifted from the screen's middle: the screen stands in for the owner.
        o = RECT{0, 0, screenWidth, screenHeight};
        self = false;
    }
    const FormRect formRect{f.left, f.top, f.right - f.left, f.bottom - f.top};
    const FormRect ownerRect{o.left + shift, o.top + shift, o.right - o.left, o.bottom - o.top};
    const FormPoint at = CenteredFormPosition(formRect, ownerRect, self, screenWidth, screenHeight);
    ::SetWindowPos(form, nullptr, int(at.left), int(at.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tavrix::win
