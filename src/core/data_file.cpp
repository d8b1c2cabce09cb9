#include "core/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/application_title.h"
#include "core/core_state.h"
#include "core/data_file_changed.h"
#include "core/data_file_reload.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/run_stamp_record.h"
#include "core/table_routines.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {


// A table this big (about 5,000 events) has its pages touched ahead on other
// threads while the file is read (PageToucher): below it a thread costs more
// than the faults.
constexpr std::size_t kTouchedTableBytes = std::size_t(4) << 20;

void ShortWait(Core& core) {
    if (!core.mode.isRunner && core.svc.pump) WaitSeconds(core, *core.svc.pump, 0.01);
}

void ShowStatus(Core& core, const std::string& text) {
    if (core.svc.showStatus) core.svc.showStatus(text);
}

// A look at a file another program may be writing: held open for writing,
// changed since the last look, or written too recently to tell.
bool SettledForLoad(Core& core, const std::string& path) {
    std::string probe;
    if (core.svc.fs->ReadPart(path, 0, 1, probe, true).number == kErrFileAlreadyOpen) return false;
    switch (DataFileSettling(core, path)) {
        case Settling::Settled: return true;
        case Settling::Changing: return false;
        case Settling::FirstLook: break;
    }
    const auto listed = core.svc.fs->ListFiles(path);
    return listed.size() == 1 && listed.front().secondsSinceWritten >= kSettledSinceWrittenSeconds;
}

// The main program takes no file that is being written: it waits, pumping
// messages and saying so, until the file has settled (a while at most).
void WaitWhileBeingWritten(Core& core, const std::string& path) {
    if (core.mode.isRunner || !core.svc.pump) return;
    const std::uint64_t start = core.svc.clock->TickMs();
    bool waited = false;
    while (!SettledForLoad(core, path)) {
        if (core.svc.clock->TickMs() - start >= kLoadSettleWaitMs) {
            WriteLog(core, kNoEvent,
                     "[DT]The data file " + path + " was still being written by another program; it was read as it is.",
                     kLogError);
            break;
        }
        if (!waited) {
            waited = true;
            ShowStatus(core, "Data file is being written by another program... waiting");
            WriteLog(core, kNoEvent,
                     "[DT]The data file " + path + " is being written by another program; it is read once it has settled.",
                     kLogInfo);
        }
        core.svc.pump->PumpPending();
        core.svc.pump->SleepMs(kSettlePollMs);
    }
    if (waited) ShowStatus(core, "");
}

void UseDefaultFileInAppDir(Core& core) {
    core.settings.DataFilePath = core.gAppDir;
    core.settings.DataFileName = std::string(kDefaultDataFileName);
}

// The main program's question for a missing file, and its open dialog. Gives
// the file to read, or nothing for the blank table.
std::optional<std::string> AskForAnotherFile(Core& core, const std::string& path) {
    const std::string title(kApplicationTitle);
    std::string text = title + " can't find : " + path + "\n\n" + "If you do not open another data file now, " +
                       title + " will create" + "\n" +
                       "a new, blank data file named \"Event.edf\" and save it when you exit." + "\n\n" +
                       "Do you want to look for another event data file to open?";
    if (!AskCautiously(*core.svc.prompt, std::move(text), "Missing or invalid data file")) {
        UseDefaultFileInAppDir(core);
        return std::nullopt;
    }
    OpenFileRequest dialog;
    dialog.filterName = title + " data files";
    dialog.pattern = "*.dat;*.edf";
    dialog.defaultExtension = "*.edf";
    dialog.initialFolder = core.settings.DataFilePath;
    dialog.initialName = core.settings.DataFileName;
    dialog.title = "Open Event Data File";
    dialog.flags = kOpenDataFileFlags;
    auto chosen = core.svc.prompt->OpenFile(dialog);
    if (!chosen) return std::nullopt;
    std::string fileTitle = chosen->fileTitle;
    core.settings.DataFilePath = PathPart(chosen->path);
    core.settings.DataFileName = TrimAtNull(fileTitle);
    core.gCmdLineDataFile.clear();
    return JoinPath(core.settings.DataFilePath, core.settings.DataFileName);
}

