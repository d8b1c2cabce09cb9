#include "core/data_file_reload.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/application_title.h"
#include "core/data_file_changed.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/run_stamp_record.h"
#include "core/table_routines.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {


bool WatchesAFile(const EventRecord& e) { return LowerText(e[fldScheduleType]) == LowerText(ScheduleType::FileChange); }

std::string EventName(const EventRecord& e, int index) {
    return e[fldDescription].empty() ? "Event #" + std::to_string(index) : e[fldDescription].str();
}

void Log(Core& core, const std::string& text, int kind = kLogInfo) { WriteLog(core, kNoEvent, "[DT]" + text, kind); }

// What is wrong with the file, to follow "The data file ... was changed by
// another program but"; a failed read names the routine it failed in.
std::string NotWholeText(const WholeDataFile& file, std::string_view routine) {
    switch (file.notWhole) {
        case NotWhole::No: break;
        case NotWhole::ReadFailed: return "could not be read (" + FormatErrorText(file.error, routine).substr(1) + ")";
        case NotWhole::Empty: return "is empty";
        case NotWhole::NoHeader: return "has no valid header";
        case NotWhole::NoEvents: return "holds no event";
        case NotWhole::CutShort: return "is cut short inside an event";
        case NotWhole::Changing: return "is still being written";
        case NotWhole::Settling: return "has not stayed the same for " + std::to_string(kSettleMs / 1000) + " seconds yet";
    }
    return "";
}

// Says once per version of the file that it was left alone. A file being
// written is a new version at every look: that is said once until it is taken.
void LogLeftAlone(Core& core, const std::string& path, const WholeDataFile& file, std::string_view routine,
                  const std::string& then) {
    // A version not looked at before is simply looked at again.
    if (file.notWhole == NotWhole::Settling) return;
    std::optional<FileStamp> stamp = core.svc.fs->Stamp(path);
    if (file.notWhole == NotWhole::Changing) stamp = FileStamp{};
    if (stamp && core.dataFile.gReloadRefusedStamp == stamp) return;
    core.dataFile.gReloadRefusedStamp = stamp;
    Log(core, "The data file " + path + " was changed by another program but " + NotWholeText(file, routine) + "; " +
                  then);
}

// Another program's file, once it has settled. A caller that cannot come
// back later (the program ends, or the user waits for the answer) gives it a
// few seconds (waitMs), with the table held so that no nested tick reloads it.
// With `read` false, only the settling is waited for: an empty result
// (NotWhole::No) says the file has settled.
WholeDataFile ReadSettledDataFile(Core& core, const std::string& path, std::uint64_t waitMs, bool read = true) {
    const std::uint64_t start = core.svc.clock->TickMs();
    for (;;) {
        const Settling settling = DataFileSettling(core, path);
        if (settling == Settling::Settled) return read ? ReadWholeDataFile(core, path) : WholeDataFile{};
        const bool waitMore = waitMs != 0 && core.svc.pump && core.svc.clock->TickMs() - start < waitMs;
        if (!waitMore) {
            WholeDataFile file;
            file.notWhole = settling == Settling::Changing ? NotWhole::Changing : NotWhole::Settling;
            return file;
        }
        TableLock held(core.scheduler.tableLock);
        core.svc.pump->PumpPending();
        core.svc.pump->SleepMs(kSettlePollMs);
    }
}

}  // namespace

// A reload's reading, and what the table was loaded or saved from when it
// began: a save or a load since then makes what it reads stale.
struct ReloadReading {
    ReloadReading(Core& core, const std::string& path, DataFileReading::Options options)
        : file(*core.svc.fs, path, options),
          stampKnown(core.dataFile.gDataFileStampKnown),
          stamp(core.dataFile.gDataFileStamp),
          stampPath(core.dataFile.gDataFileStampPath) {}
    bool Stale(const Core& core) const {
        return core.dataFile.gDataFileStampKnown != stampKnown || core.dataFile.gDataFileStamp != stamp ||
               core.dataFile.gDataFileStampPath != stampPath || DataFileSavePath(core) != file.path();
    }

    DataFileReading file;
    bool stampKnown;
    FileStamp stamp;
    std::string stampPath;
};

