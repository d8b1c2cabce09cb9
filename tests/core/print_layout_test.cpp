/*
 * Runs PrintList against RecordingSurface, a PageSurface that records each document op, text and
 * rule into a Recording that outlives the surface; fixed glyph sizes let tests compute every
 * position. PrintFixture loads the event table and row map, supplies the PrintHooks (surface
 * factory, pump, status sink and printing flag), and after each print checks that the table lock
 * is released, the flag is cleared and the status line is emptied. Lines and AllLines rebuild
 * readable text lines from recorded positions so tests can compare whole lines, and
 * ExpectNoTextMeetsAnother checks that no texts overlap. The tests cover summary and detail
 * layouts, wrapping, page breaks, cancelling through the pump, failures thrown from any op, and
 * the table shrinking mid-print.
 */
#include "mainwin/print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/error_model.h"
#include "core/schedule_description.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// What a print-out put on paper, kept after the surface is gone.
struct Recording {
    // One DrawText call, with the page it fell on and the font set at the time.
    struct Text {
        int page;
        double x, y;
        std::string text;
        int points;
        bool bold;
    };
    // Only the height and pen of a DrawRule are kept; its x ends are dropped.
    struct Rule {
        int page;
        double y;
        int pen;
    };
    std::vector<std::string> ops;  // document and page calls, in order
    std::vector<Text> texts;
    std::vector<Rule> rules;
    bool released = false;  // the surface was destroyed
    // Called with each op and "text" before it is recorded; may throw.
    std::function<void(const std::string& op)> fault;
    // Counts StartPage calls, so during printing it is the current page, numbered from 1, and
    // afterwards the page total.
    int page = 0;
};

// Fixed glyphs: every character is 0.008 in per point wide, a line 0.02 in
// per point high, on a printable area of 8 x 10.5 in.
constexpr double kGlyph = 0.008;
constexpr double kLine = 0.02;

// Each op goes through Op, which calls the fault hook before recording, so an op that throws never
// shows up in ops.
class RecordingSurface : public PageSurface {
public:
    RecordingSurface(Recording& r, PrintableArea area) : r_(r), area_(area) {}
    // Setting released lets a test see, after PrintList returns, that the surface was destroyed.
    ~RecordingSurface() override { r_.released = true; }

    void StartDocument(const std::string&) override { Op("doc"); }
    void StartPage() override {
        Op("page");
        // The count rises only after Op returns, so a throw on "page" leaves the page number
        // unchanged.
        ++r_.page;
    }
    void EndPage() override { Op("endpage"); }
    void EndDocument() override { Op("end"); }
    void AbortDocument() override { Op("abort"); }
    PrintableArea Area() override { return area_; }
    void SetFont(int points, bool bold) override {
        points_ = points;
        bold_ = bold;
    }
    // Width is characters × points × kGlyph: "Enable" at 9 pt is 6 × 9 × 0.008 = 0.432 in.
    double TextWidth(std::string_view text) override { return double(text.size()) * points_ * kGlyph; }
    // At 9 pt a line is 9 × 0.02 = 0.18 in high.
    double LineHeight() override { return points_ * kLine; }
    void DrawText(double x, double y, std::string_view text) override {
        // The hook runs before push_back, so a text that throws is not recorded.
        if (r_.fault) r_.fault("text");
        r_.texts.push_back({r_.page, x, y, std::string(text), points_, bold_});
    }
    void DrawRule(double, double, double y, int pen) override { r_.rules.push_back({r_.page, y, pen}); }

private:
    void Op(const std::string& op) {
        if (r_.fault) r_.fault(op);
        r_.ops.push_back(op);
    }
    Recording& r_;
    PrintableArea area_;
    // Texts drawn before any SetFont use 10 pt, not bold.
    int points_ = 10;
    bool bold_ = false;
};

// The columns of an 8 in wide area.
constexpr double kCol1 = 0.5, kCol2 = 1.06, kCol3 = 2.635, kCol4 = 3.335, kCol5 = 5.085;
// The right limit that wrapped detail pieces must stay within.
constexpr double kRightEdge = 7.8;

