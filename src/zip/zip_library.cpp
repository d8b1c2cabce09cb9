/*
 * Builds a zip archive from the files of one folder (and, on request, its subfolders) that pass
 * the include mask and miss every exclude mask. When the archive already exists, its entries are
 * carried over: each is kept, or replaced by the disk file of the same name according to the
 * replace mode. ZipArchiver::Run makes a Job, whose Run scans the folders, reads the old central
 * directory, plans the merged order, copies or packs each entry into a buffered temporary output,
 * writes the central directory (with 64-bit records where the sizes need them) and commits the
 * output over the archive. Progress and failures go to the sink as "|"-separated text messages.
 */
#include "zip/zip_library.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <system_error>
#include <thread>

namespace tavrix::zip {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// These are the fixed parts of each record, before any name, extra field or comment.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
// This is the header id of the 64-bit sizes-and-offset extra field.
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A classic field at its largest value means "see the 64-bit record".
constexpr std::uint64_t kMost32 = 0xFFFFFFFFull;
constexpr std::uint64_t kMost16 = 0xFFFF;
// The size of the read and deflate buffers, and the most that BufferedOutput holds before passing
// data on.
constexpr std::size_t kChunk = 256 * 1024;
// Bit 3: sizes and CRC follow the data. We always write them in the header.
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// The high byte 0 marks a DOS host, so external attributes are the DOS bits; the low byte gives
// version 2.0.
constexpr std::uint16_t kMadeByDos = 20;
// Version 4.5 is the one needed for 64-bit fields.
constexpr std::uint16_t kVersionZip64 = 45;

// All zip fields are little-endian, lowest byte first.
void Put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
void Put64(std::string& s, std::uint64_t v) {
    Put32(s, std::uint32_t(v & kMost32));
    Put32(s, std::uint32_t(v >> 32));
}
// The caller must make sure the bytes are there; nothing here checks a length.
std::uint16_t Get16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}
std::uint32_t Get32(const char* p) { return Get16(p) | (std::uint32_t(Get16(p + 2)) << 16); }
std::uint64_t Get64(const char* p) { return Get32(p) | (std::uint64_t(Get32(p + 4)) << 32); }

// A value exactly at the largest 32-bit value needs the 64-bit field too, because the classic
// field would read back as the "see the 64-bit record" mark.
bool Over32(std::uint64_t v) { return v >= kMost32; }

// Lowers only ASCII letters, whatever the locale, and leaves every other byte unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong or surrogate forms.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit: its last byte sits at i + more, which must be inside the
        // text.
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong and surrogate forms fail here. For example E0 80 80 decodes to 0 (below 0x800),
        // and ED A0 80 decodes to 0xD800, a surrogate.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Without regard to case, each name lowered once: a folder may hold many thousands.
void SortByName(std::vector<ZipDirEntry>& list) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(LowerText(list[i].name), i);
    // Pairs sort by the lowered name in byte order, and the original index settles equal names, so
    // the order is always the same.
    std::sort(keys.begin(), keys.end());
    std::vector<ZipDirEntry> sorted;
    sorted.reserve(list.size());
    // Each entry is moved once into its new place.
    for (const auto& key : keys) sorted.push_back(std::move(list[key.second]));
    list = std::move(sorted);
}

// Keeps reading until the whole buffer is filled. Reaching the end early fails just like a read
// error does, so a truncated archive reads as false.
bool ReadFully(ZipInput& input, char* buffer, std::size_t size) {
    while (size > 0) {
        const long long n = input.Read(buffer, size);
        if (n <= 0) return false;
        buffer += n;
        size -= std::size_t(n);
    }
    return true;
}

// The UTF-8 flag is set only for names with a byte above 0x7F, so pure ASCII names stay readable
// by tools that ignore the flag.
std::uint16_t NameFlags(std::string_view name) { return IsAscii(name) ? 0 : kFlagUtf8; }

// The fields a local and a central header share, from the version needed to
// the extra field's length; a size marked as 64-bit stands in the extra field,
// the only one we write.
void PutSharedFields(std::string& h, const ZipEntryInfo& e, bool bigPacked, bool bigSize, std::size_t extraLength) {
    // The only extra field written is the 64-bit one, so any extra field raises the version needed
    // to 4.5.
    Put16(h, extraLength > 0 ? std::max(e.versionNeeded, kVersionZip64) : e.versionNeeded);
    Put16(h, e.flags);
    Put16(h, e.method);
    Put32(h, e.dosTime);
    Put32(h, e.crc);
    // A size that is marked 64-bit shows the mark here, and its real value sits in the extra
    // field.
    Put32(h, bigPacked ? std::uint32_t(kMost32) : std::uint32_t(e.compressedSize));
    Put32(h, bigSize ? std::uint32_t(kMost32) : std::uint32_t(e.size));
    Put16(h, std::uint32_t(e.name.size()));
    Put16(h, std::uint32_t(extraLength));
}

// No values means no extra field at all, so the extra length written is 0.
std::string Zip64Extra(const std::string& values) {
    if (values.empty()) return "";
    std::string extra;
    Put16(extra, kZip64ExtraId);
    Put16(extra, std::uint32_t(values.size()));
    return extra + values;
}

// A 64-bit local header always carries both sizes, original first, then packed. For a file being
// packed they are still 0 here, and AddFile patches them once the data is written.
std::string LocalHeader(const ZipEntryInfo& e) {
    std::string values;
    if (e.zip64Local) {
        Put64(values, e.size);
        Put64(values, e.compressedSize);
    }
    const std::string extra = Zip64Extra(values);
    std::string h;
    Put32(h, kLocalSignature);
    PutSharedFields(h, e, e.zip64Local, e.zip64Local, extra.size());
    return h + e.name + extra;
}

