#include "zip/zip_library.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <map>
#include <new>

namespace tavrix::zip {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint64_t kMost32 = 0xFFFFFFFFull;
constexpr std::size_t kMostEntries = 0xFFFF;
constexpr std::size_t kChunk = 256 * 1024;
// Bit 3: sizes and CRC follow the data. We always write them in the header.
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kMadeByDos = 20;

void Put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
std::uint16_t Get16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}
std::uint32_t Get32(const char* p) { return Get16(p) | (std::uint32_t(Get16(p + 2)) << 16); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

bool ReadFully(ZipInput& input, char* buffer, std::size_t size) {
    while (size > 0) {
        const long long n = input.Read(buffer, size);
        if (n <= 0) return false;
        buffer += n;
        size -= std::size_t(n);
    }
    return true;
}

// The fields a local and a central header share, from the version needed to
// the extra field's (empty) length.
void PutSharedFields(std::string& h, const ZipEntryInfo& e) {
    Put16(h, e.versionNeeded);
    Put16(h, e.flags);
    Put16(h, e.method);
    Put32(h, e.dosTime);
    Put32(h, e.crc);
    Put32(h, e.compressedSize);
    Put32(h, e.size);
    Put16(h, std::uint32_t(e.name.size()));
    Put16(h, 0);
}

std::string LocalHeader(const ZipEntryInfo& e) {
    std::string h;
    Put32(h, kLocalSignature);
    PutSharedFields(h, e);
    h += e.name;
    return h;
}

std::string CentralHeader(const ZipEntryInfo& e) {
    std::string h;
    Put32(h, kCentralSignature);
    Put16(h, e.versionMadeBy);
    PutSharedFields(h, e);
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk
    Put16(h, 0);  // internal attributes
    Put32(h, e.externalAttributes);
    Put32(h, e.localHeaderOffset);
    h += e.name;
    return h;
}

// One piece of a mask.
struct MaskToken {
    enum Kind { Literal, AnyOne, Digit, Star, Set } kind = Literal;
    char c = 0;
    std::string set;  // lower-cased; "a-z" ranges kept as three characters
    bool negate = false;
};

std::vector<MaskToken> ParseMask(std::string_view mask) {
    std::vector<MaskToken> tokens;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        MaskToken t;
        const char c = mask[i];
        if (c == '*') {
            if (!tokens.empty() && tokens.back().kind == MaskToken::Star) continue;
            t.kind = MaskToken::Star;
        } else if (c == '?') {
            t.kind = MaskToken::AnyOne;
        } else if (c == '#') {
            t.kind = MaskToken::Digit;
        } else if (c == '[' && mask.find(']', i + 1) != std::string_view::npos) {
            const std::size_t close = mask.find(']', i + 1);
            std::string_view list = mask.substr(i + 1, close - i - 1);
            t.kind = MaskToken::Set;
            if (!list.empty() && list.front() == '!') {
                t.negate = true;
                list.remove_prefix(1);
            }
            t.set = LowerText(list);
            i = close;
        } else {
            t.c = Lower(c);
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

bool InSet(const std::string& set, char c) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == '-') {
            if (c >= set[i] && c <= set[i + 2]) return true;
            i += 2;
        } else if (set[i] == c) {
            return true;
        }
    }
    return false;
}

bool MatchesOne(const MaskToken& t, char c) {
    switch (t.kind) {
        case MaskToken::AnyOne: return true;
        case MaskToken::Digit: return c >= '0' && c <= '9';
        case MaskToken::Set: return InSet(t.set, c) != t.negate;
        case MaskToken::Literal: return t.c == c;
        case MaskToken::Star: return false;
    }
    return false;
}

std::string Message(int type, const std::string& archive, std::string_view detail, int code,
                    std::uint64_t size, int percent) {
    std::string m = "ZIP|" + std::to_string(type) + "|" + archive + "|";
    m += detail;
    m += "|" + std::to_string(code) + "|" + std::to_string(size) + "|" + std::to_string(percent);
    return m;
}

// zlib's stream, ended on every path out.
class Deflater {
public:
    bool Start(int level) {
        stream_ = {};
        started_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return started_;
    }
    ~Deflater() {
        if (started_) deflateEnd(&stream_);
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool started_ = false;
};

int ZlibLevel(int level) {
    switch (level) {
        case kCompressMinimum: return 1;
        case kCompressMaximum: return 9;
        default: return 6;
    }
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    const std::vector<MaskToken> tokens = ParseMask(mask);
    std::size_t t = 0;
    std::size_t n = 0;
    std::size_t starToken = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        const char c = Lower(name[n]);
        if (t < tokens.size() && tokens[t].kind == MaskToken::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && MatchesOne(tokens[t], c)) {
            ++t;
            ++n;
        } else if (starToken != std::string::npos) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == MaskToken::Star) ++t;
    return t == tokens.size();
}

