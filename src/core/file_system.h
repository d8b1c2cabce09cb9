#pragma once
// The file operations the core needs, on Windows paths (backslashes). The
// Windows build talks to Win32; the host build maps the paths onto POSIX so the
// same code and tests run natively. Tests wrap it to make single calls fail.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_model.h"

namespace tavrix {

struct FileStamp {
    std::uint64_t modified = 0;  // the file system's own modification time, exact
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

// Held while a file is read, changed and written back; releasing it (its
// destruction) lets the other programs' updates of the file go on.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Holds every program's update of the same file off until the result is
    // destroyed (a lock named after the file's full path on Windows). Null
    // where there is no other program to hold off; the update goes on then.
    virtual std::unique_ptr<FileLock> LockForUpdate(const std::string& path) {
        (void)path;
        return nullptr;
    }

    // The whole file as bytes; an error when it cannot be opened or read.
    virtual ErrorInfo ReadAll(const std::string& path, std::string& bytes) = 0;
    // The same, but a file that someone holds open for writing is refused
    // with kErrFileAlreadyOpen: it is in the middle of being written. Where
    // the system cannot tell, the same as ReadAll.
    virtual ErrorInfo ReadAllUnlessBeingWritten(const std::string& path, std::string& bytes) {
        return ReadAll(path, bytes);
    }
    // At most `size` bytes of the file from `offset` on, in place of what
    // `bytes` held (its storage stays for the next part); fewer at the end of
    // the file, none past it. With `unlessBeingWritten`, a file someone holds
    // open for writing is refused as ReadAllUnlessBeingWritten refuses it.
    // Reading a large file a part at a time keeps it from being in memory
    // whole; this form reads it whole for each part.
    virtual ErrorInfo ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                               bool unlessBeingWritten) {
        std::string all;
        const ErrorInfo error = unlessBeingWritten ? ReadAllUnlessBeingWritten(path, all) : ReadAll(path, all);
        if (error.failed()) return error;
        bytes.assign(offset < all.size() ? std::string_view(all).substr(std::size_t(offset), size) : std::string_view());
        return {};
    }
    // Writes a temporary file beside the target, flushes it and replaces the
    // target with it; on any failure the target is left as it was.
    virtual ErrorInfo WriteAtomically(const std::string& path, std::string_view bytes) = 0;
    // The next bytes, valid until the next call; empty once none are left.
    using PartSource = std::function<std::string_view()>;
    // Asked once the parts ended: false when they are not the whole file
    // (a body cut on its way), which then replaces nothing. Empty: whole.
    using WholeCheck = std::function<bool()>;
    // The same replace for bytes that come in parts. The real file systems
    // write each part as it comes, so a large file is never in memory whole
    // (first touches of fresh memory are dear under Wine); this form gathers
    // them for WriteAtomically. Not whole: kErrInputPastEnd, the target and
    // its folder left as they were.
    virtual ErrorInfo WriteAtomicallyInParts(const std::string& path, const PartSource& next,
                                             const WholeCheck& whole = {}) {
        std::string bytes;
        for (std::string_view part = next(); !part.empty(); part = next()) bytes += part;
        if (whole && !whole()) return MakeError(kErrInputPastEnd);
        return WriteAtomically(path, bytes);
    }
    // Opens for appending (creating when missing), writes, closes.
    virtual ErrorInfo Append(const std::string& path, std::string_view bytes) = 0;
    // The same, and on the disk before it returns: a crash after it keeps
    // the bytes (of a record whose every line matters).
    virtual ErrorInfo AppendFlushed(const std::string& path, std::string_view bytes) { return Append(path, bytes); }
    // Creates the file empty, or truncates it.
    virtual ErrorInfo CreateEmpty(const std::string& path) = 0;
    virtual ErrorInfo Remove(const std::string& path) = 0;
    virtual ErrorInfo Rename(const std::string& from, const std::string& to) = 0;
    // Copies a file as the system copies one: streamed, with its modification
    // time and attributes. An existing target is replaced only by the whole
    // copy; on any failure it is left as it was.
    virtual ErrorInfo CopyFileTo(const std::string& from, const std::string& to) = 0;

    // True when a listing of the pattern (wildcards allowed) finds an ordinary
    // file: folders, hidden and system files do not count.
    virtual bool AnyFileMatches(const std::string& pattern) = 0;
    // The files (hidden ones too, not folders) a listing of the pattern
    // finds, with the seconds since each was last written and, for a
    // temporary of ours, since the save that wrote it (from its name). None
    // where nothing can be listed.
    struct Listed {
        std::string path;
        std::uint64_t secondsSinceWritten = 0;
        std::optional<std::uint64_t> secondsSinceSaved;
    };
    virtual std::vector<Listed> ListFiles(const std::string& pattern) {
        (void)pattern;
        return {};
    }
    // The path the system opens for this one: full, in the long form of
    // each part that exists. As given where the system cannot tell.
    virtual std::string FullPath(const std::string& path) { return path; }
    virtual bool IsDirectory(const std::string& path) = 0;
    virtual std::optional<FileStamp> Stamp(const std::string& path) = 0;
};

// The bytes as the only part.
inline FileSystem::PartSource OnePart(std::string_view bytes) {
    return [bytes, given = false]() mutable {
        if (given) return std::string_view();
        given = true;
        return bytes;
    };
}

// The names of the temporary files WriteAtomically and CopyFileTo write
// beside their targets ("~tvx" and a tag of the process, ".tmp").
inline constexpr std::string_view kOwnTemporaryPattern = "~tvx*.tmp";

// The file system of the machine this build runs on.
FileSystem& RealFileSystem();

}  // namespace tavrix
