/*
 * Splits keystroke lists into items, sorts each into a special item or keys to type, expands date
 * variables, character codes and file commands, and sends keys through a KeystrokeTyper.
 * TypeKeystrokeList drives the walk: for each item from SplitKeystrokeList it checks for exit,
 * pauses for the separator, asks the typer's checks (typing lists only), then acts on what
 * ClassifyKeystrokeItem decided. Typed items go through ExpandKeystrokeItem inside TypeItem, so
 * file commands run at the moment their item is reached. The run's checks are shared state:
 * {NOVERIFYW} and {NOVERIFYP} switch them off, and every later check and send sees the change, as
 * does the caller.
 */
#include "engine/keystroke_list.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/core_state.h"
#include "core/calendar.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

// Dates outside these years cannot be written; such a variable stays as typed
// and the sender then refuses it.
constexpr int kFirstYear = 100;
// AddMonths and AddDays return nothing for a result outside kFirstYear..kLastYear, so such a date
// variable is never replaced by a date.
constexpr int kLastYear = 9999;
// The characters a file name cannot hold (the backslash separates folders).
constexpr std::string_view kBadNameChars = "/:*?<>|\"";
// Returned with "Bad file name or number" when a rename or copy target fails NameIsValid.
constexpr long kErrBadFileName = 52;