std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return (1u << 5 | 1u) << 16;
    if (year > 2107) year = 2107;
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

std::optional<ZipDirectory> ReadZipDirectory(ZipInput& input) {
    const std::uint64_t size = input.Size();
    if (size < kEndSize) return std::nullopt;
    const std::size_t tailSize = std::size_t(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
    std::string tail(tailSize, '\0');
    if (!input.Seek(size - tailSize) || !ReadFully(input, tail.data(), tailSize)) return std::nullopt;
    std::size_t at = std::string::npos;
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (Get32(&tail[i]) == kEndSignature && i + kEndSize + Get16(&tail[i + 20]) <= tailSize) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) return std::nullopt;
    const char* end = &tail[at];
    const std::uint16_t count = Get16(end + 10);
    const std::uint32_t dirSize = Get32(end + 12);
    const std::uint32_t dirOffset = Get32(end + 16);
    if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != count) return std::nullopt;
    if (count == 0xFFFF || dirOffset == kMost32) return std::nullopt;
    const std::uint64_t endOffset = size - tailSize + at;
    if (std::uint64_t(dirOffset) + dirSize > endOffset) return std::nullopt;

    ZipDirectory dir;
    dir.comment.assign(end + kEndSize, Get16(end + 20));
    std::string central(dirSize, '\0');
    if (!input.Seek(dirOffset) || !ReadFully(input, central.data(), dirSize)) return std::nullopt;
    std::size_t p = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (p + kCentralHeaderSize > central.size()) return std::nullopt;
        const char* h = &central[p];
        if (Get32(h) != kCentralSignature) return std::nullopt;
        ZipEntryInfo e;
        e.versionMadeBy = Get16(h + 4);
        e.versionNeeded = Get16(h + 6);
        e.flags = Get16(h + 8);
        e.method = Get16(h + 10);
        e.dosTime = Get32(h + 12);
        e.crc = Get32(h + 16);
        e.compressedSize = Get32(h + 20);
        e.size = Get32(h + 24);
        const std::size_t nameLength = Get16(h + 28);
        const std::size_t rest = nameLength + Get16(h + 30) + Get16(h + 32);
        e.externalAttributes = Get32(h + 38);
        e.localHeaderOffset = Get32(h + 42);
        if (p + kCentralHeaderSize + rest > central.size()) return std::nullopt;
        if (e.compressedSize == kMost32 || e.size == kMost32 || e.localHeaderOffset == kMost32) return std::nullopt;
        if (std::uint64_t(e.localHeaderOffset) + kLocalHeaderSize > dirOffset) return std::nullopt;
        e.name.assign(h + kCentralHeaderSize, nameLength);
        dir.entries.push_back(std::move(e));
        p += kCentralHeaderSize + rest;
    }
    return dir;
}

bool ZipArchiver::SetArchiveName(const std::string& path) {
    // Longer paths cannot be opened by the ANSI file calls.
    constexpr std::size_t kMostPath = 259;
    if (path.empty() || path.size() > kMostPath || path.back() == '\\') return false;
    options.archivePath = path;
    return true;
}

class ZipArchiver::Job {
public:
    Job(ZipFiles& files, const ZipOptions& options, const ProgressSink& sink, bool& abort)
        : files_(files), o_(options), sink_(sink), abort_(abort) {}

    int Run();

private:
    struct Candidate {
        std::string path;    // on disk
        std::string shown;   // relative, "\" between folders
        std::string stored;  // relative, "/" between folders
        ZipDirEntry entry;
    };
    // One entry of the new archive: kept from the old one, or taken from disk.
    struct Planned {
        bool fromDisk = false;
        std::size_t index = 0;
    };

