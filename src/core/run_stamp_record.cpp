/*
 * Keeps a side record next to the data file where each run's last-run stamp is appended as a
 * checksummed line, so stamps outlive a crash and reach another program without a full save of the
 * data file. Run lines carry the event's place, a hash of its steady fields and the stamp; settled
 * and held lines say how far the due scan has got. Folds read the lines added since the last read,
 * tracked in core.scheduler.stampRecord by path, byte offset and last line, and write them into
 * the event table. A save cuts the record down to one settled line plus any unread rest, a large
 * record is compacted, and at start the settled point read afresh lets the scan go on where the
 * record left it.
 */
#include "core/run_stamp_record.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "core/core_state.h"
#include "core/data_file.h"
#include "core/calendar.h"
#include "core/scan_handover_record.h"
#include "core/scan_window.h"
#include "core/error_model.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/table_routines.h"

namespace tavrix {
namespace {

// 32-bit FNV-1a of a line's text, written as 8 hex digits at its end; ParseLine drops any line
// whose sum does not match, so a torn or altered line is never applied.
std::uint32_t LineSum(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Folds one field into the 64-bit FNV-1a hash that EventCheck builds.
void AddHashed(std::uint64_t& h, std::string_view text) {
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ 0x1Fu) * 1099511628211ull;  // ends each field, so "ab","c" is not "a","bc"
}

// Lower-case hex, zero-padded to `digits`: 16 for event checks, 8 for line sums; the 17-byte
// buffer holds 16 digits and the terminator.
std::string Hex(std::uint64_t value, int digits) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(value));
    return buffer;
}

// Reads the whole text in `base`; false on empty text, a bad digit, overflow or anything left
// after the number, so "12x" fails rather than reading as 12.
template <class Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
    if (text.empty()) return false;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && stop == text.data() + text.size();
}

// Always gives at least one part: "a\t\tb" gives "a", "", "b", and a line without a tab gives
// itself, so ParseLine may read f[0] unchecked.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t tab = line.find('\t');
        parts.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return parts;
        line.remove_prefix(tab + 1);
    }
}

// Compares the schedule type with ScheduleType::FileChange ignoring the 0x20 bit, so ASCII letters
// match in either case.
bool IsFileChange(const EventRecord& e) {
    const std::string_view type = e[fldScheduleType];
    constexpr std::string_view kFileChange = ScheduleType::FileChange;
    return type.size() == kFileChange.size() &&
           std::equal(type.begin(), type.end(), kFileChange.begin(), [](char a, char b) {
               return (a | 0x20) == (b | 0x20);
           });
}

// Strips and checks the trailing sum first, then splits the rest by tab and checks the field count
// of its kind: R needs seven, S three, H one; any other shape, or a number that fails to read,
// gives nullopt.
std::optional<StampLine> ParseLine(std::string_view line) {
    const std::size_t lastTab = line.rfind('\t');
    if (lastTab == std::string_view::npos) return std::nullopt;
    std::uint32_t sum = 0;
    if (!ReadNumber(line.substr(lastTab + 1), sum, 16) || sum != LineSum(line.substr(0, lastTab))) return std::nullopt;
    const std::vector<std::string_view> f = SplitTabs(line.substr(0, lastTab));
    StampLine out;
    // Fields in order: slot or "-" for none, place in decimal, event check in hex, date, time, and
    // the watch target, where an empty field means none.
    if (f[0] == "R" && f.size() == 7) {
        out.kind = StampLine::Kind::Run;
        if (f[1] != "-") {
            std::int64_t slot = 0;
            if (!ReadNumber(f[1], slot)) return std::nullopt;
            out.slot = slot;
        }
        if (!ReadNumber(f[2], out.place) || out.place < 0 || !ReadNumber(f[3], out.event, 16)) return std::nullopt;
        out.date = std::string(f[4]);
        out.time = std::string(f[5]);
        if (!f[6].empty()) out.watch = std::string(f[6]);
        return out;
    }
    if (f[0] == "S" && f.size() == 3) {
        out.kind = StampLine::Kind::Settled;
        if (!ReadNumber(f[1], out.settledUpTo)) return std::nullopt;
        // The taken places are a comma list; an empty field gives an empty list and a trailing
        // comma ends it, but an empty entry between two commas fails, as ReadNumber rejects empty
        // text.
        for (std::string_view rest = f[2]; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            int place = 0;
            if (!ReadNumber(rest.substr(0, comma), place) || place < 0) return std::nullopt;
            out.taken.push_back(place);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return out;
    }
    if (f[0] == "H" && f.size() == 1) {
        out.kind = StampLine::Kind::Held;
        return out;
    }
    return std::nullopt;
}

// Whole lines of the bytes with where each ends; a last line without its
// ending is the one a crash cut short.
template <class Each>
void ForEachWholeLine(std::string_view bytes, Each&& each) {
    // Bytes after the last '\n' never reach `each`; end + 1 is the offset just past the line feed,
    // which ReadLinesFrom uses as how far it has read.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return;
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line, end + 1);
        at = end + 1;
    }
}

}  // namespace

