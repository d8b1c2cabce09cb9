/*
 * Lays out the event list and prints it on a PageSurface, as one summary row or one detail block
 * per event. PrintList holds the table lock, takes either the whole table or the selected row, and
 * runs a ListPrinter inside a try block. That block turns cancellation, printer failures and other
 * exceptions into a PrintOutcome, aborts an open document and shows a prompt on failure.
 * ListPrinter turns each Line of column-tagged Cells into rows of placed text through Layout,
 * wrapping each item under its own column, and DrawRows breaks pages with a repeated header. The
 * helpers before it render event fields as text, using lookup tables and fields split at "|".
 */
#include "mainwin/print_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/error_model.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/schedule_description.h"
#include "engine/multi_event.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// One item of a printed line: its text starts at a column (7 = right-aligned
// at the right margin).
struct Cell {
    // Values outside 1 to 7 are clamped into 1 to 6 by Layout.
    int column;
    std::string text;
};
using Line = std::vector<Cell>;

// A label at column 1 and its value at column 2, which wraps under itself.
Line Labelled(std::string label, std::string value) { return {{1, std::move(label)}, {2, std::move(value)}}; }

// substr clamps, so a text shorter than length comes back whole.
std::string Cut(std::string_view text, std::size_t length) { return std::string(text.substr(0, length)); }
std::string OrWhenEmpty(const std::string& text, std::string_view fallback) {
    return text.empty() ? std::string(fallback) : text;
}

// The name a code has in a table; "Unknown" for a code outside it.
struct Named {
    std::string_view code;
    std::string_view name;
};
// The search is linear and exact, so the first matching code wins and " 1" does not match "1".
template <std::size_t N>
std::string NameOf(const std::array<Named, N>& table, std::string_view code) {
    for (const Named& n : table)
        if (n.code == code) return std::string(n.name);
    return "Unknown";
}

constexpr std::array<Named, 5> kLaunchStyles = {
    {{"1", "Normal"}, {"2", "Minimized"}, {"3", "Maximized"}, {"7", "Background"}, {"0", "Invisisble"}}};
constexpr std::array<Named, 8> kAlarmStyles = {{{"1", "Simple"},
                                                 {"2", "Flashing"},
                                                 {"3", "Loop Wave"},
                                                 {"7", "Flash/Loop Wave"},
                                                 {"0", "Always On Top"},
                                                 {"4", "OnTop/Flash"},
                                                 {"5", "OnTop/Loop Wave"},
                                                 {"6", "OnTop/Flash/Loop"}}};
constexpr std::array<Named, 3> kReplaceNames = {{{"0", "Never"}, {"1", "If newer"}, {"2", "Always"}}};
constexpr std::array<Named, 3> kCompressionNames = {{{"0", "None"}, {"1", "Minimum"}, {"2", "Maximum"}}};
// This table is indexed by the single digit 0 to 5 stored in fldAskTime; see AskText.
constexpr std::array<std::string_view, 6> kAskSeconds = {"5", "10", "15", "30", "45", "60"};

// An index past the end gives an empty string, which NameOf then turns into "Unknown".
std::string CharAt(const std::string& text, std::size_t i) { return i < text.size() ? text.substr(i, 1) : ""; }

// The parts of a value cut at "|"; missing parts are empty, and the last
// part keeps whatever follows its bar.
std::vector<std::string> SplitBars(const std::string& value, std::size_t parts) {
    // The result always has exactly parts entries, so callers may index up to parts-1 without
    // checking.
    std::vector<std::string> out(parts);
    std::size_t start = 0;
    // Because start may equal the size, a value ending in "|" gives an empty next part: "a|" cut
    // into 3 gives "a", "", "".
    for (std::size_t i = 0; i < parts && start <= value.size(); ++i) {
        // For example, "a|b|c|d" cut into 3 gives "a", "b" and "c|d".
        const std::size_t bar = i + 1 == parts ? std::string::npos : value.find('|', start);
        if (bar == std::string::npos) {
            out[i] = value.substr(start);
            break;
        }
        out[i] = value.substr(start, bar - start);
        start = bar + 1;
    }
    return out;
}

