#pragma once
// frmMacro and frmEList without their windows: the step list as a list of
// steps (read and written through the one step codec of the event table), the
// two conditions laid out by their kind, and the event chooser's rules.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/event_table.h"
#include "editors/work_event.h"

namespace tavrix {

// ---- The conditions ----------------------------------------------------------

enum class ConditionLayout { Text, Amount, FileAndText, ExitCode, Nothing };
// Which field of its condition a kind's value box edits.
enum class ConditionValue { Title, File, Amount, ExitCode, None };

struct ConditionKind {
    std::string_view caption;       // the kind list's entry
    std::string_view valueCaption;  // Label2
    ConditionLayout layout;
    ConditionValue value;
    int helpTopic;  // 0: none
    int minimum = 0, maximum = 0, smallStep = 0, largeStep = 0;  // the amount layout's scroll bar
};

// Condition 0 is "Only run if:", condition 1 "Cancel if:".
inline constexpr int kRunIf = 0;
inline constexpr int kCancelIf = 1;

// The kind list of a condition, in list order (the stored code is the
// position).
const std::vector<ConditionKind>& ConditionKinds(int condition);

inline constexpr std::array<std::string_view, 2> kAmountComparisons = {"At Least", "At Most"};
inline constexpr std::array<std::string_view, 2> kExitComparisons = {"Equal to", "! Equal to"};

// The fields a condition keeps its parts in.
struct ConditionFields {
    int on;          // fldWaveOn / fldTask
    int kind;        // fldStyle / fldTaskMode
    int comparison;  // fldMessage / fldKillKeys
    int amount;      // fldKeyDelay / fldReloadDelay
    int title;       // fldKillTitle / fldTaskWindow
    int file;        // fldReloadFile / fldWaveFile
    int folder;      // fldReloadDir / fldWaveDir
    int search;      // fldProgramDir / fldProgram
    std::string_view onValue, offValue;
};
const ConditionFields& FieldsOf(int condition);

// What a condition's row shows.
struct ConditionView {
    bool on = false;
    std::optional<int> kind;  // none: the stored code names no entry
    ConditionLayout layout = ConditionLayout::Nothing;
    std::string_view valueCaption;
    int helpTopic = 0;
    std::string value;   // Text2
    std::string search;  // Text4
    std::array<std::string_view, 2> comparisons = kAmountComparisons;
    int comparison = 0;
    int minimum = 0, maximum = 0, smallStep = 0, largeStep = 0;
    int scroll = 0;  // the amount the scroll bar stands at
};

// ---- The step list -------------------------------------------------------------

enum class StepRowKind { Event, Delay, Placeholder };

// One row of the list: the step as the list stores it (a loaded step keeps
// its exact text, so a step the editor cannot read goes back unchanged).
struct StepRow {
    std::string step;
};

// What a row stands for in the table as it is now.
StepRowKind KindOfRow(const Core& core, const StepRow& row);
// The row's text: the event's name, "Delay 05 seconds", or for a step that
// names no event of the table "(missing event 17)" / "(unreadable step)".
std::string StepRowText(const Core& core, const StepRow& row);
// The description line under the list (and under frmEList's list).
std::string EventDescription(const EventRecord& event);
std::string StepRowDescription(const Core& core, const StepRow& row);

// frmEList's outcomes.
struct DelayCheck {
    std::optional<std::string> step;  // "D05M"
    std::string error;                // the message when refused
};
// The delay box's number and the unit ("M" minutes, anything else seconds).
DelayCheck CheckDelay(std::string_view number, std::string_view unit);
inline constexpr std::string_view kDelayRangeMessage = "Please choose a number from 1 to 99";
inline constexpr std::string_view kMultiInMultiMessage =
    "Sorry, but I can't run a multi from another multi.  This\ncould cause a cascading chain reaction of events.";
inline constexpr std::string_view kMultiInMultiTitle = "Bad Idea";
// Whether the event may become a step: in the table and not a multi-event.
bool CanBeStep(const Core& core, int eventIndex);

class MultiEditorModel {
public:
    explicit MultiEditorModel(Core& core) : core_(core) {}

    // Loads the event into WorkEvent and the rows; every failing step passes
    // silently. False when there is no such event.
    bool Load(int eventIndex);
    const CommonFrameView& frame() const { return frame_; }
    const ConditionView& condition(int c) const { return conditions_[std::size_t(c)]; }
    bool noTimer() const { return noTimer_; }

    void NameChanged(std::string_view text);
    void NoTimerClicked(bool checked);
    void LogLevelChosen(int index);

    // ---- Conditions ----
    void ConditionClicked(int c, bool checked);
    void KindChosen(int c, int index);
    void ComparisonChosen(int c, int index);
    // A change of the value box; the text the box must show instead, when the
    // amount was out of range. An empty amount waits for ValueLeft.
    std::optional<std::string> ValueChanged(int c, std::string_view text);
    // Leaving the value box: an empty amount becomes its minimum.
    std::optional<std::string> ValueLeft(int c, std::string_view text);
    void SearchChanged(int c, std::string_view text);
    // The scroll bar moved to this amount (clamped); the box's new text.
    std::string Scrolled(int c, int amount);
    // What the value box's double-click opens.
    bool PicksWindow(int c) const;
    bool PicksFile(int c) const;
    FilePickRequest FilePick(int c) const;
    void FilePicked(int c, const OpenFileResult& result);
    // The window picker wrote the title field.
    void WindowPicked(int c);

    // ---- Steps ----
    const std::vector<StepRow>& rows() const { return rows_; }
    std::optional<int> selected() const { return selected_; }
    void Select(std::optional<int> row);
    // A row for the event below the selected one (at the top when none is
    // selected), selected. False when the event cannot be a step (checked
    // again here: the table may have changed while the chooser was open).
    bool AddEvent(int eventIndex);
    // A delay step "D##S" or "D##M"; false for anything else.
    bool AddDelay(std::string_view step);
    void Remove();
    void MoveUp();
    void MoveDown();
    bool UpEnabled() const;
    bool DownEnabled() const;

    // fldKeystrokes rebuilt from the rows (kept as loaded when the list was
    // not edited), slots 0 to 50 written back.
    std::optional<int> Ok();

private:
    EventRecord& work() { return core_.WorkEvent; }
    const EventRecord& work() const { return core_.WorkEvent; }
    const ConditionKind* KindOf(int c) const;
    void LayOut(int c);
    void SelectComparison(int c);
    void StoreFile(const ConditionFields& f, const std::string& text);
    int Clamped(int c, long amount) const;
    void Insert(std::string step);

    Core& core_;
    EditedEvent edited_;
    CommonFrameView frame_;
    std::array<ConditionView, 2> conditions_;
    bool noTimer_ = false;
    std::vector<StepRow> rows_;
    std::optional<int> selected_;
    bool stepsEdited_ = false;
};

// frmEList: the chooser of an event or a delay.
class EventChooserModel {
public:
    explicit EventChooserModel(Core& core) : core_(core) {}
    // The names of every event in table order; no event chosen yet.
    std::vector<std::string> Rows() const;
    void Click(int row);
    std::optional<int> choice() const { return choice_; }
    std::string Description() const;
    // The unit list's entry for the kept unit: 1 Minutes for "M", else 0.
    int UnitEntry() const;
    void UnitChosen(int entry);

private:
    Core& core_;
    std::optional<int> choice_;
};

}  // namespace tavrix
