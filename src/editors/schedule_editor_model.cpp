/*
 * Backs the schedule ("Time") editor dialog with the state and rules it needs, leaving the window
 * work to its caller. Load copies an event into a working record through edited_, splits its
 * fields into dateText_, dayCode_, two nine-character repeat tails, the watch fields and the
 * exclusion list, and fills view_; ModeChosen then shows the controls of one of the schedule
 * modes. Each click or choice updates that state, and each "…Left" method checks a box as focus
 * leaves it, refusing through the prompt service and restoring the stored value. Ok joins each
 * text with its tail, checks the window interval and writes the record back; View gives the caller
 * a copy to draw.
 */
#include "editors/schedule_editor_model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/command_line.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// Tail written when a stored spec ends in no valid tail: repeat off, count "0001", unit digit 0,
// step "01", read by the same positions ShowRepeatControls uses.
constexpr std::string_view kNoRepeatTail = "*-0001001";

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Accepts only exactly nine characters: '*', a '+' (repeat on) or '-' (off) flag, then seven
// digits.
bool IsRepeatTail(std::string_view tail) {
    if (tail.size() != 9 || tail[0] != '*' || (tail[1] != '+' && tail[1] != '-')) return false;
    for (std::size_t i = 2; i < 9; ++i)
        if (!IsDigitChar(tail[i])) return false;
    return true;
}

// "##-##-####*"
bool StartsWithDate(std::string_view s) {
    if (s.size() < 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 2 || i == 5;
        if (dash ? s[i] != '-' : !IsDigitChar(s[i])) return false;
    }
    return true;
}

// Rounds to the nearest integer and zero-pads, e.g. 7 at width 2 gives "07" and 4.6 gives "05"; a
// wider value such as 123 is kept whole.
std::string Padded(double value, int width) {
    const long long n = std::llround(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    return buf;
}

// A typed value passes its range check: numeric (when asked) and low < Val < high.
bool InRange(std::string_view text, bool numeric, double low, double high) {
    if (numeric && !IsNumeric(text)) return false;
    const double v = LeadingNumber(text);
    return v > low && v < high;
}

// Relies on ScheduleMode values being positions in ScheduleType::All.
std::string_view ModeName(ScheduleMode mode) { return ScheduleType::All[std::size_t(mode)]; }

// The date of an "mm-dd-yyyy" text.
LocalDateTime DateOfMonthDayYear(const std::string& text) {
    LocalDateTime d;
    d.month = std::atoi(text.substr(0, 2).c_str());
    d.day = std::atoi(text.substr(3, 2).c_str());
    d.year = std::atoi(text.substr(6, 4).c_str());
    if (d.month >= 1 && d.month <= 12) d.dayOfWeek = WeekdayOf(d.year, d.month, d.day);
    return d;
}

// Without a CR or LF the whole text is returned.
std::string FirstLine(std::string_view bytes) {
    const auto end = bytes.find_first_of("\r\n");
    return std::string(bytes.substr(0, end));
}

}  // namespace

// Gives 32 entries, "1st" to "31st" and then "Last" at index 31; 11, 12 and 13 take "th", so 12
// gives "12th" while 22 gives "22nd".
std::vector<std::string> DayOfMonthEntries() {
    std::vector<std::string> entries;
    for (int d = 1; d <= 31; ++d) {
        const int last = d % 10;
        const char* suffix = (d >= 11 && d <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
        entries.push_back(std::to_string(d) + suffix);
    }
    entries.emplace_back("Last");
    return entries;
}

std::vector<std::string> TwoDigitEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(Padded(i, 2));
    return entries;
}

// A unit's list index is the digit stored for it, so the watch modes allow digits 0 to 2 only and
// OneDate alone reaches digit 4, "Months".
std::vector<std::string_view> UnitEntries(ScheduleMode mode) {
    switch (mode) {
        case ScheduleMode::OnWindow:
        case ScheduleMode::FileChange: return {"Seconds", "Minutes", "Hours"};
        case ScheduleMode::MonthDay: return {"Minutes", "Hours", "Days", "Weeks"};
        case ScheduleMode::OneDate: return {"Minutes", "Hours", "Days", "Weeks", "Months"};
        default: return {"Minutes", "Hours"};
    }
}

