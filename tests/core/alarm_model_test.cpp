#include "engine/alarm_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/event_fields.h"
#include "core/path_routines.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// 100 twips a character, lines 200 twips high.
class CharMeasure : public AlarmTextMeasure {
public:
    long LineWidth(std::string_view line) const override { return long(line.size()) * 100; }
    long LineHeight() const override { return 200; }
};

// The nonClientHeight of 400 shows up as the 400 added to every expected height below and in
// buttonTop.
AlarmFrame Screen(long width = 19200, long height = 14400) {
    AlarmFrame f;
    f.screenWidth = width;
    f.screenHeight = height;
    f.nonClientHeight = 400;
    return f;
}

// Read as the alarm window and the editor read it, and written back as the
// editor stores it at OK.
TEST(AlarmLookTest, PartsAreTakenOnlyWhereTheirSeparatorsStandAndWriteBackInFull) {
    // A part is read only when the "|" after it is present: "Arial" alone gives no font,
    // "Arial|14" gives font and size, but the colour needs its closing "|". A size of "12.7" is
    // cut to 12 and non-numbers read as 0; a path whose folder and file do not rejoin to it, such
    // as "C:bell.ico", is written back as stored.
    struct Case {
        const char* look;
        const char* font;
        int size;
        long colour;
        const char* folder;
        const char* file;
        const char* written;
    } cases[] = {
        {"", "", 0, 0, "", "", "|0|0|\\"},
        {"Arial", "", 0, 0, "", "", "|0|0|\\"},  // no "|": not even the name
        {"Arial|14", "Arial", 14, 0, "", "", "Arial|14|0|\\"},
        {"Arial|14|255", "Arial", 14, 0, "", "", "Arial|14|0|\\"},  // the colour needs its closing "|"
        {"Arial|14|255|C:\\icons\\bell.ico", "Arial", 14, 255, "C:\\icons\\", "bell.ico",
         "Arial|14|255|C:\\icons\\bell.ico"},
        {"Arial|14|255|\\", "Arial", 14, 255, "\\", "", "Arial|14|255|\\"},  // the editor's "no icon"
        // A path whose folder and file do not join back to it is kept as stored.
        {"Times|12.7|-2147483630|bell.ico", "Times", 12, -2147483630L, "", "bell.ico",
         "Times|12|-2147483630|bell.ico"},
        {"Arial|14|255|C:bell.ico", "Arial", 14, 255, "C:", "C:bell.ico", "Arial|14|255|C:bell.ico"},
        {"|x|y|", "", 0, 0, "", "", "|0|0|\\"},
        {"Courier New|10|16711680|C:\\bell.exe", "Courier New", 10, 16711680, "C:\\", "bell.exe",
         "Courier New|10|16711680|C:\\bell.exe"},
    };
    for (const auto& c : cases) {
        const AlarmLookParts p = ReadAlarmLook(c.look);
        EXPECT_EQ(p.fontName, c.font) << c.look;
        EXPECT_EQ(p.fontSize, c.size) << c.look;
        EXPECT_EQ(p.colour, c.colour) << c.look;
        EXPECT_EQ(p.iconFolder, c.folder) << c.look;
        EXPECT_EQ(p.iconFile, c.file) << c.look;
        EXPECT_EQ(WriteAlarmLook(p), c.written) << c.look;
        // Reading the written form and writing it again must give the same string, so every
        // written look is stable under further rounds.
        EXPECT_EQ(WriteAlarmLook(ReadAlarmLook(c.written)), c.written) << c.look;
    }
}

TEST(AlarmLookTest, ColoursAreRgbOrSystemColoursAndAnythingElseStaysBlack) {
    struct Case {
        long stored;
        bool system;
        int index;
        unsigned long rgb;
    } cases[] = {
        {0, false, 0, 0},
        {255, false, 0, 0xFF},
        {16777215, false, 0, 0xFFFFFF},
        {-2147483630L, true, 18, 0},  // &H80000012, button text
        {16777216, false, 0, 0},
        {-5, false, 0, 0},
    };
    // Values from 0 to 16777215 are plain RGB; 16777216, one past that range, and -5 are neither
    // RGB nor a system colour, so they stay black.
    for (const auto& c : cases) {
        const AlarmColour colour = DecodeAlarmColour(c.stored);
        EXPECT_EQ(colour.system, c.system) << c.stored;
        EXPECT_EQ(colour.systemIndex, c.index) << c.stored;
        EXPECT_EQ(colour.rgb, c.rgb) << c.stored;
    }
}