    void Send(int type, std::string_view detail, int code = 0, std::uint64_t size = 0, int percent = 0) {
        if (sink_) sink_(Message(type, o_.archivePath, detail, code, size, percent));
    }
    bool Fail(int type, int code, std::string_view detail) {
        if (!failed_) Send(type, detail, code);
        failed_ = true;
        return false;
    }
    // True once the user asked to stop; reports it the first time.
    bool Aborted() {
        if (!abort_) return false;
        if (!failed_) Send(kMsgAborted, "job aborted");
        failed_ = true;
        return true;
    }
    bool WriteFailed(std::string_view detail) {
        const ZipIoError e = out_->LastError();
        return Fail(kMsgError,
                    e == ZipIoError::DiskFull   ? kZipErrDiskFull
                    : e == ZipIoError::ReadOnly ? kZipErrReadOnly
                                                : kZipErrCreate,
                    detail);
    }
    bool Write(const std::string& bytes) {
        if (!out_->Write(bytes.data(), bytes.size())) return WriteFailed(o_.archivePath);
        written_ += bytes.size();
        return true;
    }
    bool TooLarge() { return Fail(kMsgError, 0, "the archive would reach 4 GB"); }

    bool Scan();
    bool Excluded(const std::string& name) const;
    bool Included(const std::string& name) const;
    bool Skipped(const ZipDirEntry& e) const {
        return (e.hidden && !o_.includeHidden) || (e.system && !o_.includeSystem);
    }
    bool ReadExisting();
    std::vector<Planned> Plan(int& fromDisk) const;
    bool CopyKept(const ZipEntryInfo& old);
    bool AddFile(const Candidate& c);
    bool WriteDirectory();

    ZipFiles& files_;
    const ZipOptions& o_;
    const ProgressSink& sink_;
    bool& abort_;
    bool failed_ = false;

    std::vector<Candidate> candidates_;
    std::unique_ptr<ZipInput> oldArchive_;
    ZipDirectory old_;
    std::unique_ptr<ZipOutput> out_;
    std::uint64_t written_ = 0;
    std::vector<ZipEntryInfo> entries_;
    std::vector<char> buffer_ = std::vector<char>(kChunk);
    std::vector<char> packed_ = std::vector<char>(kChunk);
};

bool ZipArchiver::Job::Included(const std::string& name) const {
    const auto slash = o_.include.rfind('\\');
    const std::string mask = slash == std::string::npos ? o_.include : o_.include.substr(slash + 1);
    return mask == "*.*" || mask == "*" || MatchesMask(name, mask);
}

bool ZipArchiver::Job::Excluded(const std::string& name) const {
    std::size_t start = 0;
    for (std::size_t bar; (bar = o_.exclude.find('|', start)) != std::string::npos; start = bar + 1) {
        const std::string_view mask = std::string_view(o_.exclude).substr(start, bar - start);
        if (!mask.empty() && MatchesMask(name, mask)) return true;
    }
    return false;
}

bool ZipArchiver::Job::Scan() {
    const auto slash = o_.include.rfind('\\');
    if (slash == std::string::npos) return Fail(kMsgError, kZipErrNothingToDo, o_.include);
    const std::string archive = LowerText(o_.archivePath);
    // Breadth-first, so a deep tree cannot exhaust the stack.
    std::deque<std::pair<std::string, std::string>> folders{{o_.include.substr(0, slash + 1), ""}};
    bool top = true;
    while (!folders.empty()) {
        auto [folder, shown] = std::move(folders.front());
        folders.pop_front();
        std::vector<ZipDirEntry> list;
        // A folder we cannot read would silently drop its files from the backup.
        if (!files_.ListFolder(folder, list)) return Fail(kMsgError, top ? kZipErrNothingToDo : kZipErrLocked, folder);
        top = false;
        std::sort(list.begin(), list.end(),
                  [](const ZipDirEntry& a, const ZipDirEntry& b) { return LowerText(a.name) < LowerText(b.name); });
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        for (ZipDirEntry& e : list) {
            if (Skipped(e)) continue;
            if (e.isFolder) {
                if (o_.recurse) folders.emplace_back(folder + e.name, shown + e.name + "\\");
                continue;
            }
            if (!Included(e.name) || Excluded(e.name)) continue;
            // The archive may lie in the folder it backs up; it must not swallow itself.
            if (LowerText(folder + e.name) == archive) continue;
            Candidate c;
            c.path = folder + e.name;
            c.shown = shown + e.name;
            c.stored = c.shown;
            std::replace(c.stored.begin(), c.stored.end(), '\\', '/');
            c.entry = std::move(e);
            candidates_.push_back(std::move(c));
        }
    }
    return true;
}

