#pragma once
// The run stamps on disk in constant time: a small record beside the data
// file (its name and ".runs"), one line appended and flushed per stamp before
// the run acts, so neither program rewrites the whole data file for a run.
// The record is folded into the table at every load and reload and before
// every save of it; a save leaves in it only the second the scan has settled.
//
// Lines end in CR LF, their fields are separated by tabs, and the last field
// is a check of the rest of the line: a line cut short by a crash or a kill
// is passed over, and so is nothing before it.
//   R <slot> <place> <event> <date> <time> <watched file>  a stamp
//   S <second> <places>                                    the scan has settled
//   H                                                      nothing to go on from
// <slot> is the local second (LocalSerial) the scan named, "-" for a stamp
// that no scan made (the missed check, the start-up runs, a watched file's
// new state); <place> is the event's place in the table, <event> a check of
// its fields apart from the stamps, so that a stamp goes only to the event it
// was made for. An S line names the events of the second after <second> that
// have run already, by place; H is left by a program that stopped scheduling
// on purpose (a pause, an orderly exit).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_record.h"
#include "core/scheduler_state.h"

namespace tavrix {

struct Core;
struct LocalDateTime;

inline constexpr std::string_view kStampRecordSuffix = ".runs";

// The record beside the data file at `dataFile`.
std::string StampRecordPath(std::string_view dataFile);

struct StampLine {
    enum class Kind { Run, Settled, Held };
    Kind kind = Kind::Run;
    std::optional<std::int64_t> slot;  // Run: the scan's slot
    int place = 0;                      // Run
    std::uint64_t event = 0;            // Run: EventCheck
    std::string date, time;             // Run: fldLastRunDate, fldLastRunTime
    std::optional<std::string> watch;   // Run: fldWatchTarget of a File Change
    std::int64_t settledUpTo = 0;       // Settled
    std::vector<int> taken;             // Settled
};

std::string FormatStampLine(const StampLine& line);
// Whole lines only (each ended and checked); the rest is passed over.
std::vector<StampLine> ParseStampRecord(std::string_view bytes);

// What identifies an event across the two programs: its fields apart from
// the stamps, the watched file's state, the passwords, and those the two
// programs' loaders fill in differently.
std::uint64_t EventCheck(const EventRecord& e);

// Where the record's lines leave the scan: the last second they show
// settled and the events of the next that have run. Empty when there is none,
// or the last word is H.
std::optional<SettledPoint> SettledPointOf(const std::vector<StampLine>& lines);

// Applies the stamps of the lines to the table, in order; each goes to the
// event of its place when that is still the same event, else to the nearest
// one that is. Gives the places stamped (once each, in order of first stamp).
std::vector<int> ApplyStampLines(std::vector<EventRecord>& table, const std::vector<StampLine>& lines);

// ---- The record of the data file in use ----

// The stamp just written into the event goes to the record; the slot is the
// one the scan is dispatching, if any. A failure is logged, and the stamp
// stays in memory for the next save.
void RecordRunStamp(Core& core, const EventRecord& e);

// Writes the last-run date and time of `when` into the event at index, as
// this program's stamp (a reload keeps it), and puts it on the record.
void StampLastRun(Core& core, int index, const LocalDateTime& when);

// Lines of the record this program has not read yet go into the table (the
// other program's stamps since its last save, or a killed one's). The stamped
// events count as this program's unsaved stamps. Gives whether any applied.
bool FoldStampRecord(Core& core);

// The record was read afresh with the data file (a load, a reload): from its
// start, keeping its settled point for the start-up.
bool FoldStampRecordAfresh(Core& core);

// A save has written the table with every stamp read from the record: the
// record keeps only what came after the read, and the scan's settled second.
void StampRecordSaved(Core& core, const std::string& dataFile);

// Stamps in memory or on the record that the data file does not hold yet.
bool StampsNotInDataFile(const Core& core);

// The scan goes on from a second (a start, a resume): the record says so,
// so that a kill later, however idle, still leaves it. `from` is the first
// second the next scan looks at.
void RecordScanGoesOnFrom(Core& core, std::int64_t from);
// This program stops scheduling on purpose: nothing is to be gone on from.
void RecordSchedulingHeld(Core& core);
// An orderly exit: after a save that holds every stamp the record is
// removed; otherwise it is kept for the next start, which must not go on.
void RecordSchedulingEnded(Core& core);

// At a start that follows no hand-over record: the scan goes on from the
// last second the record shows settled, when that lies within the catch-up
// reach. True when it does.
bool GoOnFromStampRecord(Core& core);

struct ScanRecord;
// Where a starting program's scan goes on from, once the data file is
// loaded: the hand-over record the other program left; else the last second
// the stamp record shows settled (a kill is a hand-over without notice);
// else, when the other program was stopped at `otherStoppedAt`, the second
// after that; else its first scan. The record is told.
void GoOnAtStart(Core& core, const std::optional<ScanRecord>& handOver, std::optional<std::int64_t> otherStoppedAt);

}  // namespace tavrix