struct InetFields {
    std::string EmailAddress, HttpUrl, FtpServer, LocalFile, FtpDir, DownloadDir;
};

// fldInetParams in the order the transfers store it; the user and password
// parts are never printed and so never read. The FTP folder is printed as the
// editor shows it, not in its stored escapes.
InetFields SplitInetFields(const EventRecord& e) {
    // Nine parts are read; parts 3, 4 and 8 are not used here.
    const std::vector<std::string> p = SplitBars(e[fldInetParams], 9);
    return InetFields{p[0], p[1], p[2], p[5], UnescapeFtpNamePart(p[6]), p[7]};
}

// The name of the event a step runs; "?" when the step names no event of the
// table.
std::string StepText(const Core& core, const std::string& step) {
    // A delay step prints the two characters after its first one as the count, in minutes for unit
    // 'M' and in seconds for any other unit.
    const std::optional<MultiStep> parsed = ParseStep(step);
    if (parsed && parsed->isDelay)
        return "Delay " + step.substr(1, 2) + (parsed->delayUnit == 'M' ? " minutes" : " seconds");
    // An unparsable step and an index the table does not hold both print "?", still followed by
    // the raw step in brackets.
    const bool known = parsed && core.EventTable.Holds(parsed->eventIndex);
    return (known ? core.EventTable[std::size_t(parsed->eventIndex)][fldDescription].str() : std::string("?")) + " (" +
           step + ")";
}

std::string StepList(const Core& core, const EventRecord& e) {
    // rfind at position 0 is a prefix test; a keystroke field without kStepListPrefix prints
    // "Nothing".
    if (e[fldKeystrokes].rfind(kStepListPrefix, 0) != 0) return "Nothing";
    std::string text;
    for (const std::string& step : MacroSteps(e[fldKeystrokes])) text += StepText(core, step) + ", ";
    // This drops the trailing ", " separator; an empty step list stays empty.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

std::string MeasureText(std::string_view what, const std::string& comparison, const std::string& amount) {
    // Comparison "1" reads "at most" and any other value reads "at least"; ("Disk Free", "1",
    // "500") gives "Disk Free at most 500 MB ".
    return std::string(what) + " at " + (comparison == "1" ? "most" : "least") + " " + amount + " MB ";
}

// "contains" names the text searched for, except where the two program fields
// name an existing file.
std::string ContainsText(const Core& core, const EventRecord& e, const std::string& file, const std::string& text) {
    std::string line = "File " + file + " contains ";
    // Without a file system service the file is not looked for, and the searched text is printed.
    const bool programFile = core.svc.fs && FileExists(*core.svc.fs, e[fldProgramDir] + e[fldProgram]);
    if (!programFile) line += text;
    return line;
}

// Where a condition keeps its window (or URL), file, text, comparison and
// amount; the run-if and cancel-if conditions keep them apart.
struct ConditionFields {
    Field window, file, text, comparison, amount;
};

int ConditionCode(const std::string& text) {
    int code = -1;
    // Only the whole string as an integer counts, with an optional leading minus; "3x", " 3" and
    // "" all give -1.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    return ec == std::errc() && end == text.data() + text.size() ? code : -1;
}

// kind in the run-if numbering; the cancel-if codes 1 to 10 are these plus one.
std::string ConditionText(const Core& core, const EventRecord& e, int kind, const ConditionFields& f) {
    switch (kind) {
        case 0: return "Window " + e[f.window] + " exists";
        case 1: return "File " + e[f.file] + " exists";
        case 2: return ContainsText(core, e, e[f.file], e[f.text]);
        case 3: return MeasureText("Phys Memory", e[f.comparison], e[f.amount]);
        case 4: return MeasureText("Virt Memory", e[f.comparison], e[f.amount]);
        case 5: return MeasureText("Disk Free", e[f.comparison], e[f.amount]);
        case 6: return "Window not Exist " + e[f.window];
        case 7: return "File not Exist " + e[f.file];
        case 8: return "Http connect OK " + e[f.window];
        case 9: return "Http connect Fail " + e[f.window];
        default: return "Unknown condition";
    }
}

std::string RunIfText(const Core& core, const EventRecord& e) {
    if (e[fldWaveOn] != "T") return "Condition not enabled";
    // Run-if takes its code from fldStyle. A code that does not parse gives -1 and so "Unknown
    // condition".
    return ConditionText(core, e, ConditionCode(e[fldStyle]),
                         {fldKillTitle, fldReloadFile, fldProgramDir, fldMessage, fldKeyDelay});
}

std::string CancelIfText(const Core& core, const EventRecord& e) {
    if (e[fldTask] != TaskCode::MultiCancelOn) return "Condition not enabled";
    // Codes 0 and 11 have their own texts. Codes 1 to 10 shift down by one into the run-if
    // numbering, and any other code falls to "Unknown condition"; code 3 becomes kind 2, the
    // "contains" text, and code 12 becomes 11, which is unknown.
    const int code = ConditionCode(e[fldTaskMode]);
    if (code == 0) return "Event Error";
    if (code == 11) return std::string("App Exit Status ") + (e[fldKillKeys] == "1" ? "not " : "") + e[fldReloadDelay];
    return ConditionText(core, e, code < 1 ? -1 : code - 1,
                         {fldTaskWindow, fldWaveFile, fldProgram, fldKillKeys, fldReloadDelay});
}

struct FileOperation {
    std::string name;
    std::string description;
};

FileOperation FileOperationOf(const EventRecord& e) {
    // An unknown operation code gives an empty description, which KindLines then leaves out.
    const std::vector<std::string> p = SplitBars(e[fldFileFunction], 5);
    const std::string& op = p[0];
    const std::string& source = p[1];
    if (op == "0") return {"Copy File", "Copy " + source + " to " + p[3]};
    if (op == "1") return {"Rename File", "Rename " + source + " to " + p[2]};
    if (op == "2") return {"Recycle File", "Send " + source + " to recycle bin"};
    if (op == "3") return {"Delete File", "Delete " + source};
    if (op == "4") return {"Move File", "Move " + source + " to " + p[3]};
    return {"Unknown", ""};
}

std::string AskText(const EventRecord& e) {
    if (e[fldAsk] != "T") return "Ask: No";
    std::string seconds = "?";
    const std::string& code = e[fldAskTime];
    // Only a single digit from 0 to 5 indexes kAskSeconds; "3" shows 30s, and anything else shows
    // "?".
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '5') seconds = std::string(kAskSeconds[code[0] - '0']);
    // fldAskChoice "0" prints yes, and any other value prints no.
    return std::string("Ask: Yes, choose ") + (e[fldAskChoice] == "0" ? "yes" : "no") + " in " + seconds + "s";
}