// substr clamps to the text's length, so a text shorter than head simply compares unequal.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
// True for an empty text; MovedDate relies on this, so "{CDATE +D}" has an empty count, reads as 0
// and yields today's date.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// Strips blanks only; tabs and other white space stay.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Zero-pads to width without cutting: Digits(7, 2) gives "07", Digits(2024, 2) gives "2024".
std::string Digits(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// The classic text of a number: no trailing zeros, no decimal point for a whole one.
std::string NumberText(double value) {
    // %.15g drops trailing zeros: 2.0 gives "2", 0.50 gives "0.5".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// "{WAIT", a blank, anything, "}" - on text already in the case to compare.
bool IsWaitItem(std::string_view text) { return StartsWith(text, "{WAIT ") && EndsWith(text, "}"); }

// Passes the text between "{WAIT" and the closing "}", leading blank included, to LeadingNumber:
// "{WAIT 2}" gives " 2".
double WaitSecondsOf(std::string_view item) { return LeadingNumber(item.substr(5, item.size() - 6)); }

// "{WAITWINDOW ", a title, a blank, two digits, M or S, "}".
std::optional<KeystrokeItemAction> WaitWindowOf(std::string_view item, std::string_view upper) {
    constexpr std::string_view kHead = "{WAITWINDOW ";
    constexpr std::size_t kTail = 5;  // " ##U}"
    // The shape is checked on the upper-case copy while the title is cut from item, so the title
    // keeps the case it was typed in.
    if (!StartsWith(upper, kHead) || upper.size() < kHead.size() + kTail) return std::nullopt;
    const std::string_view tail = upper.substr(upper.size() - kTail);
    if (tail[0] != ' ' || !AllDigits(tail.substr(1, 2)) || (tail[3] != 'M' && tail[3] != 'S') || tail[4] != '}')
        return std::nullopt;
    KeystrokeItemAction a;
    a.form = KeystrokeItemForm::WaitWindow;
    a.windowTitle = std::string(item.substr(kHead.size(), item.size() - kHead.size() - kTail));
    // Two digits times 60 for M, times 1 for S: "{WAITWINDOW Notepad 05M}" gives title "Notepad"
    // and 300 seconds; the largest limit is 99M, 5940 seconds.
    a.windowLimitSeconds = ((tail[1] - '0') * 10 + (tail[2] - '0')) * (tail[3] == 'M' ? 60 : 1);
    return a;
}

// ---- Dates -----------------------------------------------------------------

LocalDateTime WithWeekday(LocalDateTime t) {
    t.dayOfWeek = WeekdayOf(t.year, t.month, t.day);
    return t;
}

std::optional<LocalDateTime> AddMonths(LocalDateTime t, long long months) {
    // Months counted from year 0, so "Jan 31" plus one month is total = year*12 + 0 + 1, which
    // becomes February; the day is then clamped, giving the 28th or 29th.
    const long long total = (long long)t.year * 12 + (t.month - 1) + months;
    // The bound check keeps total positive, so the division and remainder below never see a
    // negative value.
    if (total < (long long)kFirstYear * 12 || total > (long long)kLastYear * 12 + 11) return std::nullopt;
    t.year = int(total / 12);
    t.month = int(total % 12) + 1;
    t.day = std::min(t.day, DaysInMonth(t.year, t.month));
    return WithWeekday(t);
}

std::optional<LocalDateTime> AddDays(const LocalDateTime& t, long long days) {
    // Far beyond any writable year; keeps the serial arithmetic from overflowing.
    if (days > 4000000 || days < -4000000) return std::nullopt;
    // Moves by whole days in seconds through the local serial, then carries the millisecond over
    // from t.
    LocalDateTime moved = FromLocalSerial(LocalSerial(t) + days * kSecondsPerDay);
    if (moved.year < kFirstYear || moved.year > kLastYear) return std::nullopt;
    moved.millisecond = t.millisecond;
    return moved;
}

// "{CDATE " sign count unit "}": the date moved, or nothing when the item is
// not of that form or the date cannot be written.
std::optional<LocalDateTime> MovedDate(std::string_view upper, const LocalDateTime& now) {
    constexpr std::string_view kHead = "{CDATE ";
    if (!StartsWith(upper, kHead) || !EndsWith(upper, "}")) return std::nullopt;
    const std::string_view body = upper.substr(kHead.size(), upper.size() - kHead.size() - 1);
    if (body.size() < 2 || (body.front() != '+' && body.front() != '-')) return std::nullopt;
    // The count is trimmed, so "{CDATE + 3 D}" counts 3 days; at most nine digits keeps n, and n
    // times 12, well inside long long.
    const std::string_view count = Trim(body.substr(1, body.size() - 2));
    if (!AllDigits(count) || count.size() > 9) return std::nullopt;
    long long n = 0;
    for (char c : count) n = n * 10 + (c - '0');
    if (body.front() == '-') n = -n;
    switch (body.back()) {
        case 'D': return AddDays(now, n);
        case 'W': return AddDays(now, n * 7);
        case 'M': return AddMonths(now, n);
        case 'Q': return AddMonths(now, n * 3);
        case 'Y': return AddMonths(now, n * 12);
        default: return std::nullopt;
    }
}

std::optional<std::string> DateVariable(Core& core, std::string_view upper) {
    const LocalDateTime now = core.svc.clock->Now();
    const DateTimeFormat& format = *core.svc.format;
    // The exact "{CDATE}" is tested before the moved form, which needs a sign after "{CDATE ".
    if (upper == "{CDATE}") return format.ShortDate(now);
    if (const auto moved = MovedDate(upper, now)) return format.ShortDate(*moved);
    if (upper == "{CYEAR}") return Digits(now.year, 4);
    if (upper == "{CMONTH}") return Digits(now.month, 2);
    if (upper == "{CDAYM}") return Digits(now.day, 2);
    // The first three letters of the day's name for today's weekday.
    if (upper == "{CDAYW}") return DayName(WeekdayOf(now.year, now.month, now.day) + 1).substr(0, 3);
    if (upper == "{CTIME}") return format.TimeText(now);
    if (upper == "{CHOUR}") return Digits(now.hour, 2);
    if (upper == "{CMIN}") return Digits(now.minute, 2);
    if (upper == "{CSEC}") return Digits(now.second, 2);
    return std::nullopt;
}

// The key reference's way of writing the Clear key (keypad 5 with Num Lock off).
constexpr std::string_view kClearKeyItem = "{12}";

// "{" one to three digits "}" naming a character 1..255.
std::optional<char> CharacterCode(std::string_view item) {
    // Size 3 to 5 allows one to three digits; "{0}" and "{256}" fall outside 1..255 and are typed
    // as notation instead.
    if (item.size() < 3 || item.size() > 5 || item.front() != '{' || item.back() != '}') return std::nullopt;
    const std::string_view digits = item.substr(1, item.size() - 2);
    if (!AllDigits(digits)) return std::nullopt;
    int code = 0;
    for (char c : digits) code = code * 10 + (c - '0');
    if (code < 1 || code > 255) return std::nullopt;
    return char(static_cast<unsigned char>(code));
}

// ---- File commands ---------------------------------------------------------

enum class FileVerb { Trash, Kill, Rename, Copy };

struct FileCommand {
    FileVerb verb;
    std::string file;
    std::string target;  // Rename, Copy
};

std::optional<FileCommand> FileCommandOf(std::string_view item, std::string_view upper) {
    struct Form {
        std::string_view head;
        FileVerb verb;
        bool hasTarget;
    };
    static constexpr Form kForms[] = {
        {"{TRASH ", FileVerb::Trash, false},
        {"{KILL ", FileVerb::Kill, false},
        {"{REN ", FileVerb::Rename, true},
        {"{COPY ", FileVerb::Copy, true},
    };
    // The head is matched on upper but the body is cut from item, so paths keep their case.
    if (!EndsWith(upper, "}")) return std::nullopt;
    for (const Form& form : kForms) {
        if (!StartsWith(upper, form.head)) continue;
        const std::size_t start = form.head.size();
        const std::string_view body = item.substr(start, item.size() - start - 1);
        if (!form.hasTarget) return FileCommand{form.verb, std::string(Trim(body)), {}};
        // " AS " is sought in upper case, so "as" in any case separates; the first occurrence
        // splits, and a REN or COPY without one is not a file command and gets typed as text.
        // "{REN c:\a.txt as b.txt}" gives file "c:\a.txt", target "b.txt".
        const std::size_t as = upper.substr(start, body.size()).find(" AS ");
        if (as == std::string_view::npos) return std::nullopt;
        return FileCommand{form.verb, std::string(Trim(body.substr(0, as))), std::string(Trim(body.substr(as + 4)))};
    }
    return std::nullopt;
}

std::string_view VerbText(FileVerb verb) {
    switch (verb) {
        case FileVerb::Trash: return "trash";
        case FileVerb::Kill: return "kill";
        case FileVerb::Rename: return "rename";
        default: return "copy";
    }
}

bool NameIsValid(std::string_view path) {
    // Only the name part from FilePart is tested, so the folder part's characters are not checked
    // here.
    const std::string name = FilePart(path);
    if (name.empty()) return false;
    return name.find_first_of(kBadNameChars) == std::string::npos;
}

// A bare name stays beside the file, and a folder receives it under its own
// name, instead of landing in whatever folder happens to be current.
std::string TargetPath(FileSystem& fs, const FileCommand& c) {
    // An existing folder as target receives the file under its own name: target "D:\bak" becomes
    // JoinPath("D:\bak", "a.txt").
    if (DirExists(fs, c.target)) return JoinPath(c.target, FilePart(c.file));
    if (PathPart(c.target).empty()) return PathPart(c.file) + c.target;
    return c.target;
}

ErrorInfo RunFileCommand(Core& core, RecycleBin& recycleBin, const FileCommand& c) {
    FileSystem& fs = *core.svc.fs;
    const int index = core.scheduler.gRunIndex;
    // Wildcards and other characters no file name holds never name a file here.
    if (!NameIsValid(c.file) || !FileExists(fs, c.file)) {
        WriteLog(core, index, "Can't " + std::string(VerbText(c.verb)) + " " + c.file + " (does not exist)", kLogError);
        return {};
    }
    switch (c.verb) {
        case FileVerb::Trash:
            WriteLog(core, index, "Send " + c.file + " to recycle bin", kLogInfo);
            return recycleBin.Recycle(c.file);
        case FileVerb::Kill:
            WriteLog(core, index, "Kill file: " + c.file, kLogInfo);
            return fs.Remove(c.file);
        case FileVerb::Rename:
        case FileVerb::Copy: {
            const bool rename = c.verb == FileVerb::Rename;
            WriteLog(core, index, (rename ? "Rename file " : "Copy file ") + c.file + " to " + c.target, kLogInfo);
            // The target is validated after the log line, so a rename with a bad target is logged
            // before it fails with 52.
            if (!NameIsValid(c.target)) return MakeError(kErrBadFileName, "Bad file name or number");
            const std::string target = TargetPath(fs, c);
            return rename ? fs.Rename(c.file, target) : fs.CopyFileTo(c.file, target);
        }
    }
    return {};
}

ItemCheck Check(const KeystrokeListRun& run, KeystrokeTyper& typer) {
    // Close-keys lists skip the typer's checks and always go on.
    return run.kind == KeystrokeListKind::Typing ? typer.CheckBeforeItem(run.checks) : ItemCheck::Go;
}

void Info(Core& core, std::string_view text) { WriteLog(core, core.scheduler.gRunIndex, text, kLogInfo); }

// The {WAITWINDOW} wait: one look a second, limit + 1 looks in all.
KeystrokeListResult WaitForWindow(Core& core, const KeystrokeItemAction& a, KeystrokeTyper& typer) {
    Info(core, "Wait for window \"" + a.windowTitle + "\"");
    // Counter runs 0..limit with a one-second wait between looks: for "05S" that is six looks and
    // five waits; exiting is noticed only after a failed look.
    for (int counter = 0;; ++counter) {
        if (typer.WindowLikeExists(a.windowTitle)) {
            Info(core, "Found Window \"" + a.windowTitle + "\"");
            return KeystrokeListResult::Done;
        }
        if (core.gExiting) return KeystrokeListResult::Exiting;
        if (counter >= a.windowLimitSeconds) break;
        typer.WaitOneSecond();
    }
    Info(core, "Window \"" + a.windowTitle + "\" not found - exiting");
    return KeystrokeListResult::WindowNotFound;
}

// False when the typer refused the keys: the list stops there.
bool TypeItem(Core& core, RecycleBin& recycleBin, const std::string& item, const KeystrokeListRun& run,
              KeystrokeTyper& typer) {
    const bool logged = run.kind == KeystrokeListKind::Typing;
    // kExpandAndRun means a file command is carried out here, as the list reaches it.
    const KeystrokeExpansion keys = ExpandKeystrokeItem(core, recycleBin, item, kExpandAndRun);
    if (keys.error.failed()) {
        typer.ReportError(keys.error);
        // A failed expansion is reported and the list goes on: true means "keep going", not
        // success.
        return true;
    }
    // A successful file command or an empty item leaves no text, so ReadyToType is not asked and
    // nothing is logged as sent.
    if (keys.text.empty()) return true;
    if (!typer.ReadyToType(run.checks)) return false;
    if (logged) Info(core, "Send: " + MaskedForLog(keys.text, keys.literal) + " to \"" + typer.ForegroundTitle() + "\"");
    // A failed send is reported but does not stop the list; only a refusal from ReadyToType does.
    if (ErrorInfo e = typer.Send(keys); e.failed()) typer.ReportError(e);
    return true;
}

}  // namespace

bool HasKeystrokeSeparator(std::string_view list) { return list.find_first_of(",;") != std::string_view::npos; }

double SeparatorPause(char separator, KeystrokeListKind kind) {
    // ";" pauses 10 seconds in both kinds; "," pauses 0.1 second in typing lists and 1 second in
    // close-keys lists.
    if (separator == ';') return 10.0;
    return kind == KeystrokeListKind::Typing ? 0.1 : 1.0;
}

std::vector<KeystrokeItem> SplitKeystrokeList(std::string_view list, KeystrokeListKind kind) {
    std::vector<KeystrokeItem> items;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = list.find_first_of(",;", start);
        // Text after the last separator is dropped: "a,,b" gives items "a" and "", and "b" is
        // lost.
        if (end == std::string_view::npos) break;
        items.push_back({std::string(list.substr(start, end - start)), list[end], SeparatorPause(list[end], kind)});
        start = end + 1;
    }
    return items;
}