// Only a valid tail in the last nine characters is kept; anything else yields the no-repeat tail.
std::string RepeatTailOf(std::string_view stored) {
    if (stored.size() >= 9 && IsRepeatTail(stored.substr(stored.size() - 9))) return std::string(stored.substr(stored.size() - 9));
    return std::string(kNoRepeatTail);
}

std::string FormatHashDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(value));
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    return value < 0 && text != "." ? "-" + text : text;
}

// ---- Load and the mode ----------------------------------------------------------

bool ScheduleEditorModel::Load(int eventIndex) {
    // Cleared before loading, so a record that fails to load leaves no stale exclusions behind.
    excluded_.clear();
    excludedIndex_.reset();
    if (!edited_.Load(core_, EditorDialog::Time, eventIndex)) return false;
    // While loading_ is set, ShowDays and DayBoxClicked leave dayCode_ as stored instead of
    // rewriting it from the boxes.
    loading_ = true;
    EventRecord& w = work();
    view_ = ScheduleView{};
    // Events of type "Task" cannot be given a termination time.
    view_.terminateEnabled = w[fldType] != "Task";
    view_.repeatCaption = " Repeat this " + w[fldType];
    // Each stored time goes through SelectTime, which pads a listed value to two digits in the
    // record and keeps an unlisted one as stored.
    SelectTime(fldHour, view_.hour, view_.hourText, IndexValue(w[fldHour]));
    SelectTime(fldMinute, view_.minute, view_.minuteText, IndexValue(w[fldMinute]));
    SelectTime(fldSecond, view_.second, view_.secondText, IndexValue(w[fldSecond]));
    view_.terminateText = w[fldTerminateAfter];

    const std::string& dateSpec = w[fldDateSpec];
    // Without a stored date the box starts at today, so Ok stores today unless the user changes
    // it.
    dateText_ = StartsWithDate(dateSpec) ? dateSpec.substr(0, 10) : FormatMonthDayYear(core_.svc.clock->Now());
    dateTail_ = RepeatTailOf(dateSpec);
    view_.dateText = core_.svc.format->ShortDate(DateOfMonthDayYear(dateText_));

    const std::string& type = w[fldScheduleType];
    if (type == ScheduleType::OnWindow) {
        const std::string& target = w[fldWatchTarget];
        // A target holding both '|' and '\\' has the file-watch form "path|time|size", which is no
        // window title, so it is dropped.
        if (target.find('|') != std::string::npos && target.find('\\') != std::string::npos) w[fldWatchTarget].clear();
        view_.titleText = w[fldWatchTarget];
    }

    const std::string& daySpec = w[fldDaySpec];
    // Only the first seven characters are the day code; RepeatTailOf reads the tail from the full
    // text.
    dayCode_ = daySpec.empty() ? "0000000" : daySpec.substr(0, 7);
    dayCode_.resize(7, '0');  // a short code still has a place for every day
    dayTail_ = RepeatTailOf(daySpec);

    const std::string& interval = w[fldWatchInterval];
    // The first two characters are the interval number and the last one the unit digit, e.g. "152"
    // gives number "15" and unit "2".
    watchNumber_ = interval.substr(0, 2);
    watchUnit_ = interval.empty() ? "" : interval.substr(interval.size() - 1);

    int mode = 0;
    // An unknown type keeps mode 0, and ModeChosen then writes that mode's name into the record.
    for (std::size_t i = 0; i < ScheduleType::All.size(); ++i)
        if (type == ScheduleType::All[i]) mode = int(i);
    ModeChosen(mode);

    excluded_ = SplitDateExclusions(w[fldDateExclusions]);
    loading_ = false;
    return true;
}