TEST(AlarmCloseTimeTest, MinutesBecomeRoundedSecondsAndNothingMeansNever) {
    struct Case {
        const char* field;
        long seconds;
    } cases[] = {
        {"", 0},      {"0", 0},      {"00", 0},    {"1", 60},   {"0.5", 30},  {"1.5", 90},
        {"0.01", 1},  {"1440", 86400}, {"abc", 0}, {"-1", 0},   {" 2", 120},
    };
    // The minutes are multiplied by 60 and rounded, so "0.01" gives 0.6 and becomes 1 second
    // rather than 0; a leading blank is accepted, while text and negative values give 0, which
    // means the alarm never closes by itself.
    for (const auto& c : cases) EXPECT_EQ(AlarmCloseSeconds(c.field), c.seconds) << "'" << c.field << "'";
}

TEST(AlarmWrapTest, RunnerCutsOnlyAtBlanksBreaksAndHyphens) {
    struct Case {
        const char* text;
        const char* main;
        const char* runner;
    } cases[] = {
        {"C:\\alarms\\wake up", "C:\\", "C:\\alarms\\wake "},
        {"see http://x/y now", "see ", "see "},
        {"http://x/y", "http://x/y", "http://x/y"},
        {"half-time", "half-", "half-"},
        {"a\r\nb", "a\r", "a\r"},
        {"\nb", "\n", "\n"},
        {"word", "word", "word"},
    };
    for (const auto& c : cases) {
        std::string main = c.text;
        std::string runner = c.text;
        EXPECT_EQ(NextWrapToken(main), c.main) << c.text;
        EXPECT_EQ(NextAlarmWrapToken(runner), c.runner) << c.text;
        EXPECT_EQ(std::string(c.runner) + runner, c.text);
    }
}

struct PieceAt {
    const char* text;
    long x, y;
};

void ExpectPieces(const AlarmTextLayout& layout, std::initializer_list<PieceAt> expected, const char* what) {
    // The count is asserted first, so indexing layout.pieces in the loop stays in range.
    ASSERT_EQ(layout.pieces.size(), expected.size()) << what;
    std::size_t i = 0;
    for (const PieceAt& e : expected) {
        EXPECT_EQ(layout.pieces[i].text, e.text) << what << " piece " << i;
        EXPECT_EQ(layout.pieces[i].x, e.x) << what << " piece " << i;
        EXPECT_EQ(layout.pieces[i].y, e.y) << what << " piece " << i;
        ++i;
    }
}

// The right edge is 1500 - 120 = 1380: "one " ends at 700 and "two " at 1100, but "three " would
// end at 1700, so it opens a new line at the margin, 200 twips lower at y 290, and "four" follows
// at 900.
TEST(AlarmLayoutTest, PiecesFlowAndWrapFromTheLeftMargin) {
    const CharMeasure m;
    // Margin 300, right edge 1500 - 120: "one " "two " "three" fill 1300 twips.
    ExpectPieces(LayoutAlarmText("one two three four", m, 1500, 300, false),
                 {{"one ", 300, 90}, {"two ", 700, 90}, {"three ", 300, 290}, {"four", 900, 290}}, "wrap");
    // Each "\r\n" starts a new line at the margin without becoming a piece of its own.
    ExpectPieces(LayoutAlarmText("first\r\nsecond\r\nthird", m, 5000, 300, false),
                 {{"first", 300, 90}, {"second", 300, 290}, {"third", 300, 490}}, "lines");
    // A piece wider than a line gets a line of its own, without an empty one before it.
    ExpectPieces(LayoutAlarmText("abcdefghijklmnopqrstuvwxyz ok", m, 1500, 300, false),
                 {{"abcdefghijklmnopqrstuvwxyz ", 300, 90}, {"ok", 300, 290}}, "wide piece");
    // "go " and "x " end at 800, and the 2600-twip word cannot fit even on an empty line, so it
    // starts the next line at 300 and runs past the edge.
    ExpectPieces(LayoutAlarmText("go x abcdefghijklmnopqrstuvwxyz", m, 1500, 300, false),
                 {{"go ", 300, 90}, {"x ", 600, 90}, {"abcdefghijklmnopqrstuvwxyz", 300, 290}}, "wide piece later");
}