KeystrokeItemAction ClassifyKeystrokeItem(std::string_view item, KeystrokeListKind kind) {
    KeystrokeItemAction a;
    if (kind == KeystrokeListKind::CloseKeys) {
        // The item is compared as it stands, so only "{WAIT " written in upper case is a wait
        // here; anything else stays Typed.
        if (IsWaitItem(item)) {
            a.form = KeystrokeItemForm::Wait;
            a.waitSeconds = WaitSecondsOf(item);
        }
        return a;
    }
    const std::string upper = UpperCaseAscii(item);
    if (upper == "{NOVERIFYW}") {
        a.form = KeystrokeItemForm::NoVerifyWindow;
    } else if (upper == "{NOVERIFYP}") {
        a.form = KeystrokeItemForm::NoVerifyProgram;
    } else if (IsWaitItem(upper)) {
        a.form = KeystrokeItemForm::Wait;
        a.waitSeconds = WaitSecondsOf(upper);
    } else if (auto waitWindow = WaitWindowOf(item, upper)) {
        a = std::move(*waitWindow);
    } else if (item.empty()) {
        a.form = KeystrokeItemForm::Nothing;
    }
    return a;
}

std::string WaitLogText(double seconds) {
    // Singular up to 1: WaitLogText(0.5) gives "Wait 0.5 second", WaitLogText(2) gives "Wait 2
    // seconds".
    return "Wait " + NumberText(seconds) + " second" + (seconds <= 1 ? "" : "s");
}

