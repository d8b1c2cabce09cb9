/*
 * Tests the path, text, number and date helpers, mostly with tables of inputs and expected outputs
 * where every row is checked and the input is streamed into the failure message so a broken row
 * names itself. The existence checks run twice: once against YesFileSystem, which answers yes and
 * records each path it is asked about, and once against a real temporary folder. TrimAtNull,
 * FileNameSafeChar and NextWrapToken also change their by-reference argument, and the tests check
 * that as well. CheckSplits runs a head and a tail function over the same inputs so both halves of
 * a split are checked together.
 */
#include "core/path_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/test_support.h"

namespace tavrix {
namespace {

// One input and the text a single-argument string routine should return for it.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(PathRoutines, JoinPath) {
    struct Case {
        const char* folder;
        const char* file;
        const char* expected;
    };
    // These rows show exactly one backslash between the parts: "C:" + "x" gains one, "C:\\" + "x"
    // keeps the one it has, and an empty folder still gives a leading backslash, so "" + "" is
    // "\\".
    const Case cases[] = {
        {"C:", "x", "C:\\x"},
        {"C:\\", "x", "C:\\x"},
        {"C:\\data", "x.dat", "C:\\data\\x.dat"},
        {"C:\\data\\", "", "C:\\data\\"},
        {"C:\\data", "", "C:\\data\\"},
        {"", "x", "\\x"},
        {"", "", "\\"},
        {"\\\\server\\share", "a b.txt", "\\\\server\\share\\a b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.file), c.expected) << c.folder << " + " << c.file;
}

struct SplitCase {
    const char* text;
    const char* head;
    const char* tail;
};

// N is deduced from the array argument, so each caller passes its table without a size; head and
// tail are plain function pointers taking a string_view.
template <std::size_t N>
void CheckSplits(std::string (*head)(std::string_view), std::string (*tail)(std::string_view),
                 const SplitCase (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(head(c.text), c.head) << c.text;
        EXPECT_EQ(tail(c.text), c.tail) << c.text;
    }
}

TEST(PathRoutines, PathAndFileParts) {
    // PathPart cuts after the last backslash or colon, while FilePart cuts only after the last
    // backslash. So "C:events.dat" has head "C:" but tail "C:events.dat", and head plus tail need
    // not give back the input.
    const SplitCase cases[] = {
        {"C:\\data\\events.dat", "C:\\data\\", "events.dat"},
        {"C:events.dat", "C:", "C:events.dat"},
        {"events.dat", "", "events.dat"},
        {"C:\\", "C:\\", ""},
        {"\\\\srv\\share\\f", "\\\\srv\\share\\", "f"},
        {"a:b\\c:d", "a:b\\c:", "c:d"},
        {"", "", ""},
    };
    CheckSplits(PathPart, FilePart, cases);
}

TEST(PathRoutines, UrlParts) {
    // The URL split falls after the last '/'; in "a\\b/c" the backslash stays in the head.
    const SplitCase cases[] = {
        {"ftp://host/dir/file.zip", "ftp://host/dir/", "file.zip"},
        {"http://host/", "http://host/", ""},
        {"file.zip", "", "file.zip"},
        {"a\\b/c", "a\\b/", "c"},
    };
    CheckSplits(UrlPathPart, UrlFilePart, cases);
}

TEST(PathRoutines, FileExtension) {
    // The extension is the text after the last dot, lower-cased. A name with no dot gives the
    // whole name lowered ("README" to "readme"), and a trailing dot gives "".
    const TextCase cases[] = {
        {"backup.tar.GZ", "gz"}, {"README", "readme"}, {"C:\\x\\Events.DAT", "dat"},
        {"trailing.", ""},       {"\xC0\xC9.TXT", "txt"}, {"NAME\xC0\xC9", "name\xE0\xE9"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExtension(c.input), c.expected) << c.input;
}

// Says yes to everything, so a false answer must come from the routine itself.
class YesFileSystem : public test::FaultyFileSystem {
public:
    // Sets, so asking twice about one path leaves a single entry.
    std::set<std::string> askedFiles, askedFolders;
    // The comma operator records the path, then answers true.
    bool AnyFileMatches(const std::string& p) override { return askedFiles.insert(p), true; }
    bool IsDirectory(const std::string& p) override { return askedFolders.insert(p), true; }
};

// An empty path and a bare "\\" are refused before AnyFileMatches is called, which is why
// askedFiles must still be empty before the wildcard call.
TEST(PathRoutines, FileExistsNeverListsTheCurrentFolderOrDrive) {
    YesFileSystem fs;
    EXPECT_FALSE(FileExists(fs, ""));
    EXPECT_FALSE(FileExists(fs, "\\"));
    EXPECT_TRUE(fs.askedFiles.empty());
    EXPECT_TRUE(FileExists(fs, "C:\\x\\*.txt"));
    // The wildcard pattern reaches the file system exactly as given.
    EXPECT_EQ(fs.askedFiles, std::set<std::string>{"C:\\x\\*.txt"});
}

TEST(PathRoutines, DirExistsAsksForTheFolderWithItsBackslash) {
    YesFileSystem fs;
    EXPECT_TRUE(DirExists(fs, "C:\\data"));
    EXPECT_TRUE(DirExists(fs, "D:\\"));
    // "C:\\data" is asked about as "C:\\data\\", but "D:\\" is not given a second backslash.
    EXPECT_EQ(fs.askedFolders, (std::set<std::string>{"C:\\data\\", "D:\\"}));
}

TEST(PathRoutines, FileAndDirExistOnRealFiles) {
    test::TempFolder folder;
    folder.Write("one.txt", "1");
    folder.Write("two.log", "2");
    FileSystem& fs = RealFileSystem();
    struct Case {
        std::string path;
        bool file;
        bool dir;
    };
    // '*' and '?' patterns count as existing files. The seventh row drops the last character of
    // folder.dir(), so the folder must be found both with and without it.
    const Case cases[] = {
        {folder.Path("one.txt"), true, false},
        {folder.Path("*.txt"), true, false},
        {folder.Path("*.t?t"), true, false},
        {folder.Path("*.dat"), false, false},
        {folder.Path("missing.txt"), false, false},
        {folder.dir(), false, true},
        {folder.dir().substr(0, folder.dir().size() - 1), false, true},
        {folder.Path("nowhere"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(fs, c.path), c.file) << c.path;
        EXPECT_EQ(DirExists(fs, c.path), c.dir) << c.path;
    }
}

TEST(PathRoutines, TrimAtNull) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The first row is built with an explicit length so its NUL bytes survive; it is cut at the
    // first NUL. A string that starts with a NUL comes back whole, so a NUL at position 0 cuts
    // nothing.
    const Case cases[] = {
        {std::string("name\0\0\0junk", 11), "name"},
        {"plain", "plain"},
        {std::string("\0rest", 5), std::string("\0rest", 5)},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        EXPECT_EQ(TrimAtNull(text), c.expected);
        // The argument itself must hold the cut text afterwards.
        EXPECT_EQ(text, c.expected) << "the argument is cut too";
    }
}

TEST(PathRoutines, LargeIntToDouble) {
    // The first argument is read as an unsigned low 32 bits and the second is multiplied by 2^32.
    // INT32_MIN as the low half counts as 2147483648, and the last row shows the high half is read
    // unsigned too.
    EXPECT_EQ(LargeIntToDouble(0, 0), 0.0);
    EXPECT_EQ(LargeIntToDouble(-1, 0), 4294967295.0);
    EXPECT_EQ(LargeIntToDouble(0, 1), 4294967296.0);
    EXPECT_EQ(LargeIntToDouble(INT32_MIN, 2), 2.0 * 4294967296.0 + 2147483648.0);
    EXPECT_EQ(LargeIntToDouble(-1, -1), 18446744073709551615.0);
}

TEST(PathRoutines, WeekOfMonth) {
    // expected[0] is never read because day starts at 1. Days 1–7 are week 1, 8–14 week 2, and
    // 29–31 week 5.
    const int expected[] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3,
                            4, 4, 4, 4, 4, 4, 4, 5, 5, 5};
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(WeekOfMonth(day), expected[day]) << day;
}

TEST(PathRoutines, WeekdayMaskPlace) {
    struct Case {
        double number;
        int place;
    };
    // A single digit 1–7 followed by zeros gives its place, counted from the millions: 1000000 is
    // place 1 and 7 is place 7. Any other digit (80, 8), extra digits (7000001, 999999), zero or a
    // negative number give 0.
    const Case cases[] = {
        {1000000, 1}, {7000000, 1}, {7000001, 0}, {999999, 0}, {100000, 2}, {700000, 2},
        {30000, 3},   {1000, 4},    {7000, 4},    {100, 5},    {10, 6},     {70, 6},
        {80, 0},      {1, 7},       {7, 7},       {8, 0},      {0, 0},      {-3, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WeekdayMaskPlace(c.number), c.place) << c.number;
}

TEST(PathRoutines, DayName) {
    // Sunday is 1 and Saturday is 7; 0, 8 and -1 give an empty name.
    const char* names[] = {"", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", ""};
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(DayName(n), names[n]) << n;
    EXPECT_EQ(DayName(-1), "");
}

TEST(PathRoutines, FileNameSafeChar) {
    // The two strings pair by position: '!' and '|' become '1', '\'' becomes '^', '+' becomes '-',
    // '=' becomes '~', the next ten punctuation marks and the blank become '_', and letters,
    // digits and "-_~^(" stay as they are.
    const std::string from = "!|'+=,./:;[\\]` aZ9-_~^(";
    const std::string to = "11^-~__________aZ9-_~^(";
    ASSERT_EQ(from.size(), to.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        char c = from[i];
        EXPECT_EQ(FileNameSafeChar(c), to[i]) << from[i];
        // c is passed by reference, so the routine overwrites it as well as returning the new
        // character.
        EXPECT_EQ(c, to[i]) << "the argument is replaced too";
    }
}

TEST(PathRoutines, FormatSize) {
    struct Case {
        float bytes;
        const char* expected;
    };
    // Zero and negative sizes print nothing. Up to 1000 the value prints as given with " bytes";
    // above that it is divided by 1000 with two decimals, so 1000 stays bytes, 1001 is "1.00KB"
    // and 999999 rounds up to "1000.00KB". GB is the largest unit, so 2.5e12 gives "2500.00GB".
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {1, "1 bytes"},
        {999.5f, "999.5 bytes"},
        {1000, "1000 bytes"},
        {1001, "1.00KB"},
        {1500, "1.50KB"},
        {1005, "1.01KB"},  // halves round up on the decimal digits, not the binary value
        {1000000, "1000.00KB"},
        {1000001, "1.00MB"},
        {3200000, "3.20MB"},
        {999999, "1000.00KB"},
        {1e9f, "1000.00MB"},
        {1.5e9f, "1.50GB"},
        {2.5e12f, "2500.00GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.expected) << c.bytes;
    // The second argument replaces the decimal point in both the KB and bytes forms.
    EXPECT_EQ(FormatSize(1500, ","), "1,50KB");
    EXPECT_EQ(FormatSize(0.5f, ","), "0,5 bytes");
}

TEST(PathRoutines, NextWrapTokenCuts) {
    struct Case {
        const char* text;
        const char* piece;
        const char* rest;
    };
    const Case cases[] = {
        {"word", "word", ""},
        {"", "", ""},
        {"C:\\dir\\file", "C:\\dir\\file", ""},  // no blank, CR, LF or "-": whole
        {"two words", "two ", "words"},
        {"line\r\nnext", "line\r", "\nnext"},
        {"a\nb c", "a\n", "b c"},
        {"C:\\Program Files\\x", "C:\\", "Program Files\\x"},
        {"C:\\Program Files\\x-y", "C:\\Program ", "Files\\x-y"},  // a "-" anywhere outranks backslashes
        {"well-known fact", "well-", "known fact"},
        {"see http://host/a b", "see ", "http://host/a b"},
        {"http://host/a b", "http:/", "/host/a b"},
        {"a\\b/c d", "a\\", "b/c d"},
        {" lead", " ", "lead"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(NextWrapToken(text), c.piece) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(PathRoutines, NextWrapTokenWrapsAWholeTextBackTogether) {
    const std::string original = "Run C:\\Tools\\backup.exe at night\r\nthen mail-report";
    std::string text = original, joined;
    int pieces = 0;
    // The 100-piece cap ends the loop if a call ever returned without shortening the text.
    while (!text.empty() && pieces < 100) {
        joined += NextWrapToken(text);
        ++pieces;
    }
    EXPECT_EQ(joined, original);
    // More than five pieces shows the text was really split, not returned whole.
    EXPECT_GT(pieces, 5);
}

TEST(PathRoutines, NextWrapTokenHasNoLengthLimit) {
    // 12000 characters with no break until the dash; the whole run must come back as one piece.
    std::string text = std::string(12000, 'x') + "-tail";
    EXPECT_EQ(NextWrapToken(text), std::string(12000, 'x') + "-");
    EXPECT_EQ(text, "tail");
}

TEST(PathRoutines, ErrorMessageText) {
    struct Case {
        long number;
        const char* expected;
    };
    // Numbers 5, 7, 53, 68, 75 and 76 give fixed texts that ignore the description and sub name.
    // Any other number gives " Error #N <description> In Sub <name>". The double blank after
    // "Error in" is part of the expected text.
    const Case cases[] = {
        {5, " Error in  keystrokes, please check your keystrokes against Tavrix's keystroke reference."},
        {7, " Error in  loading, out of memory."},
        {53, " Error in  loading, specified program not found."},
        {68, " Error in  A device you are trying to access is either not online or does not exist. This is "
             "likely a network connection problem with a shared drive or printer."},
        {75, " Error in  loading, path/file access error."},
        {76, " Error in  loading, invalid program path."},
        {70, " Error #70 Permission denied In Sub DoEvent"},
        {1004, " Error #1004 Permission denied In Sub DoEvent"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorMessageText(c.number, "Permission denied", "DoEvent"), c.expected);
}

TEST(PathRoutines, TemporaryNamesStayShortAndLongPathsTakeTheLongForm) {
    // The temporary name is "~" + tag + ".tmp" in the file's own folder; with no folder it is the
    // bare name.
    EXPECT_EQ(TempPathBeside("C:\\Data\\Event.edf", "tvx1a"), "C:\\Data\\~tvx1a.tmp");
    EXPECT_EQ(TempPathBeside("Event.edf", "t"), "~t.tmp");

    struct Case {
        std::string path, expected;
    } const cases[] = {
        {"C:\\short\\Event.edf", "C:\\short\\Event.edf"},
        {std::string(258, 'x'), std::string(258, 'x')},
        {"C:\\" + std::string(256, 'd'), "\\\\?\\C:\\" + std::string(256, 'd')},
        {"\\\\server\\share\\" + std::string(250, 'f'), "\\\\?\\UNC\\server\\share\\" + std::string(250, 'f')},
        {"\\\\?\\C:\\" + std::string(260, 'd'), "\\\\?\\C:\\" + std::string(260, 'd')},
        {"relative\\" + std::string(260, 'r'), "relative\\" + std::string(260, 'r')},
    };
    // Only the first 20 characters go into the message, to keep failures readable. Going by the
    // rows, a 259-character drive path gains "\\\\?\\", a UNC path has its leading "\\\\" replaced
    // by "\\\\?\\UNC\\", and an already prefixed path, a relative path or one without a drive
    // stays unchanged.
    for (const auto& c : cases) EXPECT_EQ(LongPathForm(c.path), c.expected) << c.path.substr(0, 20);
}

}  // namespace
}  // namespace tavrix