TEST(AlarmLayoutTest, LoneLineFeedsAreDroppedByTheMainProgramAndBreakInTheRunner) {
    const CharMeasure m;
    // In the main layout "ab\ncd" stays on one line: "ab" is 200 wide, so "cd" starts at 300 and
    // lastPrintLine remains 90, the first line's y, which empty text gets too.
    const AlarmTextLayout main = LayoutAlarmText("ab\ncd", m, 5000, 100, false);
    ExpectPieces(main, {{"ab", 100, 90}, {"cd", 300, 90}}, "main");
    EXPECT_EQ(main.lastPrintLine, 90);
    const AlarmTextLayout runner = LayoutAlarmText("ab\ncd\r\nef", m, 5000, 100, true);
    ExpectPieces(runner, {{"ab", 100, 90}, {"cd", 100, 290}, {"ef", 100, 490}}, "runner");
    EXPECT_EQ(runner.lastPrintLine, 490);
    EXPECT_EQ(LayoutAlarmText("", m, 5000, 100, false).lastPrintLine, 90);
}

// The width is the widest line plus 400, with at least 2250 for the text: "Hi" is only 200 wide
// and gets 2650, thirty characters give 3400, and an icon adds 480. The height is 90, plus 200 for
// each further line, plus 525 and 400.
TEST(AlarmSizeTest, ShortMessagesGetTheirWidthPlusTwoZeroesAndAtLeastTheMinimum) {
    const CharMeasure m;
    struct Case {
        const char* message;
        bool icon;
        long width;
        long height;
    } cases[] = {
        {"Hi", false, 2250 + 400, 90 + 525 + 400},
        {"This message is thirty chars!!", false, 3000 + 400, 90 + 525 + 400},
        {"This message is thirty chars!!", true, 3000 + 480 + 400, 90 + 525 + 400},
        {"short\r\nThe second line is the widest", false, 2900 + 400, 290 + 525 + 400},
    };
    for (const auto& c : cases) {
        const AlarmGeometry g = SizeAlarmWindow(c.message, m, Screen(), c.icon, 12, false, false);
        EXPECT_EQ(g.width, c.width) << c.message;
        EXPECT_EQ(g.height, c.height) << c.message;
        EXPECT_EQ(g.leftMargin, 100 + (c.icon ? 120 + 480 : 0)) << c.message;
    }
}

TEST(AlarmSizeTest, TallTextWidensTheWindowStepByStepUntilItIsNoTallerThanWide) {
    const CharMeasure m;
    std::string lines;
    // Fourteen "x\r\n" give fifteen lines, the last one empty.
    for (int i = 0; i < 14; ++i) lines += "x\r\n";
    // 15 lines: needed = 90 + 14 x 200 + 525 + 400 = 3815 against a width of
    // 2650; the window grows by 11 x 12, then 12 x 12 ... twips.
    const AlarmGeometry g = SizeAlarmWindow(lines, m, Screen(), false, 12, false, false);
    long width = 2650;
    // Worked through: 2650 grows by 132, 144, 156, 168, 180, 192 and 204 to 3826, the first width
    // not under the 3815 needed.
    for (long step = 120 + 12; width < 3815; step += 12) width += step;
    EXPECT_EQ(g.width, width);
    EXPECT_EQ(g.height, 3815);
}