std::string SummaryTarget(const EventRecord& e) {
    const std::string& type = e[fldType];
    if (type == EventType::Event) return OrWhenEmpty(e[fldProgram], "None");
    if (type == EventType::Task) return OrWhenEmpty(e[fldTaskWindow], "None");
    if (type == EventType::Inet) return OrWhenEmpty(e[fldInetFunction], "None");
    return "n/a";
}

std::vector<Line> KindLines(const Core& core, const EventRecord& e) {
    std::vector<Line> lines;
    const std::string& type = e[fldType];
    if (type == EventType::Event) {
        if (!e[fldProgram].empty()) {
            Line program = Labelled("Program: ", e[fldProgramDir] + e[fldProgram]);
            // State joins the program's row at column 5, so Layout may move it along or under a
            // long path.
            program.push_back({5, "State: " + NameOf(kLaunchStyles, e[fldStyle])});
            lines.push_back(std::move(program));
        }
        if (!e[fldCmdLine].empty()) lines.push_back(Labelled("Cmd: ", e[fldCmdLine]));
        if (!e[fldWorkDir].empty()) lines.push_back(Labelled("Wk Dir: ", e[fldWorkDir]));
        if (!e[fldKeystrokes].empty()) lines.push_back(Labelled("Keys: ", e[fldKeystrokes]));
    } else if (type == EventType::Task) {
        const std::string& task = e[fldTask];
        Line first = Labelled("Task: ", task);
        const FileOperation op = FileOperationOf(e);
        if (task == TaskCode::SendKey)
            first.push_back({4, "Window: " + e[fldTaskWindow]});
        else if (task == TaskCode::RunCPLA)
            first.push_back({4, "CP Applet: " + e[fldTaskMode]});
        else if (task == TaskCode::FileOPT)
            first.push_back({4, "Function: " + op.name});
        else
            first.push_back({4, "Exit Mode: " + e[fldTaskMode]});
        lines.push_back(std::move(first));
        if (task == TaskCode::SendKey || task == TaskCode::RunCPLA) lines.push_back(Labelled("Keys: ", e[fldKeystrokes]));
        // A file operation adds its description on a line of its own; an unknown operation adds
        // nothing.
        if (task == TaskCode::FileOPT && !op.description.empty()) lines.push_back({{1, op.description}});
    } else if (type == EventType::Alarm) {
        Line style = Labelled("Style: ", NameOf(kAlarmStyles, e[fldStyle]));
        // A wave is named only when it is enabled and its file field is not empty.
        const bool wave = e[fldWaveOn] == "T" && !e[fldWaveFile].empty();
        style.push_back({4, "Wave: " + (wave ? e[fldWaveFile].str() : std::string("None"))});
        lines.push_back(std::move(style));
        lines.push_back(Labelled("Message: ", e[fldMessage]));
    } else if (type == EventType::Backup) {
        lines.push_back({{1, "Source: " + OrWhenEmpty(e[fldProgramDir], "Not Set")}});
        const bool neither = e[fldProgramDir].empty() && e[fldWorkDir].empty();
        // When neither source nor destination is set, the destination item moves to column 3.
        lines.push_back({{neither ? 3 : 1, "Destination: " + e[fldWorkDir]}});
        const std::string& options = e[fldOptions];
        // Replace and compression come from the first two characters of fldOptions; a missing
        // character prints "Unknown".
        lines.push_back({{1, std::string("Recurse: ") + (e[fldWaveOn] == "T" ? "True" : "False")},
                         {4, "Replace: " + NameOf(kReplaceNames, CharAt(options, 0))},
                         {5, "Compression: " + NameOf(kCompressionNames, CharAt(options, 1))}});
    } else if (type == EventType::Inet) {
        const InetFields p = SplitInetFields(e);
        const std::string& function = e[fldInetFunction];
        const bool mail = function == InetFunction::SendEmail;
        const bool upload = function == InetFunction::FtpUpload;
        const bool ftpDown = function == InetFunction::FtpDownload;
        const bool httpDown = function == InetFunction::HttpDownload;
        Line first{{1, "Function: " + function}};
        if (mail) first.push_back({4, "Address: " + p.EmailAddress});
        if (upload || ftpDown) first.push_back({4, "Ftp server: " + p.FtpServer});
        if (httpDown) first.push_back({4, "File URL: " + p.HttpUrl});
        lines.push_back(std::move(first));
        Line second;
        if (mail || upload) second.push_back({1, "File: " + OrWhenEmpty(p.LocalFile, "none")});
        if (ftpDown || httpDown) second.push_back({1, "Download to: " + OrWhenEmpty(p.DownloadDir, "none")});
        if (mail)
            second.push_back({4, "Message: " + OrWhenEmpty(e[fldMailText], "none")});
        else if (upload || ftpDown)
            second.push_back({4, "Ftp dir: " + p.FtpDir});
        else
            second.push_back({4, "NA"});
        lines.push_back(std::move(second));
    } else if (type == EventType::Multi) {
        lines.push_back(Labelled("Runs: ", StepList(core, e)));
        lines.push_back(Labelled("Run if: ", RunIfText(core, e)));
        lines.push_back(Labelled("Cancel if: ", CancelIfText(core, e)));
    }
    return lines;
}

