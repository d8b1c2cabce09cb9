#include "core/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/core_state.h"
#include "core/event_table.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

// A table this big (about 5,000 events) has its pages touched ahead on other
// threads while the file is read (PageToucher): below it a thread costs more
// than the faults.
constexpr std::size_t kTouchedTableBytes = std::size_t(4) << 20;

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

}  // namespace tavrix