// The file to read: the one the settings name, else the same name in the
// program folder, else (main program) one the user picks.
std::optional<std::string> FindDataFile(Core& core) {
    FileSystem& fs = *core.svc.fs;
    std::string path = JoinPath(core.settings.DataFilePath, core.settings.DataFileName);
    if (FileExists(fs, path)) return path;
    core.settings.DataFilePath = core.gAppDir;
    path = JoinPath(core.gAppDir, core.settings.DataFileName);
    if (FileExists(fs, path)) return path;
    if (core.mode.isRunner) {
        UseDefaultFileInAppDir(core);
        // The names now in memory are a stand-in; the settings keep the user's.
        core.gDataFileNamesHeld = true;
        return std::nullopt;
    }
    return AskForAnotherFile(core, path);
}

bool AgreesToConvert(Core& core, const std::string& path) {
    if (core.mode.isRunner) return true;
    std::string text = "The data file : " + path + " is from an older version of Tavrix" + "\n\n" +
                       "I can convert this file now, but it will no longer work with older versions of Tavrix" +
                       "\n\n" + "Do you want to convert the file?";
    return AskCautiously(*core.svc.prompt, std::move(text), "Update data file?");
}

// How often c stands in the bytes, eight bytes at a time: a per-byte loop
// would cost as much as the reading.
std::size_t CountByte(std::string_view bytes, char c) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
    std::size_t n = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t x = word ^ pattern;  // a zero byte where c stands
        const std::uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;  // 1 in each such byte
        n += std::size_t((hits * 0x0101010101010101ull) >> 56);
    }
    for (; p != end; ++p) n += *p == c;
    return n;
}

// Lines of the file as views into its bytes. CR LF, LF CR, a lone CR and a
// lone LF each end a line; a last line without an ending still counts.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    bool AtEnd() const { return p_ == end_; }
    std::string_view Next() {
        const char* start = p_;
        while (p_ != end_ && *p_ != '\r' && *p_ != '\n') ++p_;
        const std::string_view line(start, std::size_t(p_ - start));
        if (p_ != end_) {
            // CR LF and LF CR are each one line end; CR LF CR LF stays two.
            const char first = *p_++;
            const char partner = first == '\r' ? '\n' : '\r';
            if (p_ != end_ && *p_ == partner) ++p_;
        }
        return line;
    }

private:
    const char* p_;
    const char* end_;
};

// Editors add a byte-order mark or blanks round the first line now and then;
// such a file is still a current one, not one to convert.
bool IsHeaderLine(std::string_view line) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (line.substr(0, kUtf8Mark.size()) == kUtf8Mark) line.remove_prefix(kUtf8Mark.size());
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line == kDataFileHeader;
}

class RefusingProtector : public SecretProtector {
public:
    std::optional<std::string> Protect(std::string_view) override { return std::nullopt; }
    std::optional<std::string> Unprotect(std::string_view) override { return std::nullopt; }
    std::optional<std::string> DeriveKey(std::string_view, std::string_view, std::uint32_t, std::size_t) override {
        return std::nullopt;
    }
    std::optional<std::string> RandomBytes(std::size_t) override { return std::nullopt; }
};

void UseBlankTable(Core& core) {
    core.EventTable.Replace(EventList(kBlankTableEvents));
    core.gBlankFallbackTable = true;
    core.gDataFileStampKnown = false;
}

void ReportSaveProblem(Core& core, const std::string& text) {
    core.gErrorMessage = text;
    WriteLog(core, kNoEvent, "[DT]" + text, kLogError);
}