namespace {

// Carries this program's run stamps over to the same events of the file's
// table, which has just replaced `mine`. The events it could not find again
// (changed or removed by the other program) are logged by name.
void KeepRunStamps(Core& core, const EventList& mine, const std::vector<EventId>& stamped) {
    const EventStore& theirs = core.EventTable;
    std::vector<bool> taken(theirs.size(), false);
    core.EventTable.ForgetRunStamps();
    // One look-up table, not a search of the whole table per stamp: a runner
    // may have stamped many events by the time the file changes under it.
    std::unordered_map<std::uint64_t, std::size_t> placeOf;
    placeOf.reserve(stamped.size());
    for (EventId id : stamped) placeOf.emplace(std::uint64_t(id), mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const auto place = placeOf.find(std::uint64_t(mine[i].id));
        if (place != placeOf.end() && place->second == mine.size()) place->second = i;
    }
    for (EventId id : stamped) {
        const std::size_t place = placeOf.at(std::uint64_t(id));
        if (place == mine.size()) continue;
        const auto at = mine.begin() + std::ptrdiff_t(place);
        // Its own place first, then outwards from it: most changes of the
        // other program leave the events where they were, or move them by the
        // few events added or removed before them.
        std::optional<std::size_t> match;
        const auto matches = [&](std::size_t j) {
            return j < theirs.size() && !taken[j] && SameEventApartFromRunStamps(*at, theirs[j]);
        };
        if (matches(place)) match = place;
        for (std::size_t d = 1; !match && (d <= place || place + d < theirs.size()); ++d) {
            if (d <= place && matches(place - d))
                match = place - d;
            else if (matches(place + d))
                match = place + d;
        }
        if (!match) {
            Log(core, "The last run of " + EventName(*at, int(place)) +
                          " was not kept: the other program changed or removed the event.");
            continue;
        }
        taken[*match] = true;
        core.EventTable.Stamp(*match, [&](EventRecord& e) {
            e[fldLastRunDate] = (*at)[fldLastRunDate];
            e[fldLastRunTime] = (*at)[fldLastRunTime];
            if (WatchesAFile(e)) e[fldWatchTarget] = (*at)[fldWatchTarget];
            return true;
        });
    }
}

// The file's table in place of this program's, with this program's run
// stamps. The names of the data file stay as they are. Gives the number of
// events whose stamps were kept.
std::size_t TakeTheirTable(Core& core, WholeDataFile&& file, const std::string& path) {
    const std::vector<EventId> stamped = core.EventTable.RunStamped();
    EventList mine = core.EventTable.Replace(std::move(file.table));
    try {
        NormalizeEventFields(core);
        core.EventTable.GiveNewIdentities();
        KeepRunStamps(core, mine, stamped);
        // The other program's stamps since its save, or a killed one's.
        FoldStampRecordAfresh(core);
    } catch (const std::bad_alloc&) {
        // Half a table is worth nothing: this program's stays, and the next
        // check tries again.
        core.EventTable.Replace(std::move(mine));
        core.EventTable.RestoreRunStamps(stamped);
        throw;
    }
    NoteFileVersion(core, path, file.stamp, false);
    // The table is a whole file's again, as after a load that completed.
    core.dataFile.gDataFileLoadBroken = false;
    core.dataFile.gConvertedDataFile.clear();
    core.EventTable.ForgetEdits();
    core.dataFile.gReloadDeclinedStamp.reset();
    core.dataFile.gReloadRefusedStamp.reset();
    core.dataFile.gSettleLook.reset();
    return core.EventTable.RunStamped().size();
}

}  // namespace

bool AtSessionEnd(const Core& core, SaveAsking asking) { return asking == SaveAsking::Unattended || core.gExiting; }

namespace {

bool Asks(const Core& core, SaveAsking asking) {
    return !core.mode.isRunner && asking == SaveAsking::MayAsk && core.svc.prompt;
}

// A name beside the data file that holds nothing yet.
std::string FreeNameBeside(FileSystem& fs, const std::string& path, std::string_view suffix) {
    std::string name = path + std::string(suffix);
    for (int n = 2; fs.Stamp(name) && n < 1000; ++n) name = path + std::string(suffix) + std::to_string(n);
    return name;
}

}  // namespace

