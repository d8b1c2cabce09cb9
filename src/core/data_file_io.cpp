#include "core/data_file_io.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/application_title.h"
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
    core.dataFile.gCmdLineDataFile.clear();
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
        core.dataFile.gDataFileNamesHeld = true;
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

void UseBlankTable(Core& core) {
    core.EventTable.Replace(EventList(kBlankTableEvents));
    core.dataFile.gBlankFallbackTable = true;
    core.dataFile.gDataFileStampKnown = false;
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
    if (core.dataFile.gDataFileWrittenHere || !core.dataFile.gDataFileStampKnown || core.dataFile.gBlankFallbackTable) return false;
    if (core.dataFile.gDataFileStampPath != path || AddsSomethingOfOurs(core)) return false;
    const auto stamp = core.svc.fs->Stamp(path);
    return stamp && *stamp == core.dataFile.gDataFileStamp;
}

SaveResult Failed(Core& core, std::string path, ErrorInfo error) {
    ReportSaveProblem(core, FormatErrorText(error, "SaveDataFile"));
    return SaveResult{SaveOutcome::Failed, std::move(path), std::move(error)};
}

// The blank fallback replaces a file that exists only when the user says so;
// the runner never does.
bool MayReplaceWithBlankTable(Core& core, const std::string& path, SaveAsking asking) {
    // Any file counts here, hidden ones too: the question is what would be lost.
    if (!core.dataFile.gBlankFallbackTable || !core.svc.fs->Stamp(path)) return true;
    // Nobody can answer at a session end; the file stays and the edits are kept beside it.
    if (core.mode.isRunner || asking == SaveAsking::Unattended) return false;
    const std::string title(kApplicationTitle);
    std::string text = title + " started with a new, blank event list because it could not use your event data file." +
                       "\n\n" + "Saving now will replace : " + path + " with the blank list." + "\n\n" +
                       "Do you want to replace the file?";
    return AskCautiously(*core.svc.prompt, std::move(text), "Replace data file?");
}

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
        core.dataFile.gConvertedDataFile.clear();  // nothing there any more to keep
        return {};
    }
    if (ErrorInfo error = fs.ReadAll(path, original); error.failed()) return error;
    const std::string kept = FreeOlderName(fs, path);
    if (ErrorInfo error = fs.WriteAtomically(kept, original); error.failed()) return error;
    core.dataFile.gConvertedDataFile.clear();
    WriteLog(core, kNoEvent, "[DT]The data file " + path + " was converted; its older form is kept as " + kept,
             kLogInfo);
    return {};
}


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
            core.dataFile.gDataFileStamp = *stamp;
            core.dataFile.gDataFileStampKnown = true;
            core.dataFile.gDataFileStampPath = path;
        }
        return {};
    }
    // No records at all give one empty event.
    if (table.empty()) table.emplace_back();

    core.EventTable.Replace(std::move(table));
    core.dataFile.gConvertedDataFile = current ? std::string() : path;
    NoteFileVersion(core, path, stamp, false);
    ForgetUnsavedChanges(core);
    return {};
}

}  // namespace

ErrorInfo LoadDataFile(Core& core) {
    // Stays set if anything below throws past us: nothing may then be saved
    // over the file, which is the one whole copy of the user's events.
    core.dataFile.gDataFileLoadBroken = true;
    ErrorInfo error;
    // The table is replaced whole: a reading of another version is of no use.
    ReloadHeldOff heldOff(core);
    try {
        ShortWait(core);
        if (const auto path = FindDataFile(core)) {
            error = ReadDataFile(core, *path);
        } else {
            UseBlankTable(core);
            core.dataFile.gConvertedDataFile.clear();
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
    if (!core.dataFile.gBlankFallbackTable) FoldStampRecordAfresh(core);
    else core.scheduler.stampRecord.settledAtLoad.reset();
    core.dataFile.gDataFileLoadBroken = false;
    return error;
}

SaveResult SaveDataFile(Core& core, SaveAsking asking) {
    std::string path = DataFileSavePath(core);
    if (core.dataFile.gDataFileLoadBroken) {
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
        core.dataFile.gDataFileTime = core.svc.clock->Now();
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

    if (core.dataFile.gConvertedDataFile == path) {
        if (ErrorInfo kept = KeepOlderOriginal(core, path); kept.failed()) return Failed(core, std::move(path), kept);
    }
    const ErrorInfo error = WriteDataFileParts(*core.svc.fs, path, core.EventTable.Records(), events);
    if (error.failed()) {
        ShortWait(core);
        SaveResult failed = Failed(core, std::move(path), error);
        KeepUnsavedAtSessionEnd(core, failed.path, asking);
        return failed;
    }
    NoteFileVersion(core, path, core.svc.fs->Stamp(path), true);
    ForgetUnsavedChanges(core);
    StampRecordSaved(core, path);
    ShortWait(core);
    return SaveResult{tableReplaced ? SaveOutcome::Reloaded : SaveOutcome::Saved, std::move(path), {}};
}

}  // namespace tavrix