// Raised by the layout when Cancel has cleared the printing flag.
struct PrintCancelled {};

class ListPrinter {
public:
    ListPrinter(Core& core, const PrintRequest& request, const PrintHooks& hooks, PageSurface& surface)
        : core_(core), request_(request), hooks_(hooks), s_(surface) {}

    void Run(int first, int last, const std::string& typeWord, bool& documentOpen) {
        const std::string dataFile = FilePart(core_.settings.DataFileName);
        header_ = std::string(kApplicationTitle) + " " + typeWord + " of " + dataFile;
        s_.StartDocument(header_);
        // documentOpen is set right after StartDocument, so PrintList aborts the document if
        // anything later throws; it is cleared only after EndDocument.
        documentOpen = true;
        s_.StartPage();
        page_ = 1;
        area_ = s_.Area();
        PageSetUp();
        ComputeColumns();
        CheckPrinting();
        TitleBlock(typeWord + " of " + dataFile);
        for (int i = first; i <= last; ++i) {
            CheckPrinting();
            // The pumps at each page may have changed the table.
            if (!core_.EventTable.Holds(i)) break;
            // Each event needs room for five lines before it starts; otherwise it begins on a new
            // page.
            if (y_ + 5 * s_.LineHeight() > Bottom()) NewPage();
            // The record is a copy, so it stays the same while pumps at page breaks change the
            // table.
            const EventRecord e = core_.EventTable[std::size_t(i)];
            if (request_.detail)
                DetailBlock(i, e);
            else
                Emit({{1, std::to_string(i)},
                      {2, e[fldDescription]},
                      {3, e[fldType]},
                      {4, Cut(SummaryTarget(e), 25)},
                      {5, Cut(DescribeSchedule(e, core_.svc.format), 28)},
                      {6, e[fldEnable]}},
                     true);
        }
        CheckPrinting();
        s_.EndPage();
        s_.EndDocument();
        documentOpen = false;
    }

private:
    struct Placed {
        double x;
        std::string text;
    };
    using Row = std::vector<Placed>;