// The record sits beside the data file, named as it is with kStampRecordSuffix added.
std::string StampRecordPath(std::string_view dataFile) { return std::string(dataFile).append(kStampRecordSuffix); }

// The sum covers the text before its tab; each line ends in CR LF, which ForEachWholeLine strips
// on reading.
std::string FormatStampLine(const StampLine& line) {
    std::string text;
    switch (line.kind) {
        case StampLine::Kind::Run:
            // A run without a slot writes "-", and one without a watch writes an empty last field,
            // which ParseLine reads back as none.
            text = "R\t" + (line.slot ? std::to_string(*line.slot) : std::string("-")) + "\t" +
                   std::to_string(line.place) + "\t" + Hex(line.event, 16) + "\t" + line.date + "\t" + line.time +
                   "\t" + line.watch.value_or(std::string());
            break;
        case StampLine::Kind::Settled: {
            text = "S\t" + std::to_string(line.settledUpTo) + "\t";
            for (std::size_t k = 0; k < line.taken.size(); ++k) text += (k ? "," : "") + std::to_string(line.taken[k]);
            break;
        }
        case StampLine::Kind::Held:
            text = "H";
            break;
    }
    // Nothing the fields hold may end the line or split it.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    // The sum is taken after CR and LF are replaced, so it matches the text ParseLine checks.
    return text + "\t" + Hex(LineSum(text), 8) + "\r\n";
}

// Lines that fail to parse or check are skipped; the rest are kept in order.
std::vector<StampLine> ParseStampRecord(std::string_view bytes) {
    std::vector<StampLine> lines;
    ForEachWholeLine(bytes, [&](std::string_view line, std::size_t) {
        if (auto parsed = ParseLine(line)) lines.push_back(std::move(*parsed));
    });
    return lines;
}

std::uint64_t EventCheck(const EventRecord& event) {
    // As a main program's load leaves it ("Off" read as "off"): an event added
    // since the last save is the one the other program loads from the next.
    EventRecord e = event;
    NormalizeOneEvent(e, false, "");
    std::uint64_t h = 14695981039346656037ull;
    const bool fileChange = IsFileChange(e);
    // The hash uses every field but the skipped ones, in field order, so two events match only
    // when all the kept fields match.
    for (int f = 0; f < kFieldCount; ++f) {
        switch (f) {
            case fldLastRunDate:
            case fldLastRunTime:
            case fldDateSpec:      // an empty one is dated differently by each program
            case fldInetParams:    // a password in it is protected anew at a save
            case fldOptions:       // a short one is filled differently
            case fldAgeCount:
            case fldLogFlags:
            case fldRunAs:
                continue;
            case fldWatchTarget:
                // For a file-change event only the path parsed from fldWatchTarget counts; the
                // rest of that field is what ApplyStampLines rewrites from a run line, so the
                // check stays the same across stamps.
                if (fileChange) {
                    AddHashed(h, ParseFileWatch(e[f]).path);
                    continue;
                }
                break;
            default:
                break;
        }
        AddHashed(h, e[f]);
    }
    return h;
}