bool ZipArchiver::Job::ReadExisting() {
    if (!files_.FileExists(o_.archivePath)) return true;
    oldArchive_ = files_.OpenRead(o_.archivePath);
    if (!oldArchive_) return Fail(kMsgError, kZipErrLocked, o_.archivePath);
    auto dir = ReadZipDirectory(*oldArchive_);
    if (!dir) return Fail(kMsgFatal, kZipErrCorrupt, o_.archivePath);
    old_ = std::move(*dir);
    return true;
}

std::vector<ZipArchiver::Job::Planned> ZipArchiver::Job::Plan(int& fromDisk) const {
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < candidates_.size(); ++i) byName.emplace(LowerText(candidates_[i].stored), i);
    std::vector<bool> taken(candidates_.size(), false);
    std::vector<Planned> plan;
    fromDisk = 0;
    for (std::size_t i = 0; i < old_.entries.size(); ++i) {
        const ZipEntryInfo& e = old_.entries[i];
        const auto it = byName.find(LowerText(e.name));
        if (it == byName.end() || taken[it->second]) {
            plan.push_back({false, i});
            continue;
        }
        taken[it->second] = true;
        const Candidate& c = candidates_[it->second];
        const bool replace = o_.replace == ReplaceMode::Always ||
                             (o_.replace == ReplaceMode::IfNewer && c.entry.dosTime > e.dosTime);
        plan.push_back(replace ? Planned{true, it->second} : Planned{false, i});
        fromDisk += replace;
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (taken[i]) continue;
        plan.push_back({true, i});
        ++fromDisk;
    }
    return plan;
}

bool ZipArchiver::Job::CopyKept(const ZipEntryInfo& old) {
    char header[kLocalHeaderSize];
    if (!oldArchive_->Seek(old.localHeaderOffset) || !ReadFully(*oldArchive_, header, sizeof header) ||
        Get32(header) != kLocalSignature)
        return Fail(kMsgFatal, kZipErrCorrupt, o_.archivePath);
    const std::uint64_t data = std::uint64_t(old.localHeaderOffset) + kLocalHeaderSize + Get16(header + 26) +
                               Get16(header + 28);
    if (!oldArchive_->Seek(data)) return Fail(kMsgFatal, kZipErrCorrupt, o_.archivePath);
    ZipEntryInfo e = old;
    e.flags = std::uint16_t(e.flags & ~kFlagDataDescriptor);
    e.localHeaderOffset = std::uint32_t(written_);
    if (written_ + kLocalHeaderSize + e.name.size() + e.compressedSize >= kMost32) return TooLarge();
    if (!Write(LocalHeader(e))) return false;
    for (std::uint64_t left = e.compressedSize; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kChunk));
        if (!ReadFully(*oldArchive_, buffer_.data(), n)) return Fail(kMsgFatal, kZipErrCorrupt, o_.archivePath);
        if (!out_->Write(buffer_.data(), n)) return WriteFailed(o_.archivePath);
        written_ += n;
        left -= n;
    }
    entries_.push_back(std::move(e));
    return true;
}

bool ZipArchiver::Job::AddFile(const Candidate& c) {
    auto input = files_.OpenRead(c.path);
    if (!input) return Fail(kMsgError, kZipErrLocked, c.path);
    const std::uint64_t expected = c.entry.size;
    const bool stored = o_.compressionLevel == kCompressOff;

    ZipEntryInfo e;
    e.name = c.stored;
    e.versionMadeBy = kMadeByDos;
    e.versionNeeded = stored ? 10 : 20;
    e.method = stored ? kMethodStored : kMethodDeflated;
    e.dosTime = c.entry.dosTime;
    e.externalAttributes = c.entry.attributes;
    e.localHeaderOffset = std::uint32_t(written_);
    if (written_ + kLocalHeaderSize + e.name.size() >= kMost32) return TooLarge();
    if (!Write(LocalHeader(e))) return false;

    Send(kMsgCompressing, c.shown, 0, expected, 0);
    if (Aborted()) return false;

    Deflater deflater;
    if (!stored && !deflater.Start(ZlibLevel(o_.compressionLevel))) return Fail(kMsgFatal, kZipErrMemory, c.shown);
    z_stream& zs = deflater.stream();
    std::uint32_t crc = std::uint32_t(crc32(0L, Z_NULL, 0));
    std::uint64_t total = 0;
    std::uint64_t packed = 0;
    for (;;) {
        const long long n = input->Read(buffer_.data(), buffer_.size());
        if (n < 0) return Fail(kMsgError, kZipErrLocked, c.path);
        crc = std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), uInt(n)));
        total += std::uint64_t(n);
        if (stored) {
            if (n > 0 && !out_->Write(buffer_.data(), std::size_t(n))) return WriteFailed(c.shown);
            packed += std::uint64_t(n);
        } else {
            zs.next_in = reinterpret_cast<Bytef*>(buffer_.data());
            zs.avail_in = uInt(n);
            const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                zs.next_out = reinterpret_cast<Bytef*>(packed_.data());
                zs.avail_out = uInt(packed_.size());
                rc = deflate(&zs, flush);
                if (rc == Z_STREAM_ERROR) return Fail(kMsgFatal, kZipErrInternal, c.shown);
                const std::size_t have = packed_.size() - zs.avail_out;
                if (have > 0 && !out_->Write(packed_.data(), have)) return WriteFailed(c.shown);
                packed += have;
            } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        if (total >= kMost32 || written_ + packed >= kMost32) return TooLarge();
        if (n == 0) break;
        if (expected > 0 && total < expected) {
            Send(kMsgCompressing, c.shown, 0, expected, int(total * 100 / expected));
            if (Aborted()) return false;
        }
    }
    Send(kMsgCompressing, c.shown, 0, expected, 100);
    if (Aborted()) return false;

    e.crc = crc;
    e.compressedSize = std::uint32_t(packed);
    e.size = std::uint32_t(total);
    std::string sizes;
    Put32(sizes, e.crc);
    Put32(sizes, e.compressedSize);
    Put32(sizes, e.size);
    if (!out_->WriteAt(e.localHeaderOffset + 14, sizes.data(), sizes.size())) return WriteFailed(c.shown);
    written_ += packed;
    entries_.push_back(std::move(e));
    return true;
}