    // Half a unit at the bottom and a fifth at the right stay free, in the units of the surface's
    // printable area.
    double Bottom() const { return area_.top + area_.height - 0.5; }
    double RightEdge() const { return area_.left + area_.width - 0.2; }

    void CheckPrinting() const {
        // A missing flag pointer counts as cancelled, the same as in PrintList.
        if (!hooks_.printing || !*hooks_.printing) throw PrintCancelled{};
    }

    void Font(int points, bool bold) {
        points_ = points;
        bold_ = bold;
        s_.SetFont(points, bold);
    }

    // Every page starts 0.5 below the top, in 9-point regular type with pen 2, and then lets the
    // message pump run, where Cancel can be pressed.
    void PageSetUp() {
        Font(9, false);
        pen_ = 2;
        y_ = area_.top + 0.5;
        if (hooks_.pump) hooks_.pump();
    }

    void ComputeColumns() {
        // Columns share the width less one unit in steps of 8%, 22.5%, 10%, 25% and 27.5%, leaving
        // 7.5% after column 6; a width of 8 gives w 7 and puts column 2 at left + 0.5 + 0.56.
        const double w = area_.width - 1;
        col_[1] = area_.left + 0.5;
        col_[2] = col_[1] + w * 0.08;
        col_[3] = col_[2] + w * 0.225;
        col_[4] = col_[3] + w * 0.1;
        col_[5] = col_[4] + w * 0.25;
        col_[6] = col_[5] + w * 0.275;
    }

    void Rule() { s_.DrawRule(area_.left + 0.5, area_.left + area_.width - 0.5, y_, pen_); }
    void Blank() { y_ += s_.LineHeight(); }

    // A new page begins with its header; the line that found it follows in
    // its own font.
    void NewPage() {
        // The caller's font is saved first because PageSetUp and the header change it.
        const int points = points_;
        const bool bold = bold_;
        s_.EndPage();
        s_.StartPage();
        ++page_;
        PageSetUp();
        CheckPrinting();
        y_ += 0.05;
        Rule();
        // points_ is 9 here after PageSetUp, so the header prints in 9-point bold.
        Font(points_, true);
        // mayBreak is false, so drawing the header can never call NewPage again.
        DrawRows(Layout({{1, header_ + " (pg " + std::to_string(page_) + ")"}}), false);
        Font(points_, false);
        y_ += 0.05;
        Rule();
        y_ += 0.05;
        Font(points, bold);
    }

