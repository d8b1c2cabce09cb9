// Host stand-in for the Win32 file system: Windows paths are mapped onto POSIX
// so the portable code and its tests run natively.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/path_routines.h"
#include "platform/posix_path.h"

namespace tavrix {
namespace {

// Maps errno values onto the portable error codes: ENOENT becomes kErrFileNotFound, ENOTDIR (a
// path part that is not a folder) becomes kErrPathNotFound, and any errno not listed falls back to
// kErrPathFileAccess.
ErrorInfo FromErrno(int err) {
    switch (err) {
        case ENOENT: return MakeError(kErrFileNotFound);
        case ENOTDIR: return MakeError(kErrPathNotFound);
        case EACCES:
        case EPERM:
        case EROFS: return MakeError(kErrPermissionDenied);
        case ENOSPC: return MakeError(kErrDiskFull);
        case EEXIST: return MakeError(kErrFileExists);
        case EXDEV: return MakeError(kErrRenameAcrossDisks);
        case EMFILE: return MakeError(kErrTooManyFiles);
        default: return MakeError(kErrPathFileAccess);
    }
}

// Loops until every byte is out, since write may take only part of the buffer. EINTR retries
// without advancing. Any other failure returns at once, leaving the bytes already written in the
// file. An empty view writes nothing and succeeds.
ErrorInfo WriteFd(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        done += std::size_t(n);
    }
    return {};
}

class PosixFileSystem : public FileSystem {
public:
    // Reads in 64 KiB chunks until read returns 0, so a file that grows meanwhile is read past its
    // fstat size; the reserve is only a hint. A directory opens without error on POSIX, so it is
    // refused here with kErrPathFileAccess. bytes is cleared only after the open succeeds, so a
    // failed open leaves the caller's buffer as it was.
    ErrorInfo ReadAll(const std::string& path, std::string& bytes) override {
        const std::string p = ToPosix(path);
        int fd = ::open(p.c_str(), O_RDONLY);
        if (fd < 0) return FromErrno(errno);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return MakeError(kErrPathFileAccess);
        }
        bytes.clear();
        if (st.st_size > 0) bytes.reserve(std::size_t(st.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                ErrorInfo e = FromErrno(errno);
                ::close(fd);
                return e;
            }
            if (n == 0) break;
            bytes.append(buf, std::size_t(n));
        }
        ::close(fd);
        return {};
    }