// Where the 64-bit sizes of a local header written by LocalHeader lie.
std::uint64_t LocalZip64SizesAt(const ZipEntryInfo& e) {
    return e.localHeaderOffset + kLocalHeaderSize + e.name.size() + 4;
}

std::string CentralHeader(const ZipEntryInfo& e) {
    // An entry whose local header is 64-bit gets 64-bit sizes here too, so the two headers agree.
    const bool bigSize = e.zip64Local || Over32(e.size);
    const bool bigPacked = e.zip64Local || Over32(e.compressedSize);
    const bool bigOffset = Over32(e.localHeaderOffset);
    std::string values;
    if (bigSize) Put64(values, e.size);
    if (bigPacked) Put64(values, e.compressedSize);
    // The values go in the standard's order (size, packed size, offset), each present only when
    // its classic field carries the mark.
    if (bigOffset) Put64(values, e.localHeaderOffset);
    const std::string extra = Zip64Extra(values);
    std::string h;
    Put32(h, kCentralSignature);
    // The host byte is kept, and the version byte is raised to 4.5 once a 64-bit field is present.
    Put16(h, extra.empty() ? e.versionMadeBy
                           : (e.versionMadeBy & 0xFF00) | std::max<std::uint16_t>(e.versionMadeBy & 0xFF, kVersionZip64));
    PutSharedFields(h, e, bigPacked, bigSize, extra.size());
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk
    Put16(h, 0);  // internal attributes
    Put32(h, e.externalAttributes);
    Put32(h, bigOffset ? std::uint32_t(kMost32) : std::uint32_t(e.localHeaderOffset));
    h += e.name;
    h += extra;
    return h;
}

// The 64-bit values of a central header: each classic field at its largest
// value is taken from the extra field, in the standard's order.
bool ReadZip64Extra(std::string_view extra, ZipEntryInfo& e, bool sizeIn64, bool packedIn64, bool offsetIn64) {
    // Walks the extra fields one by one, each an id and a length followed by that many bytes.
    for (std::size_t p = 0; p + 4 <= extra.size();) {
        const std::uint16_t id = Get16(&extra[p]);
        const std::size_t length = Get16(&extra[p + 2]);
        // A field running past the end of the extra data makes the entry corrupt.
        if (p + 4 + length > extra.size()) return false;
        if (id == kZip64ExtraId) {
            std::string_view field = extra.substr(p + 4, length);
            for (auto [wanted, value] : {std::pair{sizeIn64, &e.size}, std::pair{packedIn64, &e.compressedSize},
                                         std::pair{offsetIn64, &e.localHeaderOffset}}) {
                if (!wanted) continue;
                // Each value that is wanted takes 8 bytes; the values the classic fields did not
                // mark are absent from the field, not zeroed.
                if (field.size() < 8) return false;
                *value = Get64(field.data());
                field.remove_prefix(8);
            }
            return true;
        }
        p += 4 + length;
    }
    // Without a 64-bit field, the entry is well formed only if no classic field was marked.
    return !sizeIn64 && !packedIn64 && !offsetIn64;
}

// A name or mask as its characters, so that "?" or a set takes one whole
// character of a UTF-8 name; ASCII letters lowered. A byte that is no part of
// well-formed UTF-8 stands for itself, apart from every real character.
std::u32string Characters(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Lead bytes 0x80..0xC1 give length 0, which later falls to the stray-byte branch.
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length > 1 && i + length <= utf8.size() && IsUtf8(utf8.substr(i, length))) {
            char32_t cp = c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            out += cp;
            i += length;
        } else {
            // A stray byte becomes 0xDC00 plus the byte, a surrogate that no well-formed UTF-8
            // decodes to, so it can match only the same stray byte. For example a lone 0xE9
            // becomes U+DCE9. Non-ASCII characters are not lowered.
            out += length == 1 ? char32_t(Lower(char(c))) : char32_t(0xDC00 | c);
            ++i;
        }
    }
    return out;
}

// One piece of a mask.
struct MaskToken {
    enum Kind { Literal, AnyOne, Digit, Star, Set } kind = Literal;
    char32_t c = 0;
    std::u32string set;  // "a-z" ranges kept as three characters
    bool negate = false;
};

// Turns a mask into tokens. For example "*.t[!x]?" gives Star, "." , "t", a negated set of "x",
// and AnyOne.
std::vector<MaskToken> ParseMask(const std::u32string& mask) {
    std::vector<MaskToken> tokens;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        MaskToken t;
        const char32_t c = mask[i];
        if (c == U'*') {
            // A run of stars acts like one, so it is kept as a single token.
            if (!tokens.empty() && tokens.back().kind == MaskToken::Star) continue;
            t.kind = MaskToken::Star;
        } else if (c == U'?') {
            t.kind = MaskToken::AnyOne;
        } else if (c == U'#') {
            t.kind = MaskToken::Digit;
        } else if (c == U'[' && mask.find(U']', i + 1) != std::u32string::npos) {
            const std::size_t close = mask.find(U']', i + 1);
            std::u32string list = mask.substr(i + 1, close - i - 1);
            t.kind = MaskToken::Set;
            if (!list.empty() && list.front() == U'!') {
                t.negate = true;
                list.erase(0, 1);
            }
            t.set = std::move(list);
            // The loop's increment then moves past the "]".
            i = close;
        } else {
            t.c = c;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

bool InSet(const std::u32string& set, char32_t c) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        // "x-y" is read as a range only when a character follows the dash. In "a-z_" the range
        // a..z is tested, then "_" on its own; in "a-" the dash is a plain member.
        if (i + 2 < set.size() && set[i + 1] == U'-') {
            if (c >= set[i] && c <= set[i + 2]) return true;
            i += 2;
        } else if (set[i] == c) {
            return true;
        }
    }
    return false;
}