    // Pieces of a text that fit the width, cut between characters; only a
    // piece without any break wider than the whole column needs this.
    std::vector<std::string> FitPieces(const std::string& piece, double room) {
        std::vector<std::string> out;
        std::string rest = piece;
        // Each pass takes the longest prefix that fits, and always at least one character even
        // when that character alone is too wide, so rest always gets shorter. With room for four
        // characters, "abcdefghij" gives "abcd", "efgh" and "ij".
        while (!rest.empty() && s_.TextWidth(rest) > room) {
            std::size_t n = 1;
            while (n < rest.size() && s_.TextWidth(std::string_view(rest).substr(0, n + 1)) <= room) ++n;
            out.push_back(rest.substr(0, n));
            rest.erase(0, n);
        }
        if (!rest.empty()) out.push_back(rest);
        return out;
    }

    // The rows a line takes: every item starts on the first; a value that
    // does not fit wraps under its own column. Kept apart (every line but the headers),
    // no item's text meets another's: an item whose column the text before it
    // has reached starts a blank after that text, and once an item has
    // wrapped, the items after it start on the rows below it, so wrapped rows
    // never share a row with another item's text.
    std::vector<Row> Layout(const Line& line, bool keepApart = false) {
        // Row 0 always exists, so a line with no items still takes one row of height.
        std::vector<Row> rows(1);
        const double right = RightEdge();
        double firstRowEnd = 0;  // where the text on the first row ends so far
        bool wrappedBefore = false;
        for (const Cell& cell : line) {
            // Empty items take no room and do not affect where later items go.
            if (cell.text.empty()) continue;
            if (cell.column == 7) {
                const double x = area_.left + area_.width - 0.5 - s_.TextWidth(cell.text);
                // Kept apart, it goes right-aligned under what it would meet.
                const bool meets = keepApart && (wrappedBefore || (!rows[0].empty() && firstRowEnd + s_.TextWidth(" ") > x));
                // A right-aligned item that meets other text gets a new row of its own below the
                // rows so far.
                if (meets) rows.emplace_back();
                (meets ? rows.back() : rows[0]).push_back({x, cell.text});
                continue;
            }
            double col = col_[std::clamp(cell.column, 1, 6)];
            std::size_t row = 0;
            if (keepApart && wrappedBefore) {
                // After a wrap, every later item starts on a fresh row below all the rows so far.
                row = rows.size();
            } else if (keepApart && !rows[0].empty()) {
                const double after = firstRowEnd + s_.TextWidth(" ");
                // The item moves right to just after the text before it, unless that leaves less
                // than half the room its column would have. With right 8 and col 5, after 6 leaves
                // 2 of 1.5 needed and stays on the row; after 7 leaves 1 and goes below.
                if (after > col) {
                    // Too little room left on the row: the item goes under the others.
                    if (right - after < (right - col) / 2)
                        row = rows.size();
                    else
                        col = after;
                }
            }
            const std::size_t firstRow = row;
            std::string text;
            // A CR LF pair becomes one '\n' and a lone CR becomes one too, so from here every line
            // break is '\n'.
            for (std::size_t i = 0; i < cell.text.size(); ++i) {
                if (cell.text[i] == '\r' && i + 1 < cell.text.size() && cell.text[i + 1] == '\n') continue;
                text += cell.text[i] == '\r' ? '\n' : cell.text[i];
            }
            // A single line that fits whole goes at col without wrapping; the strict comparison
            // sends a text exactly as wide as the room through the wrapping path.
            if (text.find('\n') == std::string::npos && s_.TextWidth(text) < right - col) {
                if (rows.size() <= row) rows.resize(row + 1);
                rows[row].push_back({col, text});
                if (row == 0) firstRowEnd = std::max(firstRowEnd, col + s_.TextWidth(text));
                continue;
            }
            double x = col;
            bool breakPending = false;
            while (!text.empty()) {
                std::string piece = NextWrapToken(text);
                const bool endsLine = !piece.empty() && piece.back() == '\n';
                if (endsLine) piece.pop_back();
                for (const std::string& part : FitPieces(piece, right - col)) {
                    const double w = s_.TextWidth(part);
                    // A piece moves to the next row when a break is pending or when it would pass
                    // the right edge, but never while x is still at col, so a piece at the start
                    // of a row stays on that row.
                    if (breakPending || (x > col && x + w > right)) {
                        ++row;
                        x = col;
                        breakPending = false;
                    }
                    if (rows.size() <= row) rows.resize(row + 1);
                    rows[row].push_back({x, part});
                    x += w;
                    if (row == 0) firstRowEnd = std::max(firstRowEnd, x);
                }
                // A line end only marks a pending break. A second line end in a row first
                // advances, so "a\n\nb" puts a on row 0, leaves row 1 blank and puts b on row 2.
                if (endsLine) {
                    if (breakPending) {
                        ++row;
                        x = col;
                    }
                    breakPending = true;
                }
            }
            // Any item that used more than one row makes later items start below it.
            if (row > firstRow) wrappedBefore = true;
        }
        return rows;
    }