// No save comes after one at the end of a session: what it could not write
// goes beside the file rather than be lost.
void KeepUnsavedAtSessionEnd(Core& core, const std::string& path, SaveAsking asking) {
    if (!AtSessionEnd(core, asking) || (!core.EventTable.Edited() && core.EventTable.RunStamped().empty())) return;
    KeepUnsavedTableBeside(core, path, "since they could not be saved before the end");
}

// The file is another program's version, the one this table was taken
// from, and nothing of ours would be added to it.
bool LeftAsTheOtherProgramWroteIt(Core& core, const std::string& path) {
    if (core.gDataFileWrittenHere || !core.gDataFileStampKnown || core.gBlankFallbackTable) return false;
    if (core.gDataFileStampPath != path || AddsSomethingOfOurs(core)) return false;
    const auto stamp = core.svc.fs->Stamp(path);
    return stamp && *stamp == core.gDataFileStamp;
}

SaveResult Failed(Core& core, std::string path, ErrorInfo error) {
    ReportSaveProblem(core, FormatErrorText(error, "SaveDataFile"));
    return SaveResult{SaveOutcome::Failed, std::move(path), std::move(error)};
}

// The blank fallback replaces a file that exists only when the user says so;
// the runner never does.
bool MayReplaceWithBlankTable(Core& core, const std::string& path, SaveAsking asking) {
    // Any file counts here, hidden ones too: the question is what would be lost.
    if (!core.gBlankFallbackTable || !core.svc.fs->Stamp(path)) return true;
    // Nobody can answer at a session end; the file stays and the edits are kept beside it.
    if (core.mode.isRunner || asking == SaveAsking::Unattended) return false;
    const std::string title(kApplicationTitle);
    std::string text = title + " started with a new, blank event list because it could not use your event data file." +
                       "\n\n" + "Saving now will replace : " + path + " with the blank list." + "\n\n" +
                       "Do you want to replace the file?";
    return AskCautiously(*core.svc.prompt, std::move(text), "Replace data file?");
}

// A buffer sized up front, filled through a pointer from the given offset: the
// table can hold millions of fields, and a per-field append would dominate the
// save.
class LineWriter {
public:
    LineWriter(std::string& out, std::size_t at) : out_(out), p_(out.data() + at) {}
    void Put(std::string_view field) {
        const char* s = field.data();
        const std::size_t n = field.size();
        bool lineBreak = false;
        if (n > 32) {
            lineBreak = std::memchr(s, '\r', n) || std::memchr(s, '\n', n);
            if (!lineBreak) std::memcpy(p_, s, n);
        } else {
            // Most fields are a few characters: copy and look in one go.
            for (std::size_t i = 0; i < n; ++i) {
                p_[i] = s[i];
                lineBreak |= (s[i] == '\r') | (s[i] == '\n');
            }
        }
        if (!lineBreak) {
            p_ += n;
        } else {
            for (char c : field)
                if (c != '\r' && c != '\n') *p_++ = c;
        }
        *p_++ = '\r';
        *p_++ = '\n';
    }
    void Finish() { out_.resize(std::size_t(p_ - out_.data())); }

private:
    std::string& out_;
    char* p_;
};

// A name beside the converted file that holds nothing yet.
std::string FreeOlderName(FileSystem& fs, const std::string& path) {
    std::string name = path + ".old";
    for (int n = 2; fs.Stamp(name) && n < 1000; ++n) name = path + ".old" + std::to_string(n);
    return name;
}

// The first save after a conversion would leave no trace of what the file
// held before; a copy of it stays beside it, and the log says where.
ErrorInfo KeepOlderOriginal(Core& core, const std::string& path) {
    FileSystem& fs = *core.svc.fs;
    std::string original;
    if (!fs.Stamp(path)) {
        core.gConvertedDataFile.clear();  // nothing there any more to keep
        return {};
    }
    if (ErrorInfo error = fs.ReadAll(path, original); error.failed()) return error;
    const std::string kept = FreeOlderName(fs, path);
    if (ErrorInfo error = fs.WriteAtomically(kept, original); error.failed()) return error;
    core.gConvertedDataFile.clear();
    WriteLog(core, kNoEvent, "[DT]The data file " + path + " was converted; its older form is kept as " + kept,
             kLogInfo);
    return {};
}