bool MatchesOne(const MaskToken& t, char32_t c) {
    switch (t.kind) {
        case MaskToken::AnyOne: return true;
        case MaskToken::Digit: return c >= U'0' && c <= U'9';
        case MaskToken::Set: return InSet(t.set, c) != t.negate;
        case MaskToken::Literal: return t.c == c;
        // Stars never get here, because MatchesMask handles them itself.
        case MaskToken::Star: return false;
    }
    return false;
}

// The message fields are kind, archive, detail, code, size and percent, in that order. For example
// kind 3 for "c:\b.zip" with detail "x" gives "ZIP|3|c:\b.zip|x|0|0|0".
std::string Message(int type, const std::string& archive, std::string_view detail, int code,
                    std::uint64_t size, int percent) {
    std::string m = "ZIP|" + std::to_string(type) + "|" + archive + "|";
    m += detail;
    m += "|" + std::to_string(code) + "|" + std::to_string(size) + "|" + std::to_string(percent);
    return m;
}

// zlib's stream, kept from file to file and ended on every path out. Setting
// up a fresh one costs more under Wine than packing a small file does, and a
// reset stream packs exactly as a fresh one would.
class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (started_) deflateEnd(&stream_);
    }
    // A stream at the start of a new file, at that level.
    bool Start(int level) {
        // At the same level a reset is enough. A new level needs a fresh stream, since the level
        // is fixed when the stream is set up.
        if (started_ && level == level_) return deflateReset(&stream_) == Z_OK;
        if (started_) deflateEnd(&stream_);
        stream_ = {};
        // Negative window bits give raw deflate with no zlib header or checksum, which is what a
        // zip entry holds. A failed setup leaves started_ false, so the stream is never ended
        // twice.
        started_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        level_ = level;
        return started_;
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool started_ = false;
    int level_ = 0;
};

// A backup of many small files would cost system calls for every header and
// for every patch of one: writes are gathered, and what is still in hand is
// patched in memory.
class BufferedOutput : public ZipOutput {
public:
    explicit BufferedOutput(std::unique_ptr<ZipOutput> inner) : inner_(std::move(inner)) { held_.reserve(kChunk); }
    bool Write(const char* data, std::size_t size) override {
        // Data that would overflow the holding buffer first sends what is held. For example, with
        // 200 KiB held, a 100 KiB write flushes those 200 KiB and then holds the 100 KiB.
        if (held_.size() + size > kChunk && !Flush()) return false;
        if (size < kChunk) {
            held_.append(data, size);
            return true;
        }
        // Data of a whole chunk or more goes straight through; the flush above has already emptied
        // what was held, so the order is kept.
        if (!inner_->Write(data, size)) return false;
        passed_ += size;
        return true;
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
        // A patch lying wholly in the held part is made in memory, without a system call.
        if (offset >= passed_ && offset - passed_ + size <= held_.size()) {
            std::memcpy(held_.data() + (offset - passed_), data, size);
            return true;
        }
        // A patch that reaches into the held part flushes first, so that inner_ has every byte it
        // overwrites. A patch wholly before passed_ goes straight through.
        if (offset + size > passed_ && !Flush()) return false;
        return inner_->WriteAt(offset, data, size);
    }
    bool Truncate(std::uint64_t offset) override {
        if (offset >= passed_) {
            // A cut within the held part only shortens it. A cut past the end keeps everything
            // held.
            held_.resize(std::size_t(std::min<std::uint64_t>(held_.size(), offset - passed_)));
            return true;
        }
        // A cut before passed_ drops all that is held and cuts the inner output itself.
        held_.clear();
        if (!inner_->Truncate(offset)) return false;
        passed_ = offset;
        return true;
    }
    // What is held must reach the file before it is flushed to disk and moved.
    bool Commit() override { return Flush() && inner_->Commit(); }
    // A failing Flush fails in inner_, so its error is the one to report.
    ZipIoError LastError() const override { return inner_->LastError(); }

private:
    bool Flush() {
        if (held_.empty()) return true;
        if (!inner_->Write(held_.data(), held_.size())) return false;
        passed_ += held_.size();
        held_.clear();
        return true;
    }
    std::unique_ptr<ZipOutput> inner_;
    std::string held_;
    std::uint64_t passed_ = 0;  // bytes handed on to inner_
};

// kCompressOff never gets here, because that entry is stored without packing.
int ZlibLevel(int level) {
    switch (level) {
        case kCompressMinimum: return 1;
        case kCompressMaximum: return 9;
        default: return 6;
    }
}

}  // namespace

