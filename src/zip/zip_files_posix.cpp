// Host stand-in for the archiver's file access: Windows paths mapped onto
// POSIX, names beginning with a dot taken as hidden, and Windows-1252 as the
// ANSI code page (the one the Windows tests run under).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/posix_path.h"
#include "zip/zip_files.h"

namespace tavrix::zip {
namespace {

// Maps an errno value onto the three failures a caller can tell apart. A full disk or quota gives
// DiskFull, a read-only or refused file gives ReadOnly, and everything else gives Other.
ZipIoError FromErrno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return ZipIoError::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM: return ZipIoError::ReadOnly;
        default: return ZipIoError::Other;
    }
}

// Windows-1252's characters 0x80..0x9F; the rest of the upper half is Latin-1.
// 0 marks the five codes it leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Encodes one code point as one to four UTF-8 bytes, chosen by its size. For example U+00E9 gives
// 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The code point at text[i] (advancing i); 0xFFFD for a broken sequence.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80) return c;
    // The lead byte gives the number of continuation bytes. A lone continuation byte (0x80..0xBF)
    // gives 0 here and is returned as 0xFFFD after one byte is consumed.
    const std::size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more == 0) return 0xFFFD;
    // The lead byte keeps its low bits only: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For 0xC3 0xA9 this gives 3, then (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = c & (0x3F >> more);
    for (std::size_t k = 0; k < more; ++k) {
        // A sequence cut short stops before the offending byte, so the next call reads that byte
        // afresh rather than losing it.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

// Converts a file's modification time into the zip form in local time. When the conversion fails
// the entry gets the earliest zip date.
std::uint32_t DosTimeOf(time_t t) {
    struct tm local {};
    if (!::localtime_r(&t, &local)) return DosTime(1980, 1, 1, 0, 0, 0);
    return DosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec);
}

// Owns the descriptor it is given and closes it when destroyed.
class PosixInput : public ZipInput {
public:
    explicit PosixInput(int fd) : fd_(fd) {}
    ~PosixInput() override { ::close(fd_); }
    // A call interrupted by a signal is retried. Otherwise the byte count, 0 at the end, or -1
    // passes straight through, and a short count is possible, so callers loop.
    long long Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }
    // lseek returns the new position, so any other result, -1 included, counts as failure.
    bool Seek(std::uint64_t offset) override { return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset); }
    std::uint64_t Size() override {
        struct stat st {};
        // A failed fstat reports an empty file.
        return ::fstat(fd_, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    }

private:
    int fd_;
};

