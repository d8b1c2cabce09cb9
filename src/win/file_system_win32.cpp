#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/path_routines.h"
#include "win/handles.h"
#include "win/win32_error.h"

namespace tavrix {
namespace {

using win::LastError;
using win::UniqueFileHandle;
using win::UniqueFindHandle;

ErrorInfo WriteAllTo(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return LastError();
        if (written == 0) return MakeError(kErrDiskFull);
        done += written;
    }
    return {};
}

// The ANSI calls stop at the classic path limit even in the long form; the
// wide ones take it, so a file the program could open it can also replace.
std::wstring WidePath(const std::string& path) {
    const std::string full = LongPathForm(path);
    const int n = ::MultiByteToWideChar(CP_ACP, 0, full.data(), int(full.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, full.data(), int(full.size()), wide.data(), n);
    return wide;
}

// Seconds since 1970, as the names of our temporaries hold them.
std::uint64_t UnixSecondsNow() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;
    return ticks > kUnixEpochTicks ? (ticks - kUnixEpochTicks) / 10000000u : 0;
}

// Same folder as the target, so the replace is a rename on one volume; the
// process and a count keep two writers (or two saves of one) apart, and the
// save's time in the name tells a leftover's age whatever was done to it.
std::string TempTag(unsigned attempt) {
    static std::atomic<unsigned> count{0};
    char unique[32];
    std::snprintf(unique, sizeof unique, "%lx%x%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  count.fetch_add(1), attempt);
    return OwnTemporaryTag(UnixSecondsNow(), unique);
}

// The lock's name is the file's full path: every program that means the same
// file meets at the same mutex, whatever relative form it was given. Global,
// so the runner service in its own session is held off too.
std::string LockNameFor(const std::string& path) {
    std::string full(MAX_PATH * 4, '\0');
    const DWORD n = ::GetFullPathNameA(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    full.resize(n > 0 && n < full.size() ? n : 0);
    if (full.empty()) full = path;
    ::CharUpperBuffA(full.data(), DWORD(full.size()));
    std::replace(full.begin(), full.end(), '\\', '/');  // a mutex name holds no backslash
    const std::string prefix = "Global\\Tavrix file ";
    if (prefix.size() + full.size() < MAX_PATH) return prefix + full;
    // Too long for a name: its hash and the end of the path stand in for it.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return prefix + hex + " " + full.substr(full.size() - 160);
}

class MutexLock : public FileLock {
public:
    explicit MutexLock(win::UniqueHandle mutex) : mutex_(std::move(mutex)) {}
    ~MutexLock() override { ::ReleaseMutex(mutex_.get()); }

private:
    win::UniqueHandle mutex_;
};

// Any signed-in user may take and release the lock (the service creates it
// as the system account, the programs run as the user); only the system
// and administrators may do more with it.
win::UniqueHandle OpenOrCreateLock(const std::string& name) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)",
                                                           SDDL_REVISION_1, &sd, nullptr);
    win::UniqueLocalMemory sdOwner(sd);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    win::UniqueHandle mutex(::CreateMutexA(sd ? &sa : nullptr, FALSE, name.c_str()));
    if (!mutex) mutex.reset(::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    return mutex;
}

// A copy of a read-only file is read-only too.
void DeleteEvenReadOnly(const std::string& path) {
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(path.c_str());
}

// The old file's access list goes onto the new one before it takes the old
// one's place: a file the user made private stays private, even for the
// moment after the rename. False when the list was read and could not be set.
bool CarryAccessList(const std::wstring& from, const std::wstring& to) {
    DWORD needed = 0;
    ::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    // A file system without access lists has nothing to carry.
    if (needed == 0) return true;
    std::vector<unsigned char> sd(needed);
    if (!::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, sd.data(), needed, &needed)) return true;
    return ::SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, sd.data()) != FALSE;
}

// The new file takes the old one's place in one rename, so there is never a
// moment without a file under its name (a replace with a backup is two, and a
// kill between them leaves none). The rename gives the new file the
// temporary's attributes: the old ones are put back after it.
ErrorInfo PutInPlace(const std::wstring& temp, const std::wstring& target, DWORD oldAttributes) {
    const bool replacing = oldAttributes != INVALID_FILE_ATTRIBUTES;
    if (replacing && !CarryAccessList(target, temp)) return LastError();
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    if (!replacing) return {};
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kSettable) != (oldAttributes & kSettable))
        ::SetFileAttributesW(target.c_str(), (oldAttributes & kSettable) ? (oldAttributes & kSettable)
                                                                          : FILE_ATTRIBUTE_NORMAL);
    return {};
}