KeystrokeChecks ChecksFromIgnoreErrors(std::string_view ignoreErrors) {
    // Bounded to the int32 range so the cast cannot overflow; any value but 1, 2 or 3 leaves both
    // checks on.
    const int value = int(LeadingNumberIn(ignoreErrors, kInt32Least, kInt32Most));
    KeystrokeChecks checks;
    checks.windowCheckOff = value == 1 || value == 3;
    checks.programCheckOff = value == 2 || value == 3;
    return checks;
}

std::string ChecksOffLogText(const KeystrokeChecks& checks) {
    std::string_view which;
    if (checks.windowCheckOff && checks.programCheckOff) which = "Window and program";
    else if (checks.windowCheckOff) which = "Window";
    else if (checks.programCheckOff) which = "Program";
    else return "";
    return std::string(which) + " error checking is OFF!";
}

KeystrokeExpansion ExpandKeystrokeItem(Core& core, RecycleBin& recycleBin, std::string_view item, int mode) {
    KeystrokeExpansion out;
    const std::string upper = UpperCaseAscii(item);
    // Order matters: date variables first, then "{12}" ahead of CharacterCode, which would
    // otherwise turn it into character 12.
    if (auto text = DateVariable(core, upper)) {
        out.text = std::move(*text);
        out.literal = true;
    } else if (item == kClearKeyItem) {
        // Read as a character code it would be a form feed, which the keyboard
        // can only make as Ctrl+L; the key reference promises keypad 5.
        out.text = "{CLEAR}";
    } else if (auto code = CharacterCode(item)) {
        out.text.assign(1, *code);
        out.literal = true;
    } else if (auto command = FileCommandOf(item, upper)) {
        // In any other mode a file command is neither run nor typed; its text stays empty.
        if (mode == kExpandAndRun) out.error = RunFileCommand(core, recycleBin, *command);
    } else {
        // Anything else goes on unchanged, to be read as send-keys notation.
        out.text = std::string(item);
    }
    return out;
}