void ScheduleEditorModel::ModeChosen(int index) {
    // Out-of-range indexes are ignored, leaving mode and record unchanged.
    if (index < 0 || index >= int(ScheduleType::All.size())) return;
    mode_ = ScheduleMode(index);
    work()[fldScheduleType] = std::string(ModeName(mode_));
    // Indexed by mode, so there is one caption for each of the six modes that NowForDay handles.
    static constexpr std::string_view kDayCaptions[] = {"Days", "On the", "On the", "Date", "Title", "File"};
    view_.dayCaption = std::string(kDayCaptions[index]);
    ShowDays();
    if (mode_ == ScheduleMode::OnWindow) {
        const std::string& target = work()[fldWatchTarget];
        if (target.find('|') != std::string::npos && target.find('\\') != std::string::npos) work()[fldWatchTarget].clear();
    } else if (mode_ == ScheduleMode::FileChange) {
        SplitWatchTarget();
        // Re-reads the watched file, so a file that still exists gets its current time and size
        // written into the target.
        PathChanged(watchPath_);
    }
    view_.stepCaption = IsWatch() ? "Run only every" : "Run once each";
    ShowRepeatControls();
}

// In Weekly mode after loading, every nonzero day character is rewritten as '1', so a month-week
// code such as "0030000" becomes "0010000" on switching to Weekly.
void ScheduleEditorModel::ShowDays() {
    switch (mode_) {
        case ScheduleMode::Weekly:
            for (int i = 0; i < 7; ++i) {
                view_.days[std::size_t(i)] = dayCode_[std::size_t(i)] != '0';
                if (!loading_) dayCode_[std::size_t(i)] = view_.days[std::size_t(i)] ? '1' : '0';
            }
            break;
        case ScheduleMode::MonthDay: {
            // Characters 5 and 6 hold the day number, e.g. "15" gives list index 14, "15th"; an
            // unreadable or out-of-range number falls back to index 0, and DayOfMonthChosen
            // rebuilds the whole code even during loading.
            const int d = IndexValue(dayCode_.substr(5, 2)) - 1;
            DayOfMonthChosen(d > 0 && d < 32 ? d : 0);
            break;
        }
        case ScheduleMode::MonthWeek:
            // The first of the seven characters in '1'..'5' gives the weekday from its position
            // and the week from its digit, e.g. "0030000" selects weekday 2 and week index 2.
            for (int i = 0; i < 7; ++i) {
                const char c = dayCode_[std::size_t(i)];
                if (c < '1' || c > '5') continue;
                view_.weekday = i;
                view_.weekOfMonth = c - '1';
                SetMonthWeek();
                break;
            }
            break;
        default: break;
    }
}

// Splits "path|time|size"; with no '|' the path becomes empty, and with only one, time and size
// keep their earlier values.
void ScheduleEditorModel::SplitWatchTarget() {
    const std::string& target = work()[fldWatchTarget];
    const auto first = target.find('|');
    watchPath_ = first == std::string::npos ? "" : target.substr(0, first);
    if (first == std::string::npos) return;
    const auto second = target.find('|', first + 1);
    if (second == std::string::npos) return;
    watchFileTime_ = target.substr(first + 1, second - first - 1);
    watchFileLen_ = target.substr(second + 1);
}

void ScheduleEditorModel::ShowRepeatControls() {
    view_.units = UnitEntries(mode_);
    view_.unit.reset();
    // Watch modes keep their interval in the watch fields, not in a tail, and their controls are
    // always enabled.
    if (IsWatch()) {
        view_.stepText = watchNumber_;
        const int unit = IndexValue(watchUnit_);
        if (unit >= 0 && unit <= 2) UnitChosen(unit);
        view_.repeatControlsEnabled = true;
        return;
    }
    // Tail layout read here: flag at 1, repeat count at 2–5, unit digit at 6, step at 7–8.
    const std::string& tail = Tail();
    view_.repeatOn = tail[1] == '+';
    // IndexValue drops leading zeros, so "0012" shows as "12".
    view_.repeatCountText = std::to_string(IndexValue(tail.substr(2, 4)));
    view_.stepText = tail.substr(7, 2);
    const int digit = tail[6] - '0';
    const int last = int(view_.units.size()) - 1;
    // OneDate leaves an unlisted digit unselected; other modes clamp it to their last unit, e.g.
    // digit 4 in a two-unit list selects 1, and UnitChosen writes that clamped digit back into the
    // tail.
    if (mode_ == ScheduleMode::OneDate) {
        if (digit <= last) UnitChosen(digit);
    } else {
        UnitChosen(digit < last ? digit : last);
    }
    view_.repeatControlsEnabled = view_.repeatOn;
}