// The file's lines in parts of whole events, each written out before the
// next is made in the same buffer: the file is never in memory whole.
class DataFileParts {
public:
    static constexpr std::size_t kPartBytes = std::size_t(1) << 20;

    DataFileParts(const EventList& table, std::size_t events) : table_(table), events_(events) {}
    std::string_view Next() {
        part_.clear();
        if (!headerDone_) {
            const std::string_view header[] = {kDataFileHeader};
            Append(header);
            headerDone_ = true;
        }
        while (next_ < events_ && part_.size() < kPartBytes) Append(table_[next_++]);
        return part_;
    }

private:
    template <typename Fields>
    void Append(const Fields& fields) {
        std::size_t need = 0;
        for (const auto& field : fields) need += std::string_view(field).size() + 2;
        const std::size_t at = part_.size();
        part_.resize(at + need);
        LineWriter lines(part_, at);
        for (const auto& field : fields) lines.Put(field);
        lines.Finish();
    }

    const EventList& table_;
    std::size_t events_;
    std::size_t next_ = 0;
    bool headerDone_ = false;
    std::string part_;
};

}  // namespace

ErrorInfo ProtectTablePasswords(Core& core, std::size_t events) {
    // Refusing to write is the lesser harm when the system will not protect one.
    RefusingProtector none;
    SecretProtector& secrets = core.svc.secrets ? *core.svc.secrets : none;
    for (std::size_t i = 0; i < events; ++i) {
        if (!core.EventTable.RewriteStoredForm(i, [&](EventRecord& e) { return ProtectStoredPasswords(e, secrets); }))
            return MakeError(kErrPermissionDenied, "Permission denied: a password could not be protected");
    }
    return {};
}

ErrorInfo WriteDataFileParts(FileSystem& fs, const std::string& path, const EventList& table, std::size_t events) {
    DataFileParts parts(table, events);
    return fs.WriteAtomicallyInParts(path, [&parts] { return parts.Next(); });
}

namespace {

// The steps of a load that read the file; the table in memory changes only
// once the new one is whole.
ErrorInfo ReadDataFile(Core& core, const std::string& path) {
    WaitWhileBeingWritten(core, path);
    // Stamped before reading: a change made while we read shows as a change.
    const auto stamp = core.svc.fs->Stamp(path);
    DataFileReading::Options options;
    options.wholeOnly = false;
    DataFileReading reading(*core.svc.fs, path, options);
    reading.ReadToEnd();
    if (reading.notWhole() == NotWhole::ReadFailed) return reading.error();
    const bool current = reading.notWhole() == NotWhole::No;
    EventList table;
    if (current) {
        table = reading.TakeTable();
    } else if (AgreesToConvert(core, path)) {
        options.fields = kOlderFormatFields;
        options.headerFirst = false;
        DataFileReading older(*core.svc.fs, path, options);
        older.ReadToEnd();
        if (older.notWhole() == NotWhole::ReadFailed) return older.error();
        table = older.TakeTable();
    } else {
        // The older file stays as it was; the blank table goes elsewhere.
        UseDefaultFileInAppDir(core);
        UseBlankTable(core);
        // When the refused file is where the blank table would go (the program
        // folder's own Event.edf), its stamp is remembered: the reload check
        // must not ask again, over and over, until the file really changes.
        if (stamp && DataFileSavePath(core) == path) {
            core.gDataFileStamp = *stamp;
            core.gDataFileStampKnown = true;
            core.gDataFileStampPath = path;
        }
        return {};
    }
    // No records at all give one empty event.
    if (table.empty()) table.emplace_back();

    core.EventTable.Replace(std::move(table));
    core.gConvertedDataFile = current ? std::string() : path;
    core.gDataFileTime = core.svc.clock->Now();
    core.gDataFileStamp = stamp.value_or(FileStamp{});
    core.gDataFileStampKnown = stamp.has_value();
    core.gDataFileStampPath = path;
    core.gDataFileWrittenHere = false;
    core.gBlankFallbackTable = false;
    ForgetUnsavedChanges(core);
    return {};
}

}  // namespace