// Replays the lines in order: S sets the point, H clears it, a slotted R moves it. Example: after
// S 100, an R in slot 101 at place 3 gives {100,[3]}; an R in slot 102 at place 5 then gives
// {101,[5]}; a later R in slot 101 changes nothing.
std::optional<SettledPoint> SettledPointOf(const std::vector<StampLine>& lines) {
    std::optional<SettledPoint> point;
    for (const StampLine& line : lines) {
        switch (line.kind) {
            case StampLine::Kind::Settled:
                point = SettledPoint{line.settledUpTo, line.taken};
                break;
            case StampLine::Kind::Held:
                point.reset();
                break;
            case StampLine::Kind::Run: {
                // Run lines without a slot, such as those CompactedRecord writes, leave the point
                // as it is.
                if (!line.slot) break;
                const std::int64_t s = *line.slot;
                if (point && s == point->settledUpTo + 1) {
                    if (std::find(point->taken.begin(), point->taken.end(), line.place) == point->taken.end())
                        point->taken.push_back(line.place);
                } else if (!point || s != point->settledUpTo) {
                    // Later, or (a clock set back) earlier than all before it.
                    point = SettledPoint{s - 1, {line.place}};
                }
                break;
            }
        }
    }
    return point;
}

// Finds each R line's event at its recorded place when the check matches there, else the
// same-check event nearest that place; a line with no match is skipped. Later lines overwrite
// earlier ones, and each stamped index is returned once, in order of its first stamp.
std::vector<int> ApplyStampLines(std::vector<EventRecord>& table, const std::vector<StampLine>& lines) {
    std::vector<int> stamped;
    std::vector<bool> noted(table.size(), false);
    // Built only when a stamp does not fit its place: then the table's
    // checks, for a look-up per line rather than a search.
    std::unordered_multimap<std::uint64_t, int> byCheck;
    bool mapped = false;
    for (const StampLine& line : lines) {
        if (line.kind != StampLine::Kind::Run) continue;
        int at = -1;
        if (std::size_t(line.place) < table.size() && EventCheck(table[std::size_t(line.place)]) == line.event) {
            at = line.place;
        } else {
            if (!mapped) {
                for (std::size_t i = 0; i < table.size(); ++i) byCheck.emplace(EventCheck(table[i]), int(i));
                mapped = true;
            }
            const auto [first, last] = byCheck.equal_range(line.event);
            for (auto it = first; it != last; ++it) {
                // Example: equal checks at places 2 and 9 for a line placed at 6 pick 9, as 3 < 4;
                // on a tie the one met first stays.
                if (at < 0 || std::abs(it->second - line.place) < std::abs(at - line.place)) at = it->second;
            }
        }
        if (at < 0) continue;
        EventRecord& e = table[std::size_t(at)];
        e[fldLastRunDate] = line.date;
        e[fldLastRunTime] = line.time;
        // The watch value is written only when the table's event is itself a file-change event.
        if (line.watch && IsFileChange(e)) e[fldWatchTarget] = *line.watch;
        if (!noted[std::size_t(at)]) {
            noted[std::size_t(at)] = true;
            stamped.push_back(at);
        }
    }
    return stamped;
}