// Returns a copy with the mode, the global exclusions setting and the exclusions in displayable
// form added, so view_ itself never holds them.
ScheduleView ScheduleEditorModel::View() const {
    ScheduleView v = view_;
    v.mode = mode_;
    v.showExclusions = core_.editors.gShowExclusions;
    for (const auto& entry : excluded_) v.excludedShown.push_back(ShownDate(entry));
    return v;
}

// ---- Day controls -------------------------------------------------------------

void ScheduleEditorModel::DayBoxClicked(int day, bool checked) {
    if (day < 0 || day > 6) return;
    view_.days[std::size_t(day)] = checked;
    // During loading only the box changes, so the stored code is not overwritten while the view is
    // being filled.
    if (!loading_) dayCode_[std::size_t(day)] = checked ? '1' : '0';
}

void ScheduleEditorModel::DayOfMonthChosen(int index) {
    if (index < 0 || index > 31) return;
    view_.dayOfMonth = index;
    // Index 31 ("Last") passes 32 to MonthDayCode; the previous code is replaced whole.
    dayCode_ = MonthDayCode(index + 1);
}

void ScheduleEditorModel::WeekOfMonthChosen(int index) {
    if (index < 0 || index >= int(kWeekOfMonthEntries.size())) return;
    view_.weekOfMonth = index;
    SetMonthWeek();
}

void ScheduleEditorModel::WeekdayChosen(int index) {
    if (index < 0 || index >= int(kWeekdayEntries.size())) return;
    view_.weekday = index;
    SetMonthWeek();
}

// Only a week and a weekday together name a day: until both lists have a
// selection the day code stays as it is.
void ScheduleEditorModel::SetMonthWeek() {
    if (!view_.weekOfMonth || !view_.weekday) return;
    // Both stored values are one-based, so list indexes are raised by one.
    dayCode_ = MonthWeekCode(MonthWeek{*view_.weekOfMonth + 1, *view_.weekday + 1});
}

// ---- Boxes and their checks ---------------------------------------------------------

void ScheduleEditorModel::Refuse(std::string_view message) {
    // With no prompt service a refusal shows nothing, but callers still restore the old value.
    if (!core_.svc.prompt) return;
    PromptRequest box;
    box.text = std::string(message);
    box.title = std::string(kApplicationTitle);
    core_.svc.prompt->Ask(box);
}

bool ScheduleEditorModel::DateLeft() {
    // An untouched box keeps the stored date and passes.
    if (typedDate_.empty()) return true;
    // Without a readDate_ parser every typed date is refused.
    if (const auto d = readDate_ ? readDate_(typedDate_) : std::nullopt) {
        dateText_ = FormatMonthDayYear(*d);
        // The box shows the date it will store, in the one short form.
        view_.dateText = core_.svc.format->ShortDate(DateOfMonthDayYear(dateText_));
        // typedDate_ is kept equal to the shown text, so leaving the box again reparses the same
        // date.
        typedDate_ = view_.dateText;
        return true;
    }
    Refuse("Invalid Date.  Please enter a different date.");
    // On failure the box goes back to the last accepted date, so dateText_ never holds an unparsed
    // entry.
    view_.dateText = core_.svc.format->ShortDate(DateOfMonthDayYear(dateText_));
    typedDate_ = view_.dateText;
    return false;
}