ErrorInfo KeyEventsOf(const KeystrokeExpansion& expansion, KeyEvents& events) {
    if (expansion.literal) {
        events = LiteralText(expansion.text);
        return {};
    }
    return ParseSendKeys(expansion.text, events);
}

KeystrokeListResult TypeKeystrokeList(Core& core, RecycleBin& recycleBin, std::string_view list,
                                      KeystrokeListRun& run, KeystrokeTyper& typer) {
    // A list without separators gets no pause, no per-item check and no expansion: ReadyToType is
    // asked once and the text is sent as notation.
    if (!HasKeystrokeSeparator(list)) {
        if (list.empty()) return KeystrokeListResult::Done;
        if (!typer.ReadyToType(run.checks)) return KeystrokeListResult::WindowLost;
        // The title is read before sending, since the keys may change the window in front.
        const std::string title = run.kind == KeystrokeListKind::Typing ? typer.ForegroundTitle() : std::string();
        KeystrokeExpansion whole;
        whole.text = std::string(list);
        if (ErrorInfo e = typer.Send(whole); e.failed()) typer.ReportError(e);
        if (run.kind == KeystrokeListKind::Typing) Info(core, "Send: " + MaskedForLog(whole.text, false) + " to " + title);
        return KeystrokeListResult::Done;
    }

    for (const KeystrokeItem& item : SplitKeystrokeList(list, run.kind)) {
        // Exit is tested before and after the pause, since a pause can last ten seconds or more.
        if (core.gExiting) return KeystrokeListResult::Exiting;
        const KeystrokeItemAction a = ClassifyKeystrokeItem(item.text, run.kind);
        // A close-keys wait stands in for its separator's pause.
        if (!(run.kind == KeystrokeListKind::CloseKeys && a.form == KeystrokeItemForm::Wait))
            typer.Pause(item.pauseSeconds);
        if (core.gExiting) return KeystrokeListResult::Exiting;
        // Special items pass through the check too, after their pause.
        switch (Check(run, typer)) {
            case ItemCheck::Go: break;
            case ItemCheck::EndRun: return KeystrokeListResult::ProgramEnded;
            case ItemCheck::StopKeys: return KeystrokeListResult::WindowLost;
        }

        switch (a.form) {
            case KeystrokeItemForm::Nothing: break;
            case KeystrokeItemForm::NoVerifyWindow:
                if (!run.checks.windowCheckOff) Info(core, "!!WINDOW CHECKING OFF!!");
                // Stays off for the rest of the list; run is shared with the caller, which sees
                // the change after return. The log line appears only when the check was still on.
                run.checks.windowCheckOff = true;
                break;
            case KeystrokeItemForm::NoVerifyProgram:
                // Tasks have no program, so {NOVERIFYP} is ignored without a log line.
                if (!run.programItems) break;
                if (!run.checks.programCheckOff) Info(core, "!!PROGRAM CHECKING OFF!!");
                run.checks.programCheckOff = true;
                break;
            case KeystrokeItemForm::Wait:
                Info(core, WaitLogText(a.waitSeconds));
                typer.Pause(a.waitSeconds);
                break;
            case KeystrokeItemForm::WaitWindow:
                // WindowNotFound or Exiting from the wait ends the whole list.
                if (auto r = WaitForWindow(core, a, typer); r != KeystrokeListResult::Done) return r;
                break;
            case KeystrokeItemForm::Typed:
                if (!TypeItem(core, recycleBin, item.text, run, typer)) return KeystrokeListResult::WindowLost;
                break;
        }
    }
    return KeystrokeListResult::Done;
}

}  // namespace tavrix