namespace {

// The record of the data file a save writes to.
std::string RecordPath(const Core& core) { return StampRecordPath(DataFileSavePath(core)); }

void LogRecordError(Core& core, const ErrorInfo& error, std::string_view routine) {
    WriteLog(core, kNoEvent, "[DT]" + FormatErrorText(error, routine), kLogError);
}

// The last line of bytes that end in a line end, with its end.
std::string LastLineOf(std::string_view bytes) {
    // Searching from before the final byte skips the line's own '\n': "a\r\nb\r\n" gives "b\r\n";
    // fewer than two bytes are returned whole.
    if (bytes.size() < 2) return std::string(bytes);
    const std::size_t before = bytes.rfind('\n', bytes.size() - 2);
    return std::string(bytes.substr(before == std::string_view::npos ? 0 : before + 1));
}

// The lines after `from`, or all of them; updates what has been read.
std::vector<StampLine> ReadLinesFrom(Core& core, const std::string& path, std::uint64_t from) {
    StampRecordState& state = core.scheduler.stampRecord;
    std::string bytes;
    FileSystem& fs = *core.svc.fs;
    const auto stamp = fs.Stamp(path);
    // A missing record leaves the state pointing at this path with nothing read, so the next
    // record is read from its start.
    if (!stamp) {
        state.path = path;
        state.readUpTo = 0;
        state.lastLine.clear();
        return {};
    }
    // The record is small; read from the last line read, which must still be
    // there (a save may have written the record anew).
    if (from > 0 && from <= stamp->size && from >= state.lastLine.size()) {
        const std::uint64_t back = from - state.lastLine.size();
        std::string part;
        // A failed read returns no lines and leaves the state as it was, so the next fold tries
        // the same bytes.
        if (fs.ReadPart(path, back, std::size_t(stamp->size - back), part, false).failed()) return {};
        if (part.compare(0, state.lastLine.size(), state.lastLine) == 0) {
            bytes = part.substr(state.lastLine.size());
        } else {
            from = 0;
        }
    } else {
        from = 0;
    }
    if (from == 0 && fs.ReadAll(path, bytes).failed()) return {};
    std::vector<StampLine> lines;
    std::uint64_t read = 0;
    // When no whole line follows, the remembered line stays the old one, which still ends at
    // readUpTo.
    std::string last = from > 0 ? state.lastLine : std::string();
    ForEachWholeLine(bytes, [&](std::string_view line, std::size_t end) {
        if (auto parsed = ParseLine(line)) lines.push_back(std::move(*parsed));
        last = std::string(bytes.substr(std::size_t(read), end - std::size_t(read)));
        read = end;
    });
    state.path = path;
    // Only whole lines count as read; a cut-short tail is read again once its line end arrives.
    state.readUpTo = from + read;
    state.lastLine = last;
    return lines;
}

// True when at least one event took a stamp.
bool ApplyToTable(Core& core, const std::vector<StampLine>& lines) {
    const std::vector<int> stamped =
        core.EventTable.StampEach([&](EventList& table) { return ApplyStampLines(table, lines); });
    return !stamped.empty();
}

// Appends the line under the record's lock; the bytes read so far go on
// past it when nothing else came in between.
void AppendLine(Core& core, const std::string& line) {
    FileSystem& fs = *core.svc.fs;
    const std::string path = RecordPath(core);
    StampRecordState& state = core.scheduler.stampRecord;
    // The lock lives until return, so the size taken before the append belongs to the same update.
    const auto lock = fs.LockForUpdate(path);
    const auto before = fs.Stamp(path);
    const ErrorInfo error = fs.AppendFlushed(path, line);
    if (error.failed()) {
        // Only the first failure in a row is logged; the next success clears the flag.
        if (!state.appendFailed) LogRecordError(core, error, "RecordRunStamp");
        state.appendFailed = true;
        return;
    }
    state.appendFailed = false;
    const std::uint64_t sizeBefore = before ? before->size : 0;
    // When this program had read up to the old end, its own line counts as read, so the next fold
    // does not apply it again; when other lines came first, readUpTo stays and the fold reads them
    // and this one.
    if (state.path == path && state.readUpTo == sizeBefore) {
        state.readUpTo += line.size();
        state.lastLine = line;
    }
}

// Events no longer in the table are dropped from the places.
std::vector<int> PlacesOf(Core& core, const std::vector<EventId>& ids) {
    std::vector<int> places;
    for (EventId id : ids) {
        if (const auto at = FindEvent(core, id)) places.push_back(*at);
    }
    return places;
}

// The scan's own settled second, as an S line; none before its first scan.
std::optional<StampLine> SettledLine(Core& core) {
    const DueScanMemory& m = core.scheduler.due;
    // Without a first scan its memory holds no settled second to write.
    if (!m.scannedOnce) return std::nullopt;
    StampLine line;
    line.kind = StampLine::Kind::Settled;
    line.settledUpTo = m.settledUpTo;
    line.taken = PlacesOf(core, m.takenInNextSecond);
    return line;
}

// Writes the record anew as these bytes; what has been read is all of it.
bool RewriteRecord(Core& core, const std::string& path, const std::string& bytes) {
    StampRecordState& state = core.scheduler.stampRecord;
    const ErrorInfo error = core.svc.fs->WriteAtomically(path, bytes);
    if (error.failed()) {
        LogRecordError(core, error, "StampRecordSaved");
        return false;
    }
    state.path = path;
    state.readUpTo = bytes.size();
    state.lastLine = LastLineOf(bytes);
    return true;
}

// The last stamp of each event and where the lines leave the scan: what the
// record says, in a few lines.
std::string CompactedRecord(const std::vector<StampLine>& lines) {
    // Keeps, in order of first appearance, the latest R line per check and place, keyed as check *
    // 31 + place.
    std::vector<const StampLine*> last;
    std::unordered_map<std::uint64_t, std::size_t> placeOf;
    for (const StampLine& line : lines) {
        if (line.kind != StampLine::Kind::Run) continue;
        const std::uint64_t key = line.event * 31 + std::uint64_t(line.place);
        const auto [it, added] = placeOf.emplace(key, last.size());
        if (added) last.push_back(&line);
        else last[it->second] = &line;
    }
    std::string bytes;
    for (const StampLine* line : last) {
        StampLine unslotted = *line;
        unslotted.slot.reset();  // the settled line below says where the scan stands
        bytes += FormatStampLine(unslotted);
    }
    StampLine tail;
    // A tail of S, or H when no point stands, makes SettledPointOf give the compacted record the
    // same answer as the full lines, since the unslotted run lines above it do not move the point.
    if (const auto point = SettledPointOf(lines)) {
        tail.kind = StampLine::Kind::Settled;
        tail.settledUpTo = point->settledUpTo;
        tail.taken = point->taken;
    } else {
        tail.kind = StampLine::Kind::Held;
    }
    return bytes + FormatStampLine(tail);
}

void CompactIfLarge(Core& core) {
    FileSystem& fs = *core.svc.fs;
    const std::string path = RecordPath(core);
    StampRecordState& state = core.scheduler.stampRecord;
    const auto stamp = fs.Stamp(path);
    // The size is checked before taking the lock, so a small record costs one Stamp call.
    if (!stamp || stamp->size < state.compactAbove) return;
    const auto lock = fs.LockForUpdate(path);
    std::string bytes;
    if (fs.ReadAll(path, bytes).failed()) return;
    const std::vector<StampLine> lines = ParseStampRecord(bytes);
    const std::string compact = CompactedRecord(lines);
    // Stamps of the same few events compact well; many events' stamps are
    // left until the next save folds them.
    if (compact.size() * 2 > bytes.size()) return;
    if (state.path == path && state.readUpTo < bytes.size()) {
        // What this program has not read yet must be in its table first.
        ApplyToTable(core, ReadLinesFrom(core, path, state.readUpTo));
    }
    // After the rewrite readUpTo is the compacted size, so nothing in it is folded again.
    RewriteRecord(core, path, compact);
}

void RecordRunStampOrThrow(Core& core, const EventRecord& e);

}  // namespace