void ScheduleEditorModel::TitleChanged(std::string_view text) {
    view_.titleText = text;
    // The title is stored as typed, with no check.
    work()[fldWatchTarget] = std::string(text);
}

void ScheduleEditorModel::PathChanged(std::string_view text) {
    view_.pathText = text;
    const std::string joined = JoinPath(PathPart(text), FilePart(text));
    WatchedFileState state;
    // The path is the first of three "|"-joined parts; one holding a "|" is
    // never stored (no file is named so).
    view_.pathFound =
        !text.empty() && !HoldsPartSeparator(text) && files_.Exists(joined) && files_.Read(joined, state);
    // An unfound path updates only the box; the stored target keeps the last file that was found.
    if (!view_.pathFound) return;
    watchPath_ = joined;
    watchFileTime_ = state.timeText;
    watchFileLen_ = std::to_string(state.size);
    work()[fldWatchTarget] = watchPath_ + "|" + watchFileTime_ + "|" + watchFileLen_;
}

void ScheduleEditorModel::SelectTime(Field field, std::optional<int>& selection, std::string& text, int index) {
    const int count = field == fldHour ? 24 : 60;
    if (index < 0 || index >= count) {
        // A stored value the list cannot select is shown as it is and kept.
        selection.reset();
        // Nothing is written in this case, so the record keeps the stored value.
        text = work()[field];
        return;
    }
    selection = index;
    text = Padded(index, 2);
    work()[field] = text;
}

namespace {

// Takes only exactly two digits below count: "07" gives 7, while "7" or "60" for minutes gives no
// selection.
std::optional<int> EntryReading(std::string_view text, int count) {
    if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text[1])))
        return std::nullopt;
    const int value = (text[0] - '0') * 10 + (text[1] - '0');
    return value < count ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// Typing only updates the view; the record changes when HourLeft accepts the text.
void ScheduleEditorModel::HourTyped(std::string_view text) {
    view_.hourText = text;
    view_.hour = EntryReading(text, 24);
}
void ScheduleEditorModel::MinuteTyped(std::string_view text) {
    view_.minuteText = text;
    view_.minute = EntryReading(text, 60);
}
void ScheduleEditorModel::SecondTyped(std::string_view text) {
    view_.secondText = text;
    view_.second = EntryReading(text, 60);
}

void ScheduleEditorModel::HourChosen(int index) { SelectTime(fldHour, view_.hour, view_.hourText, index); }
void ScheduleEditorModel::MinuteChosen(int index) { SelectTime(fldMinute, view_.minute, view_.minuteText, index); }
void ScheduleEditorModel::SecondChosen(int index) { SelectTime(fldSecond, view_.second, view_.secondText, index); }

bool ScheduleEditorModel::TimeLeft(Field field, std::optional<int>& selection, std::string& text, int limit,
                                   std::string_view message) {
    // The typed text is stored as entered, unpadded, and is not checked as numeric; failure
    // restores the last stored value through SelectTime.
    if (InRange(text, false, -1, limit)) {
        work()[field] = text;
        return true;
    }
    Refuse(message);
    SelectTime(field, selection, text, IndexValue(work()[field]));
    return false;
}

bool ScheduleEditorModel::HourLeft() {
    return TimeLeft(fldHour, view_.hour, view_.hourText, 24,
                    "Sorry, I only understand standard EARTH time in\nmilitary form. Hour must be between 0 and 23.");
}
bool ScheduleEditorModel::MinuteLeft() {
    return TimeLeft(fldMinute, view_.minute, view_.minuteText, 60, "Minute must be between 0 and 59");
}
bool ScheduleEditorModel::SecondLeft() {
    return TimeLeft(fldSecond, view_.second, view_.secondText, 60, "Second must be between 0 and 59");
}