// Positions come from floating-point sums, so equality allows 1e-9.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The printed lines of a page, top to bottom: the items of one line by
// position, pieces of one wrapped value run together, items apart by " | ".
std::vector<std::string> Lines(const Recording& r, int page) {
    // The map sorts rows top to bottom, and only texts with exactly the same y share a line.
    std::map<double, std::vector<Recording::Text>> byY;
    for (const auto& t : r.texts)
        if (t.page == page) byY[t.y].push_back(t);
    std::vector<std::string> lines;
    for (auto& [y, items] : byY) {
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        std::string line;
        double end = -1;
        auto trim = [&] {
            while (!line.empty() && line.back() == ' ') line.pop_back();
        };
        for (const auto& t : items) {
            // A text that starts where the last one ended is a piece of the same wrapped value and
            // is joined directly; any gap gives " | ". For example, "Keys: " at 0.5 in and 9 pt
            // ends at 0.932, short of kCol2 1.06, so its value follows after " | ".
            if (!line.empty() && !Near(t.x, end)) {
                // Trailing blanks are dropped first, so "Keys: " followed by a value reads "Keys:
                // | ~".
                trim();
                line += " | ";
            }
            line += t.text;
            end = t.x + double(t.text.size()) * t.points * kGlyph;
        }
        trim();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> AllLines(const Recording& r) {
    std::vector<std::string> all;
    // Pages are numbered 1 to r.page, the number of StartPage calls.
    for (int p = 1; p <= r.page; ++p) {
        const auto page = Lines(r, p);
        all.insert(all.end(), page.begin(), page.end());
    }
    return all;
}

// Starts from a fixed enabled weekly 9:30 schedule, so that all rows share one schedule
// description; the listed fields override it.
EventRecord Ev(std::string_view type, std::initializer_list<std::pair<Field, std::string>> fields) {
    EventRecord e{};
    e[fldType] = std::string(type);
    e[fldScheduleType] = "Weekly";
    e[fldDaySpec] = "1111100000000000";
    e[fldHour] = "9";
    e[fldMinute] = "30";
    e[fldEnable] = "T";
    for (const auto& [field, value] : fields) e[field] = value;
    return e;
}

struct PrintFixture : test::CoreFixture {
    Recording rec;
    PrintableArea area{0, 0, 8.0, 10.5};
    bool printing = false;
    std::vector<std::string> statuses;
    std::function<void()> onPump;
    int pumps = 0;
    bool openFails = false;

    // This name appears in the "Summary of" and "Detail of" headings.
    PrintFixture() { core.settings.DataFileName = "event.edf"; }

    // Maps each list row straight to the same table index and selects row 0, the order tests get
    // unless they set RowMap themselves.
    void Table(EventList events) {
        core.EventTable.Replace(std::move(events));
        core.RowMap.clear();
        for (int i = 0; i <= core.EventTable.gLastEvent(); ++i) core.RowMap.push_back({i, ""});
        core.gSelectedRow = 0;
    }

    PrintOutcome Print(bool detail, bool entire) {
        PrintHooks hooks;
        hooks.openSurface = [this]() -> std::unique_ptr<PageSurface> {
            // Throwing from the factory models having no printer at all; no surface is then
            // created.
            if (openFails) throw PrintFailure(true, 0, "no default printer");
            return std::make_unique<RecordingSurface>(rec, area);
        };
        hooks.pump = [this] {
            ++pumps;
            // A pump that ran without the lock would let a reload change the table mid-print.
            EXPECT_TRUE(bool(core.scheduler.tableLock)) << "a reload could come in through this pump";
            if (onPump) onPump();
        };
        hooks.status = [this](const std::string& t) { statuses.push_back(t); };
        // The tests clear this flag inside a pump to act as the Cancel button.
        hooks.printing = &printing;
        const PrintOutcome outcome = PrintList(core, PrintRequest{detail, entire}, hooks);
        // These three checks run after every print, whatever its outcome.
        EXPECT_FALSE(bool(core.scheduler.tableLock));
        EXPECT_FALSE(printing);
        EXPECT_TRUE(statuses.empty() || statuses.back().empty()) << "the activity line is cleared at the end";
        return outcome;
    }

    std::string Describe(const EventRecord& e) { return DescribeSchedule(e, &format); }
};

TEST(PrintList, SummaryOfTheWholeListInTableOrder) {
    PrintFixture f;
    f.Table({Ev("Event", {{fldDescription, "Backup notes"}, {fldProgram, "notepad.exe"}}),
             Ev("Alarm", {{fldDescription, "Tea"}, {fldEnable, "F"}}),
             Ev("Task", {{fldDescription, "Keys"}, {fldTask, "SendKey"}}),
             Ev("Inet", {{fldDescription, "Get page"}, {fldInetFunction, "Download File (HTTP)"}})});
    // The list shows another order; the print-out keeps the table's.
    f.core.RowMap = {{3, ""}, {1, ""}, {0, ""}, {2, ""}};
    ASSERT_EQ(f.Print(false, true), PrintOutcome::Printed);

    EXPECT_EQ(f.rec.ops, (std::vector<std::string>{"doc", "page", "endpage", "end"}));
    EXPECT_EQ(f.statuses, (std::vector<std::string>{"Printing event list Summary...", ""}));
    // Every row has the same Ev schedule, so one description fits them all.
    const std::string when = f.Describe(f.core.EventTable[0]);
    EXPECT_EQ(Lines(f.rec, 1),
              (std::vector<std::string>{"Tavrix Pro", "Summary of event.edf | Printed 15-Dec-26 at 07:13 AM",
                                        "# | Description | Type | Prog|Wind | When | Enable",
                                        "0 | Backup notes | Event | notepad.exe | " + when + " | T",
                                        "1 | Tea | Alarm | n/a | " + when + " | F",
                                        "2 | Keys | Task | None | " + when + " | T",
                                        "3 | Get page | Inet | Download File (HTTP) | " + when + " | T"}));
    // The date ends at the right margin; the title is 18 pt bold, the rows 9 pt.
    const auto& printed = f.rec.texts[2];
    // texts[2] is the date at 12 pt: 29 characters × 12 × 0.008 = 2.784 in, so it starts near
    // 4.716 in and ends at 7.5.
    EXPECT_TRUE(Near(printed.x + printed.text.size() * 12 * kGlyph, 7.5)) << printed.x;
    EXPECT_EQ(f.rec.texts[0].points, 18);
    EXPECT_TRUE(f.rec.texts[0].bold);
    EXPECT_EQ(f.rec.texts.back().points, 9);
    EXPECT_FALSE(f.rec.texts.back().bold);
    // Two rules under the title at pen width 2; none between summary rows.
    ASSERT_EQ(f.rec.rules.size(), 2u);
    EXPECT_EQ(f.rec.rules[0].pen, 2);
    EXPECT_TRUE(f.rec.released);
}

// With RowMap {1, 2, 0} the selected row 1 shows event 2, "mid", so the print must name #2, not
// #1.
TEST(PrintList, SelectedEventIsTheOneInTheSelectedRow) {
    PrintFixture f;
    f.Table({Ev("Event", {{fldDescription, "zeta"}}), Ev("Event", {{fldDescription, "alpha"}}),
             Ev("Event", {{fldDescription, "mid"}})});
    f.core.RowMap = {{1, ""}, {2, ""}, {0, ""}};  // sorted by name
    f.core.gSelectedRow = 1;
    ASSERT_EQ(f.Print(false, false), PrintOutcome::Printed);
    EXPECT_EQ(f.statuses.front(), "Printing event #2 Summary...");
    const auto lines = Lines(f.rec, 1);
    ASSERT_EQ(lines.size(), 4u);
    // Four lines are the title, the heading, the column names and the one row.
    EXPECT_EQ(lines[3].substr(0, 12), "2 | mid | Ev");
}

TEST(PrintList, SummaryCutsTheProgramAndScheduleColumnsOnly) {
    PrintFixture f;
    const std::string longName(70, 'n');
    // The 70-character description runs on past the Type column; the 44-character program is cut
    // to 25 characters, dropping ".exe", and the schedule to 28.
    f.Table({Ev("Event", {{fldDescription, longName}, {fldProgram, std::string(40, 'p') + ".exe"}})});
    ASSERT_EQ(f.Print(false, true), PrintOutcome::Printed);
    const auto& texts = f.rec.texts;
    // The event's row, and the rows its items moved to, come after the headings.
    const auto row = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "Enable"; }) + 1;
    // Returns the first text at column x after the headings, or "(none)".
    auto at = [&](double x) {
        for (auto t = row; t != texts.end(); ++t)
            if (Near(t->x, x)) return t->text;
        return std::string("(none)");
    };
    // The long description runs on past the Type column; the row's other
    // items go under it.
    EXPECT_EQ(at(kCol2), longName);
    EXPECT_EQ(at(kCol3), "Event");
    EXPECT_EQ(at(kCol4), std::string(25, 'p'));
    const std::string when = f.Describe(f.core.EventTable[0]).substr(0, 28);
    EXPECT_TRUE(std::any_of(row, texts.end(), [&](const auto& t) { return t.text == when; })) << when;
}

