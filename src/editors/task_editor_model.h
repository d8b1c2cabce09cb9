#pragma once
// frmOther without its window: the task code and its list, which controls
// each code and entry shows (as data), what each control stores in WorkEvent,
// the remote shut-down and file-operation parts, and OK.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/event_table.h"
#include "editors/window_list.h"
#include "editors/work_event.h"

namespace tavrix {

enum class TaskKind { ExitWin, SendKey, RunCPLA, FileOPT };

inline constexpr std::array<std::string_view, 4> kTaskOptionCaptions = {"Exit/Restart ", "Send Keys", "Control Panel",
                                                                        "File Functions"};
inline constexpr std::array<std::string_view, 7> kExitModes = {
    "Log Off Windows", "Shut Down Windows", "Reboot Windows", "Power Off System",
    "Exit Tavrix",     "Shut Down Remote",  "Hibernate"};
inline constexpr std::array<std::string_view, 15> kCplApplets = {
    "Control Panel",         "Regional Settings",   "Mouse Properties",         "System Properties",
    "Date/Time Properties",  "Multimedia Properties", "Network Properties",     "Password Properties",
    "Tweak UI Properties",   "Internet Properties", "Display Properties",       "Modem Properties",
    "Add/Remove Programs",   "Accessibility Properties", "Power Options"};
inline constexpr std::array<std::string_view, 5> kFileOps = {"Copy File", "Rename File", "Recycle File", "Delete File",
                                                             "Move File"};
inline constexpr std::array<std::string_view, 13> kTaskDelays = {"01", "02", "05", "10",  "15",  "30", "45",
                                                                 "60", "90", "120", "240", "480", "960"};
inline constexpr std::array<std::string_view, 4> kAgeUnits = {"hours", "days", "weeks", "months"};
inline constexpr int kShutDownRemote = 5;
inline constexpr int kHibernate = 6;
// How the list shows a stored "Hibernate" on a system that cannot hibernate.
inline constexpr std::string_view kHibernateUnavailable = "Hibernate (not available)";

TaskKind TaskCodeOf(std::string_view stored);
// The ladder from a stored fldTaskMode caption to a list position; shared by
// ExitWin and RunCPLA, so a change of code keeps the position.
int TaskListIndex(TaskKind code, std::string_view caption, bool hibernateListed);
// The entries of Combo6 and Combo5 for a code (and the list position).
std::vector<std::string> TaskListEntries(TaskKind code, bool hibernateShown);
std::vector<std::string> TaskSecondListEntries(TaskKind code, int listPosition);

// The controls a code and list position show, and their captions ("" =
// hidden). Widths are the boxes' in pixels.
struct TaskLayout {
    std::string_view listCaption;      // Panel3D8 over Combo6
    std::string_view boxCaption;       // Panel3D2 over Text4
    std::string_view lineCaption;      // Label4 over Combo2 or txtFile
    std::string_view unitCaption0;     // Panel3D12(0), before Combo5
    std::string_view unitCaption1;     // Panel3D12(1), after Combo5
    bool window = false;               // Panel3D19 "Window " and Text6
    bool ignoreErrors = false;         // Combo2
    bool fileBox = false;              // txtFile
    bool secondList = false;           // Combo5
    bool ageTest = false;              // Check2 and Text2
    bool force = false;                // ckForce
    bool remoteFlags = false;          // Check1(0), Check1(1)
    int boxWidth = 284;
    int fileBoxWidth = 284;
};
TaskLayout TaskLayoutFor(TaskKind code, int listPosition);

struct TaskEditorView {
    CommonFrameView frame;
    TaskKind code = TaskKind::ExitWin;
    std::vector<std::string> list;        // Combo6
    std::optional<int> listPosition;
    std::vector<std::string> secondList;  // Combo5
    std::optional<int> secondPosition;
    std::string box;                      // Text4
    std::string fileBox;                  // txtFile
    std::string window;                   // Text6
    std::string ageCount;                 // Text2
    std::optional<int> ignoreErrors;
    bool ageTest = false;
    bool force = false;
    bool remoteForce = false;
    bool remoteReboot = false;
    bool sourceMissing = false;           // Text4 in dark red
    TaskLayout layout;
};

class TaskEditorModel {
public:
    explicit TaskEditorModel(Core& core) : core_(core) {}

    bool Load(int eventIndex);
    const TaskEditorView& view() const { return view_; }

    void CodeChosen(TaskKind code);
    void ListChosen(int position);
    void SecondListChosen(int index);
    // Returns the box's text after the keystroke rule (SendKey, RunCPLA).
    std::string BoxChanged(std::string_view text);
    void BoxLeft(std::string_view text);
    void FileBoxChanged(std::string_view text);
    // The box and the file box of the parts whose values never hold a "|"
    // (the remote machine, the file operation's files and folders): the part
    // last accepted, which the changes above keep while the text holds a
    // "|". None where the box takes any text.
    std::optional<std::string> BoxAccepted() const;
    std::optional<std::string> FileBoxAccepted() const;
    void WindowChanged(std::string_view text);
    void AgeCountChanged(std::string_view text);
    // The leave-check of the age count (also run at OK): a typed count that
    // is no whole number is refused with a message and the last accepted
    // count comes back. False when refused.
    bool AgeCountLeft();
    void IgnoreErrorsChosen(int index);
    void AgeTestClicked(bool checked);
    void ForceClicked(bool checked);
    void RemoteForceClicked(bool checked);
    void RemoteRebootClicked(bool checked);
    void NameChanged(std::string_view text);
    void AskChecked(bool checked);
    void AskChoiceChosen(int index);
    void AskTimeChosen(int index);
    void LogLevelChosen(int index);

    // What a double-click (or Enter) on the box opens.
    enum class BoxAction { None, ComputerBrowser, KeystrokeEditor, SourceFile };
    BoxAction BoxDoubleClicked() const;
    bool EnterOpensBox() const;
    // The destination's folder browser, for Copy and Move.
    bool FileBoxBrowses() const;
    FilePickRequest SourcePick() const;
    void SourcePicked(const OpenFileResult& result);
    void DestinationBrowsed(const std::string& folder);
    void ComputerBrowsed(const std::string& machine);
    WindowPickRequest WindowPick() const;
    void AfterWindowPick();
    void AfterKeystrokeEditor();

    // fldRemoteShutdown and fldFileFunction are rebuilt only when one of
    // their parts was changed here, then slots 0 to 48 are written back.
    std::optional<int> Ok();

    const RemoteShutdown& remote() const { return remote_; }
    const FileFunction& file() const { return file_; }

private:
    EventRecord& work() { return core_.WorkEvent; }
    const EventRecord& work() const { return core_.WorkEvent; }
    bool hibernateListed() const { return core_.system.gIsWin2000XP && core_.system.gHibernateAllowed; }
    bool AtRemote() const { return view_.code == TaskKind::ExitWin && view_.listPosition == kShutDownRemote; }
    void Relayout();
    void ShowBoxKeys();
    void CheckSource();
    void SetOption(std::size_t character, char digit);

    Core& core_;
    EditedEvent edited_;
    TaskEditorView view_;
    RemoteShutdown remote_;
    FileFunction file_;
    bool remoteChanged_ = false;
    bool fileChanged_ = false;
    bool ageTyped_ = false;
    std::string acceptedAge_;
    bool loadError_ = false;
};

}  // namespace tavrix