// Matches greedily and backtracks to the last star. On a mismatch, that star takes one more
// character of the name and matching starts again just after it. With "*.txt" and "a.b.txt", the
// dot matches at position 1, "t" fails against "b", and the star grows until ".txt" lines up at
// the end.
bool MatchesMask(std::string_view utf8Name, std::string_view mask) {
    const std::vector<MaskToken> tokens = ParseMask(Characters(mask));
    const std::u32string name = Characters(utf8Name);
    std::size_t t = 0;
    std::size_t n = 0;
    std::size_t starToken = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        const char32_t c = name[n];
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

// Every stored mask is followed by a bar: "*.tmp|*.bak|" gives two masks. A trailing piece without
// its bar is not taken.
std::vector<std::string> SplitMaskList(std::string_view stored) {
    std::vector<std::string> masks;
    std::size_t start = 0;
    for (std::size_t bar; (bar = stored.find('|', start)) != std::string_view::npos; start = bar + 1)
        masks.emplace_back(stored.substr(start, bar - start));
    return masks;
}

// The inverse of SplitMaskList: each mask is followed by a bar.
std::string JoinMaskList(const std::vector<std::string>& masks) {
    std::string stored;
    for (const std::string& mask : masks) {
        stored += mask;
        stored += '|';
    }
    return stored;
}

bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks) {
    for (const std::string& mask : masks)
        if (!mask.empty() && MatchesMask(name, mask)) return true;
    return false;
}

std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    // Years before 1980 give the earliest zip date, day 1 of month 1 at midnight, which is
    // 0x00210000.
    if (year < 1980) return (1u << 5 | 1u) << 16;
    // The year has 7 bits counting from 1980, so it cannot go past 2107.
    if (year > 2107) year = 2107;
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    // Seconds are kept in 2-second steps, so 59 is stored as 29.
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

std::optional<ZipDirectory> ReadZipDirectory(ZipInput& input) {
    const std::uint64_t size = input.Size();
    if (size < kEndSize) return std::nullopt;
    // The end record is followed only by its comment, which is at most 0xFFFF bytes, so the record
    // must lie within this tail.
    const std::size_t tailSize = std::size_t(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
    std::string tail(tailSize, '\0');
    if (!input.Seek(size - tailSize) || !ReadFully(input, tail.data(), tailSize)) return std::nullopt;
    std::size_t at = std::string::npos;
    // Searches backward from the last place an end record fits, and takes the first signature
    // whose stated comment length still fits in the file.
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (Get32(&tail[i]) == kEndSignature && i + kEndSize + Get16(&tail[i + 20]) <= tailSize) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) return std::nullopt;
    const char* end = &tail[at];
    // This is the end record's position in the whole file.
    const std::uint64_t endOffset = size - tailSize + at;
    std::uint64_t count = Get16(end + 10);
    std::uint64_t dirSize = Get32(end + 12);
    std::uint64_t dirOffset = Get32(end + 16);
    // Where the directory must end: at the 64-bit record when there is one.
    std::uint64_t dirEnd = endOffset;

    char locator[kZip64LocatorSize];
    // The 64-bit locator, when there is one, sits just before the end record.
    const bool hasLocator = endOffset >= kZip64LocatorSize && input.Seek(endOffset - kZip64LocatorSize) &&
                            ReadFully(input, locator, sizeof locator) && Get32(locator) == kZip64LocatorSignature;
    if (hasLocator) {
        const std::uint64_t recordOffset = Get64(locator + 8);
        // Only single-disk archives are accepted: the record's disk must be 0 and the total number
        // of disks at most 1.
        if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1) return std::nullopt;
        // The 64-bit record must end before the locator starts.
        if (recordOffset + kZip64EndSize > endOffset - kZip64LocatorSize) return std::nullopt;
        char record[kZip64EndSize];
        if (!input.Seek(recordOffset) || !ReadFully(input, record, sizeof record) ||
            Get32(record) != kZip64EndSignature)
            return std::nullopt;
        // Both disk numbers must be 0, and the entries on this disk must equal the total.
        if (Get32(record + 16) != 0 || Get32(record + 20) != 0 || Get64(record + 24) != Get64(record + 32))
            return std::nullopt;
        count = Get64(record + 32);
        dirSize = Get64(record + 40);
        dirOffset = Get64(record + 48);
        dirEnd = recordOffset;
    } else {
        // Without the 64-bit record 0xFFFF entries are just that many.
        if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != count) return std::nullopt;
        // A marked offset with no 64-bit record cannot be resolved.
        if (dirOffset == kMost32) return std::nullopt;
    }
    // The directory must lie wholly before dirEnd. The test subtracts rather than adds, so huge
    // values cannot wrap around.
    if (dirOffset > dirEnd || dirSize > dirEnd - dirOffset) return std::nullopt;
    // Each central header takes at least 46 bytes, so a count above that bound cannot be right.
    if (count > dirSize / kCentralHeaderSize) return std::nullopt;

    ZipDirectory dir;
    // The comment's length was checked when the end record was chosen, so it lies within the tail.
    dir.comment.assign(end + kEndSize, Get16(end + 20));
    std::string central(std::size_t(dirSize), '\0');
    if (!input.Seek(dirOffset) || !ReadFully(input, central.data(), central.size())) return std::nullopt;
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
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
        const std::size_t extraLength = Get16(h + 30);
        // What follows the fixed part is the name, the extra field and the comment.
        const std::size_t rest = nameLength + extraLength + Get16(h + 32);
        e.externalAttributes = Get32(h + 38);
        e.localHeaderOffset = Get32(h + 42);
        if (p + kCentralHeaderSize + rest > central.size()) return std::nullopt;
        const std::string_view extra(h + kCentralHeaderSize + nameLength, extraLength);
        // Each classic field carrying the mark takes its value from the 64-bit extra field.
        if (!ReadZip64Extra(extra, e, e.size == kMost32, e.compressedSize == kMost32,
                            e.localHeaderOffset == kMost32))
            return std::nullopt;
        // An entry's local header must start at least 30 bytes before the directory does.
        if (e.localHeaderOffset > dirOffset || dirOffset - e.localHeaderOffset < kLocalHeaderSize) return std::nullopt;
        e.name.assign(h + kCentralHeaderSize, nameLength);
        dir.entries.push_back(std::move(e));
        p += kCentralHeaderSize + rest;
    }
    return dir;
}

