#pragma once
// The data file when another program has changed it: the reload of the
// scheduler tick, and a save that finds the file no longer the one this
// program loaded or saved. Nothing another program wrote and nothing the user
// typed is dropped without a word: a file that is not whole is left alone, the
// user's unsaved edits are replaced only when the user says so, and this
// program's own run stamps are carried over to the same events of the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core_state.h"
#include "core/data_file.h"

namespace tavrix {

// The table is the file's now (a load, a save).
void ForgetUnsavedChanges(Core& core);

// The version of the file at path the table now is (a load, a save, a
// reload): its stamp when it has one, and whether this program wrote it.
void NoteFileVersion(Core& core, const std::string& path, const std::optional<FileStamp>& stamp, bool writtenHere);

// Whether a save adds something of this program's to the version of the
// file it took: a change the user made since then, our run stamps still to
// fold in, a conversion of an older file or the protection of an older
// file's plain passwords still to write.
bool AddsSomethingOfOurs(const Core& core);

// Says in the log which events of the file on disk the table about to be
// written over it does not hold as they are (the user chose to replace
// another program's changes).
void LogEventsTheSaveDrops(Core& core, const std::string& path);

// The file has changed since this program last loaded or saved it (its own
// stamp, for the file that stamp belongs to).
bool ChangedByAnotherProgram(Core& core, const std::string& path);

// Whether a record of the file is the same event as one of this program's,
// the stamps this program writes aside.
bool SameEventApartFromRunStamps(const EventRecord& mine, const EventRecord& theirs);

enum class ReloadOutcome {
    Replaced,   // the table is the file's, with this program's run stamps
    KeptMine,   // the user kept the unsaved edits
    LeftAlone,  // the file is not whole yet; the next check tries again
    UnderWay,   // the file is being read; the next step goes on with it
};

// Whether the changed data file has settled (DataFileSettling), saying once
// in the log when it is being written.
bool DataFileSettledForReload(Core& core);

// The reload of a changed data file. It never asks the start-up questions,
// never falls back to a blank table and never changes the data file's names.
ReloadOutcome ReloadDataFile(Core& core);

// How much of the file one step of a reload reads.
struct ReloadPace {
    // Small enough that one part, with the fresh memory its events take,
    // stays well inside a step on a loaded machine.
    std::size_t partBytes = std::size_t(256) << 10;
    // A step goes on with further parts until this long has passed; 0 reads
    // the whole file in one step.
    std::uint64_t stepMs = 40;
    // And reads at most this many parts, whatever the clock says.
    std::size_t mostParts = 64;
};

// The same reload a step at a time, so the window answers between the
// steps: the first step reads a part of the settled file, each later one the
// next parts; the table in memory stays whole and in use until the last step
// brings the file's table in, as ReloadDataFile does. UnderWay until then.
// A save or load made meanwhile makes the reading stale: it is dropped
// (LeftAlone) and the next check decides anew; so is a file that changes
// again before it has been read to its end.
ReloadOutcome ReloadDataFileInSteps(Core& core, const ReloadPace& pace);
bool ReloadUnderWay(const Core& core);

// Held while a save or a load asks the user something (or shows its file
// dialog): a reading under way is dropped first, and no reload goes on or
// begins until the answer is in, so only one question is open at a time.
class ReloadHeldOff {
public:
    explicit ReloadHeldOff(Core& core);

private:
    TableLock held_;
};

enum class SaveConflict {
    Overwrite,   // write this program's table over the other program's file
    SaveMerged,  // the table is the file's with this program's run stamps: write it
    Reloaded,    // the table is the file's and nothing of this program's is left to write
    Cancelled,   // the user chose to save nothing
    Deferred,    // nothing is written now (the table is held, or the file is not whole)
};

// What a save does about a file another program changed (SaveDataFile asks
// this before it writes). Logs what was done.
SaveConflict ResolveSaveConflict(Core& core, const std::string& path, SaveAsking asking);

// No save comes after this one: Windows ends the session, or the program
// ends.
bool AtSessionEnd(const Core& core, SaveAsking asking);

// Writes the table to a free name beside the data file (".unsaved", then
// ".unsaved2" ...) and logs where it went and why (`why` follows "kept in
// <name>, ").
void KeepUnsavedTableBeside(Core& core, const std::string& path, const std::string& why);

// The question of the reload when the table holds unsaved edits, and of the
// save that would replace another program's changes.
PromptRequest ReloadOverEditsQuestion(const std::string& path);
PromptRequest SaveOverChangesQuestion(const std::string& path);

}  // namespace tavrix
