#pragma once
// What frmEvent hands on to the pieces around it: the event list, the run
// dispatcher, the lock, the dialogs and the notifications. Each is optional;
// an empty one does nothing, so the window runs before those pieces are wired.
#include <functional>

#include "core/event_table.h"
#include "core/table_routines.h"

namespace tavrix {

// The modal windows that frmEvent opens.
enum class MainDialog {
    Preferences,      // the options dialog's faces
    TimerOptions,
    RemoteOptions,
    Notify,           // notification options
    Print,
    LogView,
    PasswordOptions,
    About,
    KeyReference,
    TipOfTheDay,
    Queue,            // the termination queue
    GetPassword,      // the enter-password dialog; its result is "accepted"
};

struct MainWindowHooks {
    // The event list: its controls once at load, its rows after changes.
    std::function<void()> addControls;
    std::function<void()> refreshEventList;
    // What the password lock enables, disables or hides.
    std::function<void()> applySecurityState;
    // Run Now of the event that was selected when the command came, named
    // before the command pumped messages.
    std::function<void(const EventRef& chosen)> runNow;
    // The "/R" runs of the command line.
    std::function<void()> runStartupEvents;
    // The scheduler tick's pieces that the engine builds.
    std::function<void()> processTerminationQueue;
    std::function<void()> checkMissedEvents;
    // Sends gNotifySubject and gNotifyBody (SendNotification with no attachment).
    std::function<void()> sendNotification;
    // The same for the notice of the program's end, which is given a short
    // limit; the notices still waiting go before it.
    std::function<void()> sendClosingNotification;
    // The waiting notices at the end when there is no notice of the end.
    std::function<void()> sendWaitingNoticesAtClose;
    // The notices that waited behind the runs, from the tick.
    std::function<void()> sendWaitingNotices;
    std::function<void()> savePasswordFile;
    // The start-up mode: 0 don't load, 1 load at start-up, 2 load as service.
    // False when the change was refused (the user was told); the mode stays.
    std::function<bool(int mode)> setStartupMode;
    // The help viewer: command and data as the help call takes them.
    std::function<void(unsigned command, unsigned long data)> showHelp;
    // Shows a dialog modally; returns true when it was accepted.
    std::function<bool(MainDialog dialog)> showDialog;
    // The termination queue: slots in use, and emptying it.
    std::function<int()> queuedCount;
    std::function<void()> clearQueue;
    // Stops the zip library's run.
    std::function<void()> abortBackup;
    // Returns the toolbar images to their flat look (-1 = all).
    std::function<void(int image)> clearBar;
    // The list, data-file and lock commands (menu IDs from resource.h).
    std::function<void(int commandId)> command;
};

}  // namespace tavrix