bool ZipArchiver::SetArchiveName(const std::string& path) {
    // Longer paths cannot be opened without the long-path form.
    constexpr std::size_t kMostPath = 259;
    // A trailing backslash names a folder, not an archive. An empty or overlong path leaves the
    // name unchanged and returns false.
    if (path.empty() || path.size() > kMostPath || path.back() == '\\') return false;
    options.archivePath = path;
    return true;
}

// One run of the archiver. It holds references to the caller's files, options, sink and abort
// flag, all of which must outlive it.
class ZipArchiver::Job {
public:
    Job(ZipFiles& files, const ZipOptions& options, const ProgressSink& sink, bool& abort)
        : files_(files), o_(options), sink_(sink), abort_(abort) {}

    int Run();

private:
    // The output's commit, off the caller's thread when the caller asked to
    // go on taking messages meanwhile.
    bool Commit() {
        if (!o_.whileCommitting) return out_->Commit();
        bool committed = false;
        std::atomic<bool> done{false};
        std::thread worker;
        try {
            // The worker commits while this thread keeps calling whileCommitting until done is
            // set.
            worker = std::thread([&] {
                committed = out_->Commit();
                done = true;
            });
        } catch (const std::system_error&) {
            // If no thread can be started, the commit runs here instead.
            return out_->Commit();
        }
        try {
            while (!done) o_.whileCommitting();
        } catch (...) {
            // A joinable std::thread that is destroyed ends the program, so the worker is joined
            // before the exception travels on.
            worker.join();
            throw;
        }
        worker.join();
        // committed is read only after the join, so the worker's write to it is visible here.
        return committed;
    }

    struct Candidate {
        std::string path;    // on disk
        std::string shown;   // relative, "\" between folders
        std::string stored;  // relative, "/" between folders
        ZipDirEntry entry;
    };
    // One entry of the new archive: kept from the old one, or taken from disk
    // (in place of an old entry, which stays when the file cannot be read).
    struct Planned {
        // When fromDisk is set, index points into candidates_; otherwise it points into the old
        // directory's entries. old names the old entry to fall back on.
        bool fromDisk = false;
        std::size_t index = 0;
        std::optional<std::size_t> old;
    };
    // NeedsZip64 means the entry was taken back and must be written again with a 64-bit local
    // header.
    enum class Outcome { Added, Skipped, Failed, NeedsZip64 };

    // Details are paths and names in UTF-8; the messages carry them in ANSI.
    void Send(int type, std::string_view detail, int code = 0, std::uint64_t size = 0, int percent = 0) {
        // The archive path goes out as the options hold it, already in ANSI.
        if (sink_) sink_(Message(type, o_.archivePath, files_.ToAnsi(std::string(detail)), code, size, percent));
    }
    bool Fail(int type, int code, std::string_view detail) {
        // Only the first failure is reported; later ones stay quiet. It always returns false, so
        // callers can write "return Fail(...)".
        if (!failed_) Send(type, detail, code);
        failed_ = true;
        return false;
    }
    // True once the user asked to stop; reports it the first time.
    bool Aborted() {
        // abort_ is read after each progress message and between entries, so a stop request takes
        // effect at the next of these.
        if (!abort_) return false;
        if (!failed_) Send(kMsgAborted, "job aborted");
        failed_ = true;
        return true;
    }
    // Turns the output's last I/O error into the message code, and reports it through Fail.
    bool WriteFailed(std::string_view detail) {
        const ZipIoError e = out_->LastError();
        return Fail(kMsgError,
                    e == ZipIoError::DiskFull   ? kZipErrDiskFull
                    : e == ZipIoError::ReadOnly ? kZipErrReadOnly
                                                : kZipErrCreate,
                    detail);
    }
    bool Write(const std::string& bytes) {
        // written_ is the offset of the next byte in the new archive, and it becomes each entry's
        // local header offset.
        if (!out_->Write(bytes.data(), bytes.size())) return WriteFailed(archive_);
        written_ += bytes.size();
        return true;
    }
    // A file that cannot be read is reported as locked, and the run carries on.
    void Skip(const std::string& relative) { Send(kMsgSkipped, relative, kZipErrLocked); }

    bool Scan();
    bool Excluded(const std::string& name) const;
    bool Included(const std::string& name) const;
    bool Skipped(const ZipDirEntry& e) const {
        // On the host build the system flag is never set, so only the hidden rule applies there.
        return (e.hidden && !o_.includeHidden) || (e.system && !o_.includeSystem);
    }
    bool ReadExisting();
    std::vector<Planned> Plan(int& fromDisk) const;
    bool CopyKept(const ZipEntryInfo& old);
    Outcome AddFile(const Candidate& c, bool zip64);
    Outcome Drop(const ZipEntryInfo& e);
    bool WriteDirectory();

    ZipFiles& files_;
    const ZipOptions& o_;
    const ProgressSink& sink_;
    bool& abort_;
    bool failed_ = false;

    // The archive, the folder and the masks in UTF-8.
    std::string archive_;
    std::string folder_;
    std::string mask_;
    std::vector<std::string> excludes_;

    std::vector<Candidate> candidates_;
    std::unique_ptr<ZipInput> oldArchive_;
    ZipDirectory old_;
    std::unique_ptr<ZipOutput> out_;
    std::uint64_t written_ = 0;
    std::vector<ZipEntryInfo> entries_;
    int added_ = 0;
    std::vector<char> buffer_ = std::vector<char>(kChunk);
    std::vector<char> packed_ = std::vector<char>(kChunk);
    Deflater deflater_;
};

