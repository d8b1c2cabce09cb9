/*
 * Creates and reads shortcut files through the shell's link COM object. Each call starts COM for
 * its own thread with ComScope, creates the link object and reaches the file through its
 * IPersistFile interface. ComPtr releases each interface before ComScope ends COM, because locals
 * are destroyed in reverse order of creation. Paths arrive in the ANSI code page and are widened
 * only where IPersistFile needs wide text.
 */
#include "win/shell_link_win32.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

namespace tavrix::win {
namespace {

// COM for the calling thread while it lives; a thread that already has COM
// (in either model) keeps it as it was.
class ComScope {
public:
    // RPC_E_CHANGED_MODE means the thread already uses the other apartment model; COM is usable
    // then, but this call did not start it and must not end it.
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

// Holds one interface pointer and releases it once. out() hands its slot to a creating call; each
// ComPtr here is filled once.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

std::wstring Wide(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    // A failed size query gives an empty string.
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

bool IsFolder(std::string_view path) {
    const DWORD attributes = ::GetFileAttributesA(std::string(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LinkPath(std::string_view folder, std::string_view linkName) {
    std::string path(folder);
    // A backslash is added unless the folder already ends in one: "C:\Links" and "App" give
    // "C:\Links\App.lnk".
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += linkName;
    path += ".lnk";
    return path;
}

}  // namespace

bool CreateShellLink(std::string_view folder, std::string_view linkName, const ShellLink& link) {
    // Refusing separators and colons keeps the link inside folder; the folder is checked before
    // COM is started.
    if (linkName.empty() || linkName.find_first_of("\\/:") != std::string_view::npos || !IsFolder(folder))
        return false;
    ComScope com;
    if (!com.usable()) return false;
    ComPtr<IShellLinkA> shellLink;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.out())))
        return false;
    if (FAILED(shellLink->SetPath(link.target.c_str())) || FAILED(shellLink->SetArguments(link.arguments.c_str())))
        return false;
    if (!link.workingDirectory.empty() && FAILED(shellLink->SetWorkingDirectory(link.workingDirectory.c_str())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.out()))) return false;
    // TRUE makes the saved file the link object's current file.
    return SUCCEEDED(file->Save(Wide(LinkPath(folder, linkName)).c_str(), TRUE));
}

std::optional<ShellLink> ReadShellLink(std::string_view linkPath) {
    ComScope com;
    if (!com.usable()) return std::nullopt;
    ComPtr<IShellLinkA> shellLink;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.out())))
        return std::nullopt;
    ComPtr<IPersistFile> file;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(Wide(linkPath).c_str(), STGM_READ)))
        return std::nullopt;
    // One 32768-byte buffer serves all three reads; its first byte is cleared between them, so a
    // call that writes nothing leaves an empty string.
    std::vector<char> buffer(32768, '\0');
    ShellLink link;
    // SLGP_RAWPATH gives the path as stored, without expanding environment variables.
    if (FAILED(shellLink->GetPath(buffer.data(), int(buffer.size()), nullptr, SLGP_RAWPATH))) return std::nullopt;
    link.target = buffer.data();
    buffer[0] = '\0';
    if (FAILED(shellLink->GetArguments(buffer.data(), int(buffer.size())))) return std::nullopt;
    link.arguments = buffer.data();
    buffer[0] = '\0';
    // A failed working-directory read is no error: the field stays empty, meaning none.
    if (SUCCEEDED(shellLink->GetWorkingDirectory(buffer.data(), int(buffer.size()))))
        link.workingDirectory = buffer.data();
    return link;
}

std::optional<std::string> DesktopDirectory() {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::nullopt;
    std::string folder = path;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (folder.empty()) return std::nullopt;
    return folder;
}

}  // namespace tavrix::win
