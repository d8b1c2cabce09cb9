// The archiver's file access on Win32, through the wide calls: names reach us
// as UTF-8, so a file whose name the ANSI code page cannot spell is still found
// and opened.
#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "core/path_routines.h"
#include "win/handles.h"
#include "zip/zip_files.h"

namespace tavrix::zip {
namespace {

using win::UniqueFileHandle;

// The first call measures the wide length and the second converts. A text the call rejects comes
// back empty.
std::wstring Widen(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view wide, UINT codePage) {
    if (wide.empty()) return {};
    // The ANSI form gets "?" for what it cannot hold; UTF-8 holds everything.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, fallback, nullptr);
    // A failed conversion gives an empty string, not an error.
    std::string text(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), text.data(), n, fallback, nullptr);
    return text;
}

// In the long form once it reaches the classic limit, so an archive beside a
// data file deep in a folder tree is written like the data file.
std::wstring WidePath(const std::string& utf8) { return Widen(LongPathForm(utf8), CP_UTF8); }

// Reads the thread's last error, so it has to be called right after the failing call. A full disk
// gives DiskFull, write protection or denied access gives ReadOnly, and everything else gives
// Other.
ZipIoError LastIoError() {
    switch (::GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ZipIoError::DiskFull;
        case ERROR_WRITE_PROTECT:
        case ERROR_ACCESS_DENIED: return ZipIoError::ReadOnly;
        default: return ZipIoError::Other;
    }
}

// Converts a UTC file time to local time and then to the zip form. If either conversion fails, the
// entry gets the earliest zip date.
std::uint32_t DosTimeOf(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st))
        return DosTime(1980, 1, 1, 0, 0, 0);
    return DosTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large buffers go out 1 GiB at a time.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        // A write that reports success but writes nothing counts as failure, so the loop cannot
        // spin forever.
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Moves the file pointer to an absolute offset.
bool SeekTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(offset);
    return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// Reads through a handle it owns; the handle closes when the object is destroyed.
class Win32Input : public ZipInput {
public:
    explicit Win32Input(UniqueFileHandle file) : file_(std::move(file)) {}
    long long Read(char* buffer, std::size_t size) override {
        // One call reads at most 1 GiB, and the count may be short. ReadFully and the other
        // callers loop.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD got = 0;
        if (!::ReadFile(file_.get(), buffer, chunk, &got, nullptr)) return -1;
        // At the end of the file ReadFile succeeds with 0 bytes, which the interface reads as the
        // end.
        return got;
    }
    bool Seek(std::uint64_t offset) override { return SeekTo(file_.get(), offset); }
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        // A size that cannot be read is reported as 0.
        return ::GetFileSizeEx(file_.get(), &size) ? std::uint64_t(size.QuadPart) : 0;
    }

private:
    UniqueFileHandle file_;
};

class Win32Output : public ZipOutput {
public:
    Win32Output(UniqueFileHandle file, std::wstring temp, std::wstring target)
        : file_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}
    // The handle is closed first, because the file was opened without delete sharing and cannot be
    // removed while open.
    ~Win32Output() override {
        file_.reset();
        if (!committed_) ::DeleteFileW(temp_.c_str());
    }
    bool Write(const char* data, std::size_t size) override {
        return WriteAll(file_.get(), data, size) || Fail();
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
        LARGE_INTEGER zero{};
        LARGE_INTEGER end{};
        // Moving by zero from the current position reads where appending stands.
        if (!::SetFilePointerEx(file_.get(), zero, &end, FILE_CURRENT)) return Fail();
        if (!SeekTo(file_.get(), offset) || !WriteAll(file_.get(), data, size)) return Fail();
        // The pointer returns to the end, so the next Write appends after the patch and does not
        // overwrite it.
        return SeekTo(file_.get(), std::uint64_t(end.QuadPart)) || Fail();
    }
    bool Truncate(std::uint64_t offset) override {
        // SetEndOfFile cuts at the pointer and leaves it there, so writing carries on from the
        // cut.
        return (SeekTo(file_.get(), offset) && ::SetEndOfFile(file_.get())) || Fail();
    }
    bool Commit() override {
        if (!::FlushFileBuffers(file_.get())) return Fail();
        // The handle must be closed before the move, because the temporary file is open without
        // sharing.
        file_.reset();
        // With write-through the call returns only once the move itself has reached the disk.
        if (!::MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Fail();
        committed_ = true;
        return true;
    }
    ZipIoError LastError() const override { return error_; }

private:
    // Returns false after recording the error, so a chain can end in "|| Fail()".
    bool Fail() {
        error_ = LastIoError();
        return false;
    }
    UniqueFileHandle file_;
    std::wstring temp_;
    std::wstring target_;
    bool committed_ = false;
    ZipIoError error_ = ZipIoError::None;
};