TEST(AlarmSizeTest, MessagesWiderThanHalfTheScreenWrapIntoAtLeastHalfTheScreen) {
    const CharMeasure m;
    std::string longText;
    // The text measures 20000 twips on one line, more than the whole 19200-wide screen.
    for (int i = 0; i < 40; ++i) longText += "word ";  // 20000 twips on one line
    for (bool runner : {false, true}) {
        const AlarmGeometry g = SizeAlarmWindow(longText, m, Screen(19200, 14400), false, 12, false, runner);
        EXPECT_GE(g.width, 9600) << runner;
        EXPECT_LT(g.width, 19200) << runner;
        EXPECT_LE(g.height, g.width) << runner;
        const AlarmTextLayout layout = LayoutAlarmText(longText, m, g.width, g.leftMargin, runner);
        EXPECT_GT(layout.lastPrintLine, 90) << "wrapped onto several lines";
        // A piece may end one character (100 twips) past the right edge of width - 120.
        for (const AlarmPiece& p : layout.pieces) EXPECT_LE(p.x + long(p.text.size()) * 100, g.width - 120 + 100);
    }
}

TEST(AlarmSizeTest, SizingEndsWithoutAFontSizeAndForMoreLinesThanTheScreenHolds) {
    const CharMeasure m;
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "line\r\n";
    const AlarmFrame screen = Screen(9600, 7200);
    for (int fontSize : {0, 12}) {
        // The growth step above adds 12 with a font size of 12; here a size of 0, and more lines
        // than 7200 twips can show, must still end with a window no wider than the screen, at most
        // 6480 (nine tenths of 7200) high and no taller than wide.
        const AlarmGeometry g = SizeAlarmWindow(tall, m, screen, false, fontSize, false, false);
        EXPECT_LE(g.width, 9600) << fontSize;
        EXPECT_LE(g.height, 6480) << fontSize;
        EXPECT_LE(g.height, g.width) << fontSize;
    }
}

TEST(AlarmSizeTest, CloseAndMuteSitCentredSideBySide) {
    const CharMeasure m;
    const AlarmGeometry alone = SizeAlarmWindow("Hi", m, Screen(), false, 12, false, false);
    // Alone, Close is 945 wide and centred: 1325 - 472 = 853.
    EXPECT_EQ(alone.closeLeft, 2650 / 2 - 945 / 2);
    EXPECT_EQ(alone.buttonTop, alone.height - 400 - 437);
    const AlarmGeometry both = SizeAlarmWindow("Hi", m, Screen(), false, 12, true, false);
    // As a pair the buttons take 1890 twips, so Close starts at 1325 - 945 = 380 and Mute at 380 +
    // 945 + 45 = 1370.
    EXPECT_EQ(both.closeLeft, 2650 / 2 - (945 + 945) / 2);
    EXPECT_EQ(both.muteLeft, both.closeLeft + 945 + 45);
    // The pair is centred: as much room left of Close as right of Mute.
    EXPECT_NEAR(both.closeLeft, both.width - (both.muteLeft + 900), 50);
}

// ---- the session -----------------------------------------------------------

class RecordingSound : public AlarmSound {
public:
    std::vector<std::string> plays;
    // Each Play takes the next answer from the front of the queue, so a test can fail chosen
    // plays; once the queue is empty every play succeeds.
    std::deque<bool> results;  // true when empty
    int stops = 0;
    int beeps = 0;
    bool Play(const std::string& path) override {
        plays.push_back(path);
        if (results.empty()) return true;
        const bool r = results.front();
        results.pop_front();
        return r;
    }
    void Stop() override { ++stops; }
    void Beep() override { ++beeps; }
};

class RecordingView : public AlarmView {
public:
    // Calls are kept by name in order so a test can ask whether one happened; caption flashes
    // repeat on every tick and are counted instead.
    std::vector<std::string> calls;
    int flashes = 0;
    void Arrange() override { calls.push_back("Arrange"); }
    void ShowMute() override { calls.push_back("ShowMute"); }
    void EnableMute() override { calls.push_back("EnableMute"); }
    void MakeTopmost() override { calls.push_back("MakeTopmost"); }
    void DrawIcon() override { calls.push_back("DrawIcon"); }
    void FlashCaption() override { ++flashes; }
    void StopTimers() override { calls.push_back("StopTimers"); }
    void Close() override { calls.push_back("Close"); }
    bool Called(const std::string& what) const {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }
};