bool ScheduleEditorModel::TerminateLeft() {
    // Accepts 0 through 1440 minutes, with 0 included, unlike the repeat count.
    if (IsNumeric(view_.terminateText) && LeadingNumber(view_.terminateText) >= 0 &&
        LeadingNumber(view_.terminateText) < 1441) {
        work()[fldTerminateAfter] = view_.terminateText;
        return true;
    }
    Refuse("Termination time must be a number of minutes from 0 to 1440");
    view_.terminateText = work()[fldTerminateAfter];
    return false;
}

void ScheduleEditorModel::RepeatChecked(bool checked) {
    // Watch modes have no repeat flag; the call is ignored.
    if (IsWatch()) return;
    view_.repeatOn = checked;
    Tail()[1] = checked ? '+' : '-';
    view_.repeatControlsEnabled = checked;
}

bool ScheduleEditorModel::RepeatCountLeft() {
    if (IsWatch()) return true;
    std::string& tail = Tail();
    // Exclusive bounds give 1 to 1440 for whole numbers; the count is stored four digits wide,
    // e.g. "12" becomes "0012" at positions 2–5.
    if (InRange(view_.repeatCountText, true, 0, 1441)) {
        tail.replace(2, 4, Padded(LeadingNumber(view_.repeatCountText), 4));
        return true;
    }
    Refuse("Repetition must be a number from 1 to 1440");
    view_.repeatCountText = std::to_string(IndexValue(tail.substr(2, 4)));
    return false;
}

void ScheduleEditorModel::StepTyped(std::string_view text) {
    view_.stepText = text;
    // In watch modes the typed number is taken at once, and StepLeft or Ok checks it later.
    if (IsWatch()) watchNumber_ = text;
}

bool ScheduleEditorModel::WatchNumberAccepted(std::string_view text) const {
    return InRange(text, true, 0, WatchLimit());
}

bool ScheduleEditorModel::StepLeft() {
    if (!IsWatch()) {
        std::string& tail = Tail();
        // Steps 1 to 59 are stored two digits wide at positions 7–8.
        if (InRange(view_.stepText, true, 0, 60)) {
            tail.replace(7, 2, Padded(LeadingNumber(view_.stepText), 2));
            return true;
        }
        Refuse("Interval must be a number from 1 to 59");
        view_.stepText = tail.substr(7, 2);
        return false;
    }
    bool accepted = WatchNumberAccepted(watchNumber_);
    if (accepted) {
        watchNumber_ = Padded(LeadingNumber(watchNumber_), 2);
    } else {
        Refuse("Interval must be a number from 1 to " + std::to_string(WatchLimit() - 1));
        // A refused watch number is replaced by the largest allowed value, and that value is still
        // written to the interval field below.
        watchNumber_ = std::to_string(WatchLimit() - 1);
    }
    view_.stepText = watchNumber_;
    work()[fldWatchInterval] = watchNumber_ + watchUnit_;
    return accepted;
}

void ScheduleEditorModel::UnitChosen(int index) {
    if (index < 0 || index >= int(view_.units.size())) return;
    view_.unit = index;
    // The list index becomes the stored unit digit, e.g. index 2 gives '2'.
    const char digit = char('0' + index);
    if (IsWatch()) {
        watchUnit_ = std::string(1, digit);
        work()[fldWatchInterval] = watchNumber_ + watchUnit_;
    } else {
        Tail()[6] = digit;
    }
}

// ---- Now ---------------------------------------------------------------------

NowAction ScheduleEditorModel::NowForDay() {
    const LocalDateTime now = core_.svc.clock->Now();
    switch (mode_) {
        case ScheduleMode::Weekly:
            // Checks only today's box and clears the other six.
            for (int i = 0; i < 7; ++i) DayBoxClicked(i, i == now.dayOfWeek);
            return NowAction::Done;
        case ScheduleMode::MonthDay: DayOfMonthChosen(now.day - 1); return NowAction::Done;
        case ScheduleMode::MonthWeek:
            WeekOfMonthChosen(WeekOfMonth(now.day) - 1);
            WeekdayChosen(now.dayOfWeek);
            return NowAction::Done;
        // Only the box text is set here; dateText_ changes when DateLeft parses it, after the
        // caller moves focus to the box.
        case ScheduleMode::OneDate:
            view_.dateText = core_.svc.format->ShortDate(now);
            typedDate_ = view_.dateText;
            return NowAction::FocusDate;
        // The watch modes cannot be filled here; the caller is asked to let the user pick a window
        // or file.
        case ScheduleMode::OnWindow: return NowAction::PickWindow;
        case ScheduleMode::FileChange: return NowAction::PickFile;
    }
    return NowAction::Done;
}

