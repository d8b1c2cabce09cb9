#pragma once
// The event data file: the header line, then the 51 fields of each event, one
// line each. Reading accepts CR LF, a lone CR and a lone LF as line ends, so a
// file that went through an editor or a copy tool is read rather than destroyed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error_model.h"
#include "core/event_record.h"
#include "core/file_system.h"
#include "core/page_toucher.h"

namespace tavrix {

struct Core;

inline constexpr std::string_view kDataFileHeader = "!Tavrix 3!";
inline constexpr std::string_view kDefaultDataFileName = "Event.edf";
// Where the runner saves when no data file is named at all.
inline constexpr std::string_view kRunnerDefaultDataFileName = "Event.dat";
inline constexpr int kOlderFormatFields = 30;
inline constexpr int kBlankTableEvents = 41;
inline constexpr unsigned long kOpenDataFileFlags = 0x283800;

// Whether a save may ask the user. A session that is ending cannot wait for
// an answer; the runner never asks.
enum class SaveAsking { MayAsk, Unattended };

// Why a reload leaves a changed file alone.
// Settling: a version not looked at before, taken at a later look when it
// has stayed the same; Changing: it is being written now.
enum class NotWhole { No, ReadFailed, Empty, NoHeader, NoEvents, CutShort, Changing, Settling };

// A data file read for a reload: whole, in the current format, the same
// before and after the reading, and held open for writing by no one. Nothing
// in the core changes.
struct WholeDataFile {
    NotWhole notWhole = NotWhole::No;
    ErrorInfo error;  // with ReadFailed
    EventList table;
    FileStamp stamp;
};
WholeDataFile ReadWholeDataFile(Core& core, const std::string& path);

// A data file read and turned into a table a part at a time: no more than a
// part of the file is in memory at once (first touches of fresh memory are
// dear under Wine), and a reload can go on between messages. Its records are
// of `fields` lines; with `headerFirst`, the first line must be the header
// and is no field. Nothing in the core changes.
class DataFileReading {
public:
    static constexpr std::size_t kPartBytes = std::size_t(1) << 20;

    struct Options {
        int fields = kFieldCount;
        bool headerFirst = true;
        // A reload's reading: the file must be held open for writing by no
        // one and stay the same from the first part to the last.
        bool wholeOnly = true;
        std::size_t partBytes = kPartBytes;
    };
    DataFileReading(FileSystem& fs, std::string path, Options options);
    DataFileReading(FileSystem& fs, std::string path) : DataFileReading(fs, std::move(path), Options{}) {}

    // Reads the next part and adds its records; false once the reading has
    // ended (the file's end, a failed read, a file that is not whole).
    bool ReadNextPart();
    void ReadToEnd() {
        while (ReadNextPart()) {}
    }
    bool Ended() const { return ended_; }
    const std::string& path() const { return path_; }

    // Once ended. A reading of a file whose first line is not the header
    // (headerFirst) ends at that line with NoHeader, or with Empty.
    NotWhole notWhole() const { return notWhole_; }
    const ErrorInfo& error() const { return error_; }
    // The field lines read (the header aside).
    std::size_t fieldLines() const { return lines_; }
    // The records read; a record cut short by the end of the file is one.
    EventList TakeTable() {
        toucher_.reset();
        return std::move(table_);
    }
    // The file as a reload takes it: the table when the file is whole (the
    // header, whole records and at least one), else why it is not.
    WholeDataFile TakeWhole();

private:
    void AddLines(std::string_view bytes);
    void AddLine(std::string_view line);
    void ReserveFor(std::uint64_t fileBytes);
    void End(NotWhole why);

    FileSystem& fs_;
    std::string path_;
    Options options_;
    std::optional<FileStamp> before_;
    std::uint64_t offset_ = 0;
    std::string part_;
    // A line the part ended inside of, and the partner of a line end the
    // part ended on (CR LF and LF CR are one line end, also across parts).
    std::string carry_;
    char skipIfNext_ = 0;
    bool headerPending_ = false;
    bool reserved_ = false;
    bool ended_ = false;
    NotWhole notWhole_ = NotWhole::No;
    ErrorInfo error_;
    std::size_t lines_ = 0;
    EventList table_;
    // After the table: it must stop before the table's block goes.
    std::unique_ptr<PageToucher> toucher_;
};

// Protects the plain passwords of the first `events` events in the table; an
// error when the system will not protect one (nothing may be written then).
ErrorInfo ProtectTablePasswords(Core& core, std::size_t events);
// Replaces `path` with the first `events` events of the table, written in
// parts so the file is never whole in memory.
ErrorInfo WriteDataFileParts(FileSystem& fs, const std::string& path, const EventList& table, std::size_t events);

// The bytes are a data file as a save writes one: the header and at least
// one event, all of them whole.
bool IsWholeDataFile(std::string_view bytes);

// The path SaveDataFile writes to.
std::string DataFileSavePath(const Core& core);

}  // namespace tavrix