void RecordRunStamp(Core& core, const EventRecord& e) {
    // Without a file system the stamp stays only in the table.
    if (!core.svc.fs) return;
    try {
        RecordRunStampOrThrow(core, e);
    } catch (const std::bad_alloc&) {
        // The stamp stays in memory for the next save.
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), "RecordRunStamp");
    }
}

namespace {

void RecordRunStampOrThrow(Core& core, const EventRecord& e) {
    const EventStore& table = core.EventTable;
    // Only a record that lives inside the table's storage is recorded, since its place is its
    // offset from the table's start; a copy is ignored.
    if (table.empty() || &e < table.data() || &e >= table.data() + table.size()) return;
    StampLine line;
    line.kind = StampLine::Kind::Run;
    // An unset dispatching slot writes "-", and the line then leaves the settled point alone.
    line.slot = core.scheduler.dispatchingSlot;
    line.place = int(&e - table.data());
    line.event = EventCheck(e);
    line.date = e[fldLastRunDate];
    line.time = e[fldLastRunTime];
    if (IsFileChange(e)) line.watch = std::string(e[fldWatchTarget]);
    AppendLine(core, FormatStampLine(line));
    // Compaction is tried after every append, under its own lock.
    CompactIfLarge(core);
}

}  // namespace

// A fold that runs out of memory leaves the stamps it applied, which are
// right, and reads the rest at the next fold.
bool FoldStampRecord(Core& core) {
    if (!core.svc.fs) return false;
    try {
        const std::string path = RecordPath(core);
        const StampRecordState& state = core.scheduler.stampRecord;
        // Goes on from readUpTo when the state belongs to this path, else reads from the start.
        const std::uint64_t from = state.path == path ? state.readUpTo : 0;
        return ApplyToTable(core, ReadLinesFrom(core, path, from));
    } catch (const std::bad_alloc&) {
        // A zero offset makes the next fold read the whole record; applying the same lines again
        // in order leaves the same stamps.
        core.scheduler.stampRecord.readUpTo = 0;
        return false;
    }
}