class AlarmSessionTest : public ::testing::Test {
protected:
    // The table holds two empty records and gAlarmIndex points at the second, which Alarm() edits;
    // ding.wav is written so that the default wave exists.
    explicit AlarmSessionTest(const ProgramMode& mode = MarlekMode()) : f(mode) {
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        f.core.EventTable.Replace(EventList(2, EventRecord{}));
        f.core.gAlarmIndex = 1;
        Alarm()[fldType] = "Alarm";
        Alarm()[fldDescription] = "Tea";
        Alarm()[fldMessage] = "Tea is ready";
        Alarm()[fldStyle] = "1";
        Alarm()[fldLogFlags] = "20000000";
        f.folder.Write("ding.wav", "RIFF");
    }
    // Edit(1) is valid because the constructor put two records in the table.
    EventRecord& Alarm() { return *f.core.EventTable.Edit(1); }
    void WithWave(const char* file = "ding.wav") {
        Alarm()[fldWaveOn] = "T";
        Alarm()[fldWaveDir] = f.folder.dir();
        Alarm()[fldWaveFile] = file;
    }
    // An absent log reads as "", so tests compare the whole log even when nothing was written.
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }

    CoreFixture f;
    RecordingSound sound;
    RecordingView view;
    // Members are built in declaration order, so the session is made after f, sound and view,
    // whose references it takes.
    AlarmSession session{f.core, sound, view};
};

TEST_F(AlarmSessionTest, MessageAlarmOpensAWindowAndLogsItsStart) {
    EXPECT_TRUE(session.Load());
    EXPECT_EQ(session.message(), "Tea is ready");
    EXPECT_TRUE(view.Called("Arrange"));
    EXPECT_FALSE(view.Called("ShowMute"));
    EXPECT_FALSE(view.Called("Close"));
    EXPECT_TRUE(sound.plays.empty());
    // Load returns true when a window is shown; its log holds the clock's date and time line and
    // then the "Running Alarm" line.
    EXPECT_EQ(session.tickCount(), 1);
    EXPECT_EQ(Log(), "12/15/2026 at 7:13:05 AM\r\nRunning Alarm : Tea\r\n");
}

TEST_F(AlarmSessionTest, StyleDecidesTopmostFlashingAndRepeatedSound) {
    struct Case {
        const char* style;
        bool topmost, flashes, repeats;
    } cases[] = {
        {"0", true, false, false}, {"1", false, false, false}, {"2", false, true, false},
        {"3", false, false, true}, {"4", true, true, false},   {"5", true, false, true},
        {"6", true, true, true},   {"7", false, true, true},   {"", true, false, false},
    };
    // Each case gets fresh fakes so counts start at zero, while Alarm() is the one shared record
    // and is rewritten every pass. A repeating style plays at Load and once for each of the three
    // Timer1 ticks, giving four plays; a flashing one flashes once per tick; "" acts like style 0.
    for (const auto& c : cases) {
        RecordingSound s;
        RecordingView v;
        WithWave();
        Alarm()[fldStyle] = c.style;
        AlarmSession alarm(f.core, s, v);
        ASSERT_TRUE(alarm.Load()) << c.style;
        EXPECT_EQ(v.Called("MakeTopmost"), c.topmost) << c.style;
        for (int i = 0; i < 3; ++i) alarm.Timer1();
        EXPECT_EQ(v.flashes, c.flashes ? 3 : 0) << c.style;
        EXPECT_EQ(s.plays.size(), c.repeats ? 4u : 1u) << c.style;
    }
}

TEST_F(AlarmSessionTest, MuteStopsTheSoundAndTheRepeats) {
    WithWave();
    Alarm()[fldStyle] = "3";
    ASSERT_TRUE(session.Load());
    // Both Mute calls come when a wave is playing; the log names only the wave file, not its
    // folder.
    EXPECT_TRUE(view.Called("ShowMute"));
    EXPECT_TRUE(view.Called("EnableMute"));
    EXPECT_EQ(sound.plays, std::vector<std::string>{f.folder.Path("ding.wav")});
    session.Timer1();
    EXPECT_EQ(sound.plays.size(), 2u);
    session.MuteClicked();
    EXPECT_EQ(sound.stops, 1);
    EXPECT_TRUE(session.muted());
    // After Mute, no further tick replays the sound.
    for (int i = 0; i < 5; ++i) session.Timer1();
    EXPECT_EQ(sound.plays.size(), 2u);
    EXPECT_NE(Log().find("Play wave: ding.wav\r\n"), std::string::npos);
}

