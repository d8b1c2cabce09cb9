#pragma once
// frmTime without its window: the schedule of an event of any kind as the
// dialog's controls show it, what each control event stores in WorkEvent, the
// typed-value checks, the excluded dates and their file, and OK. The dialog
// only moves texts between this and its controls.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/schedule_probes.h"
#include "core/prompt.h"
#include "editors/window_list.h"
#include "editors/work_event.h"

namespace tavrix {

enum class ScheduleMode : int { Weekly = 0, MonthDay, MonthWeek, OneDate, OnWindow, FileChange };

inline constexpr std::array<std::string_view, 5> kWeekOfMonthEntries = {"First", "2nd", "3rd", "4th", "Last"};
inline constexpr std::array<std::string_view, 7> kWeekdayEntries = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                                    "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 7> kDayBoxCaptions = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
// "1st" ... "31st", then "Last".
std::vector<std::string> DayOfMonthEntries();
// "00".."23" or "00".."59".
std::vector<std::string> TwoDigitEntries(int count);
// The unit list Combo10 offers in the mode.
std::vector<std::string_view> UnitEntries(ScheduleMode mode);

// The last 9 characters when they read "*", a sign and seven digits;
// otherwise "*-0001001" (no repetition, one run, every minute).
std::string RepeatTailOf(std::string_view stored);

// "###.##": no leading zero, at most two decimals, the point always written.
std::string FormatHashDecimals(double value);

// Reads a typed date as the system does (IsDate/CDate); empty when it is none.
using DateReader = std::function<std::optional<LocalDateTime>(std::string_view)>;

// What the controls show.
struct ScheduleView {
    ScheduleMode mode = ScheduleMode::Weekly;
    std::string dayCaption;    // Panel3D5
    std::string stepCaption;   // Panel3D23: "Run once each" / "Run only every"
    std::string repeatCaption; // Check3D2: " Repeat this " & the kind
    std::string hourText, minuteText, secondText;
    std::optional<int> hour, minute, second;  // list selections
    std::string terminateText;
    bool terminateEnabled = true;  // a task has no close timer
    std::array<bool, 7> days{};
    int dayOfMonth = 0;
    std::optional<int> weekOfMonth, weekday;
    std::string dateText;    // Text7(0)
    std::string titleText;   // Text7(1)
    std::string pathText;    // Text7(2)
    bool pathFound = false;  // black when found, red otherwise
    bool repeatOn = false;
    std::string repeatCountText;  // Text8
    std::string stepText;         // Text9
    std::vector<std::string_view> units;
    std::optional<int> unit;
    bool repeatControlsEnabled = false;  // Text8, Text9, Combo10
    std::vector<std::string> excludedShown;  // List1, each in the long date form
    bool showExclusions = false;
};

// What a double-click of the day caption asks the dialog to do next.
enum class NowAction { Done, FocusDate, PickWindow, PickFile };

class ScheduleEditorModel {
public:
    ScheduleEditorModel(Core& core, FileProbe& files, DateReader readDate)
        : core_(core), files_(files), readDate_(std::move(readDate)) {}

    // Load for the event (slots 3 to 50 into WorkEvent). False when there is
    // no such event.
    bool Load(int eventIndex);
    ScheduleView View() const;
    ScheduleMode mode() const { return mode_; }
    bool loading() const { return loading_; }

    void ModeChosen(int index);
    void DayBoxClicked(int day, bool checked);
    void DayOfMonthChosen(int index);
    // Either list of Month Week; the other keeps its selection.
    void WeekOfMonthChosen(int index);
    void WeekdayChosen(int index);

    void DateTyped(std::string_view text) { typedDate_ = text; }
    // Text7(0) LostFocus; false when refused (message shown, old date put back).
    bool DateLeft();
    void TitleChanged(std::string_view text);
    // Text7(2) Change: the file check.
    void PathChanged(std::string_view text);

