#pragma once
// The program-wide state of the main program or the runner, kept in one owner
// object so the routines say what they touch and tests can build a fresh one.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/event_record.h"
#include "core/event_store.h"
#include "core/event_table.h"
#include "core/file_system.h"
#include "core/password_gate.h"
#include "core/program_mode.h"
#include "core/prompt.h"
#include "core/scheduler_state.h"
#include "core/secret_protector.h"
#include "core/settings.h"
#include "core/termination_slots.h"

namespace tavrix {

class MessagePump;
struct ReloadReading;
namespace zip {
class ZipArchiver;
}

struct CoreServices {
    FileSystem* fs = nullptr;
    Clock* clock = nullptr;
    DateTimeFormat* format = nullptr;
    Prompt* prompt = nullptr;
    SecretProtector* secrets = nullptr;
    // The thread's message queue, for the waits that pump it.
    MessagePump* pump = nullptr;
    // The main window's status line, while there is one.
    std::function<void(const std::string&)> showStatus;
};

// The data file as this program last loaded, saved or looked at it, and the
// reload of another program's version.
struct DataFileState {
    // The data file: when it was last loaded or saved by this program, and
    // whether the table in memory is the blank fallback for a missing or
    // refused file (which must not silently replace a file that exists).
    LocalDateTime gDataFileTime;
    FileStamp gDataFileStamp;
    bool gDataFileStampKnown = false;
    bool gBlankFallbackTable = false;
    std::string gCmdLineDataFile;
    // While the runner works on a blank fallback table, the data file names in
    // memory are not the user's choice and must not reach the settings file.
    bool gDataFileNamesHeld = false;
    // Set while a load is under way and left set when it broke off (out of
    // memory midway): the file on disk is then the only whole copy, so no
    // save may go over it until a load completes.
    bool gDataFileLoadBroken = false;
    // The older-format file the table was converted from; its bytes are kept
    // beside it before the first save goes over it.
    std::string gConvertedDataFile;
    // The file gDataFileStamp was taken from: a save to another file (Save
    // As) has nothing of its own to compare with.
    std::string gDataFileStampPath;
    // The version gDataFileStamp names was written by this program's own
    // save; after a load or a reload it is another program's (or an earlier
    // run's), which a save replaces only to add something of this program's.
    bool gDataFileWrittenHere = false;
    // A changed file the user chose not to load: the reload check leaves it
    // until it changes again (a save still asks before replacing it).
    std::optional<FileStamp> gReloadDeclinedStamp;
    // The changed file a reload last left alone (empty, cut short...), so the
    // log says so once.
    std::optional<FileStamp> gReloadRefusedStamp;
    // The last look at another program's version of the data file: it is
    // taken only once a later look finds the same stamp some seconds on.
    struct SettleLook {
        std::string path;
        FileStamp stamp;
        std::uint64_t tickMs = 0;
    };
    std::optional<SettleLook> gSettleLook;
    // A save found the file changed while the table was held: it is made
    // after the reload that the next free tick does.
    bool gSaveAfterReload = false;
    // Another program's version of the data file while a reload reads it a
    // part at a time; the table above stays in use until it is whole.
    std::shared_ptr<ReloadReading> gReloadReading;
};

// What start-up found out about the system and the screen.
struct SystemFacts {
    // The screen in twips, filled from the system metrics before the settings
    // are read; the default window position is centred on it.
    long gScreenWidthTwips = 0;
    long gScreenHeightTwips = 0;

    // Set by the main program's start-up.
    bool gIsNT = false;
    bool gIsWin95 = false;
    bool gIsWin2000XP = false;
    bool gHibernateAllowed = false;
    bool gRemoteSession = false;
    std::string gShell32Path;
    // The system folder, ending in a backslash (both programs' start-up). The
    // system's own programs are started from there by their full path: by a
    // bare name the program folder, where saves let anyone create files,
    // would be searched first.
    std::string gSystemDir;
    bool gHasSHGetFolderLocation = false;

    float gTwipsPerPixelX = 15.0f;
    float gTwipsPerPixelY = 15.0f;
    long gPixelScaleX = 15;
    long gPixelScaleY = 15;
};

// The command line and the programs' start-up and shut-down: what was asked,
// and what was done about the runner and the files at the end.
struct StartupState {
    bool gOtherCopyActive = false;
    bool gRunSwitch = false;
    std::vector<std::string> gStartupRunList;
    bool gExitSwitch = false;
    int gExitDelay = 0;
    bool gInstallModeGiven = false;
    std::string gInstallMode;
    bool gStartingUp = false;
    bool gSavedAtExit = false;