TEST_F(AlarmSessionTest, FailedPlaysBeepOnlyTheFirstTimeAndAnEmptyFolderAlways) {
    WithWave();
    Alarm()[fldStyle] = "3";
    sound.results = {false, false};
    // The first play fails and beeps once, and Mute is not enabled until the following tick.
    ASSERT_TRUE(session.Load());
    EXPECT_EQ(sound.beeps, 1);
    EXPECT_FALSE(view.Called("EnableMute"));
    session.Timer1();  // still sounding: the replay does nothing more
    EXPECT_EQ(sound.beeps, 1);
    EXPECT_TRUE(view.Called("EnableMute"));

    RecordingSound s;
    RecordingView v;
    Alarm()[fldWaveDir] = "";
    AlarmSession noFolder(f.core, s, v);
    // The style is still 3 from above; with no wave folder nothing is played and each attempt
    // beeps instead, once at Load and once for each of the two ticks, three in all.
    ASSERT_TRUE(noFolder.Load());
    noFolder.Timer1();
    noFolder.Timer1();
    EXPECT_EQ(s.beeps, 3);
    EXPECT_TRUE(s.plays.empty());
}

TEST_F(AlarmSessionTest, CloseTimerCountsItsSecondsAndLogsTheShutOff) {
    struct Case {
        const char* minutes;
        int closesAtTick;  // 0: never
    } cases[] = {{"1", 60}, {"0.5", 30}, {"00", 0}, {"", 0}, {"0.05", 3}};
    // Each Timer2 counts one second: "1" closes at tick 60, "0.5" at 30 and "0.05" (3 seconds) at
    // 3, while "00" and "" never close within 200 ticks. The log is emptied before each case so
    // the shut-off line is checked for that case alone.
    for (const auto& c : cases) {
        RecordingView v;
        Alarm()[fldTerminateAfter] = c.minutes;
        f.folder.Write("marlek.log", "");
        AlarmSession alarm(f.core, sound, v);
        ASSERT_TRUE(alarm.Load());
        int closedAt = 0;
        for (int tick = 1; tick <= 200 && closedAt == 0; ++tick) {
            alarm.Timer2();
            if (v.Called("Close")) closedAt = tick;
        }
        EXPECT_EQ(closedAt, c.closesAtTick) << c.minutes;
        EXPECT_EQ(Log().find("Alarm shut off at 7:13:05 AM\r\n") != std::string::npos, c.closesAtTick != 0)
            << c.minutes;
    }
}

TEST_F(AlarmSessionTest, SoundOnlyAlarmPlaysOnceAndLeavesNoWindow) {
    WithWave();
    Alarm()[fldMessage] = "";
    Alarm()[fldStyle] = "7";
    // Load returns false: with no message, style 7 opens no window and no timers are left running,
    // yet the wave starts and is left to play to its end; the log closes with an empty line.
    EXPECT_FALSE(session.Load());
    EXPECT_EQ(sound.plays, std::vector<std::string>{f.folder.Path("ding.wav")});
    EXPECT_EQ(sound.stops, 0) << "its sound plays to its end";
    EXPECT_FALSE(view.Called("Arrange"));
    EXPECT_FALSE(view.Called("MakeTopmost"));
    session.Timer1();
    EXPECT_EQ(sound.plays.size(), 1u) << "no timers run after the close";
    EXPECT_EQ(Log(), "12/15/2026 at 7:13:05 AM\r\nRunning Alarm : Tea\r\nPlay wave: ding.wav\r\n\r\n");
}