bool ZipArchiver::Job::WriteDirectory() {
    const std::string comment = (o_.comment.empty() ? old_.comment : o_.comment).substr(0, 0xFFFF);
    std::string dir;
    for (const ZipEntryInfo& e : entries_) dir += CentralHeader(e);
    if (written_ + dir.size() + kEndSize + comment.size() >= kMost32) return TooLarge();
    const std::uint64_t dirOffset = written_;
    const std::size_t dirSize = dir.size();
    Put32(dir, kEndSignature);
    Put16(dir, 0);
    Put16(dir, 0);
    Put16(dir, std::uint32_t(entries_.size()));
    Put16(dir, std::uint32_t(entries_.size()));
    Put32(dir, std::uint32_t(dirSize));
    Put32(dir, std::uint32_t(dirOffset));
    Put16(dir, std::uint32_t(comment.size()));
    dir += comment;
    return Write(dir);
}

int ZipArchiver::Job::Run() {
    Send(kMsgSearching, o_.include);
    if (Aborted()) return 0;
    if (o_.archivePath.empty()) {
        Fail(kMsgError, kZipErrCreate, "");
        return 0;
    }
    if (!Scan() || Aborted() || !ReadExisting()) return 0;
    if (candidates_.empty()) return 0;

    int fromDisk = 0;
    const std::vector<Planned> plan = Plan(fromDisk);
    if (fromDisk == 0) {
        // Everything is in the archive already and stays as it is.
        Send(kMsgFinished, "");
        return 0;
    }
    if (plan.size() > kMostEntries) {
        Fail(kMsgError, kZipErrTooManyFiles, o_.archivePath);
        return 0;
    }
    out_ = files_.CreateReplacing(o_.archivePath);
    if (!out_) {
        Fail(kMsgError, kZipErrCreate, o_.archivePath);
        return 0;
    }
    for (const Planned& p : plan) {
        const bool ok = p.fromDisk ? AddFile(candidates_[p.index]) : CopyKept(old_.entries[p.index]);
        if (!ok || Aborted()) return 0;
    }
    if (!WriteDirectory()) return 0;
    Send(kMsgFinished, "");
    if (Aborted()) return 0;
    // The old archive must be closed before the new one can take its place.
    oldArchive_.reset();
    Send(kMsgCopying, o_.archivePath);
    if (Aborted()) return 0;
    if (!out_->Commit()) {
        WriteFailed(o_.archivePath);
        return 0;
    }
    Send(kMsgComplete, o_.archivePath);
    return fromDisk;
}

int ZipArchiver::Run(const ProgressSink& sink) {
    abort_ = false;
    Job job(files_, options, sink, abort_);
    try {
        return job.Run();
    } catch (const std::bad_alloc&) {
        if (sink) sink(Message(kMsgFatal, options.archivePath, "", kZipErrMemory, 0, 0));
        return 0;
    }
}

}  // namespace tavrix::zip
