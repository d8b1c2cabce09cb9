/*
 * Checks IniFile from both ends: Parse turns text into sections and keys, Get looks a key up
 * without regard to letter case, Set changes a value where it stands or adds it, and Serialize
 * writes the lines back with CRLF ends. The write tests feed Serialize output back through Parse,
 * so whatever Set writes for a value with blanks or quotes at its ends must read back unchanged.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

TEST(IniFileRead, ValuesAreTrimmedAndLoseOnePairOfMatchingQuotes) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"Key=plain", "plain"},
        {"  Key  =  padded value \t", "padded value"},
        {"Key=\"quoted\"", "quoted"},
        {"Key='single'", "single"},
        {"Key=\"\"twice\"\"", "\"twice\""},
        {"Key=\"unbalanced'", "\"unbalanced'"},
        {"Key=\"", "\""},
        {"Key=  \"  inner blanks kept  \"  ", "  inner blanks kept  "},
        {"Key=a=b", "a=b"},
        {"Key=", ""},
        {"Key", ""},
    };
    // Each line is put under an "[S]" header. A value wrapped in two quote pairs loses only the
    // outer pair, an unmatched pair or a lone quote stays as written, and a line with no equals
    // sign still reads as present with an empty value.
    for (const auto& c : cases) {
        const IniFile ini = IniFile::Parse(std::string("[S]\r\n") + c.line + "\r\n");
        const auto v = ini.Get("S", "Key");
        ASSERT_TRUE(v.has_value()) << c.line;
        EXPECT_EQ(*v, c.expected) << c.line;
    }
}

TEST(IniFileRead, NamesIgnoreLetterCaseAndTheFirstMatchWins) {
    const IniFile ini = IniFile::Parse(
        "Stray=before any section\n"
        "[Marlek]\n"
        "checkfreq=300\n"
        "CheckFreq=400\n"
        "[other]\n"
        "CheckFreq=999\n"
        "[MARLEK]\n"
        "Late=1\n");
    // Of checkfreq=300 and CheckFreq=400 in one section the first wins, and "marlek" finds the
    // section headed "[Marlek]".
    EXPECT_EQ(ini.Get("marlek", "CHECKFREQ"), "300");
    EXPECT_EQ(ini.Get("Other", "checkfreq"), "999");
    // Only the first section of a name counts, as with the profile calls.
    EXPECT_FALSE(ini.Get("marlek", "Late").has_value());
    // A key above the first header belongs to no section, so it is not found under marlek.
    EXPECT_FALSE(ini.Get("marlek", "Stray").has_value());
    EXPECT_FALSE(ini.Get("missing", "CheckFreq").has_value());
    EXPECT_FALSE(ini.Get("other", "Absent").has_value());
}

TEST(IniFileWrite, UpdatesInPlaceAppendsToTheSectionAndCreatesSectionsAtTheEnd) {
    IniFile ini = IniFile::Parse(
        "; kept comment\n"
        "[marlek]\n"
        "  checkFREQ = 500 \n"
        "Unknown=keep me\n"
        "\n"
        "[Toolbar]\n"
        "ShowTSMsg=False\n");
    // The differently cased section and key update the existing line in place, keeping its
    // spelling checkFREQ and dropping its padding; Recheck goes after the section's last key but
    // before its blank line, and the new section goes after everything else.
    ini.Set("MARLEK", "CheckFreq", "250");
    ini.Set("marlek", "Recheck", "60");
    ini.Set("qv_Notify", "NotifyMode", "TEXT");
    ini.Set("qv_Notify", "NotifyFlags", "1000");
    EXPECT_EQ(ini.Serialize(),
              "; kept comment\r\n"
              "[marlek]\r\n"
              "checkFREQ=250\r\n"
              "Unknown=keep me\r\n"
              "Recheck=60\r\n"
              "\r\n"
              "[Toolbar]\r\n"
              "ShowTSMsg=False\r\n"
              "[qv_Notify]\r\n"
              "NotifyMode=TEXT\r\n"
              "NotifyFlags=1000\r\n");
}

TEST(IniFileWrite, ALineBreakInAValueCannotStartANewKey) {
    IniFile ini;
    ini.Set("marlek", "ErrorMessage", "first\r\nCheckFreq=1");
    // CR and LF each become one blank, so the value stays on one line with two blanks in it, and
    // no CheckFreq key appears, neither before nor after a write.
    EXPECT_EQ(ini.Get("marlek", "ErrorMessage"), "first  CheckFreq=1");
    EXPECT_FALSE(ini.Get("marlek", "CheckFreq").has_value());
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Get("marlek", "ErrorMessage"), "first  CheckFreq=1");
}

// Whatever a program sets reads back the same after a write and a read, and
// again after the next cycle: blanks, tabs and quotes at either end included.
TEST(IniFileWrite, EveryValueReadsBackAsSetCycleAfterCycle) {
    const char* values[] = {
        "plain",          "\"\"Nightly report\"\"", "\"Nightly report\"", "  leading blanks", "trailing tab\t",
        "\t both \t",     "'single'",               "\"",                  "'",                "\"\"",
        "  ",             "a \"quoted\" middle",    "\"open",              "close'",           "=\"a\"=",
        "",               "x\x1a",                  "\vvertical",          "C:\\Program Files\\",
    };
    for (const char* value : values) {
        IniFile ini;
        ini.Set("marlek", "WFPath", value);
        std::string bytes = ini.Serialize();
        // Each cycle parses the bytes, reads the value, sets it again and must serialise to the
        // very same bytes, so the written form stays stable across repeated saves.
        for (int cycle = 0; cycle < 3; ++cycle) {
            IniFile again = IniFile::Parse(bytes);
            const auto read = again.Get("marlek", "WFPath");
            ASSERT_TRUE(read.has_value()) << value;
            EXPECT_EQ(*read, value) << "cycle " << cycle << ": " << bytes;
            again.Set("marlek", "WFPath", *read);
            EXPECT_EQ(again.Serialize(), bytes) << value;
            bytes = again.Serialize();
        }
    }
    // Values the reader leaves alone are written as they are.
    IniFile ini;
    ini.Set("marlek", "Path", "C:\\Data\\");
    ini.Set("marlek", "Subject", "Nightly \"report\" done");
    EXPECT_EQ(ini.Serialize(), "[marlek]\r\nPath=C:\\Data\\\r\nSubject=Nightly \"report\" done\r\n");
}

TEST(IniFileWrite, SerialisesEveryLineWithCrLfWhateverTheInputUsed) {
    // Mixed LF and CRLF input, with the last line lacking its end, comes out with CRLF after every
    // line; empty text stays empty.
    const IniFile ini = IniFile::Parse("[a]\nx=1\r\ny=2");
    EXPECT_EQ(ini.Serialize(), "[a]\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(IniFile::Parse("").Serialize(), "");
}

}  // namespace
}  // namespace tavrix