bool ZipArchiver::Job::Included(const std::string& name) const {
    // "*.*" and "*" let every name through, including names without a dot: MatchesMask alone would
    // reject "README" under "*.*".
    return mask_ == "*.*" || mask_ == "*" || MatchesMask(name, mask_);
}

bool ZipArchiver::Job::Excluded(const std::string& name) const { return MatchesAnyMask(name, excludes_); }

bool ZipArchiver::Job::Scan() {
    const std::string include = files_.FromAnsi(o_.include);
    const auto slash = include.rfind('\\');
    // The include option is a folder and a mask joined by a backslash. Without one, there is
    // nothing to search.
    if (slash == std::string::npos) return Fail(kMsgError, kZipErrNothingToDo, include);
    folder_ = include.substr(0, slash + 1);
    mask_ = include.substr(slash + 1);
    excludes_ = SplitMaskList(files_.FromAnsi(o_.exclude));

    // The archive's path is lowered once, for the self-check on each file below.
    const std::string archive = LowerText(archive_);
    // Breadth-first, so a deep tree cannot exhaust the stack.
    std::deque<std::pair<std::string, std::string>> folders{{folder_, ""}};
    bool top = true;
    while (!folders.empty()) {
        auto [folder, shown] = std::move(folders.front());
        folders.pop_front();
        std::vector<ZipDirEntry> list;
        if (!files_.ListFolder(folder, list)) {
            // Only the starting folder is required to list.
            if (top) return Fail(kMsgError, kZipErrNothingToDo, folder);
            // One unreadable subfolder must not cost the backup of everything else.
            Skip(shown);
            continue;
        }
        top = false;
        SortByName(list);
        // The folder gets a trailing backslash so that entry names can be appended to it.
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        for (ZipDirEntry& e : list) {
            // Hidden and system folders are passed over along with files, so their contents are
            // never searched.
            if (Skipped(e)) continue;
            if (e.isFolder) {
                if (o_.recurse) folders.emplace_back(folder + e.name, shown + e.name + "\\");
                continue;
            }
            // The masks test names only, at every depth.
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
    if (!files_.FileExists(archive_)) return true;
    oldArchive_ = files_.OpenRead(archive_);
    if (!oldArchive_) return Fail(kMsgError, kZipErrLocked, archive_);
    auto dir = ReadZipDirectory(*oldArchive_);
    if (!dir) return Fail(kMsgFatal, kZipErrCorrupt, archive_);
    old_ = std::move(*dir);
    // Names without the UTF-8 flag are in the ANSI code page (our own older
    // archives), unless they are well-formed UTF-8 (what other tools write on
    // systems whose names are UTF-8). Kept entries are written back in UTF-8.
    for (ZipEntryInfo& e : old_.entries) {
        // Names that carry the flag, or are plain ASCII, need no change.
        if ((e.flags & kFlagUtf8) || IsAscii(e.name)) continue;
        if (!IsUtf8(e.name)) e.name = files_.FromAnsi(e.name);
        // An entry whose name was converted to non-ASCII UTF-8 gets the flag, so that
        // CentralHeader writes it as UTF-8.
        e.flags = std::uint16_t(e.flags | NameFlags(e.name));
    }
    return true;
}

// Old entries keep their order, each either copied or replaced in place by the disk file of the
// same name (compared without case). Files not in the archive follow in scan order. fromDisk
// counts the entries to be packed.
std::vector<ZipArchiver::Job::Planned> ZipArchiver::Job::Plan(int& fromDisk) const {
    std::map<std::string, std::size_t> byName;
    // emplace keeps the first candidate for names that differ only in case.
    for (std::size_t i = 0; i < candidates_.size(); ++i) byName.emplace(LowerText(candidates_[i].stored), i);
    std::vector<bool> taken(candidates_.size(), false);
    std::vector<Planned> plan;
    fromDisk = 0;
    for (std::size_t i = 0; i < old_.entries.size(); ++i) {
        const ZipEntryInfo& e = old_.entries[i];
        const auto it = byName.find(LowerText(e.name));
        // An old entry whose name matches no file, or only a file already claimed by an earlier
        // entry, is copied as it is.
        if (it == byName.end() || taken[it->second]) {
            plan.push_back({false, i, std::nullopt});
            continue;
        }
        taken[it->second] = true;
        const Candidate& c = candidates_[it->second];
        const bool replace = o_.replace == ReplaceMode::Always ||
                             (o_.replace == ReplaceMode::IfNewer && c.entry.dosTime > e.dosTime);
        plan.push_back(replace ? Planned{true, it->second, i} : Planned{false, i, std::nullopt});
        fromDisk += replace;
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (taken[i]) continue;
        plan.push_back({true, i, std::nullopt});
        ++fromDisk;
    }
    return plan;
}

bool ZipArchiver::Job::CopyKept(const ZipEntryInfo& old) {
    char header[kLocalHeaderSize];
    if (!oldArchive_->Seek(old.localHeaderOffset) || !ReadFully(*oldArchive_, header, sizeof header) ||
        Get32(header) != kLocalSignature)
        return Fail(kMsgFatal, kZipErrCorrupt, archive_);
    // The data starts after the local header's own name and extra field, whose lengths can differ
    // from those in the central header.
    const std::uint64_t data = old.localHeaderOffset + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
    if (!oldArchive_->Seek(data)) return Fail(kMsgFatal, kZipErrCorrupt, archive_);
    ZipEntryInfo e = old;
    // The sizes go into the new header, so no descriptor follows the data.
    e.flags = std::uint16_t(e.flags & ~kFlagDataDescriptor);
    e.localHeaderOffset = written_;
    e.zip64Local = Over32(e.size) || Over32(e.compressedSize);
    if (!Write(LocalHeader(e))) return false;
    // The packed bytes are copied as they are; the CRC and the method stay the same.
    for (std::uint64_t left = e.compressedSize; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kChunk));
        if (!ReadFully(*oldArchive_, buffer_.data(), n)) return Fail(kMsgFatal, kZipErrCorrupt, archive_);
        // The data bypasses Write, so written_ is advanced here.
        if (!out_->Write(buffer_.data(), n)) return WriteFailed(archive_);
        written_ += n;
        left -= n;
    }
    entries_.push_back(std::move(e));
    return true;
}

