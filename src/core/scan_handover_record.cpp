/*
 * Carries the scan's progress across a hand-over through a small text file beside the programs.
 * LeaveScanRecord writes the settled second and the table places of the events already taken in
 * the next second. TakeScanRecord reads, deletes and age-checks that file, and GoOnFromScanRecord
 * moves the due-scan memory to it, turning places back into event ids against the loaded table.
 */
#include "core/scan_handover_record.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "core/calendar.h"
#include "core/error_model.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/file_system.h"
#include "core/scan_window.h"
#include "core/table_routines.h"

namespace tavrix {
namespace {

std::string ScanRecordPath(const Core& core, std::string_view name) { return core.gAppDir + std::string(name); }

// One whole number per line, nothing else on it.
template <class Number>
bool ReadRecordLine(std::string_view line, Number& value) {
    // The whole line must be the number: a blank, a plus sign or any trailing character makes it
    // unreadable, and so does an empty line.
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    return error == std::errc() && stop == line.data() + line.size();
}

std::optional<ScanRecord> ParseScanRecord(std::string_view text) {
    ScanRecord record;
    bool first = true;
    while (!text.empty()) {
        // Any run of CR and LF ends a line, so blank lines vanish: "1000\r\n3\r\n7\r\n" gives
        // settledUpTo 1000 and the places 3 and 7.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
        if (first) {
            if (!ReadRecordLine(line, record.settledUpTo)) return std::nullopt;
            first = false;
            continue;
        }
        int index = 0;
        if (!ReadRecordLine(line, index) || index < 0) return std::nullopt;
        record.ranInNextSecond.push_back(index);
    }
    if (first) return std::nullopt;
    return record;
}

}  // namespace

std::optional<ScanRecord> TakeScanRecord(Core& core, std::string_view name) {
    FileSystem& fs = *core.svc.fs;
    const std::string path = ScanRecordPath(core, name);
    std::string text;
    if (fs.ReadAll(path, text).failed()) return std::nullopt;
    // One that stays would be gone on from again at every later start.
    if (fs.Remove(path).failed()) return std::nullopt;
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    // Parsing comes after the removal, so an unreadable or stale record is deleted too.
    auto record = ParseScanRecord(text);
    // With kCatchUpSeconds at 300 and now at 1300, a record settled up to 1000 is taken, and one
    // settled up to 999 is too old.
    if (!record || record->settledUpTo > now || now - record->settledUpTo > kCatchUpSeconds) return std::nullopt;
    return record;
}

void LeaveScanRecord(Core& core, std::string_view name) {
    const DueScanMemory& m = core.scheduler.due;
    // A program that never scanned leaves no record.
    if (!m.scannedOnce) return;
    std::string text = std::to_string(m.settledUpTo) + "\r\n";
    // By place in the table, which is the place in the data file saved with it.
    for (EventId id : m.takenInNextSecond) {
        if (const auto index = FindEvent(core, id)) text += std::to_string(*index) + "\r\n";
    }
    const ErrorInfo error = core.svc.fs->WriteAtomically(ScanRecordPath(core, name), text);
    if (error.failed()) WriteLog(core, kNoEvent, "[DT]" + FormatErrorText(error, "LeaveScanRecord"), kLogError);
}

void GoOnFromScanRecord(Core& core, const ScanRecord& record) {
    DueScanMemory& m = core.scheduler.due;
    MarkScannedUpTo(m, record.settledUpTo, LocalSerial(core.svc.clock->Now()), core.svc.clock->TickMs());
    // MarkScannedUpTo keeps the later of the memory's own second and the record's; when the memory
    // was already past the record, the record's next-second list is not applied.
    if (m.settledUpTo != record.settledUpTo) return;
    for (int index : record.ranInNextSecond) {
        // A place that names no event in the loaded table is skipped.
        const EventId id = EventIdOf(core, index);
        if (id != kNoEventId) m.takenInNextSecond.push_back(id);
    }
}

bool GoOnFromScanRecord(Core& core, std::string_view name) {
    const auto record = TakeScanRecord(core, name);
    if (record) GoOnFromScanRecord(core, *record);
    return record.has_value();
}

void DropScanRecord(Core& core, std::string_view name) {
    core.svc.fs->Remove(ScanRecordPath(core, name));  // mostly there is none
}

}  // namespace tavrix