class Win32ZipFiles : public ZipFiles {
public:
    bool ListFolder(const std::string& folder, std::vector<ZipDirEntry>& entries) override {
        std::wstring pattern = WidePath(folder);
        // A path that does not convert counts as a folder that cannot be listed.
        if (pattern.empty()) return false;
        if (pattern.back() != L'\\') pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW data{};
        win::UniqueFindHandle find(::FindFirstFileW(pattern.c_str(), &data));
        // A search that finds nothing at all is an empty folder, not a failure.
        if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
        do {
            const std::string name = Narrow(data.cFileName, CP_UTF8);
            // In a do-while loop, continue jumps to the FindNextFileW condition, so these two
            // names are skipped and not ended on.
            if (name == "." || name == "..") continue;
            const DWORD attr = data.dwFileAttributes;
            const bool isFolder = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A junction could lead back up the tree.
            if (isFolder && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            ZipDirEntry entry;
            entry.name = name;
            entry.isFolder = isFolder;
            entry.hidden = (attr & FILE_ATTRIBUTE_HIDDEN) != 0;
            entry.system = (attr & FILE_ATTRIBUTE_SYSTEM) != 0;
            entry.size = isFolder ? 0 : (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.dosTime = DosTimeOf(data.ftLastWriteTime);
            // The mask 0x37 keeps the DOS bits a zip entry records: read-only, hidden, system,
            // directory and archive.
            entry.attributes = attr & 0x37u;
            entries.push_back(std::move(entry));
        } while (::FindNextFileW(find.get(), &data));
        // The loop ends on any failure of FindNextFileW; only running out of names counts as a
        // full listing.
        return ::GetLastError() == ERROR_NO_MORE_FILES;
    }

    std::unique_ptr<ZipInput> OpenRead(const std::string& path) override {
        // All sharing is allowed so that reading does not lock the file for other programs. The
        // sequential hint suits a single front-to-back pass.
        UniqueFileHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return nullptr;
        return std::make_unique<Win32Input>(std::move(file));
    }

    std::unique_ptr<ZipOutput> CreateReplacing(const std::string& target) override {
        // The counter is shared by every call in the process. With the process id it keeps
        // concurrent jobs apart.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // A short name of its own: one added to the archive's name would
            // pass the limit where the archive's own name still fits.
            const std::wstring temp = WidePath(TempPathBeside(
                target, "zip" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(counter.fetch_add(1))));
            // CREATE_NEW refuses an existing name, and no sharing keeps others out of the
            // half-written file.
            UniqueFileHandle file(::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file) return std::make_unique<Win32Output>(std::move(file), temp, WidePath(target));
            // Only a name clash leads to another try, up to 100 in all.
            if (::GetLastError() != ERROR_FILE_EXISTS) return nullptr;
        }
        return nullptr;
    }

    bool FileExists(const std::string& path) override {
        const DWORD attr = ::GetFileAttributesW(WidePath(path).c_str());
        // A folder or a path that cannot be examined counts as no file.
        return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Both directions pass through UTF-16. ToAnsi turns what the code page lacks into "?".
    std::string FromAnsi(const std::string& text) override { return Narrow(Widen(text, CP_ACP), CP_UTF8); }
    std::string ToAnsi(const std::string& utf8) override { return Narrow(Widen(utf8, CP_UTF8), CP_ACP); }
};

}  // namespace

ZipFiles& RealZipFiles() {
    static Win32ZipFiles files;
    return files;
}

}  // namespace tavrix::zip