TEST(PrintList, DetailBlocksOfEachKind) {
    // Placed at table index 3, so the multi case's step 3 prints as "Wake up (3)".
    const EventRecord named = Ev("Alarm", {{fldDescription, "Wake up"}});
    struct Case {
        const char* what;
        EventRecord event;
        std::vector<std::string> kindLines;  // after the first two lines
        // The default ask text is "Ask: No"; an empty askText means that kind's first line has no
        // ask item.
        std::string askText = "Ask: No";
    } cases[] = {
        {"program",
         Ev("Event", {{fldProgramDir, "C:\\Tools\\"}, {fldProgram, "tool.exe"}, {fldStyle, "0"}, {fldCmdLine, "/q"},
                      {fldKeystrokes, "~"}, {fldAsk, "T"}, {fldAskChoice, "0"}, {fldAskTime, "4"}}),
         {"Program: | C:\\Tools\\tool.exe | State: Invisisble", "Cmd: | /q", "Keys: | ~"},
         "Ask: Yes, choose yes in 45s"},
        {"send keys task", Ev("Task", {{fldTask, "SendKey"}, {fldTaskWindow, "Notepad"}}),
         {"Task: | SendKey | Window: Notepad", "Keys:"}},
        {"file copy",
         Ev("Task", {{fldTask, "FileOPT"}, {fldFileFunction, "0|C:\\a.txt|b.txt|D:\\|"}}),
         {"Task: | FileOPT | Function: Copy File", "Copy C:\\a.txt to D:\\"}},
        {"exit task", Ev("Task", {{fldTask, "ExitWin"}, {fldTaskMode, "Reboot Windows"}}),
         {"Task: | ExitWin | Exit Mode: Reboot Windows"}},
        {"alarm", Ev("Alarm", {{fldStyle, "5"}, {fldWaveOn, "T"}, {fldWaveFile, "ding.wav"}, {fldMessage, "Hi"}}),
         {"Style: | OnTop/Loop Wave | Wave: ding.wav", "Message: | Hi"}, ""},
        {"backup without folders", Ev("Backup", {{fldOptions, "12"}, {fldWaveOn, "T"}}),
         {"Source: Not Set", "Destination:", "Recurse: True | Replace: If newer | Compression: Maximum"}},
        {"mail",
         Ev("Inet", {{fldInetFunction, "Send Email (MAPI)"}, {fldInetParams, "me@x.org|||user|secret|||"}}),
         {"Function: Send Email (MAPI) | Address: me@x.org", "File: none | Message: none"}},
        {"ftp download",
         Ev("Inet", {{fldInetFunction, "Download File (FTP)"}, {fldInetParams, "||ftp.x.org|||a.txt|/pub|C:\\in|"}}),
         {"Function: Download File (FTP) | Ftp server: ftp.x.org", "Download to: C:\\in | Ftp dir: /pub"}},
        {"ftp upload into a folder whose name holds the escapes' own characters",
         Ev("Inet", {{fldInetFunction, "Upload File (FTP)"},
                     {fldInetParams, "||ftp.x.org|||a.txt|/names/100%25 a%7Cb%257Cc%2525d.txt|C:\\in|"}}),
         {"Function: Upload File (FTP) | Ftp server: ftp.x.org", "File: a.txt | Ftp dir: /names/100% a|b%7Cc%25d.txt"}},
        {"multi",
         Ev("Multi", {{fldKeystrokes, "<ML>3\xA4" "D05S\xA4" "7\xA4"}, {fldWaveOn, "T"}, {fldStyle, "3"},
                      {fldMessage, "1"}, {fldKeyDelay, "64"}, {fldTask, "ExitWin"}, {fldTaskMode, "1"},
                      {fldTaskWindow, "Setup"}}),
         // Step 7 names no event of the table.
         {"Runs: | Wake up (3), Delay 05 seconds, ? (7)", "Run if: | Phys Memory at most 64 MB",
          "Cancel if: | Window Setup exists"}},
        {"multi on a file's text, cancelled on disk space",
         Ev("Multi", {{fldKeystrokes, "<ML>"}, {fldWaveOn, "T"}, {fldStyle, "2"}, {fldReloadFile, "log.txt"},
                      {fldProgramDir, "ERROR"}, {fldTask, "ExitWin"}, {fldTaskMode, "6"}, {fldReloadDelay, "100"}}),
         {"Runs:", "Run if: | File log.txt contains ERROR", "Cancel if: | Disk Free at least 100 MB"}},
        {"multi without steps or conditions", Ev("Multi", {{fldTask, "SendKey"}}),
         {"Runs: | Nothing", "Run if: | Condition not enabled", "Cancel if: | Condition not enabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintFixture f;
        EventRecord e = c.event;
        e[fldDescription] = "Item";
        // The event under test sits at index 4 behind three plain events and the named one, so its
        // line reads "Idx: 4".
        f.Table({Ev("Event", {}), Ev("Event", {}), Ev("Event", {}), named, e});
        f.core.gSelectedRow = 4;
        ASSERT_EQ(f.Print(true, false), PrintOutcome::Printed);
        // The first four lines are the same for every kind: the title, the heading, the index
        // line, and the schedule cut to 40 characters with the exclusions flag.
        std::vector<std::string> expected{
            "Tavrix Pro", "Detail of event.edf | Printed 15-Dec-26 at 07:13 AM",
            "Idx: 4 | Title: Item | Type: " + e[fldType] + (c.askText.empty() ? "" : " | " + c.askText) + " | T",
            "When: | " + f.Describe(e).substr(0, 40) + " | Date Exclusions: off"};
        expected.insert(expected.end(), c.kindLines.begin(), c.kindLines.end());
        EXPECT_EQ(Lines(f.rec, 1), expected);
        // The block ends with a rule at pen width 1, then room for a line.
        ASSERT_EQ(f.rec.rules.size(), 3u);
        EXPECT_EQ(f.rec.rules.back().pen, 1);
    }
}

TEST(PrintList, LongValuesWrapUnderTheirColumnAndLoseNothing) {
    PrintFixture f;
    std::string keys;
    for (int i = 0; i < 40; ++i) keys += "{TAB}word" + std::to_string(i) + " ";
    // 120 characters at 9 pt are 8.64 in, wider than the 8 in area, so this piece has to be split
    // inside itself.
    keys += std::string(120, 'x');  // one piece wider than the whole line
    const std::string message = "first line\r\nsecond line\rthird";
    f.Table({Ev("Event", {{fldProgram, "a.exe"}, {fldKeystrokes, keys}}), Ev("Alarm", {{fldMessage, message}})});
    ASSERT_EQ(f.Print(true, true), PrintOutcome::Printed);

    std::string keysBack;
    bool inKeys = false;
    for (const auto& t : f.rec.texts) {
        // "Idx: " starts the next event's block, which ends the keystroke run.
        if (t.text.rfind("Idx: ", 0) == 0) inKeys = false;
        if (inKeys) {
            keysBack += t.text;
            EXPECT_GE(t.x, kCol2 - 1e-9) << t.text;
            EXPECT_LE(t.x + t.text.size() * 9 * kGlyph, kRightEdge + 1e-9) << t.text;
        }
        // The flag is set after the collect step, so the label itself is not added to keysBack.
        if (t.text == "Keys: ") inKeys = true;
    }
    // Joining the pieces must rebuild the keystrokes exactly: wrapping adds and drops nothing.
    EXPECT_EQ(keysBack, keys);
    const auto lines = Lines(f.rec, 1);
    const auto msg = std::find(lines.begin(), lines.end(), "Message: | first line");
    ASSERT_NE(msg, lines.end());
    // Both CR LF and a lone CR start a new printed line.
    EXPECT_EQ(*(msg + 1), "second line");
    EXPECT_EQ(*(msg + 2), "third");
}

// Two items of one detail line that both wrap (a mail's attachment and its
// text), and labels wider than their column: no printed text meets another
// item's, the second item's rows come after the first's, nothing is lost.
// Pieces of one wrapped item (one of `wrapped`) follow each other without a
// gap; any two texts of a row that overlap, or that touch without being such
// pieces, print over each other.
void ExpectNoTextMeetsAnother(const Recording& rec, const std::vector<std::string>& wrapped) {
    struct Span {
        int page;
        double y, from, to;
        std::string text;
    };
    std::vector<Span> spans;
    for (const auto& t : rec.texts)
        spans.push_back({t.page, t.y, t.x, t.x + double(t.text.size()) * t.points * kGlyph, t.text});
    // Two texts count as pieces when a+b appears in one of the whole wrapped items.
    auto pieces = [&](const std::string& a, const std::string& b) {
        return std::any_of(wrapped.begin(), wrapped.end(),
                           [&](const std::string& whole) { return whole.find(a + b) != std::string::npos; });
    };
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t j = 0; j < spans.size(); ++j) {
            const Span& a = spans[i];
            const Span& b = spans[j];
            // Each pair is looked at with a as the left text; pairs at the same x are checked in
            // both directions and fail, because a.to then exceeds b.from.
            if (i == j || a.page != b.page || a.y != b.y || a.from > b.from) continue;
            // Only pieces of one wrapped item may touch; any other texts need a real gap.
            if (Near(a.to, b.from) && pieces(a.text, b.text)) continue;
            EXPECT_LT(a.to, b.from - 1e-9) << "'" << a.text << "' meets '" << b.text << "'";
        }
}

// A long description and a long data-file name in the title: each runs on,
// and what follows it on its line moves out of its way, nothing is lost.
TEST(PrintList, SummaryRowsAndTheTitleLineNeverPrintOverEachOther) {
    PrintFixture f;
    const std::string description = "Copy the quarterly reports of every branch to the archive server";
    f.core.settings.DataFileName = "C:\\Data\\" + std::string(60, 'd') + ".edf";
    f.Table({Ev("Event", {{fldDescription, description}, {fldProgram, "notepad.exe"}}),
             Ev("Alarm", {{fldDescription, "Tea"}})});
    ASSERT_EQ(f.Print(false, true), PrintOutcome::Printed);
    // No items are wrapped here, so no two texts on a row may touch.
    ExpectNoTextMeetsAnother(f.rec, {});
    std::string all;
    // Joining with "\n" means find(item + "\n") succeeds only when a text ends with the item, so a
    // title part split across texts would fail.
    for (const auto& t : f.rec.texts) all += t.text + "\n";
    for (const std::string& item : {description, std::string("Summary of ") + std::string(60, 'd') + ".edf",
                                    std::string("Printed 15-Dec-26 at 07:13 AM"), std::string("notepad.exe")})
        EXPECT_NE(all.find(item + "\n"), std::string::npos) << item;
    // The date still ends at the right margin, on a row of its own.
    for (const auto& t : f.rec.texts)
        if (t.text.rfind("Printed ", 0) == 0) { EXPECT_TRUE(Near(t.x + t.text.size() * 12 * kGlyph, 7.5)) << t.x; }
}

TEST(PrintList, DetailItemsOfOneLineNeverPrintOverEachOther) {
    std::string file = "C:\\Reports\\";
    for (int i = 0; i < 12; ++i) file += "quarter" + std::to_string(i) + " ";
    file += "final.txt";
    std::string text;
    for (int i = 0; i < 20; ++i) text += "word" + std::to_string(i) + " ";
    PrintFixture f;
    // The Multi event gives a short "Cancel if:" line after the mail block, used at the end of the
    // test.
    f.Table({Ev("Inet", {{fldInetFunction, "Send Email (MAPI)"}, {fldMailText, text},
                         {fldInetParams, "me@x.org|||user|secret|" + file + "|||"}}),
             Ev("Multi", {{fldTask, "ExitWin"}, {fldTaskMode, "1"}, {fldTaskWindow, "Setup"}})});
    ASSERT_EQ(f.Print(true, true), PrintOutcome::Printed);

    const std::string fileItem = "File: " + file, textItem = "Message: " + text;
    ExpectNoTextMeetsAnother(f.rec, {fileItem, textItem});

    // Every piece of each item comes back in order; the text's rows all lie
    // below the attachment's, and start at column 4.
    std::string fileBack, textBack;
    double lastFileRow = 0, firstTextRow = 1e9;
    bool inFile = false, inText = false;
    for (const auto& t : f.rec.texts) {
        if (t.text.rfind("File: ", 0) == 0) inFile = true;
        if (t.text.rfind("Message: ", 0) == 0) {
            inFile = false;
            inText = true;
        }
        // An "Idx: " text after the message marks the next block, which ends the text run.
        if (t.text.rfind("Idx: ", 0) == 0 && inText) inText = false;
        if (inFile) {
            fileBack += t.text;
            lastFileRow = std::max(lastFileRow, t.y);
        }
        if (inText) {
            textBack += t.text;
            firstTextRow = std::min(firstTextRow, t.y);
            EXPECT_GE(t.x, kCol4 - 1e-9) << t.text;
        }
    }
    EXPECT_EQ(fileBack, fileItem);
    EXPECT_EQ(textBack, textItem);
    // Every message row lies below the last attachment row, so the two wrapped items never share a
    // row.
    EXPECT_GT(firstTextRow, lastFileRow);

    // "Cancel if: " is wider than column 1: its value starts a blank after it.
    for (const auto& t : f.rec.texts)
        if (t.text == "Window Setup exists") { EXPECT_GE(t.x, kCol1 + 11 * 9 * kGlyph + 9 * kGlyph - 1e-9); }
}

TEST(PrintList, APageBreakPutsTheHeaderFirstAndKeepsEveryLineOnce) {
    // The same detail print on one tall page and on letter pages: the lines
    // must come out the same, apart from the page headers.
    EventList events;
    std::string keys;
    // Each "keyN padding padding " is about 21 characters, so the 30 of them wrap over many rows
    // per event and force page breaks.
    for (int i = 0; i < 30; ++i) keys += "key" + std::to_string(i) + " padding padding ";
    for (int i = 0; i < 12; ++i)
        events.push_back(Ev("Event", {{fldDescription, "Event " + std::to_string(i)},
                                      {fldProgram, "p.exe"},
                                      {fldKeystrokes, keys}}));
    PrintFixture tall;
    // 200 in fits all twelve blocks on one page, which gives the reference line order.
    tall.area.height = 200;
    tall.Table(events);
    ASSERT_EQ(tall.Print(true, true), PrintOutcome::Printed);
    ASSERT_EQ(tall.rec.page, 1);

    PrintFixture paged;
    paged.Table(events);
    ASSERT_EQ(paged.Print(true, true), PrintOutcome::Printed);
    ASSERT_GE(paged.rec.page, 3);
    std::vector<std::string> withoutHeaders;
    for (int p = 1; p <= paged.rec.page; ++p) {
        auto lines = Lines(paged.rec, p);
        if (p > 1) {
            ASSERT_FALSE(lines.empty());
            // Pages after the first begin with a one-line continuation header that carries the
            // page number.
            EXPECT_EQ(lines.front(), "Tavrix Pro Detail of event.edf (pg " + std::to_string(p) + ")");
            lines.erase(lines.begin());
        }
        withoutHeaders.insert(withoutHeaders.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(withoutHeaders, AllLines(tall.rec));
    // Some block is split mid-way: a page starts with a line that is not an
    // event's first.
    bool splitBlock = false;
    // Line [1] is the first content line under the header; if it is not "Idx: ", the page began
    // inside a block.
    for (int p = 2; p <= paged.rec.page; ++p) splitBlock |= Lines(paged.rec, p)[1].rfind("Idx: ", 0) != 0;
    EXPECT_TRUE(splitBlock);
    // Nothing is printed below the bottom margin, and every page has two
    // rules above its first line.
    for (const auto& t : paged.rec.texts) EXPECT_LE(t.y + t.points * kLine, 10.0 + 1e-9) << t.text;
    for (int p = 2; p <= paged.rec.page; ++p) {
        const auto n = std::count_if(paged.rec.rules.begin(), paged.rec.rules.end(), [&](const auto& r) {
            // Counts the rules above 0.88 in on each later page.
            return r.page == p && r.y < 0.5 + 0.2 + 9 * kLine;
        });
        EXPECT_EQ(n, 2) << "page " << p;
    }
    EXPECT_EQ(paged.rec.ops.back(), "end");
}

TEST(PrintList, CancelDropsTheDocumentOnceAndEndsNothing) {
    struct Case {
        // Cancelling at pump 1 comes before openSurface, so there is nothing to abort and no
        // surface to release.
        int cancelAtPump;  // 1: the pump before the printer is opened
        bool opened;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAtPump);
        PrintFixture f;
        // 80 rows need more than one page, so the print pumps several times.
        EventList events(80, Ev("Event", {{fldDescription, "row"}}));
        f.Table(events);
        std::size_t textsAtCancel = 0;
        f.onPump = [&] {
            if (f.pumps == c.cancelAtPump) {
                // Clearing the flag mimics the dialog's Cancel.
                f.printing = false;  // what the dialog's Cancel does
                textsAtCancel = f.rec.texts.size();
            }
        };
        EXPECT_EQ(f.Print(false, true), PrintOutcome::Cancelled);
        EXPECT_EQ(f.rec.texts.size(), textsAtCancel) << "printed after Cancel";
        EXPECT_EQ(std::count(f.rec.ops.begin(), f.rec.ops.end(), "abort"), c.opened ? 1 : 0);
        EXPECT_EQ(std::count(f.rec.ops.begin(), f.rec.ops.end(), "end"), 0);
        // A cancel shows the user no message.
        EXPECT_TRUE(f.prompt.asked.empty());
        EXPECT_EQ(f.rec.released, c.opened);
    }
}

TEST(PrintList, AFailureDropsTheDocumentAndSaysWhy) {
    struct Case {
        const char* failingOp;  // "" = no printer at all
        int after;              // the op fails at this occurrence
        bool printerFault;
        std::string message;
        bool aborted;
    } cases[] = {
        {"", 0, true, std::string(kPrinterTrouble), false},
        {"doc", 1, true, std::string(kPrinterTrouble), false},
        {"text", 5, true, std::string(kPrinterTrouble), true},
        {"page", 2, true, std::string(kPrinterTrouble), true},
        {"end", 1, false, "Error 57: " + DescriptionOf(kErrDeviceIo), true},
        {"abort", 1, true, std::string(kPrinterTrouble), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failingOp) + " " + std::to_string(c.after));
        PrintFixture f;
        f.Table(EventList(80, Ev("Event", {{fldDescription, "row"}})));
        f.openFails = std::string(c.failingOp).empty();
        int seen = 0;
        bool failed = false;
        f.rec.fault = [&](const std::string& op) {
            const bool abortCase = std::string(c.failingOp) == "abort";
            // In the abort case only the abort op throws; otherwise the named op throws on its
            // after-th occurrence.
            if (abortCase ? op == "abort" : (op == c.failingOp && ++seen == c.after)) {
                failed = true;
                throw PrintFailure(c.printerFault, kErrDeviceIo, DescriptionOf(kErrDeviceIo));
            }
            // The abort case needs a failure first to abort after.
            if (abortCase && op == "text" && !failed) {
                failed = true;
                throw PrintFailure(true, 0, "jammed");
            }
        };
        EXPECT_EQ(f.Print(true, true), PrintOutcome::Failed);
        ASSERT_EQ(f.prompt.asked.size(), 1u);
        EXPECT_EQ(f.prompt.asked[0].text, c.message);
        EXPECT_EQ(f.prompt.asked[0].title, "Error Printing");
        EXPECT_EQ(f.prompt.asked[0].icon, PromptIcon::Exclamation);
        // A throwing op is never recorded, so "end" is absent even in the case where it was
        // called.
        EXPECT_EQ(std::count(f.rec.ops.begin(), f.rec.ops.end(), "end"), 0);
        const bool abortTried = std::string(c.failingOp) == "abort";
        // When the abort op itself throws, it goes unrecorded, so the expected count is 0.
        EXPECT_EQ(std::count(f.rec.ops.begin(), f.rec.ops.end(), "abort"), c.aborted && !abortTried ? 1 : 0);
        // The surface is destroyed whenever it was created.
        EXPECT_EQ(f.rec.released, !f.openFails) << "the printer is let go";
    }
}

TEST(PrintList, ATableThatShrinksInAPumpEndsThePrintAtItsEnd) {
    PrintFixture f;
    f.Table(EventList(80, Ev("Event", {{fldDescription, "row"}})));
    f.onPump = [&] {
        if (f.pumps == 3) {  // the set-up of page 2
            // Drops the table to 50 events while the print is under way.
            test::Reshape(f.core, [&](EventList& t) { t.resize(50); });
        }
    };
    ASSERT_EQ(f.Print(false, true), PrintOutcome::Printed);
    const auto lines = AllLines(f.rec);
    // The last printed index is 49: the print stops at the table's new end and does not read the
    // removed rows.
    EXPECT_EQ(lines.back().substr(0, 5), "49 | ");
}

TEST(MediumDateAndTime, TwelveHourClockWithLeadingZeros) {
    struct Case {
        int hour, minute;
        std::string text;
    } cases[] = {{0, 5, "12:05 AM"}, {9, 30, "09:30 AM"}, {12, 0, "12:00 PM"}, {23, 59, "11:59 PM"}};
    for (const Case& c : cases) {
        LocalDateTime t;
        t.hour = c.hour;
        t.minute = c.minute;
        EXPECT_EQ(MediumTime(t, TimeMarkers{}), c.text);
    }
    LocalDateTime d;
    d.year = 2007;
    d.month = 3;
    d.day = 4;
    // The day has two digits, the month three letters and the year its last two digits.
    EXPECT_EQ(MediumDate(d), "04-Mar-07");
}

}  // namespace
}  // namespace tavrix