ErrorInfo LoadDataFile(Core& core) {
    // Stays set if anything below throws past us: nothing may then be saved
    // over the file, which is the one whole copy of the user's events.
    core.gDataFileLoadBroken = true;
    ErrorInfo error;
    // The table is replaced whole: a reading of another version is of no use.
    ReloadHeldOff heldOff(core);
    try {
        ShortWait(core);
        if (const auto path = FindDataFile(core)) {
            error = ReadDataFile(core, *path);
        } else {
            UseBlankTable(core);
            core.gConvertedDataFile.clear();
        }
    } catch (const std::bad_alloc&) {
        error = MakeError(kErrOutOfMemory);
    }
    if (error.failed()) {
        core.gErrorMessage = FormatErrorText(error, "LoadDataFile");
        WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
        // A table already loaded is worth more than a blank one; the next
        // check sees the file as changed and tries again. The blank one never
        // goes over the file unasked.
        if (core.EventTable.empty()) UseBlankTable(core);
    }
    NormalizeEventFields(core);
    core.EventTable.GiveNewIdentities();
    // The stamps made since the file was last saved, by either program.
    if (!core.gBlankFallbackTable) FoldStampRecordAfresh(core);
    else core.scheduler.stampRecord.settledAtLoad.reset();
    core.gDataFileLoadBroken = false;
    return error;
}

WholeDataFile ReadWholeDataFile(Core& core, const std::string& path) {
    DataFileReading reading(*core.svc.fs, path);
    reading.ReadToEnd();
    return reading.TakeWhole();
}

DataFileReading::DataFileReading(FileSystem& fs, std::string path, Options options)
    : fs_(fs), path_(std::move(path)), options_(options), headerPending_(options.headerFirst) {
    if (options_.partBytes == 0) options_.partBytes = kPartBytes;
    if (options_.fields < 1) options_.fields = kFieldCount;
}

bool DataFileReading::ReadNextPart() {
    if (ended_) return false;
    const bool first = offset_ == 0;
    if (first) before_ = fs_.Stamp(path_);
    const ErrorInfo error = fs_.ReadPart(path_, offset_, options_.partBytes, part_, options_.wholeOnly);
    if (error.number == kErrFileAlreadyOpen) {
        End(NotWhole::Changing);
        return false;
    }
    if (error.failed() || (options_.wholeOnly && !before_)) {
        error_ = error;
        End(NotWhole::ReadFailed);
        return false;
    }
    if (first && part_.empty()) {
        End(NotWhole::Empty);
        return false;
    }
    if (first) ReserveFor(before_ ? before_->size : part_.size());
    offset_ += part_.size();
    AddLines(part_);
    if (notWhole_ == NotWhole::NoHeader) {
        End(NotWhole::NoHeader);
        return false;
    }
    if (part_.size() == options_.partBytes) return true;
    // The file's end: a last line without an ending still counts.
    if (!carry_.empty()) {
        AddLine(carry_);
        carry_.clear();
    }
    End(notWhole_);
    return false;
}

void DataFileReading::End(NotWhole why) {
    ended_ = true;
    toucher_.reset();
    notWhole_ = why;
    part_ = std::string();
    carry_ = std::string();
    if (!options_.wholeOnly || why == NotWhole::ReadFailed || why == NotWhole::Changing) return;
    // A writer between the first look and the last has left us a mix of two
    // versions.
    const auto after = fs_.Stamp(path_);
    const bool readToEnd = why == NotWhole::No;
    if (!after || *after != *before_ || (readToEnd && after->size != offset_)) notWhole_ = NotWhole::Changing;
}