    void DrawRows(const std::vector<Row>& rows, bool mayBreak) {
        for (const Row& row : rows) {
            CheckPrinting();
            // Room is checked for each row, so a wrapped item can continue after the header on the
            // next page.
            if (mayBreak && y_ + s_.LineHeight() > Bottom()) NewPage();
            for (const Placed& p : row) s_.DrawText(p.x, y_, p.text);
            y_ += s_.LineHeight();
        }
    }

    void Emit(const Line& line, bool keepApart = false) { DrawRows(Layout(line, keepApart), true); }

    void TitleBlock(const std::string& subtitle) {
        Blank();
        Font(18, true);
        Emit({{1, std::string(kApplicationTitle)}});
        y_ += 0.05;
        Rule();
        y_ += 0.05;
        Font(12, false);
        // Without a clock or formatter, the title prints a default-constructed time and default
        // markers.
        const LocalDateTime now = core_.svc.clock ? core_.svc.clock->Now() : LocalDateTime{};
        const TimeMarkers markers = core_.svc.format ? core_.svc.format->Markers() : TimeMarkers{};
        // The print date goes at the right margin; kept apart, it drops under the subtitle when
        // the two would touch.
        Emit({{1, subtitle}, {7, "Printed " + MediumDate(now) + " at " + MediumTime(now, markers)}}, true);
        y_ += 0.05;
        Rule();
        Blank();
        if (!request_.detail) {
            Font(11, true);
            Emit({{1, "#"}, {2, "Description"}, {3, "Type"}, {4, "Prog|Wind"}, {5, "When"}, {6, "Enable"}});
            y_ += 0.1;
        }
        Font(9, false);
        // Rules after the title use pen 1 until the next page sets pen 2 again.
        pen_ = 1;
    }

    void DetailBlock(int index, const EventRecord& e) {
        Line first{{1, "Idx: " + std::to_string(index)}, {2, "Title: " + e[fldDescription]}, {4, "Type: " + e[fldType]}};
        // Alarms print no Ask item.
        if (e[fldType] != EventType::Alarm) first.push_back({5, AskText(e)});
        first.push_back({6, e[fldEnable]});
        Emit(first, true);
        Emit({{1, "When:"},
              {2, Cut(DescribeSchedule(e, core_.svc.format), 40)},
              {5, std::string("Date Exclusions: ") + (e[fldDateExclusions].empty() ? "off" : "on")}},
             true);
        for (const Line& line : KindLines(core_, e)) Emit(line, true);
        // The rule goes 0.1 below the last line, and the position then moves back 0.05 before the
        // blank line.
        y_ += 0.1;
        Rule();
        y_ -= 0.05;
        Blank();
    }

    Core& core_;
    const PrintRequest& request_;
    const PrintHooks& hooks_;
    PageSurface& s_;
    PrintableArea area_;
    std::array<double, 7> col_{};
    std::string header_;
    double y_ = 0;
    int page_ = 0;
    int pen_ = 2;
    int points_ = 9;
    bool bold_ = false;
};

std::string ErrorText(long number, const std::string& text) { return "Error " + std::to_string(number) + ": " + text; }

}  // namespace