    // No one holds a POSIX file against readers: unlessBeingWritten has
    // nothing to refuse here, as for ReadAllUnlessBeingWritten.
    ErrorInfo ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                       bool) override {
        int fd = ::open(ToPosix(path).c_str(), O_RDONLY);
        if (fd < 0) return FromErrno(errno);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return MakeError(kErrPathFileAccess);
        }
        bytes.resize(size);
        std::size_t done = 0;
        while (done < size) {
            // pread takes the offset itself, so the loop never moves a file position. A short file
            // ends the loop at n == 0 and the resize below keeps only what was read: offset 100,
            // size 50 on a 120-byte file yields 20 bytes and no error, and an offset past the end
            // yields an empty result.
            const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                ErrorInfo e = FromErrno(errno);
                ::close(fd);
                return e;
            }
            if (n == 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
        bytes.resize(done);
        return {};
    }

    ErrorInfo WriteAtomically(const std::string& path, std::string_view bytes) override {
        // The single buffer takes the same temporary-file-and-rename path as the parted writer.
        return WriteAtomicallyInParts(path, OnePart(bytes));
    }

    ErrorInfo WriteAtomicallyInParts(const std::string& path, const PartSource& next,
                                     const WholeCheck& whole = {}) override {
        const std::string target = ToPosix(path);
        // As on Windows: a file marked read-only (here: not writable by its
        // owner) is not replaced by the rename.
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && !(existing.st_mode & S_IWUSR))
            return MakeError(kErrPermissionDenied);
        // The temporary sits beside the target, so the rename stays on one file system. If
        // target.tmp exists, target.tmp0, target.tmp1 and so on are tried until a name is free.
        std::string temp = target + ".tmp";
        for (int i = 0; ::access(temp.c_str(), F_OK) == 0; ++i) temp = target + ".tmp" + std::to_string(i);
        // O_EXCL makes the create fail rather than reuse a name that appeared between the access
        // check and the open.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return FromErrno(errno);
        ErrorInfo e;
        // Parts are pulled until next returns an empty view or a write fails, so an empty first
        // part produces an empty file.
        for (std::string_view part = next(); !e.failed() && !part.empty(); part = next()) e = WriteFd(fd, part);
        // whole, when given, is asked only after the last part. A false answer fails the write
        // with kErrInputPastEnd and leaves the target untouched.
        if (!e.failed() && whole && !whole()) e = MakeError(kErrInputPastEnd);
        // The data is synced before the rename, so the target's name is given to content already
        // on disk.
        if (!e.failed() && ::fsync(fd) != 0) e = FromErrno(errno);
        // A close failure is reported only when nothing failed earlier, so the caller sees the
        // first error.
        if (::close(fd) != 0 && !e.failed()) e = FromErrno(errno);
        if (!e.failed() && ::rename(temp.c_str(), target.c_str()) != 0) e = FromErrno(errno);
        // Any failure removes the temporary, so the target keeps its old content and no .tmp file
        // is left behind.
        if (e.failed()) ::unlink(temp.c_str());
        return e;
    }

    ErrorInfo Append(const std::string& path, std::string_view bytes) override {
        const std::string p = ToPosix(path);
        // The file is created when missing. O_APPEND puts each write at the current end, even when
        // another writer appended meanwhile.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return FromErrno(errno);
        ErrorInfo e = WriteFd(fd, bytes);
        if (::close(fd) != 0 && !e.failed()) e = FromErrno(errno);
        return e;
    }

    ErrorInfo AppendFlushed(const std::string& path, std::string_view bytes) override {
        const std::string p = ToPosix(path);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return FromErrno(errno);
        ErrorInfo e = WriteFd(fd, bytes);
        // Unlike Append, the bytes are synced before close, so success means they reached the
        // disk.
        if (!e.failed() && ::fsync(fd) != 0) e = FromErrno(errno);
        if (::close(fd) != 0 && !e.failed()) e = FromErrno(errno);
        return e;
    }

    ErrorInfo CreateEmpty(const std::string& path) override {
        const std::string p = ToPosix(path);
        // O_TRUNC also empties an existing file, so on success path is a zero-length file.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return FromErrno(errno);
        ::close(fd);
        return {};
    }

    ErrorInfo Remove(const std::string& path) override {
        const std::string p = ToPosix(path);
        return ::unlink(p.c_str()) == 0 ? ErrorInfo{} : FromErrno(errno);
    }

    ErrorInfo Rename(const std::string& from, const std::string& to) override {
        const std::string f = ToPosix(from), t = ToPosix(to);
        // Windows refuses to rename onto an existing file; keep that so the
        // portable code is tested against the same rule.
        if (::access(t.c_str(), F_OK) == 0) return MakeError(kErrFileExists);
        return ::rename(f.c_str(), t.c_str()) == 0 ? ErrorInfo{} : FromErrno(errno);
    }

    ErrorInfo CopyFileTo(const std::string& from, const std::string& to) override {
        const std::string source = ToPosix(from), target = ToPosix(to);
        // A read-only target is refused, as the Windows build refuses one.
        struct stat existing {};
        // Here read-only means no write bit for anyone (0222), a stricter test than
        // WriteAtomicallyInParts, which looks only at the owner's bit.
        if (::stat(target.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0)
            return MakeError(kErrPermissionDenied);
        const int in = ::open(source.c_str(), O_RDONLY);
        if (in < 0) return FromErrno(errno);
        struct stat st {};
        // Only a regular source is copied; a directory, device or pipe is refused with
        // kErrPathFileAccess.
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            return MakeError(kErrPathFileAccess);
        }
        std::string temp = target + ".tmp";
        for (int i = 0; ::access(temp.c_str(), F_OK) == 0; ++i) temp = target + ".tmp" + std::to_string(i);
        // The temporary takes the source's permission bits, subject to the umask, so a read-only
        // source gives a read-only copy.
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777);
        if (out < 0) {
            const ErrorInfo e = FromErrno(errno);
            ::close(in);
            return e;
        }
        ErrorInfo e;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                e = FromErrno(errno);
                break;
            }
            if (n == 0) break;
            e = WriteFd(out, std::string_view(buf, std::size_t(n)));
            if (e.failed()) break;
        }
        // The times go last: writing would move them again.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        // Sets the copy's access and modification times to the source's on the still-open
        // descriptor.
        if (!e.failed() && ::futimens(out, times) != 0) e = FromErrno(errno);
        if (!e.failed() && ::fsync(out) != 0) e = FromErrno(errno);
        if (::close(out) != 0 && !e.failed()) e = FromErrno(errno);
        ::close(in);
        // The copy lands by rename, which replaces an existing target in one step, unlike Rename
        // above, which refuses an existing target.
        if (!e.failed() && ::rename(temp.c_str(), target.c_str()) != 0) e = FromErrno(errno);
        if (e.failed()) ::unlink(temp.c_str());
        return e;
    }

    // Splits the pattern at its last slash into a folder and a wildcard name: logs\*.txt becomes
    // folder logs and name *.txt. A pattern with no slash searches the current folder, and /x.txt
    // searches /. FNM_CASEFOLD ignores letter case, as Windows does. Only regular files count, and
    // the walk stops at the first one.
    bool AnyFileMatches(const std::string& pattern) override {
        const std::string p = ToPosix(pattern);
        const auto slash = p.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        // A pattern ending in a slash names no file, so nothing can match.
        if (name.empty()) return false;
        // Closed however the walk ends: building a name may throw.
        const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
        if (!d) return false;
        bool found = false;
        while (dirent* entry = ::readdir(d.get())) {
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            // Hidden files are not listed, as on Windows.
            if (entryName[0] == '.') continue;
            if (::fnmatch(name.c_str(), entryName.c_str(), FNM_CASEFOLD) != 0) continue;
            struct stat st {};
            if (::stat((dir + "/" + entryName).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                found = true;
                break;
            }
        }
        return found;
    }

    // Matches as AnyFileMatches does, but hidden names are included. Each entry is named by the
    // pattern's folder part, kept in Windows form by PathPart, plus the entry name.
    std::vector<Listed> ListFiles(const std::string& pattern) override {
        std::vector<Listed> found;
        const std::string p = ToPosix(pattern);
        const auto slash = p.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        const std::string folder = PathPart(pattern);
        if (name.empty()) return found;
        const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
        if (!d) return found;
        // One now serves the whole walk, so every age is measured against the same moment.
        const std::time_t now = std::time(nullptr);
        while (dirent* entry = ::readdir(d.get())) {
            const std::string entryName = entry->d_name;
            if (entryName.empty() || entryName == "." || entryName == "..") continue;
            if (::fnmatch(name.c_str(), entryName.c_str(), FNM_CASEFOLD) != 0) continue;
            struct stat st {};
            if (::stat((dir + "/" + entryName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::time_t written = st.st_mtim.tv_sec;
            // A write time later than now gives an age of 0 rather than a wrapped unsigned value.
            Listed file{folder + entryName, now > written ? std::uint64_t(now - written) : 0, std::nullopt};
            // For names SaveTimeOfOwnTemporary recognises, secondsSinceSaved is derived the same
            // way from the save time it returns, also clamped at 0. Other files keep nullopt.
            if (const auto saved = SaveTimeOfOwnTemporary(entryName))
                file.secondsSinceSaved = std::uint64_t(now) > *saved ? std::uint64_t(now) - *saved : 0;
            found.push_back(std::move(file));
        }
        return found;
    }

    bool IsDirectory(const std::string& path) override {
        struct stat st {};
        // Any stat failure, a missing path included, answers false.
        return ::stat(ToPosix(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::optional<FileStamp> Stamp(const std::string& path) override {
        struct stat st {};
        if (::stat(ToPosix(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        FileStamp s;
        // The modification time is packed into nanoseconds since the epoch: 2 s and 500 ns gives
        // 2000000500. A missing path or a file that is not regular gives nullopt instead.
        s.modified = std::uint64_t(st.st_mtim.tv_sec) * 1000000000ull + std::uint64_t(st.st_mtim.tv_nsec);
        s.size = std::uint64_t(st.st_size);
        return s;
    }
};

}  // namespace

// A function-local static: one PosixFileSystem, made on first use and shared by every caller,
// which holds no state between calls.
FileSystem& RealFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace tavrix