// The records the file holds, near enough to size the table at once: growing
// a table of 51 strings per event step by step costs more than the reading.
void DataFileReading::ReserveFor(std::uint64_t fileBytes) {
    if (part_.empty()) return;
    std::size_t ends = CountByte(part_, '\n');
    if (ends == 0) ends = CountByte(part_, '\r');
    const double linesPerByte = double(ends + 1) / double(part_.size());
    const double lines = part_.size() == fileBytes ? double(ends + 1) : double(fileBytes) * linesPerByte * 1.125;
    const double most = double(fileBytes) / double(options_.fields) + 2;
    table_.reserve(std::size_t(std::min(lines / double(options_.fields) + 1, most)));
    const std::size_t tableBytes = table_.capacity() * sizeof(EventRecord);
    const unsigned touchers = PageToucher::ThreadsForThisMachine();
    if (tableBytes < kTouchedTableBytes || touchers == 0) return;
    toucher_ = std::make_unique<PageToucher>(reinterpret_cast<char*>(table_.data()), tableBytes, touchers);
    // The long texts' blocks, as many as the first part's lines let expect;
    // no more, as touched memory stays the program's.
    std::size_t blocks = 0;
    for (LineReader lines(part_); !lines.AtEnd();) blocks += FieldText::BlockBytes(lines.Next().size());
    if (part_.size() < fileBytes)
        FieldText::ExpectLongTexts(std::size_t(double(blocks) * double(fileBytes) / double(part_.size())));
}

void DataFileReading::AddLines(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (skipIfNext_ && p != end) {
        if (*p == skipIfNext_) ++p;
        skipIfNext_ = 0;
    }
    while (p != end && notWhole_ == NotWhole::No) {
        const char* start = p;
        while (p != end && *p != '\r' && *p != '\n') ++p;
        if (p == end) {
            carry_.append(start, end);
            return;
        }
        const std::string_view line(start, std::size_t(p - start));
        if (carry_.empty()) {
            AddLine(line);
        } else {
            carry_ += line;
            AddLine(carry_);
            carry_.clear();
        }
        // CR LF and LF CR are each one line end; CR LF CR LF stays two.
        const char ending = *p++;
        const char partner = ending == '\r' ? '\n' : '\r';
        if (p == end) skipIfNext_ = partner;
        else if (*p == partner) ++p;
    }
}

void DataFileReading::AddLine(std::string_view line) {
    if (headerPending_) {
        headerPending_ = false;
        if (!IsHeaderLine(line)) notWhole_ = NotWhole::NoHeader;
        return;
    }
    const std::size_t field = lines_ % std::size_t(options_.fields);
    if (field == 0) {
        if (toucher_) {
            // Growing moves the table to another block.
            if (table_.size() == table_.capacity()) toucher_.reset();
            else toucher_->Claim((table_.size() + 1) * sizeof(EventRecord));
        }
        table_.emplace_back();
    }
    table_.back()[field] = line;
    ++lines_;
}

WholeDataFile DataFileReading::TakeWhole() {
    WholeDataFile whole;
    whole.notWhole = notWhole_;
    whole.error = error_;
    // Every save writes whole records, and at least one: anything else is a
    // file that a writer has not finished yet.
    if (whole.notWhole == NotWhole::No && lines_ == 0) whole.notWhole = NotWhole::NoEvents;
    if (whole.notWhole == NotWhole::No && lines_ % std::size_t(options_.fields) != 0) whole.notWhole = NotWhole::CutShort;
    if (whole.notWhole != NotWhole::No) return whole;
    whole.table = TakeTable();
    whole.stamp = before_.value_or(FileStamp{});
    return whole;
}