    // Time lists: a click stores the entry, LostFocus checks the typed text.
    void HourChosen(int index);
    void MinuteChosen(int index);
    void SecondChosen(int index);
    // A typed text selects the entry that reads the same, else none, so the
    // list shows what was typed once it is taken.
    void HourTyped(std::string_view text);
    void MinuteTyped(std::string_view text);
    void SecondTyped(std::string_view text);
    bool HourLeft();
    bool MinuteLeft();
    bool SecondLeft();

    void TerminateTyped(std::string_view text) { view_.terminateText = text; }
    bool TerminateLeft();
    void RepeatChecked(bool checked);
    void RepeatCountTyped(std::string_view text) { view_.repeatCountText = text; }
    bool RepeatCountLeft();
    void StepTyped(std::string_view text);
    bool StepLeft();
    void UnitChosen(int index);

    // Ctrl+N and the captions' double-clicks.
    NowAction NowForDay();
    void NowForTime();

    // The window picker of the title box.
    // The picker opens on this field's own title, not an earlier pick's.
    WindowPickRequest WindowPick() const { return {WindowPickField::WatchTarget, work()[fldWatchTarget]}; }
    void AfterWindowPick() { view_.titleText = work()[fldWatchTarget]; }
    // The file chooser of the path box.
    FilePickRequest WatchFilePick() const;
    void WatchFilePicked(const OpenFileResult& result);

    // "Terminate after " double-click: the MCI commands that ask for the
    // media file's length, or none when the event opens no media file.
    std::optional<std::vector<std::string>> MediaLengthCommands() const;
    // The length answer in milliseconds; true when it filled Text4 (the
    // dialog then puts the focus there).
    bool MediaLengthAnswered(std::string_view answer);

    // Excluded dates.
    void ToggleExclusions() { core_.editors.gShowExclusions = !core_.editors.gShowExclusions; }
    void ExcludedClicked(int index) { excludedIndex_ = index; }
    struct InputRequest {
        std::string prompt, title, defaultAnswer;
    };
    InputRequest AddDateQuestion() const;
    void AddExcludedDate(std::string_view answer);
    void DeleteExcludedDate();
    const std::vector<std::string>& excludedDates() const { return excluded_; }
    FilePickRequest ExclusionFilePick(bool save) const;
    // SaveExDates and LoadExDates after their dialog's OK.
    void ExclusionFileSaved(const OpenFileResult& chosen);
    void ExclusionFileOpened(const OpenFileResult& chosen);

    // OK; false when the On Window interval is refused and the dialog stays.
    bool Ok();

private:
    EventRecord& work() { return core_.WorkEvent; }
    const EventRecord& work() const { return core_.WorkEvent; }
    bool IsWatch() const { return mode_ == ScheduleMode::OnWindow || mode_ == ScheduleMode::FileChange; }
    std::string& Tail() { return mode_ == ScheduleMode::OneDate ? dateTail_ : dayTail_; }
    const std::string& Tail() const { return mode_ == ScheduleMode::OneDate ? dateTail_ : dayTail_; }
    void Refuse(std::string_view message);
    void ShowDays();
    void ShowRepeatControls();
    void SplitWatchTarget();
    void SelectTime(Field field, std::optional<int>& selection, std::string& text, int index);
    bool TimeLeft(Field field, std::optional<int>& selection, std::string& text, int limit, std::string_view message);
    int WatchLimit() const { return watchUnit_ == "2" ? 24 : 60; }
    bool WatchNumberAccepted(std::string_view text) const;
    void SetMonthWeek();
    std::string ShownDate(const std::string& entry) const;
    void ReplaceExcluded(std::string_view line);

    Core& core_;
    EditedEvent edited_;
    FileProbe& files_;
    DateReader readDate_;
    ScheduleMode mode_ = ScheduleMode::Weekly;
    ScheduleView view_;
    std::string dayCode_ = "0000000", dayTail_, dateText_, dateTail_, typedDate_;
    std::string watchNumber_, watchUnit_, watchPath_, watchFileTime_, watchFileLen_;
    std::vector<std::string> excluded_;
    std::optional<int> excludedIndex_;
    bool loading_ = false;
};

}  // namespace tavrix
