#include "engine/zip_backup.h"

#include <cmath>
#include <new>

#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"
#include "zip/zip_library.h"

namespace tavrix {
namespace {

// A text without a wait is shown only this long after the last one, so a
// flood of messages does not spend the run on repainting.
constexpr double kShowStepSeconds = 0.125;
// Pending messages run at least this often while the library works. Every
// look into the queue is a trip to the window server, and a message per file
// of a folder of small files made them most of the backup's time.
constexpr std::uint64_t kPumpStepMs = 50;
constexpr std::uint64_t kCommitPollMs = 10;

// A progress field as a whole number; 0 when it holds none.
long FieldNumber(std::string_view message, long field) {
    return std::lround(LeadingNumber(GetField(message, "|", field)));
}

double SecondsSinceMidnight(const Core& core) {
    const LocalDateTime t = core.svc.clock->Now();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

void Pump(Core& core) {
    if (core.svc.pump) core.svc.pump->PumpPending();
}

// The sink's pumping: at a message of another kind than the last pumped one
// (the first compress message, the end, an error), else once the step has passed.
void PumpForProgress(Core& core, int type) {
    const std::uint64_t now = core.svc.clock->TickMs();
    if (type == core.backup.gZipLastPumpType && now - core.backup.gZipLastPumpMs < kPumpStepMs) return;
    core.backup.gZipLastPumpType = type;
    core.backup.gZipLastPumpMs = now;
    Pump(core);
}

void Wait(Core& core, double seconds) {
    if (core.svc.pump) WaitSeconds(core, *core.svc.pump, seconds);
}

std::string BackupName(const EventRecord& event, int index) {
    return event[fldDescription].empty() ? "Backup #" + std::to_string(index) : event[fldDescription].str();
}

std::string ArchiveFileName(const EventRecord& event, int index) {
    std::string name = BackupName(event, index);
    for (char& c : name) FileNameSafeChar(c);
    // "CON.zip" would be the console, not an archive.
    if (IsDeviceName(name)) name.insert(0, "_");
    return name + ".zip";
}

struct ReplaceChoice {
    zip::ReplaceMode mode;
    const char* logEnding;
};

constexpr ReplaceChoice kReplaceChoices[] = {
    {zip::ReplaceMode::Never, ", existing files will NOT be updated"},
    {zip::ReplaceMode::IfNewer, ", existing files will be updated if NEWER"},
    {zip::ReplaceMode::Always, ", all files will be updated"},
};

constexpr int kCompressionLevels[] = {zip::kCompressOff, zip::kCompressMinimum, zip::kCompressMaximum};

std::string Counted(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What the archiver left out because it could not be read.
struct Unreadable {
    int files = 0;
    int folders = 0;

    // Counts the file or folder a skip message names and gives its log line.
    std::string Note(std::string_view message) {
        const std::string name = ZipMsgFileName(message);
        const bool folder = !name.empty() && name.back() == '\\';
        ++(folder ? folders : files);
        return folder ? "Could not read the folder " + name + ", left out of the backup"
                      : "Could not read " + name + ", left out of the backup";
    }
    std::string Text() const {
        if (files > 0 && folders > 0) return Counted(files, "file") + " and " + Counted(folders, "folder");
        return files > 0 ? Counted(files, "file") : Counted(folders, "folder");
    }
    bool Any() const { return files + folders > 0; }
};

// The library's state belongs to one run: the running flag, the job an abort
// reaches and the pointer come back however the run ends. A backup started
// from the message pumping of another (a scan under its progress) gives the
// outer one its job, flag and archive texts back, so an abort still reaches
// the outer backup and its outcome is its own.
class RunScope {
public:
    RunScope(Core& core, BackupParts& parts, bool hourglass)
        : core_(core),
          parts_(parts),
          hourglass_(hourglass),
          nested_(core.backup.gZipJob != nullptr || core.backup.gBackupRunning),
          outerJob_(core.backup.gZipJob),
          outerRunning_(core.backup.gBackupRunning),
          outerArchive_(core.backup.gZipArchiveName),
          outerMsgType_(core.backup.gZipLastMsgType),
          outerError_(core.backup.gZipError) {
        if (hourglass_ && parts_.busyPointer) parts_.busyPointer(true);
    }
    ~RunScope() {
        core_.backup.gZipJob = outerJob_;
        core_.backup.gBackupRunning = outerRunning_;
        // An outermost run leaves its last message and archive name for the
        // texts that read them afterwards.
        if (nested_) {
            core_.backup.gZipArchiveName = outerArchive_;
            core_.backup.gZipLastMsgType = outerMsgType_;
            core_.backup.gZipError = outerError_;
        }
        if (hourglass_ && parts_.busyPointer) parts_.busyPointer(false);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    Core& core_;
    BackupParts& parts_;
    bool hourglass_;
    bool nested_;
    zip::ZipArchiver* outerJob_;
    bool outerRunning_;
    std::string outerArchive_;
    int outerMsgType_;
    std::string outerError_;
};

class BackupRun {
public:
    BackupRun(Core& core, BackupParts& parts)
        : core_(core),
          parts_(parts),
          index_(core.scheduler.gRunIndex),
          event_(core.EventTable.at(std::size_t(index_))),
          name_(BackupName(event_, index_)),
          runner_(core.mode.isRunner) {}

    void Run() {
        RunScope scope(core_, parts_, !runner_);
        try {
            Steps();
        } catch (const std::bad_alloc&) {
            End(true, "Out of memory");
        }
    }

private:
    void Steps();
    bool CheckFolder(const char* what, const std::string& folder);
    void LogReplaceMode(zip::ZipArchiver& archiver, int mode);
    std::string Outcome(int added, bool& failed) const;
    void End(bool failed, const std::string& text);

    void Info(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogInfo); }
    void LogError(const std::string& text) { WriteLog(core_, index_, std::string_view(text), kLogError); }

    Core& core_;
    BackupParts& parts_;
    const int index_;
    // A copy: the message pumping during the job may reload the table.
    const EventRecord event_;
    const std::string name_;
    const bool runner_;
};

bool BackupRun::CheckFolder(const char* what, const std::string& folder) {
    std::string text = what;
    if (folder.empty()) text += "not specified";
    else if (!DirExists(*core_.svc.fs, folder)) text += ": " + folder + "doesn't exist";
    else return true;
    if (runner_) text += ", exiting.";
    LogError(text);
    End(true, text);
    return false;
}

void BackupRun::LogReplaceMode(zip::ZipArchiver& archiver, int mode) {
    if (mode < 0 || mode >= int(std::size(kReplaceChoices))) return;
    const ReplaceChoice& choice = kReplaceChoices[mode];
    archiver.options.replace = choice.mode;
    const std::string line = "Archive " + core_.backup.gZipArchiveName + " exists" + choice.logEnding;
    if (runner_ && choice.mode == zip::ReplaceMode::Always) LogError(line);
    else Info(line);
}

std::string BackupRun::Outcome(int added, bool& failed) const {
    failed = false;
    switch (core_.backup.gZipLastMsgType) {
        case zip::kMsgFinished:
        case zip::kMsgComplete: return "Added " + std::to_string(added) + " files to " + core_.backup.gZipArchiveName;
        case zip::kMsgError:
        case zip::kMsgFatal:
        case zip::kMsgAborted: {
            failed = true;
            std::string why = !core_.backup.gBackupRunning                         ? "aborted by user"
                              : core_.backup.gZipLastMsgType == zip::kMsgAborted ? "was aborted"
                                                                           : "ended in error";
            return "Backup " + why + " - " + core_.backup.gZipError;
        }
        default: return "No files found to add to " + core_.backup.gZipArchiveName;
    }
}

void BackupRun::Steps() {
    parts_.status.SetActivityText("Currently running (" + name_ + ")");
    WriteLog(core_, kNoEvent, "CheckLogSize", kLogInfo);
    Info(runner_ ? "[DT](" + name_ + ")" : "[DT]" + name_ + " (run from " + core_.scheduler.gRunTrigger + ")");

    const std::string source = event_[fldProgramDir];
    const std::string destination = event_[fldWorkDir];
    if (!CheckFolder("Source directory ", source) || !CheckFolder("Destination directory ", destination)) return;

    core_.backup.gBackupRunning = true;
    zip::ZipArchiver archiver(parts_.files);
    core_.backup.gZipJob = &archiver;
    Info("Backup from \"" + source + "\" to \"" + destination + "\"");

    const bool subfolders = event_[fldWaveOn] == "T";
    const int replaceMode = OptionDigit(event_[fldOptions], 0);
    const int compression = OptionDigit(event_[fldOptions], 1);

    core_.backup.gZipArchiveName = ArchiveFileName(event_, index_);
    const std::string archivePath = JoinPath(destination, core_.backup.gZipArchiveName);
    if (!archiver.SetArchiveName(archivePath)) {
        const std::string text = "Unable to create ZIP archive.  Probably out of memory";
        LogError(text);
        End(true, text);
        return;
    }
    if (FileExists(*core_.svc.fs, archivePath)) LogReplaceMode(archiver, replaceMode);

    zip::ZipOptions& o = archiver.options;
    o.include = JoinPath(source, "*.*");
    o.exclude = event_[fldExcludeList];
    o.recurse = subfolders;
    o.includeHidden = true;
    o.includeSystem = true;
    if (runner_) o.comment = "Source=" + source;
    // The window answers while the archive is flushed and put in place.
    o.whileCommitting = [this] {
        if (!core_.svc.pump) return;
        core_.svc.pump->WaitForMessageOrTimeout(kCommitPollMs);
        core_.svc.pump->PumpPending();
    };
    if (compression >= 0 && compression < int(std::size(kCompressionLevels)))
        o.compressionLevel = kCompressionLevels[compression];

    if (core_.gExiting) return;
    Unreadable unreadable;
    const int added = archiver.Run([this, &unreadable](const std::string& message) {
        // Logged before the sink pumps messages.
        if (ZipMsgType(message) == zip::kMsgSkipped) LogError(unreadable.Note(message));
        ShowZipProgress(core_, parts_.status, message);
    });
    core_.backup.gZipJob = nullptr;
    Wait(core_, 0.25);

    bool failed = false;
    std::string outcome = Outcome(added, failed);
    if (!failed && unreadable.Any()) {
        // The rest is saved, but a backup with holes in it is no success.
        failed = true;
        outcome += " but skipped " + unreadable.Text() + " that could not be read";
        LogError(outcome);
    } else {
        Info(outcome);
    }
    Info("[DT]Finished " + name_);
    End(failed, outcome);
}

void BackupRun::End(bool failed, const std::string& text) {
    core_.backup.gBackupRunning = false;
    if (failed) {
        core_.gErrorMessage = "Error in " + name_ + " - " + text;
        if (!runner_) {
            parts_.status.SetErrorLine(core_.gErrorMessage + core_.gErrorHint);
            Pump(core_);
            Wait(core_, 0.5);
        }
    }
    WriteLog(core_, index_, "", runner_ && failed ? kLogError : kLogInfo);
    parts_.status.SetActivityText("");
}

}  // namespace

std::string GetField(std::string_view text, std::string_view separator, long n) {
    if (n < 1) return "";
    if (separator.empty()) return n == 1 ? std::string(text) : "";
    std::string whole(text);
    whole += separator;
    std::size_t start = 0;
    for (long piece = 1;; ++piece) {
        const std::size_t at = whole.find(separator, start);
        if (at == std::string::npos) return "";
        if (piece == n) return whole.substr(start, at - start);
        start = at + separator.size();
    }
}

int ZipMsgType(std::string_view message) { return int(FieldNumber(message, 2)); }
std::string ZipMsgFileName(std::string_view message) { return GetField(message, "|", 4); }
long ZipMsgPercent(std::string_view message) { return FieldNumber(message, 7); }

std::string ZipErrorText(std::string_view message) {
    static const struct {
        long code;
        const char* text;
    } kTexts[] = {
        {1, "Cannot create .ZIP archive"},
        {2, ".ZIP archive is corrupted"},
        {4, "Out of memory"},
        {5, "Internal error - please contact us"},
        {12, "No files found, nothing to do"},
        {13, "Cannot locate list file/.ZIP archive or it is empty"},
        {14, "The disk is full"},
        {15, ".ZIP archive read-only, couldn't write"},
        {16, "Illegal combination of function calls"},
        {17, "Too many files"},
        {18, "Couldn't open file, another user has it locked open"},
        {27, "Non-removable drive specified for disk-spanning"},
    };
    const long code = FieldNumber(message, 5);
    std::string text;
    for (const auto& t : kTexts)
        if (t.code == code) text = t.text;
    return text + " (" + ZipMsgFileName(message) + ")";
}

void ShowZipProgress(Core& core, EngineStatus& status, const std::string& message) {
    const int type = ZipMsgType(message);
    core.backup.gZipLastMsgType = type;
    const bool runner = core.mode.isRunner;
    std::string text;
    double wait = 0;
    switch (type) {
        case zip::kMsgSearching: text = "Searching..."; break;
        case zip::kMsgCompressing: {
            const long percent = ZipMsgPercent(message);
            // The way a number is printed: a blank stands where a minus would.
            text = "Compressing " + ZipMsgFileName(message) + " - " + (percent >= 0 ? " " : "") +
                   std::to_string(percent) + "%";
            core.backup.gZipLastCompressText = text;
            break;
        }
        case zip::kMsgFinished:
            text = runner ? "Finished zipping " + core.backup.gZipArchiveName : core.backup.gZipLastCompressText;
            break;
        case zip::kMsgCopying:
            text = "Copying " + core.backup.gZipArchiveName;
            wait = 0.25;
            break;
        case zip::kMsgComplete:
            text = core.backup.gZipArchiveName + " complete";
            wait = 0.5;
            break;
        default:
            core.backup.gZipError = ZipErrorText(message);
            PumpForProgress(core, type);
            return;
    }
    if (runner) {
        status.SetActivityText(text);
    } else {
        const double now = SecondsSinceMidnight(core);
        // A clock that passed midnight since then counts as a step passed.
        const bool stepPassed = now < core.backup.gZipLastShownSeconds || now - core.backup.gZipLastShownSeconds >= kShowStepSeconds;
        if (!SameTextNoCase(text, core.backup.gZipLastShownText) && (wait > 0 || stepPassed)) {
            status.SetActivityText(text);
            if (wait > 0) Wait(core, wait);
            core.backup.gZipLastShownText = text;
            core.backup.gZipLastShownSeconds = now;
        }
    }
    PumpForProgress(core, type);
}

std::string BackupArchiveName(const Core& core, int index) {
    return ArchiveFileName(core.EventTable.at(std::size_t(index)), index);
}

void AbortBackup(Core& core) {
    if (core.backup.gZipJob) core.backup.gZipJob->Abort();
}

void DoBackup(Core& core, BackupParts& parts) {
    if (core.gExiting) return;
    BackupRun(core, parts).Run();
}

}  // namespace tavrix