bool IsWholeDataFile(std::string_view bytes) {
    LineReader lines(bytes);
    if (lines.AtEnd() || !IsHeaderLine(lines.Next())) return false;
    std::size_t count = 0;
    for (; !lines.AtEnd(); ++count) lines.Next();
    return count > 0 && count % std::size_t(kFieldCount) == 0;
}

std::string DataFileSavePath(const Core& core) {
    std::string path = JoinPath(core.settings.DataFilePath, core.settings.DataFileName);
    if (path.empty() || path == "\\")
        path = core.gAppDir + std::string(core.mode.isRunner ? kRunnerDefaultDataFileName : kDefaultDataFileName);
    return path;
}

SaveResult SaveDataFile(Core& core, SaveAsking asking) {
    std::string path = DataFileSavePath(core);
    if (core.gDataFileLoadBroken) {
        ReportSaveProblem(core, "The event list was not saved because the data file could not be read whole: " +
                                    path + " was kept as it is.");
        KeepUnsavedAtSessionEnd(core, path, asking);
        return SaveResult{SaveOutcome::Declined, std::move(path), {}};
    }
    bool tableReplaced = false;
    if (ChangedByAnotherProgram(core, path)) {
        switch (ResolveSaveConflict(core, path, asking)) {
            case SaveConflict::Overwrite: break;
            case SaveConflict::SaveMerged: tableReplaced = true; break;
            case SaveConflict::Reloaded: return SaveResult{SaveOutcome::Reloaded, std::move(path), {}};
            case SaveConflict::Cancelled: return SaveResult{SaveOutcome::Cancelled, std::move(path), {}};
            case SaveConflict::Deferred:
                KeepUnsavedAtSessionEnd(core, path, asking);
                return SaveResult{SaveOutcome::Declined, std::move(path), {}};
        }
    }
    // Another program's version that is still the one taken (it settled
    // before it was taken): written over only to add something of ours. A
    // writer that pauses between records goes on writing into it unharmed.
    if (!tableReplaced && LeftAsTheOtherProgramWroteIt(core, path)) {
        core.gDataFileTime = core.svc.clock->Now();
        return SaveResult{SaveOutcome::Saved, std::move(path), {}};
    }
    if (!MayReplaceWithBlankTable(core, path, asking)) {
        ReportSaveProblem(core, "The blank event list was not saved: " + path + " was kept as it is.");
        KeepUnsavedAtSessionEnd(core, path, asking);
        return SaveResult{SaveOutcome::Declined, std::move(path), {}};
    }

    // Stamps on the record that this program has not read yet go with the table.
    FoldStampRecord(core);
    const std::size_t events = core.EventTable.size();
    // No password leaves the program in plain text: the older plain ones are
    // protected here, in the table too, so later saves find them done.
    if (ErrorInfo refused = ProtectTablePasswords(core, events); refused.failed())
        return Failed(core, std::move(path), refused);

    if (core.gConvertedDataFile == path) {
        if (ErrorInfo kept = KeepOlderOriginal(core, path); kept.failed()) return Failed(core, std::move(path), kept);
    }
    const ErrorInfo error = WriteDataFileParts(*core.svc.fs, path, core.EventTable.Records(), events);
    if (error.failed()) {
        ShortWait(core);
        SaveResult failed = Failed(core, std::move(path), error);
        KeepUnsavedAtSessionEnd(core, failed.path, asking);
        return failed;
    }
    core.gDataFileTime = core.svc.clock->Now();
    const auto stamp = core.svc.fs->Stamp(path);
    core.gDataFileStamp = stamp.value_or(FileStamp{});
    core.gDataFileStampKnown = stamp.has_value();
    core.gDataFileStampPath = path;
    core.gDataFileWrittenHere = true;
    core.gBlankFallbackTable = false;
    ForgetUnsavedChanges(core);
    StampRecordSaved(core, path);
    ShortWait(core);
    return SaveResult{tableReplaced ? SaveOutcome::Reloaded : SaveOutcome::Saved, std::move(path), {}};
}

}  // namespace tavrix