void ScheduleEditorModel::NowForTime() {
    const LocalDateTime now = core_.svc.clock->Now();
    // Each part goes through SelectTime, so the current time is written into the record at once.
    HourChosen(now.hour);
    MinuteChosen(now.minute);
    SecondChosen(now.second);
}

FilePickRequest ScheduleEditorModel::WatchFilePick() const {
    FilePickRequest r;
    r.filter = FilterPairs({{"All files", "*.*"}});
    r.initialFolder = PathPart(watchPath_);
    r.fileName = FilePart(watchPath_);
    r.defaultExtension = "*.*";
    r.title = "Select file to watch";
    r.flags = kOpenDialogFlags;
    return r;
}

void ScheduleEditorModel::WatchFilePicked(const OpenFileResult& result) {
    std::string title = result.fileTitle;
    // The pick goes through PathChanged, so the file's time and size are read the same way as for
    // a typed path.
    PathChanged(JoinPath(PathPart(result.path), TrimAtNull(title)));
}

// ---- Media length --------------------------------------------------------------

std::optional<std::vector<std::string>> ScheduleEditorModel::MediaLengthCommands() const {
    std::string file = work()[fldCmdLine];
    if (file.empty()) return std::nullopt;
    // A quoted path still names its file's kind.
    std::string_view bare = file;
    while (!bare.empty() && bare.back() == '"') bare.remove_suffix(1);
    const std::string ext = FileExtension(bare);
    std::string device;
    if (ext == "mp3" || ext == "mpg" || ext == "wmv" || ext == "mov") device = " MPEGVideo ";
    else if (ext == "wav") device = " waveaudio ";
    else if (ext == "avi") device = " avivideo ";
    else if (ext == "mid") device = " Sequencer ";
    else return std::nullopt;
    // A path with a space is wrapped in quotes, adding only the quote that is missing.
    if (file.find(' ') != std::string::npos) {
        if (file.front() != '"') file.insert(0, 1, '"');
        if (file.back() != '"' || file.size() == 1) file += '"';
    }
    // Four commands in order: open the file under the alias tName, switch to milliseconds, ask its
    // length, close it; an empty command line or unlisted extension gives none.
    return std::vector<std::string>{"open " + file + " type" + device + "alias tName",
                                    "set tName time format milliseconds", "status tName length", "close tName"};
}

bool ScheduleEditorModel::MediaLengthAnswered(std::string_view answer) {
    // The answer is milliseconds; 150000 gives 2.5 minutes, shown as "2.5".
    const float minutes = float(LeadingNumber(answer)) / 1000.0f / 60.0f;
    // A zero or unreadable length leaves the termination box unchanged.
    if (minutes == 0.0f) return false;
    view_.terminateText = FormatHashDecimals(minutes);
    return true;
}

// ---- Excluded dates ----------------------------------------------------------------

std::string ScheduleEditorModel::ShownDate(const std::string& entry) const {
    const auto d = readDate_ ? readDate_(entry) : std::nullopt;
    // An entry the parser cannot read is shown as stored.
    return d ? core_.svc.format->LongDate(*d) : entry;
}

ScheduleEditorModel::InputRequest ScheduleEditorModel::AddDateQuestion() const {
    return {"Type the exact date you want to exclude this event from running on (in any valid date format)",
            "Exlude Date", FormatMonthDayYear(core_.svc.clock->Now())};
}