// Reads from byte 0 and keeps the settled point of the whole record in settledAtLoad for
// GoOnFromStampRecord; clearing it first leaves none when the read runs out of memory.
bool FoldStampRecordAfresh(Core& core) {
    if (!core.svc.fs) return false;
    StampRecordState& state = core.scheduler.stampRecord;
    try {
        state.settledAtLoad.reset();
        const std::vector<StampLine> lines = ReadLinesFrom(core, RecordPath(core), 0);
        state.settledAtLoad = SettledPointOf(lines);
        return ApplyToTable(core, lines);
    } catch (const std::bad_alloc&) {
        state.readUpTo = 0;
        return false;
    }
}

// Cuts the record down after a data-file save: the lines read before the save are replaced by one
// S or H line, and unread lines are kept after it.
void StampRecordSaved(Core& core, const std::string& dataFile) {
    if (!core.svc.fs) return;
    FileSystem& fs = *core.svc.fs;
    const std::string path = StampRecordPath(dataFile);
    StampRecordState& state = core.scheduler.stampRecord;
    const auto lock = fs.LockForUpdate(path);
    const auto stamp = fs.Stamp(path);
    if (!stamp) return;
    // Lines that came after the fold before the save stay for the next one.
    std::string rest;
    if (state.path == path && state.readUpTo < stamp->size) {
        std::string bytes;
        if (fs.ReadAll(path, bytes).failed()) return;
        // Example: readUpTo 300 with a 50-byte last line needs those 50 bytes at 250; then the
        // rest starts at 300.
        std::uint64_t from = state.readUpTo;
        if (from < state.lastLine.size() ||
            bytes.compare(std::size_t(from - state.lastLine.size()), state.lastLine.size(), state.lastLine) != 0)
            from = 0;  // written anew since: keep all of it
        rest = bytes.substr(std::size_t(from));
    } else if (state.path != path) {
        return;  // not the record this program read: not ours to cut
    }
    // The scan's own memory, when it has scanned, gives the head.
    const auto settled = SettledLine(core);
    std::string head;
    if (settled) head = FormatStampLine(*settled);
    else {
        // Before the first scan the record's own word stands.
        std::string bytes;
        if (!fs.ReadAll(path, bytes).failed()) {
            // Only the lines up to readUpTo, the ones folded into the save, decide the head.
            const auto point = SettledPointOf(ParseStampRecord(bytes.substr(0, std::size_t(state.readUpTo))));
            StampLine line;
            line.kind = point ? StampLine::Kind::Settled : StampLine::Kind::Held;
            if (point) {
                line.settledUpTo = point->settledUpTo;
                line.taken = point->taken;
            }
            head = FormatStampLine(line);
        }
    }
    // When the record cannot be read for the head, the head stays empty and only the rest is
    // written.
    if (RewriteRecord(core, path, head + rest) && !rest.empty()) {
        state.readUpTo = head.size();  // the rest is still to be read
        state.lastLine = head;
    }
}