// Takes back the part of an entry written so far.
ZipArchiver::Job::Outcome ZipArchiver::Job::Drop(const ZipEntryInfo& e) {
    // Cuts the output back to where this entry's header began. The caller then skips the file, or
    // packs it again as 64-bit.
    if (!out_->Truncate(e.localHeaderOffset)) {
        WriteFailed(archive_);
        return Outcome::Failed;
    }
    written_ = e.localHeaderOffset;
    return Outcome::Skipped;
}

ZipArchiver::Job::Outcome ZipArchiver::Job::AddFile(const Candidate& c, bool zip64) {
    auto input = files_.OpenRead(c.path);
    // A file that cannot be opened is skipped, and Run keeps the old copy if there is one.
    if (!input) return Outcome::Skipped;
    const std::uint64_t expected = c.entry.size;
    const bool stored = o_.compressionLevel == kCompressOff;

    ZipEntryInfo e;
    e.name = c.stored;
    e.versionMadeBy = kMadeByDos;
    e.versionNeeded = stored ? 10 : 20;
    e.flags = NameFlags(e.name);
    e.method = stored ? kMethodStored : kMethodDeflated;
    e.dosTime = c.entry.dosTime;
    e.externalAttributes = c.entry.attributes;
    // The header goes out now with a CRC and sizes of 0, and both are patched once the data is
    // written.
    e.localHeaderOffset = written_;
    // Deflate can grow data a little; a file that still outgrows the classic
    // header is written again with the 64-bit one.
    e.zip64Local = zip64 || expected >= kMost32 || expected + (expected >> 10) + 65536 >= kMost32;
    if (!Write(LocalHeader(e))) return Outcome::Failed;

    Send(kMsgCompressing, c.shown, 0, expected, 0);
    if (Aborted()) return Outcome::Failed;

    if (!stored && !deflater_.Start(ZlibLevel(o_.compressionLevel))) {
        Fail(kMsgFatal, kZipErrMemory, c.shown);
        return Outcome::Failed;
    }
    z_stream& zs = deflater_.stream();
    std::uint32_t crc = std::uint32_t(crc32(0L, Z_NULL, 0));
    std::uint64_t total = 0;
    std::uint64_t packed = 0;
    for (;;) {
        const long long n = input->Read(buffer_.data(), buffer_.size());
        // A read failing halfway takes the entry back, and the file is skipped.
        if (n < 0) return Drop(e);
        crc = std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), uInt(n)));
        total += std::uint64_t(n);
        if (stored) {
            if (n > 0 && !out_->Write(buffer_.data(), std::size_t(n))) {
                WriteFailed(c.shown);
                return Outcome::Failed;
            }
            packed += std::uint64_t(n);
        } else {
            zs.next_in = reinterpret_cast<Bytef*>(buffer_.data());
            zs.avail_in = uInt(n);
            // A read of 0 marks the end of the file, so this pass finishes the stream.
            const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            // Deflate runs until it leaves room in the output buffer, and when finishing, until
            // the stream is complete.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(packed_.data());
                zs.avail_out = uInt(packed_.size());
                rc = deflate(&zs, flush);
                if (rc == Z_STREAM_ERROR) {
                    Fail(kMsgFatal, kZipErrInternal, c.shown);
                    return Outcome::Failed;
                }
                const std::size_t have = packed_.size() - zs.avail_out;
                if (have > 0 && !out_->Write(packed_.data(), have)) {
                    WriteFailed(c.shown);
                    return Outcome::Failed;
                }
                packed += have;
            } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        // This is checked after each chunk, so a file that outgrows the classic header is taken
        // back and written again as 64-bit.
        if (!e.zip64Local && (Over32(total) || Over32(packed))) {
            return Drop(e) == Outcome::Failed ? Outcome::Failed : Outcome::NeedsZip64;
        }
        if (n == 0) break;
        // A percentage is sent only while the file is under its listed size. For example, 128 KiB
        // read of 512 KiB sends 25.
        if (expected > 0 && total < expected) {
            Send(kMsgCompressing, c.shown, 0, expected, int(total * 100 / expected));
            if (Aborted()) return Outcome::Failed;
        }
    }
    Send(kMsgCompressing, c.shown, 0, expected, 100);
    if (Aborted()) return Outcome::Failed;

    e.crc = crc;
    e.compressedSize = packed;
    e.size = total;
    std::string crcBytes;
    Put32(crcBytes, e.crc);
    std::string sizes;
    if (e.zip64Local) {
        Put64(sizes, e.size);
        Put64(sizes, e.compressedSize);
    } else {
        Put32(sizes, std::uint32_t(e.compressedSize));
        Put32(sizes, std::uint32_t(e.size));
    }
    // In a classic header the CRC is at offset 14, and the packed and original sizes follow it at
    // 18 and 22. In a 64-bit header the sizes are in the extra field, original first, then packed.
    const std::uint64_t sizesAt = e.zip64Local ? LocalZip64SizesAt(e) : e.localHeaderOffset + 18;
    if (!out_->WriteAt(e.localHeaderOffset + 14, crcBytes.data(), crcBytes.size()) ||
        !out_->WriteAt(sizesAt, sizes.data(), sizes.size())) {
        WriteFailed(c.shown);
        return Outcome::Failed;
    }
    // The data bypassed Write, so written_ moves past it only now; an entry taken back never
    // advanced it.
    written_ += packed;
    entries_.push_back(std::move(e));
    ++added_;
    return Outcome::Added;
}