void KeepUnsavedTableBeside(Core& core, const std::string& path, const std::string& why) {
    FileSystem& fs = *core.svc.fs;
    const std::string copy = FreeNameBeside(fs, path, ".unsaved");
    const std::size_t events = core.EventTable.size();
    ErrorInfo error = ProtectTablePasswords(core, events);
    if (!error.failed()) error = WriteDataFileParts(fs, copy, core.EventTable.Records(), events);
    if (error.failed())
        Log(core, "The changes made here could not be kept beside " + path + ":" +
                      FormatErrorText(error, "SaveDataFile"),
            kLogError);
    else
        Log(core, "The changes made here are kept in " + copy + ", " + why + ".");
}

void NoteFileVersion(Core& core, const std::string& path, const std::optional<FileStamp>& stamp, bool writtenHere) {
    core.dataFile.gDataFileTime = core.svc.clock->Now();
    core.dataFile.gDataFileStamp = stamp.value_or(FileStamp{});
    core.dataFile.gDataFileStampKnown = stamp.has_value();
    core.dataFile.gDataFileStampPath = path;
    core.dataFile.gDataFileWrittenHere = writtenHere;
    core.dataFile.gBlankFallbackTable = false;
}

void ForgetUnsavedChanges(Core& core) {
    core.dataFile.gSettleLook.reset();
    core.EventTable.ForgetEdits();
    core.EventTable.ForgetRunStamps();
    core.dataFile.gReloadDeclinedStamp.reset();
    core.dataFile.gReloadRefusedStamp.reset();
    core.dataFile.gSaveAfterReload = false;
}

namespace {

// An event as SameEventApartFromRunStamps sees it, as one text.
std::string KeyApartFromRunStamps(const EventRecord& e) {
    std::string key;
    for (int f = 0; f < kFieldCount; ++f) {
        if (f == fldLastRunDate || f == fldLastRunTime) continue;
        if (f == fldWatchTarget && WatchesAFile(e)) key += ParseFileWatch(e[f]).path;
        else key += e[f].str();
        key += '\x1f';
    }
    return key;
}

}  // namespace

void LogEventsTheSaveDrops(Core& core, const std::string& path) {
    WholeDataFile file = ReadWholeDataFile(core, path);
    if (file.notWhole != NotWhole::No) return;
    // Brought to the current encodings, as a load brings them, so that only
    // real differences count.
    Core theirs;
    theirs.mode = core.mode;
    theirs.svc = core.svc;
    theirs.EventTable.Replace(std::move(file.table));
    NormalizeEventFields(theirs);
    const std::size_t events = core.EventTable.size();
    std::unordered_map<std::string, std::size_t> ours;
    for (std::size_t i = 0; i < events; ++i) ++ours[KeyApartFromRunStamps(core.EventTable[i])];
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < theirs.EventTable.size(); ++i) {
        const auto it = ours.find(KeyApartFromRunStamps(theirs.EventTable[i]));
        if (it != ours.end() && it->second > 0) --it->second;
        else dropped.push_back(EventName(theirs.EventTable[i], int(i)));
    }
    if (dropped.empty()) return;
    constexpr std::size_t kNamed = 10;
    std::string names;
    for (std::size_t i = 0; i < dropped.size() && i < kNamed; ++i) names += (i ? ", " : "") + dropped[i];
    if (dropped.size() > kNamed) names += ", ...";
    Log(core, "The save replaces " + path + ", and " + std::to_string(dropped.size()) +
                  (dropped.size() == 1 ? " event" : " events") + " it holds will not be in it as they are there: " +
                  names + ".",
        kLogError);
}

bool AddsSomethingOfOurs(const Core& core) {
    if (core.EventTable.Edited() || StampsNotInDataFile(core) || !core.dataFile.gConvertedDataFile.empty()) return true;
    // No plain password stays in the file once we save.
    return std::any_of(core.EventTable.begin(), core.EventTable.end(), HoldsPlainPassword);
}

bool ChangedByAnotherProgram(Core& core, const std::string& path) {
    if (!core.dataFile.gDataFileStampKnown || LowerText(core.dataFile.gDataFileStampPath) != LowerText(path)) return false;
    const auto stamp = core.svc.fs->Stamp(path);
    return stamp && *stamp != core.dataFile.gDataFileStamp;
}