// The whole file, opened with the sharing given; the open's own error in
// *openError when it fails.
ErrorInfo ReadShared(const std::string& path, std::string& bytes, DWORD share, DWORD* openError = nullptr) {
    UniqueFileHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        if (openError) *openError = ::GetLastError();
        return LastError();
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return LastError();
    bytes.assign(std::size_t(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        if (!::ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr)) return LastError();
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return {};
}

ErrorInfo ReadSharedPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                         DWORD share, DWORD* openError) {
    UniqueFileHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        if (openError) *openError = ::GetLastError();
        return LastError();
    }
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(offset);
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return LastError();
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(size - done, 1u << 24));
        if (!::ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr)) return LastError();
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return {};
}

class Win32FileSystem : public FileSystem {
public:
    std::unique_ptr<FileLock> LockForUpdate(const std::string& path) override {
        win::UniqueHandle mutex = OpenOrCreateLock(LockNameFor(path));
        if (!mutex) return nullptr;
        // An update takes milliseconds; one held far longer belongs to a hung
        // program, and the update goes on rather than be lost. A holder that
        // died leaves the lock abandoned, which hands it on.
        const DWORD waited = ::WaitForSingleObject(mutex.get(), 10000);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return nullptr;
        return std::make_unique<MutexLock>(std::move(mutex));
    }

    ErrorInfo ReadAll(const std::string& path, std::string& bytes) override {
        return ReadShared(path, bytes, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    }

    ErrorInfo ReadAllUnlessBeingWritten(const std::string& path, std::string& bytes) override {
        // Not sharing the write makes the system refuse the open while a
        // writer holds the file; sharing the delete lets a program that
        // replaces the file go on while we read.
        DWORD openError = 0;
        const ErrorInfo error = ReadShared(path, bytes, FILE_SHARE_READ | FILE_SHARE_DELETE, &openError);
        if (openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION)
            return MakeError(kErrFileAlreadyOpen);
        return error;
    }

    ErrorInfo ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                       bool unlessBeingWritten) override {
        if (!unlessBeingWritten)
            return ReadSharedPart(path, offset, size, bytes, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr);
        DWORD openError = 0;
        const ErrorInfo error = ReadSharedPart(path, offset, size, bytes, FILE_SHARE_READ | FILE_SHARE_DELETE, &openError);
        if (openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION)
            return MakeError(kErrFileAlreadyOpen);
        return error;
    }

    ErrorInfo WriteAtomically(const std::string& path, std::string_view bytes) override {
        return WriteAtomicallyInParts(path, OnePart(bytes));
    }

    ErrorInfo WriteAtomicallyInParts(const std::string& path, const PartSource& next,
                                     const WholeCheck& whole = {}) override {
        const std::wstring target = WidePath(path);
        // A rename would replace a read-only file and drop its attribute; the
        // user marked it so it stays as it is.
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return MakeError(kErrPermissionDenied);
        std::wstring temp;
        ErrorInfo result;
        {
            UniqueFileHandle file;
            for (unsigned attempt = 0; attempt < 100 && !file; ++attempt) {
                temp = WidePath(TempPathBeside(path, TempTag(attempt)));
                file.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
                if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
            }
            if (!file) return LastError();
            for (std::string_view part = next(); !result.failed() && !part.empty(); part = next())
                result = WriteAllTo(file.get(), part);
            if (!result.failed() && whole && !whole()) result = MakeError(kErrInputPastEnd);
            if (!result.failed() && !::FlushFileBuffers(file.get())) result = LastError();
        }
        if (!result.failed()) result = PutInPlace(temp, target, attributes);
        if (result.failed()) ::DeleteFileW(temp.c_str());
        return result;
    }

    ErrorInfo Append(const std::string& path, std::string_view bytes) override {
        // Sharing delete lets the other program move the log aside while we append.
        UniqueFileHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return LastError();
        return WriteAllTo(file.get(), bytes);
    }