// Writes the temporary file whose name CreateReplacing chose. The error of the last failing call
// is kept for LastError.
class PosixOutput : public ZipOutput {
public:
    PosixOutput(int fd, std::string temp, std::string target)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
    ~PosixOutput() override {
        if (fd_ >= 0) ::close(fd_);
        // Without a successful Commit the half-written temporary file is removed, and the target
        // stays as it was.
        if (!committed_) ::unlink(temp_.c_str());
    }
    bool Write(const char* data, std::size_t size) override {
        // write may take only part of the data, so the loop goes on from where it stopped until
        // every byte is out.
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
        while (size > 0) {
            // pwrite leaves the descriptor's offset where it was, so later Write calls still
            // append at the end after a header is patched.
            const ssize_t n = ::pwrite(fd_, data, size, off_t(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            data += n;
            size -= std::size_t(n);
            offset += std::uint64_t(n);
        }
        return true;
    }
    bool Truncate(std::uint64_t offset) override {
        if (::ftruncate(fd_, off_t(offset)) != 0) return Fail(errno);
        // ftruncate does not move the offset, so it is set to the cut as well; otherwise the next
        // write would land past the new end and leave a gap.
        return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset) || Fail(errno);
    }
    bool Commit() override {
        // The data is forced to disk before the rename, so the target is never replaced by a file
        // whose contents are still only in memory.
        if (::fsync(fd_) != 0) return Fail(errno);
        const int closed = ::close(fd_);
        // The descriptor is marked closed before the result is checked, so the destructor never
        // closes it a second time.
        fd_ = -1;
        if (closed != 0) return Fail(errno);
        // The temporary file lies in the target's folder, so the rename replaces the target in one
        // step within one file system.
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
        committed_ = true;
        return true;
    }
    ZipIoError LastError() const override { return error_; }

private:
    // Records why the call failed and returns false, so a method can end with "return
    // Fail(errno)".
    bool Fail(int err) {
        error_ = FromErrno(err);
        return false;
    }
    int fd_;
    std::string temp_;
    std::string target_;
    bool committed_ = false;
    ZipIoError error_ = ZipIoError::None;
};

class PosixZipFiles : public ZipFiles {
public:
    bool ListFolder(const std::string& folder, std::vector<ZipDirEntry>& entries) override {
        std::string dir = ToPosix(folder);
        if (dir.empty()) return false;
        // Entry names are joined to this prefix, so it must end in a slash.
        if (dir.back() != '/') dir += '/';
        DIR* d = ::opendir(dir.c_str());
        if (!d) return false;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat link {};
            struct stat st {};
            // An entry that vanished or cannot be examined between readdir and lstat is left out,
            // and the listing carries on.
            if (::lstat((dir + name).c_str(), &link) != 0) continue;
            // A link to a folder is not followed: it could lead back up the tree.
            if (S_ISLNK(link.st_mode)) {
                // A link counts only when it resolves to an ordinary file. Links to folders and
                // broken links are dropped.
                if (::stat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            } else {
                st = link;
            }
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
            ZipDirEntry entry;
            entry.name = name;
            entry.isFolder = S_ISDIR(st.st_mode);
            // A leading dot stands in for the hidden attribute of Windows.
            entry.hidden = name[0] == '.';
            entry.size = entry.isFolder ? 0 : std::uint64_t(st.st_size);
            entry.dosTime = DosTimeOf(st.st_mtime);
            // These are the DOS bits for folder (0x10) or archive (0x20), plus hidden (0x02) for
            // dot names.
            entry.attributes = (entry.isFolder ? 0x10u : 0x20u) | (entry.hidden ? 0x02u : 0u);
            entries.push_back(std::move(entry));
        }
        ::closedir(d);
        return true;
    }

    std::unique_ptr<ZipInput> OpenRead(const std::string& path) override {
        // A null result is a file that cannot be opened; the archiver reports it as skipped.
        const int fd = ::open(ToPosix(path).c_str(), O_RDONLY);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixInput>(fd);
    }

    std::unique_ptr<ZipOutput> CreateReplacing(const std::string& target) override {
        // The counter is shared by every call in the process. Together with the process id it
        // keeps two jobs, or two processes, from choosing the same temporary name.
        static std::atomic<unsigned> counter{0};
        const std::string posixTarget = ToPosix(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp = posixTarget + ".~" + std::to_string(::getpid()) + "_" +
                                     std::to_string(counter.fetch_add(1));
            // O_EXCL makes the open fail when the name already exists, so an existing file is
            // never taken over.
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) return std::make_unique<PosixOutput>(fd, temp, posixTarget);
            // Only a name clash is worth another try; any other error ends the attempt at once,
            // and so do 100 clashes in a row.
            if (errno != EEXIST) return nullptr;
        }
        return nullptr;
    }

    bool FileExists(const std::string& path) override {
        struct stat st {};
        return ::stat(ToPosix(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    std::string FromAnsi(const std::string& text) override {
        std::string out;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            // Bytes below 0x80 and from 0xA0 up stand for the code point of the same value. Bytes
            // 0x80..0x9F are looked up in the table.
            const std::uint32_t cp = c < 0x80 || c >= 0xA0 ? c : kCp1252High[c - 0x80];
            // A code the table leaves undefined keeps its own value as the code point.
            AppendUtf8(out, cp == 0 ? c : cp);
        }
        return out;
    }
    std::string ToAnsi(const std::string& utf8) override {
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            const std::uint32_t cp = NextCodePoint(utf8, i);
            char c = '?';
            // ASCII and U+00A0..U+00FF map to their own byte. The table then claims the code
            // points of 0x80..0x9F, and anything else, broken sequences included, becomes "?".
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) c = char(cp);
            for (std::size_t k = 0; k < 32; ++k)
                if (kCp1252High[k] != 0 && kCp1252High[k] == cp) c = char(0x80 + k);
            out += c;
        }
        return out;
    }
};

}  // namespace

ZipFiles& RealZipFiles() {
    // There is one instance for the whole program, built on first use.
    static PosixZipFiles files;
    return files;
}

}  // namespace tavrix::zip