    bool gExitToRunner = false;   // "Exit to Brastel": start the runner at exit
    bool gRunnerWasRunning = false;  // start-up stopped a running runner
    bool gRunnerStarted = false;     // shut-down has started the runner
    bool gRunnerTakingOver = false;  // a starting runner asked this window to close
};

// The runner's loop: its pause and how it stopped.
struct RunnerLoopState {
    // The runner has written its "Brastel Shutdown" line (a session end
    // writes it early; the loop's end then writes it no more).
    bool gShutdownLogged = false;
    // The runner: its loop does not tick (service Pause, "Pause ZR", stopping).
    bool gPaused = false;
    // The runner: a program that takes the scheduling over has said it is
    // stopping this runner, so its close request asks nothing (nobody may be
    // there to answer) and a run under way ends as a stop ends it.
    bool gStopAnnounced = false;
    // The runner: no pause held its scan when it was told to stop, so the last
    // second it scanned is where the schedule stands.
    bool gScannedUntilStop = false;
};

// The password options, the lock and the password question.
struct PasswordState {
    bool gLocked = false;
    // The ten password options (Marlek.pwd), 0..9.
    std::array<std::string, 10> gPwdOptions{};
    // The password a reset of the protection sets: the installation's choice,
    // the DefaultPassword key of marlek.ini, read before LoadPasswordFile;
    // never written by the program.
    std::string gDefaultPassword;
    // A stored password this machine cannot unprotect (another machine's, or
    // damaged). gPwdOptions[1] then holds it as stored, so no typed text is
    // likely to match, and the save writes it back unchanged.
    std::string gPwdUnreadable;
    // Marlek.pwd exists but could not be read at start-up.
    bool gPwdFileUnreadable = false;
    // Set while the options file is read and left set when the read broke off
    // or failed: the options in memory are then not the file's, and saving
    // them would replace the user's options.
    bool gPwdFileLoadBroken = false;
    // The password question: one at a time, held after wrong entries.
    PasswordGate passwordGate;
};

struct MainWindowState {
    // The main window and what it reads from the engine.
    bool gTrayIconShown = false;  // the main window's icon is in the notification area
    bool gHelpOpen = false;       // a help window was opened; quit it at unload
};

struct EditorMemory {
    // What the property editors' dialogs keep from one opening to the next.
    bool gShowExclusions = false;   // the schedule editor shows its excluded-dates panel
    // The title last highlighted in the window picker; never cleared, so the
    // program editor's reload proposal after a picker that highlighted
    // nothing still sees an earlier pick.
    std::string gLastPickedTitle;
    std::string gEListDelayUnit;    // the event chooser's last delay unit: "S", "M", "" before the first
};

// The running backup and what its progress sink last showed.
struct BackupProgress {
    bool gBackupRunning = false;  // cleared by the activity line to abort a backup
    // The running backup: its archive's file name, the type and error text of
    // the last progress message, what the progress sink showed last (and when,
    // in seconds since midnight), when it last let messages run, and the job
    // an abort stops.
    std::string gZipArchiveName;
    int gZipLastMsgType = 0;
    std::string gZipError;
    std::string gZipLastCompressText;
    std::string gZipLastShownText;
    double gZipLastShownSeconds = 0;
    // The sink's last look into the message queue: the message type and when.
    int gZipLastPumpType = 0;
    std::uint64_t gZipLastPumpMs = 0;
    zip::ZipArchiver* gZipJob = nullptr;
};

// The engine's runs: transfers, the termination queue, delays, run-as.
struct EngineState {
    bool gTransferRunning = false;  // cleared by the activity line to stop a transfer
    bool gQueueInUse = false;     // a termination-queue slot was in use at the last pass
    // The programs waiting to be closed by their close timer.
    TermQueueTable TermQueue;
    // Set while a DelaySeconds runs (its own guard, apart from WaitSeconds').
    bool gDelaySecondsActive = false;
    // The process RunAsUser started last; 0 when its last call failed.
    long gRunAsProcess = 0;
};

struct NoticeState {
    // What SendNotification sends next.
    std::string gNotifySubject;
    std::string gNotifyBody;
};

struct Core {
    ProgramMode mode;
    CoreServices svc;

    std::string gAppDir;  // always ends in a backslash
    std::string gErrorMessage;
    std::string gErrorHint = " ->Double click to remove this message<-";
    bool gExiting = false;
    // Set while a scheduler WaitSeconds runs, so one called from inside its
    // message pumping returns at once.
    bool gWaitSecondsActive = false;

    // Written only through its own edits, which note the change themselves.
    EventStore EventTable;
    // The event under edit, shared by the property dialogs; never cleared.
    EventRecord WorkEvent;
    // The main list's rows in display order; grown, never shrunk.
    std::vector<RowMapEntry> RowMap;
    long gSelectedRow = 0;  // a row of the list, not an event index
    EventRecord CopyBuffer;
    bool CopyBufferFilled = false;  // a Copy has filled CopyBuffer
    int gAlarmIndex = 0;    // the event the alarm window shows

    Settings settings;

    // Tick and due-scan state and the run flags they read.
    SchedulerState scheduler;

    DataFileState dataFile;

    SystemFacts system;

    StartupState startup;
    PasswordState password;
    RunnerLoopState runner;
    // Set while a missed-event check runs; a nested call returns at once.
    bool gMissedCheckActive = false;

    MainWindowState mainWindow;
    NoticeState notice;
    BackupProgress backup;
    EngineState engine;

    EditorMemory editors;
};

// Something holds an event of the table (the table lock, or a run under way):
// the table must keep its shape.
inline bool TableHeld(const Core& core) {
    return bool(core.scheduler.tableLock) || bool(core.scheduler.mRunInProgress);
}

}  // namespace tavrix