bool ZipArchiver::Job::WriteDirectory() {
    // A new comment replaces the old one, an empty one keeps it, and either is cut to the 0xFFFF
    // bytes the field can count.
    const std::string comment = (o_.comment.empty() ? old_.comment : o_.comment).substr(0, 0xFFFF);
    std::string dir;
    for (const ZipEntryInfo& e : entries_) dir += CentralHeader(e);
    const std::uint64_t dirOffset = written_;
    const std::uint64_t dirSize = dir.size();
    const std::uint64_t count = entries_.size();
    // The classic end record counts to 0xFFFE: 0xFFFF already means "see the 64-bit record".
    if (count >= kMost16 || Over32(dirSize) || Over32(dirOffset)) {
        // The 64-bit record follows the central headers directly, and the locator follows the
        // record.
        const std::uint64_t recordOffset = dirOffset + dirSize;
        Put32(dir, kZip64EndSignature);
        // The record's size leaves out its own signature and size field: 56 - 12 = 44.
        Put64(dir, kZip64EndSize - 12);
        Put16(dir, kVersionZip64);
        Put16(dir, kVersionZip64);
        Put32(dir, 0);
        Put32(dir, 0);
        Put64(dir, count);
        Put64(dir, count);
        Put64(dir, dirSize);
        Put64(dir, dirOffset);
        Put32(dir, kZip64LocatorSignature);
        Put32(dir, 0);
        Put64(dir, recordOffset);
        // The last field is the total number of disks.
        Put32(dir, 1);
    }
    Put32(dir, kEndSignature);
    Put16(dir, 0);
    Put16(dir, 0);
    // Fields too small for their value get the mark that points to the 64-bit record.
    Put16(dir, std::uint32_t(std::min(count, kMost16)));
    Put16(dir, std::uint32_t(std::min(count, kMost16)));
    Put32(dir, std::uint32_t(std::min(dirSize, kMost32)));
    Put32(dir, std::uint32_t(std::min(dirOffset, kMost32)));
    Put16(dir, std::uint32_t(comment.size()));
    dir += comment;
    return Write(dir);
}

int ZipArchiver::Job::Run() {
    Send(kMsgSearching, files_.FromAnsi(o_.include));
    if (Aborted()) return 0;
    if (o_.archivePath.empty()) {
        Fail(kMsgError, kZipErrCreate, "");
        return 0;
    }
    // The archive path is held in UTF-8 for file access, while messages keep the ANSI form.
    archive_ = files_.FromAnsi(o_.archivePath);
    if (!Scan() || Aborted() || !ReadExisting()) return 0;
    // With no matching file the run ends quietly, and an old archive is left untouched.
    if (candidates_.empty()) return 0;

    int fromDisk = 0;
    const std::vector<Planned> plan = Plan(fromDisk);
    if (fromDisk == 0) {
        // Everything is in the archive already and stays as it is.
        Send(kMsgFinished, "");
        return 0;
    }
    auto raw = files_.CreateReplacing(archive_);
    if (!raw) {
        Fail(kMsgError, kZipErrCreate, archive_);
        return 0;
    }
    // Every write of the run goes through the buffer, and so does the final commit.
    out_ = std::make_unique<BufferedOutput>(std::move(raw));
    for (const Planned& p : plan) {
        if (!p.fromDisk) {
            if (!CopyKept(old_.entries[p.index])) return 0;
        } else {
            const Candidate& c = candidates_[p.index];
            Outcome outcome = AddFile(c, false);
            // On the second try the 64-bit header is used from the start.
            if (outcome == Outcome::NeedsZip64) outcome = AddFile(c, true);
            if (outcome == Outcome::Failed) return 0;
            if (outcome == Outcome::Skipped) {
                Skip(c.shown);
                // The copy the archive had is better than none.
                if (p.old && !CopyKept(old_.entries[*p.old])) return 0;
            }
        }
        if (Aborted()) return 0;
    }
    // When the job ends here, the output is dropped uncommitted, so its temporary file is removed.
    if (added_ == 0) {
        // Nothing could be read: an old archive stays as it was, and no empty one is made.
        if (!entries_.empty()) Send(kMsgFinished, "");
        return 0;
    }
    if (!WriteDirectory()) return 0;
    Send(kMsgFinished, "");
    if (Aborted()) return 0;
    // The old archive must be closed before the new one can take its place.
    oldArchive_.reset();
    Send(kMsgCopying, archive_);
    if (Aborted()) return 0;
    if (!Commit()) {
        WriteFailed(archive_);
        return 0;
    }
    Send(kMsgComplete, archive_);
    // The result is the number of files packed from disk; every failure returns 0.
    return added_;
}

int ZipArchiver::Run(const ProgressSink& sink) {
    // The abort flag is cleared for each run, so a stop request from an earlier run does not carry
    // over.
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