std::string MediumDate(const LocalDateTime& t) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[32];
    // The month is clamped to 1 to 12 before indexing, and the year keeps two digits even when
    // negative: year 105 gives 05, and -1 gives 99.
    std::snprintf(buf, sizeof buf, "%02d-%s-%02d", t.day, kMonths[std::size_t(std::clamp(t.month, 1, 12) - 1)],
                  ((t.year % 100) + 100) % 100);
    return buf;
}

std::string MediumTime(const LocalDateTime& t, const TimeMarkers& markers) {
    // Hours 0 and 12 both show as 12; hour 0 takes the am marker, and hour 13 shows as 01 with pm.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d ", hour12, t.minute);
    return buf + (t.hour < 12 ? markers.am : markers.pm);
}

PrintOutcome PrintList(Core& core, const PrintRequest& request, const PrintHooks& hooks) {
    // The table lock is held for the whole run, including the pumps.
    TableLock holdTable(core.scheduler.tableLock);
    const std::string typeWord = request.detail ? "Detail" : "Summary";
    int first = 0;
    int last = core.EventTable.gLastEvent();
    std::string subject = "list";
    if (!request.entireList) {
        // A missing or out-of-range selection makes first and last -1, and Run checks that index
        // with Holds before printing anything.
        const bool rowValid = core.gSelectedRow >= 0 && std::size_t(core.gSelectedRow) < core.RowMap.size();
        first = rowValid ? core.RowMap[std::size_t(core.gSelectedRow)].EventIndex : -1;
        last = first;
        subject = "#";
        subject += std::to_string(first);
    }
    // Set before the first pump, so a Cancel pressed in it stops the run
    // instead of closing the dialog under it.
    if (hooks.printing) *hooks.printing = true;
    if (hooks.status) hooks.status("Printing event " + subject + " " + typeWord + "...");
    if (hooks.pump) hooks.pump();
    if (hooks.busyPointer) hooks.busyPointer(true);

    PrintOutcome outcome = PrintOutcome::Printed;
    std::string message;
    {
        std::unique_ptr<PageSurface> surface;
        bool documentOpen = false;
        try {
            // A Cancel pressed during the first pump ends the run before any printer is opened.
            if (!hooks.printing || !*hooks.printing) throw PrintCancelled{};
            if (!hooks.openSurface) throw PrintFailure(true, 0, "no printer");
            surface = hooks.openSurface();
            if (!surface) throw PrintFailure(true, 0, "no printer");
            // Run sets documentOpen, which tells the code below whether a document has to be
            // aborted.
            ListPrinter(core, request, hooks, *surface).Run(first, last, typeWord, documentOpen);
        } catch (const PrintCancelled&) {
            outcome = PrintOutcome::Cancelled;
        } catch (const PrintFailure& failure) {
            outcome = PrintOutcome::Failed;
            // Printer faults show the fixed kPrinterTrouble text; other failures show their number
            // and their text.
            message = failure.printerFault ? std::string(kPrinterTrouble) : ErrorText(failure.number, failure.what());
        } catch (const std::bad_alloc&) {
            outcome = PrintOutcome::Failed;
            message = ErrorText(kErrOutOfMemory, DescriptionOf(kErrOutOfMemory));
        } catch (const std::exception& e) {
            outcome = PrintOutcome::Failed;
            message = ErrorText(kErrInvalidCall, e.what());
        }
        // Run clears documentOpen after EndDocument, so only a run stopped by cancellation or an
        // error is aborted.
        if (documentOpen) {
            try {
                surface->AbortDocument();
            } catch (...) {
                // The document is lost either way; the printer is let go below.
            }
        }
    }  // the printer is let go here, whatever happened
    // The flag is cleared on every outcome, after the surface has been released.
    if (hooks.printing) *hooks.printing = false;
    // Only failures show a prompt; a cancelled run ends without one.
    if (outcome == PrintOutcome::Failed && core.svc.prompt) {
        PromptRequest box;
        box.text = message;
        box.title = std::string(kPrintErrorTitle);
        box.icon = PromptIcon::Exclamation;
        core.svc.prompt->Ask(box);
    }
    // The status line and the pointer are reset on every outcome, last of all.
    if (hooks.status) hooks.status("");
    if (hooks.busyPointer) hooks.busyPointer(false);
    return outcome;
}

}  // namespace tavrix