bool SameEventApartFromRunStamps(const EventRecord& mine, const EventRecord& theirs) {
    for (int f = 0; f < kFieldCount; ++f) {
        if (f == fldLastRunDate || f == fldLastRunTime) continue;
        if (f == fldWatchTarget && WatchesAFile(mine) && WatchesAFile(theirs)) {
            // The file's state after the path is a stamp too.
            if (ParseFileWatch(mine[f]).path != ParseFileWatch(theirs[f]).path) return false;
            continue;
        }
        if (mine[f] != theirs[f]) return false;
    }
    return true;
}

PromptRequest ReloadOverEditsQuestion(const std::string& path) {
    return CautiousQuestion("Another program has changed the data file : " + path + "\n\n" +
                                "The event list here holds changes that are not saved yet." + "\n\n" +
                                "Do you want to load the changed file?  Yes loads it and drops the changes made "
                                "here; No keeps them, and the next save asks before it replaces the file.",
                            "Data file changed");
}

PromptRequest SaveOverChangesQuestion(const std::string& path) {
    PromptRequest q;
    q.text = "Another program has changed the data file : " + path + " since " + std::string(kApplicationTitle) +
             " last loaded or saved it." + "\n\n" +
             "Yes: replace it with the event list shown here; the other program's changes are lost." + "\n" +
             "No: load the changed file; the changes made here are lost." + "\n" + "Cancel: save nothing now.";
    q.title = "Data file changed";
    q.buttons = PromptButtons::YesNoCancel;
    q.icon = PromptIcon::Exclamation;
    q.defaultButton = 2;
    return q;
}

bool DataFileSettledForReload(Core& core) {
    const std::string path = DataFileSavePath(core);
    WholeDataFile file;
    switch (DataFileSettling(core, path)) {
        case Settling::Settled: return true;
        case Settling::FirstLook: return false;
        case Settling::Changing: file.notWhole = NotWhole::Changing; break;
    }
    LogLeftAlone(core, path, file, "ReloadDataFile", "it is left alone and looked at again shortly.");
    return false;
}

ReloadOutcome ReloadDataFile(Core& core) { return ReloadDataFileInSteps(core, ReloadPace{DataFileReading::kPartBytes, 0, 0}); }

bool ReloadUnderWay(const Core& core) { return core.dataFile.gReloadReading != nullptr; }

ReloadHeldOff::ReloadHeldOff(Core& core) : held_(core.scheduler.tableLock) { core.dataFile.gReloadReading.reset(); }

ReloadOutcome ReloadDataFileInSteps(Core& core, const ReloadPace& pace) {
    if (!core.dataFile.gReloadReading) {
        const std::string path = DataFileSavePath(core);
        WholeDataFile unsettled = ReadSettledDataFile(core, path, 0, false);
        if (unsettled.notWhole != NotWhole::No) {
            LogLeftAlone(core, path, unsettled, "ReloadDataFile", "it is left alone and tried again at the next check.");
            return ReloadOutcome::LeftAlone;
        }
        DataFileReading::Options options;
        options.partBytes = pace.partBytes;
        core.dataFile.gReloadReading = std::make_shared<ReloadReading>(core, path, options);
    }
    ReloadReading& reading = *core.dataFile.gReloadReading;
    if (reading.Stale(core)) {
        core.dataFile.gReloadReading.reset();
        return ReloadOutcome::LeftAlone;
    }
    const std::uint64_t start = core.svc.clock->TickMs();
    const auto elapsed = [&] { return core.svc.clock->TickMs() - start; };
    if (!reading.file.Ended()) {
        for (std::size_t parts = 1; reading.file.ReadNextPart(); ++parts) {
            const bool timeUp = pace.stepMs != 0 && elapsed() >= pace.stepMs;
            if (timeUp || (pace.mostParts != 0 && parts >= pace.mostParts)) return ReloadOutcome::UnderWay;
        }
        // Bringing a large table in takes a while of its own (the old one is
        // freed, the list rebuilt): not in the same step as a long reading.
        if (pace.stepMs != 0 && elapsed() >= pace.stepMs / 2) return ReloadOutcome::UnderWay;
    }
    WholeDataFile file = reading.file.TakeWhole();
    const std::string path = reading.file.path();
    core.dataFile.gReloadReading.reset();
    if (file.notWhole != NotWhole::No) {
        LogLeftAlone(core, path, file, "ReloadDataFile", "it is left alone and tried again at the next check.");
        return ReloadOutcome::LeftAlone;
    }
    if (core.EventTable.Edited() && !core.mode.isRunner && core.svc.prompt) {
        if (core.svc.prompt->Ask(ReloadOverEditsQuestion(path)) != PromptAnswer::Yes) {
            core.dataFile.gReloadDeclinedStamp = file.stamp;
            Log(core, "The data file " + path + " was changed by another program; the unsaved changes made here "
                                                "were kept, as the user chose.");
            return ReloadOutcome::KeptMine;
        }
        Log(core, "The data file " + path + " was changed by another program; it was loaded, and the unsaved "
                                            "changes made here were dropped, as the user chose.");
    }
    TakeTheirTable(core, std::move(file), path);
    return ReloadOutcome::Replaced;
}

