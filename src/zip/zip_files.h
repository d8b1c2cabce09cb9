#pragma once
// What the archiver needs from the file system: folder listings with the
// attributes and times a zip entry records, reads of the files it packs, and an
// archive written beside its target that replaces the target only once it is
// whole. Paths and names are UTF-8 Windows paths (backslashes), so a name
// outside the ANSI code page can still be opened; the host build maps them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrix::zip {

struct ZipDirEntry {
    std::string name;  // without the folder
    bool isFolder = false;
    bool hidden = false;
    bool system = false;
    std::uint64_t size = 0;
    // Last change in local time, as zip stores it: date << 16 | time.
    std::uint32_t dosTime = 0;
    std::uint32_t attributes = 0;  // the MS-DOS attribute bits
};

enum class ZipIoError { None, DiskFull, ReadOnly, Other };

class ZipInput {
public:
    virtual ~ZipInput() = default;
    // Bytes read from the current position; 0 at the end, -1 on failure.
    virtual long long Read(char* buffer, std::size_t size) = 0;
    virtual bool Seek(std::uint64_t offset) = 0;
    virtual std::uint64_t Size() = 0;
};

// Writes a temporary file beside the target. Until Commit succeeds the target
// is untouched, and an output dropped without Commit removes its temporary file.
class ZipOutput {
public:
    virtual ~ZipOutput() = default;
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Overwrites bytes already written (the sizes and CRC of a local header).
    virtual bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
    // Drops everything from the offset on and goes on writing there (an entry
    // whose file stopped being readable halfway).
    virtual bool Truncate(std::uint64_t offset) = 0;
    // Flushes to disk, closes and moves the file over the target.
    virtual bool Commit() = 0;
    // Why the last call failed.
    virtual ZipIoError LastError() const = 0;
};

class ZipFiles {
public:
    virtual ~ZipFiles() = default;
    // The entries of one folder ("." and ".." left out); false when it cannot be listed.
    virtual bool ListFolder(const std::string& folder, std::vector<ZipDirEntry>& entries) = 0;
    virtual std::unique_ptr<ZipInput> OpenRead(const std::string& path) = 0;
    virtual std::unique_ptr<ZipOutput> CreateReplacing(const std::string& target) = 0;
    // An ordinary file (not a folder) is there.
    virtual bool FileExists(const std::string& path) = 0;
    // Text of the ANSI code page (the event's folders, the masks, names of old
    // archive entries without the UTF-8 flag) as UTF-8, and back for the
    // progress texts, with "?" for what the code page cannot show.
    virtual std::string FromAnsi(const std::string& text) = 0;
    virtual std::string ToAnsi(const std::string& utf8) = 0;
};

// The machine's own files.
ZipFiles& RealZipFiles();

// A zip time from its parts (local time); years before 1980 become 1980.
std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace tavrix::zip