    ErrorInfo AppendFlushed(const std::string& path, std::string_view bytes) override {
        UniqueFileHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return LastError();
        ErrorInfo result = WriteAllTo(file.get(), bytes);
        if (!result.failed() && !::FlushFileBuffers(file.get())) result = LastError();
        return result;
    }

    ErrorInfo CreateEmpty(const std::string& path) override {
        UniqueFileHandle file(
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file ? ErrorInfo{} : LastError();
    }

    ErrorInfo Remove(const std::string& path) override {
        return ::DeleteFileW(WidePath(path).c_str()) ? ErrorInfo{} : LastError();
    }

    ErrorInfo Rename(const std::string& from, const std::string& to) override {
        return ::MoveFileA(from.c_str(), to.c_str()) ? ErrorInfo{} : LastError();
    }

    ErrorInfo CopyFileTo(const std::string& from, const std::string& to) override {
        // The system's copy streams and keeps the times and attributes; the
        // copy lands beside the target first, so a failure leaves the old one.
        // The replace below would take a read-only target along; the
        // system's own copy refuses one, and so does this.
        const DWORD targetAttributes = ::GetFileAttributesA(to.c_str());
        if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY))
            return win::ErrorFromWin32(ERROR_ACCESS_DENIED);
        const std::string temp = TempPathBeside(to, TempTag(0));
        if (!::CopyFileA(from.c_str(), temp.c_str(), FALSE)) {
            const ErrorInfo error = LastError();
            DeleteEvenReadOnly(temp);
            return error;
        }
        if (!::MoveFileExA(temp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const ErrorInfo error = LastError();
            DeleteEvenReadOnly(temp);
            return error;
        }
        return {};
    }

    bool AnyFileMatches(const std::string& pattern) override {
        WIN32_FIND_DATAA data{};
        UniqueFindHandle find(::FindFirstFileA(pattern.c_str(), &data));
        if (!find) return false;
        constexpr DWORD kSkipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        do {
            if ((data.dwFileAttributes & kSkipped) == 0) return true;
        } while (::FindNextFileA(find.get(), &data));
        return false;
    }

    std::vector<Listed> ListFiles(const std::string& pattern) override {
        std::vector<Listed> found;
        WIN32_FIND_DATAA data{};
        UniqueFindHandle find(::FindFirstFileA(pattern.c_str(), &data));
        if (!find) return found;
        FILETIME nowTime{};
        ::GetSystemTimeAsFileTime(&nowTime);
        const std::uint64_t now = (std::uint64_t(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
        const std::uint64_t nowSeconds = UnixSecondsNow();
        const std::string folder = PathPart(pattern);
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::uint64_t written =
                (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
            Listed file{folder + data.cFileName, now > written ? (now - written) / 10000000u : 0, std::nullopt};
            if (const auto saved = SaveTimeOfOwnTemporary(data.cFileName))
                file.secondsSinceSaved = nowSeconds > *saved ? nowSeconds - *saved : 0;
            found.push_back(std::move(file));
        } while (::FindNextFileA(find.get(), &data));
        return found;
    }

    bool IsDirectory(const std::string& path) override {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::string FullPath(const std::string& path) override {
        char full[MAX_PATH * 2] = {};
        char* name = nullptr;
        const DWORD n = ::GetFullPathNameA(path.c_str(), DWORD(sizeof full), full, &name);
        if (n == 0 || n >= sizeof full) return path;
        // A file that does not exist yet has no long form; its folder may.
        const std::string whole(full, n);
        const std::size_t cut = name ? std::size_t(name - full) : whole.size();
        for (const std::string& part : {whole, whole.substr(0, cut)}) {
            char longForm[MAX_PATH * 2] = {};
            const DWORD m = ::GetLongPathNameA(part.c_str(), longForm, DWORD(sizeof longForm));
            if (m > 0 && m < sizeof longForm) return std::string(longForm, m) + whole.substr(part.size());
        }
        return whole;
    }

    std::optional<FileStamp> Stamp(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
        FileStamp s;
        s.modified = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        s.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return s;
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static Win32FileSystem fs;
    return fs;
}

}  // namespace tavrix