TEST_F(AlarmSessionTest, AlarmsWithNothingToShowOrPlayLogWhyAndShowNothing) {
    struct Case {
        const char* waveOn;
        const char* file;
        const char* error;
        std::size_t plays;
    } cases[] = {
        {"F", "ding.wav", "No alarm text or sound file!", 0},
        {"", "ding.wav", "No alarm text or sound file!", 0},
        {"T", "missing.wav", "Alarm sound file not found!", 1},
    };
    // An empty waveOn counts as off; with "T" the missing file is tried once, fails and beeps, and
    // the log holds only the error and an empty line.
    for (const auto& c : cases) {
        RecordingSound s;
        s.results = {false};
        RecordingView v;
        WithWave(c.file);
        Alarm()[fldWaveOn] = c.waveOn;
        Alarm()[fldMessage] = "";
        Alarm()[fldLogFlags] = "10000000";  // errors only
        f.folder.Write("marlek.log", "");
        AlarmSession alarm(f.core, s, v);
        EXPECT_FALSE(alarm.Load()) << c.error;
        EXPECT_EQ(Log(), std::string(c.error) + "\r\n\r\n") << c.waveOn;
        EXPECT_EQ(s.plays.size(), c.plays) << c.waveOn;
        EXPECT_EQ(s.beeps, int(c.plays)) << "a failed first play beeps";
    }
}

TEST_F(AlarmSessionTest, ClosingStopsTheSoundOnlyOfAnAlarmWithAMessage) {
    WithWave();
    ASSERT_TRUE(session.Load());
    f.folder.Write("marlek.log", "");
    Alarm()[fldLogFlags] = "00000000";  // the user's close is logged all the same
    // The user's close is logged although every log flag is 0; QueryUnload may come twice, yet the
    // sound is stopped once.
    session.CloseClicked();
    EXPECT_TRUE(view.Called("Close"));
    session.QueryUnload();
    session.QueryUnload();
    EXPECT_EQ(sound.stops, 1);
    EXPECT_TRUE(view.Called("StopTimers"));
    EXPECT_EQ(Log(), "User Closed Alarm at 7:13:05 AM\r\n");
}

TEST_F(AlarmSessionTest, IconIsShownOnlyWhenItsFileExists) {
    f.folder.Write("bell.ico", "icon");
    struct Case {
        std::string look;
        bool shown;
    } cases[] = {
        {"Arial|12|0|" + f.folder.Path("bell.ico"), true},
        {"Arial|12|0|" + f.folder.Path("gone.ico"), false},
        {"Arial|12|0|\\", false},
        {f.folder.Path("bell.ico"), false},  // no "|": the look is not read at all
    };
    // The icon needs both the look's separators and the file on disk; "\\" means no icon, and a
    // bare path with no "|" is not read at all.
    for (const auto& c : cases) {
        RecordingView v;
        Alarm()[fldAlarmLook] = c.look;
        AlarmSession alarm(f.core, sound, v);
        ASSERT_TRUE(alarm.Load());
        EXPECT_EQ(alarm.iconShown(), c.shown) << c.look;
        EXPECT_EQ(v.Called("DrawIcon"), c.shown) << c.look;
    }
}

TEST_F(AlarmSessionTest, AnIndexOutsideTheTableShowsNothing) {
    // Index 7 is past the two-record table: Load shows nothing, later timer ticks play nothing,
    // and the missing-text error is logged.
    f.core.gAlarmIndex = 7;
    EXPECT_FALSE(session.Load());
    session.Timer1();
    session.Timer2();
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_NE(Log().find("No alarm text or sound file!"), std::string::npos);
}

class RunnerAlarmSessionTest : public AlarmSessionTest {
protected:
    // The same fixture runs under WexloMode, passed up through the protected constructor.
    RunnerAlarmSessionTest() : AlarmSessionTest(WexloMode()) {}
};

TEST_F(RunnerAlarmSessionTest, UserCloseIsLoggedUnderTheAlarmAndTheEmptyLineAsInformation) {
    ASSERT_TRUE(session.Load());
    f.folder.Write("marlek.log", "");
    // Unlike the test above, in this mode the user's close follows the log flags, so with errors
    // only the log stays empty while the window still closes.
    Alarm()[fldLogFlags] = "10000000";  // errors only: neither line is written
    session.CloseClicked();
    session.QueryUnload();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(view.Called("Close"));
}

TEST_F(RunnerAlarmSessionTest, NothingRunsWhileTheRunnerIsExiting) {
    WithWave();
    // With gExiting set, Load does nothing at all: no sound, no window and no log line.
    f.core.gExiting = true;
    EXPECT_FALSE(session.Load());
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_FALSE(view.Called("Arrange"));
    EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace tavrix
