#pragma once
// Our zip archiver: adds the files of a folder (optionally its subfolders, less
// the excluded masks) to a standard zip archive, deflated by zlib or stored,
// against an existing archive by a replace mode. It reports its progress as
// "|"-separated messages:
//   field 1 "ZIP", 2 type, 3 archive path, 4 file name or detail, 5 error code,
//   6 file size, 7 percent of the current file.
// The archive is written beside its target and replaces it only when whole, so
// an error or an abort leaves the archive that was there before. Names are
// stored as UTF-8 (with the UTF-8 flag where they are not plain ASCII), and the
// 64-bit records are written only where a size, an offset or the number of
// entries does not fit the classic ones.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_files.h"

namespace tavrix::zip {

// Message types.
inline constexpr int kMsgSearching = 10;
inline constexpr int kMsgCompressing = 12;
inline constexpr int kMsgFinished = 13;   // every file is in
// A file or folder that could not be read is left out and the job goes on;
// field 4 names it relative to the source (a folder ends in "\\").
inline constexpr int kMsgSkipped = 14;
inline constexpr int kMsgError = 22;      // the job ended in error
inline constexpr int kMsgFatal = 23;      // the job could not go on (corrupt archive, memory)
inline constexpr int kMsgCopying = 25;    // the finished archive is moved into place
inline constexpr int kMsgComplete = 26;
inline constexpr int kMsgAborted = 255;

// Error codes of field 5.
inline constexpr int kZipErrCreate = 1;
inline constexpr int kZipErrCorrupt = 2;
inline constexpr int kZipErrMemory = 4;
inline constexpr int kZipErrInternal = 5;
inline constexpr int kZipErrNothingToDo = 12;
inline constexpr int kZipErrDiskFull = 14;
inline constexpr int kZipErrReadOnly = 15;
inline constexpr int kZipErrTooManyFiles = 17;
inline constexpr int kZipErrLocked = 18;

// What happens to a file the existing archive already holds.
enum class ReplaceMode { Never, IfNewer, Always };

// 0 stores the files; 1 fastest deflate; 2 normal; 3 smallest.
inline constexpr int kCompressOff = 0;
inline constexpr int kCompressMinimum = 1;
inline constexpr int kCompressNormal = 2;
inline constexpr int kCompressMaximum = 3;

struct ZipOptions {
    std::string archivePath;
    // A folder and a file mask, "C:\data\*.*"; "*.*" takes every file.
    std::string include;
    // Masks each followed by "|", matched against file names without regard
    // to case; text after the last "|" is not a mask. Folders are never excluded.
    std::string exclude;
    bool recurse = false;
    bool includeHidden = false;
    bool includeSystem = false;
    int compressionLevel = kCompressNormal;
    ReplaceMode replace = ReplaceMode::Always;
    // The archive's comment; "" keeps the comment an existing archive has.
    std::string comment;
    // The finished archive's flush to disk and its move into place take one
    // call that can last seconds for a large archive. With this set, that
    // step runs on a thread of its own, and this is called again and again on
    // the caller's thread until it is done (to take messages; it should wait
    // a little each time rather than spin).
    std::function<void()> whileCommitting;
};

using ProgressSink = std::function<void(const std::string& message)>;

class ZipArchiver {
public:
    explicit ZipArchiver(ZipFiles& files = RealZipFiles()) : files_(files) {}

    ZipOptions options;

    // False when no archive can be made at that path.
    bool SetArchiveName(const std::string& path);
    // Runs the job, sending every message to the sink (which may call Abort).
    // Returns the number of files taken from the folder into the archive.
    int Run(const ProgressSink& sink);
    // Stops a running job at its next step; the job then reports type 255.
    void Abort() { abort_ = true; }

private:
    class Job;
    ZipFiles& files_;
    bool abort_ = false;
};

// One entry of an archive's central directory.
struct ZipEntryInfo {
    std::string name;  // as stored, "/" between folders; UTF-8 when flags has kFlagUtf8
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    // The local header carries the 64-bit sizes, so the central one does too.
    bool zip64Local = false;
};

// General-purpose flag bit 11: the name is UTF-8.
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

struct ZipDirectory {
    std::vector<ZipEntryInfo> entries;
    std::string comment;
};

// The central directory of an archive, classic or 64-bit; nullopt when it is
// not a zip archive we can update (damaged or split over disks).
std::optional<ZipDirectory> ReadZipDirectory(ZipInput& input);

// Pattern match of a UTF-8 file name: "*", "?", "#" (a digit), "[list]" and
// "[!list]" with ranges, each taking one character; ASCII letters compare
// without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);

// The stored list of exclude masks: every piece followed by "|" is one mask,
// in order; text after the last "|" is not a mask. Joining puts a "|" after
// each mask, so an empty list is "".
std::vector<std::string> SplitMaskList(std::string_view stored);
std::string JoinMaskList(const std::vector<std::string>& masks);
// True when the name matches one of the masks (an empty mask matches nothing).
bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks);

}  // namespace tavrix::zip