SaveConflict ResolveSaveConflict(Core& core, const std::string& path, SaveAsking asking) {
    const std::string changed = "The data file " + path + " was changed by another program";
    if (TableHeld(core)) {
        // Events are held by their place: the file's table cannot come in
        // now. The next free tick reloads, and the save follows it.
        core.scheduler.reloadPending = true;
        core.dataFile.gSaveAfterReload = true;
        core.gErrorMessage = changed + "; it was not saved now and is saved after it has been loaded again.";
        Log(core, core.gErrorMessage);
        return SaveConflict::Deferred;
    }
    if (Asks(core, asking)) {
        PromptAnswer answer;
        {
            ReloadHeldOff heldOff(core);
            answer = core.svc.prompt->Ask(SaveOverChangesQuestion(path));
        }
        switch (answer) {
            case PromptAnswer::Yes:
                // Said before the write: a write that fails logs its own error after it.
                Log(core, changed + "; the user chose to replace it with the event list shown here.");
                LogEventsTheSaveDrops(core, path);
                return SaveConflict::Overwrite;
            case PromptAnswer::No: break;
            default: Log(core, changed + "; nothing was saved, as the user chose."); return SaveConflict::Cancelled;
        }
        WholeDataFile file = ReadSettledDataFile(core, path, kSettleWaitMs);
        if (file.notWhole != NotWhole::No) {
            core.gErrorMessage = changed + " but " + NotWholeText(file, "SaveDataFile") + "; nothing was loaded or saved.";
            Log(core, core.gErrorMessage);
            return SaveConflict::Cancelled;
        }
        core.EventTable.ForgetEdits();
        const std::size_t kept = TakeTheirTable(core, std::move(file), path);
        Log(core, changed + "; it was loaded in place of the event list shown here, as the user chose.");
        return kept ? SaveConflict::SaveMerged : SaveConflict::Reloaded;
    }
    // The runner's saves come again; the last one, at the end of the program
    // or of the session, waits a little.
    const std::uint64_t waitMs =
        asking == SaveAsking::Unattended ? kSessionEndSettleWaitMs : core.gExiting ? kSettleWaitMs : 0;
    WholeDataFile file = ReadSettledDataFile(core, path, waitMs);
    if (file.notWhole != NotWhole::No) {
        // The stamps stay in memory for the next save. A first look at a
        // version is no fault, unless no save comes after this one.
        if (file.notWhole != NotWhole::Settling || AtSessionEnd(core, asking)) {
            core.gErrorMessage = changed + " but " + NotWholeText(file, "SaveDataFile") + "; nothing was saved now.";
            Log(core, core.gErrorMessage);
        }
        return SaveConflict::Deferred;
    }
    if (core.EventTable.Edited()) KeepUnsavedTableBeside(core, path, "since no one could be asked");
    const std::size_t kept = TakeTheirTable(core, std::move(file), path);
    if (!AddsSomethingOfOurs(core)) {
        // Nothing of ours to add: their file stays as they wrote it.
        Log(core, changed + "; it was loaded again and left as it is, since nothing made here was left to add.");
        return SaveConflict::Reloaded;
    }
    Log(core, changed + "; it was loaded again and the run stamps of " + std::to_string(kept) +
                  (kept == 1 ? " event" : " events") + " made here were applied before saving.");
    return SaveConflict::SaveMerged;
}

}  // namespace tavrix