void ScheduleEditorModel::AddExcludedDate(std::string_view answer) {
    // An empty answer adds nothing and raises no message.
    if (answer.empty()) return;
    const auto d = readDate_ ? readDate_(answer) : std::nullopt;
    if (!d) return Refuse("Not a valid date");
    // Stored in long-date form, so the same date typed in two formats is found as a duplicate.
    const std::string text = core_.svc.format->LongDate(*d);
    for (const auto& entry : excluded_)
        if (entry == text) return Refuse("Date already exists in list");
    excluded_.push_back(text);
}

void ScheduleEditorModel::DeleteExcludedDate() {
    // Needs a selection inside the list; anything else is refused.
    if (!excludedIndex_ || *excludedIndex_ < 0 || std::size_t(*excludedIndex_) >= excluded_.size())
        return Refuse("Nothing selected to remove");
    excluded_.erase(excluded_.begin() + *excludedIndex_);
    excludedIndex_.reset();
}

FilePickRequest ScheduleEditorModel::ExclusionFilePick(bool save) const {
    FilePickRequest r;
    r.filter = FilterPairs({{"Tavrix date exclusion file", "*.ede;*.txt"}});
    r.defaultExtension = "*.ede";
    r.initialFolder = core_.settings.DateExFilePath;
    r.fileName = core_.settings.DateExFileName;
    r.title = save ? "Save date exclusion file" : "Open date exclusion file";
    r.flags = save ? kSaveDialogFlags : kOpenDialogFlags;
    r.save = save;
    return r;
}

void ScheduleEditorModel::ExclusionFileSaved(const OpenFileResult& chosen) {
    std::string title = chosen.fileTitle;
    // The chosen folder and name are remembered even when there is nothing to save.
    core_.settings.DateExFilePath = PathPart(chosen.path);
    core_.settings.DateExFileName = TrimAtNull(title);
    // An empty list writes no file.
    if (excluded_.empty()) return;
    core_.svc.fs->WriteAtomically(core_.settings.DateExFilePath + core_.settings.DateExFileName,
                                  JoinDateExclusions(excluded_) + "\r\n");
}

void ScheduleEditorModel::ExclusionFileOpened(const OpenFileResult& chosen) {
    std::string title = chosen.fileTitle;
    core_.settings.DateExFilePath = PathPart(chosen.path);
    core_.settings.DateExFileName = TrimAtNull(title);
    std::string bytes;
    // A failed read leaves the list unchanged; only the first line of the file is used.
    if (core_.svc.fs->ReadAll(core_.settings.DateExFilePath + core_.settings.DateExFileName, bytes).failed()) return;
    ReplaceExcluded(FirstLine(bytes));
}

void ScheduleEditorModel::ReplaceExcluded(std::string_view line) {
    // A line without a '+' leaves the list unchanged.
    if (line.find('+') == std::string_view::npos) return;
    excluded_ = SplitDateExclusions(line);
    excludedIndex_.reset();
}

// ---- OK ---------------------------------------------------------------------------

bool ScheduleEditorModel::Ok() {
    EventRecord& w = work();
    // Each spec is rebuilt from its ten- or seven-character text and its nine-character tail, and
    // both are written even when the check below refuses.
    w[fldDateSpec] = dateText_ + dateTail_;
    w[fldDaySpec] = dayCode_ + dayTail_;
    // Only the window-watch mode checks its interval here; a refusal keeps the dialog open, and
    // the corrected number is not written to the record.
    if (mode_ == ScheduleMode::OnWindow && !WatchNumberAccepted(watchNumber_)) {
        Refuse("Interval must be a number from 1 to " + std::to_string(WatchLimit() - 1));
        watchNumber_ = std::to_string(WatchLimit() - 1);
        view_.stepText = watchNumber_;
        return false;
    }
    w[fldDateExclusions] = JoinDateExclusions(excluded_);
    // The record reaches the event table only through this write-back, after the exclusions are
    // joined into one field.
    edited_.WriteBack(core_, EditorDialog::Time);
    return true;
}

}  // namespace tavrix