bool StampsNotInDataFile(const Core& core) { return !core.EventTable.RunStamped().empty(); }

// Appends an S line saying every second before `from` is settled; the taken places go with it only
// when the scan's memory stands at that same second, since they belong to it. Marks scheduling,
// which the held and ended lines require.
void RecordScanGoesOnFrom(Core& core, std::int64_t from) {
    if (!core.svc.fs) return;
    StampLine line;
    line.kind = StampLine::Kind::Settled;
    line.settledUpTo = from - 1;
    const DueScanMemory& m = core.scheduler.due;
    if (m.scannedOnce && m.settledUpTo == from - 1) line.taken = PlacesOf(core, m.takenInNextSecond);
    AppendLine(core, FormatStampLine(line));
    core.scheduler.stampRecord.scheduling = true;
}

// An H line clears the settled point for any later reader of the record.
void RecordSchedulingHeld(Core& core) {
    if (!core.svc.fs || !core.scheduler.stampRecord.scheduling) return;
    StampLine line;
    line.kind = StampLine::Kind::Held;
    AppendLine(core, FormatStampLine(line));
}

// Removes the record only when the table holds no stamps missing from the data file and nothing
// was appended since this program last read it, then resets the state; otherwise an H line closes
// it.
void RecordSchedulingEnded(Core& core) {
    if (!core.svc.fs || !core.scheduler.stampRecord.scheduling) return;
    const std::string path = RecordPath(core);
    if (!core.svc.fs->Stamp(path)) return;
    if (!StampsNotInDataFile(core)) {
        const auto lock = core.svc.fs->LockForUpdate(path);
        const auto stamp = core.svc.fs->Stamp(path);
        const StampRecordState& state = core.scheduler.stampRecord;
        // Only when nothing came in since this program read it.
        if (stamp && state.path == path && state.readUpTo == stamp->size) {
            if (!core.svc.fs->Remove(path).failed()) {
                core.scheduler.stampRecord = StampRecordState{};
                return;
            }
        }
    }
    RecordSchedulingHeld(core);
}

// Takes the hand-over record first, then the stamp record's settled point, then the other
// program's stop; then appends an S line from the scan's next second or, before any scan, from
// now.
void GoOnAtStart(Core& core, const std::optional<ScanRecord>& handOver, std::optional<std::int64_t> otherStoppedAt) {
    if (handOver) {
        GoOnFromScanRecord(core, *handOver);
    } else if (!GoOnFromStampRecord(core) && otherStoppedAt) {
        TakeOverScanning(core, *otherStoppedAt);
    }
    const DueScanMemory& m = core.scheduler.due;
    RecordScanGoesOnFrom(core, m.scannedOnce ? m.settledUpTo + 1 : LocalSerial(core.svc.clock->Now()));
}

bool GoOnFromStampRecord(Core& core) {
    const auto& point = core.scheduler.stampRecord.settledAtLoad;
    if (!point) return false;
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    // Example with a point at 1000: a now of 1000 or earlier is refused, and so is one beyond 1000
    // + kCatchUpSeconds.
    if (point->settledUpTo >= now || now - point->settledUpTo > kCatchUpSeconds) return false;
    ScanRecord record;
    record.settledUpTo = point->settledUpTo;
    // The places taken after the point become the ones already run in its next second.
    record.ranInNextSecond = point->taken;
    GoOnFromScanRecord(core, record);
    return true;
}

// An index outside the table does nothing; the date is written in month-day-year form and the time
// in the system's time text, and the stamp is then appended to the record.
void StampLastRun(Core& core, int index, const LocalDateTime& when) {
    if (!core.EventTable.Holds(index)) return;
    core.EventTable.Stamp(std::size_t(index), [&](EventRecord& e) {
        e[fldLastRunDate] = FormatMonthDayYear(when);
        e[fldLastRunTime] = core.svc.format->TimeText(when);
        return true;
    });
    RecordRunStamp(core, core.EventTable[std::size_t(index)]);
}

}  // namespace tavrix
