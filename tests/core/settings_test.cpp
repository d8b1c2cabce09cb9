/*
 * Checks how marlek.ini is read into Settings and written back from it. ReadSetup fills
 * f.core.settings using defaults, limits and parse rules. WriteSetup and WriteRunnerSetup rewrite
 * the file inside a lock and keep lines they do not own. ScrambleText, UnscrambleText and the
 * protector helpers turn stored passwords into plain text and back. Each SettingsTest case writes
 * raw file text, sets or resets fields on f.core, calls the function under test, then inspects
 * Settings fields or the file re-parsed by IniFile. The f.fs.fail callback sees every file
 * operation by name, so tests can record the lock, read and replace order or make one step fail.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/password_codec.h"
#include "core/settings_file.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// Splits only on CRLF, so a bare LF stays inside its line. A trailing CRLF adds no empty last
// element, because pos jumps to the text's size and the loop ends. For example "a\r\n\r\nb" gives
// {"a", "", "b"}, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// The key names of a section's lines, in file order.
std::vector<std::string> KeysOf(const std::string& text, const std::string& section) {
    std::vector<std::string> keys;
    bool inside = false;
    for (const auto& line : Lines(text)) {
        // Any bracketed line ends the current section, and inside becomes true only for the exact
        // header, so a later section with the same name counts again.
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        // The key is the raw text before the first '=', untrimmed. Blank lines and "; note" lines
        // have no '=' and are skipped.
        if (inside && line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

class SettingsTest : public ::testing::Test {
protected:
    // The centred window defaults depend on the screen size, so it is fixed here. A 7500-twip
    // window then gets the left and top that AMissingFileGivesEveryDefault expects.
    SettingsTest() {
        f.core.system.gScreenWidthTwips = 15360;   // 1024 pixels
        f.core.system.gScreenHeightTwips = 11520;  // 768 pixels
    }
    // Writes the exact text given, so each test controls line endings, quoting and section order
    // itself.
    void WriteIni(const std::string& text) { f.folder.Write("marlek.ini", text); }
    std::string Ini() const { return f.folder.Read("marlek.ini"); }
    // Re-parses the whole file on every call. It returns nullopt when the section or key is
    // absent.
    std::optional<std::string> Stored(const char* section, const char* key) const {
        return IniFile::Parse(Ini()).Get(section, key);
    }
    // Path gives a backslash path; slashes are swapped so std::filesystem creates the folder on
    // POSIX hosts as well as on Windows.
    void MakeFolder(const std::string& name) {
        std::string posix = f.folder.Path(name);
        for (char& c : posix)
            if (c == '\\') c = '/';
        std::filesystem::create_directory(posix);
    }

    CoreFixture f;
};

// No marlek.ini exists here, so every field shows its built-in default.
TEST_F(SettingsTest, AMissingFileGivesEveryDefault) {
    ReadSetup(f.core);
    const Settings& s = f.core.settings;
    // The media folder sits under the app folder and ends with a backslash, like every folder path
    // in Settings.
    const std::string media = f.folder.dir() + "media\\";
    EXPECT_EQ(s.WindowStyle, "Normal");
    EXPECT_EQ(s.MainLeft, 3930);  // (15360 - 7500) / 2
    EXPECT_EQ(s.MainTop, 2010);   // (11520 - 7500) / 2
    EXPECT_EQ(s.MainWidth, 7500);
    EXPECT_EQ(s.MainHeight, 7500);
    EXPECT_EQ(s.DataFilePath, f.folder.dir());
    EXPECT_EQ(s.DataFileName, "event.edf");
    for (const std::string* path : {&s.WFPath, &s.SPPath, &s.CLPath, &s.RPPath, &s.DPPath, &s.FOPath, &s.EFPath,
                                    &s.DateExFilePath})
        EXPECT_EQ(*path, media);
    EXPECT_EQ(s.DateExFileName, "datesdef.ede");
    EXPECT_EQ(s.ErrorMessage, "");
    EXPECT_EQ(s.PwdMessage1, "This program is password protected.  You must enter the password to continue.");
    EXPECT_EQ(s.PwdMessage2, "Bad password entered.  Access denied.");
    EXPECT_EQ(s.KeepLog, -1);
    EXPECT_EQ(s.CheckFreq, 250);
    EXPECT_EQ(s.Recheck, 60);
    EXPECT_EQ(s.YieldToOthers, 1);
    EXPECT_EQ(s.EventSort, 3);
    EXPECT_EQ(s.Confirm, 15);
    EXPECT_TRUE(s.useTips);
    EXPECT_EQ(s.TipNum, 1);
    EXPECT_EQ(s.DoTBar, -1);
    // All 16 colour slots default to white, which is also what the writer later stores as
    // 16777215.
    for (long c : s.cColor) EXPECT_EQ(c, 0xFFFFFF);
    EXPECT_TRUE(s.Allow_Remote);
    EXPECT_FALSE(s.Remote_Multinstance);
    EXPECT_FALSE(s.Remote_Update);
    EXPECT_EQ(s.NotifyFlags, "0000");
    EXPECT_EQ(s.NotifyMode, "");
}

// demo1.edf becomes the default data file name only when it lies in the DataFilePath folder, not
// beside the ini.
TEST_F(SettingsTest, DemoFileIsTheDefaultNameOnlyWhereTheDataFolderHoldsIt) {
    MakeFolder("data");
    f.folder.Write("demo1.edf", "");
    WriteIni("[marlek]\r\nDataFilePath=" + f.folder.Path("data") + "\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.DataFileName, "event.edf");

    // With the demo file now inside the data folder, the same read switches the name.
    f.folder.Write("data/demo1.edf", "");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.DataFileName, "demo1.edf");

    // An explicit DataFileName always wins, even when the demo file is present.
    WriteIni("[marlek]\r\nDataFilePath=" + f.folder.Path("data") + "\r\nDataFileName=mine.edf\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.DataFileName, "mine.edf");
}

TEST_F(SettingsTest, NumbersTakeDefaultsAndLimits) {
    using Get = double (*)(const Settings&);
    struct Case {
        const char* key;
        const char* value;  // nullptr: the key is absent
        Get get;
        double expected;
    };
    // Each getter widens its field to double so one table can hold integer and fractional fields.
    // MainWidth and MainLeft need no cast because they hold fractions.
    const Get checkFreq = [](const Settings& s) { return double(s.CheckFreq); };
    const Get recheck = [](const Settings& s) { return double(s.Recheck); };
    const Get keepLog = [](const Settings& s) { return double(s.KeepLog); };
    const Get tipNum = [](const Settings& s) { return double(s.TipNum); };
    const Get mainHeight = [](const Settings& s) { return double(s.MainHeight); };
    const Get mainWidth = [](const Settings& s) { return s.MainWidth; };
    const Get mainLeft = [](const Settings& s) { return s.MainLeft; };
    const Get color3 = [](const Settings& s) { return double(s.cColor[3]); };
    // The rows show four outcomes. An absent or empty value, or a number too big to parse, keeps
    // the default. CheckFreq clamps to 100..1000 and Recheck to 1..1440. TipNum outside 1..14
    // resets to 1 instead of clamping. "&H" hex with an optional trailing "&" is accepted in
    // either case, and a leading number is taken from text such as "700 ms". For example "&H1F4"
    // is 500, inside CheckFreq's range, so it stays.
    const Case cases[] = {
        {"CheckFreq", nullptr, checkFreq, 250},
        {"CheckFreq", "", checkFreq, 250},
        {"CheckFreq", "50", checkFreq, 100},
        {"CheckFreq", "5000", checkFreq, 1000},
        {"CheckFreq", "abc", checkFreq, 100},  // no number counts 0, then the lower limit
        {"CheckFreq", "99999999999999999999", checkFreq, 250},
        {"CheckFreq", "&H1F4", checkFreq, 500},
        {"CheckFreq", "300.5", checkFreq, 300},  // rounded half to even
        {"CheckFreq", "301.5", checkFreq, 302},
        {"CheckFreq", "700 ms", checkFreq, 700},
        {"Recheck", "0", recheck, 1},
        {"Recheck", "-5", recheck, 1},
        {"Recheck", "2000", recheck, 1440},
        {"Recheck", "", recheck, 60},
        {"Recheck", "99999999999", recheck, 60},
        {"KeepLog", nullptr, keepLog, -1},
        {"KeepLog", "", keepLog, -1},
        {"KeepLog", "0", keepLog, 0},
        {"KeepLog", "True", keepLog, 0},
        {"KeepLog", "5", keepLog, 5},
        {"KeepLog", "40000", keepLog, -1},  // beyond an Integer
        {"TipNum", "14", tipNum, 14},
        {"TipNum", "15", tipNum, 1},
        {"TipNum", "0", tipNum, 1},
        {"TipNum", "-32768", tipNum, 1},
        {"TipNum", "32768", tipNum, 1},
        {"MainHeight", "1e3", mainHeight, 1000},
        {"MainHeight", "8000abc", mainHeight, 8000},
        {"MainHeight", "3000000000", mainHeight, 7500},  // beyond a Long
        {"MainWidth", "-12.25", mainWidth, -12.25},
        {"MainWidth", "1e999", mainWidth, 7500},
        {"MainLeft", "", mainLeft, 3930},
        {"cColor_3", "&HFF00", color3, 65280},
        {"cColor_3", "&hff00&", color3, 65280},
        {"cColor_3", "255", color3, 255},
        {"cColor_3", "&HFFFFFFFF", color3, 0xFFFFFF},
    };
    // Settings is reset before each read so an earlier row's value cannot pass for this row's
    // default. An absent value writes only the section header.
    for (const auto& c : cases) {
        WriteIni(c.value ? std::string("[marlek]\r\n") + c.key + "=" + c.value + "\r\n" : "[marlek]\r\n");
        f.core.settings = Settings{};
        ReadSetup(f.core);
        EXPECT_EQ(c.get(f.core.settings), c.expected) << c.key << "=" << (c.value ? c.value : "(absent)");
    }
}

// useTips takes True/False in any case or 0/-1, and any other text leaves the earlier value, so
// before differs between rows. Allow_Remote and Remote_Update are true only for the exact "True";
// anything else, even -1, makes them false.
TEST_F(SettingsTest, BooleansFollowTheirOwnRules) {
    struct Case {
        const char* line;
        bool before;  // useTips before the read
        bool useTips, allowRemote, remoteUpdate;
    } cases[] = {
        {"", false, true, true, false},
        {"useTips=False", true, false, true, false},
        {"useTips=false", true, false, true, false},
        {"useTips=TRUE", false, true, true, false},
        {"useTips=0", true, false, true, false},
        {"useTips=-1", false, true, true, false},
        {"useTips=maybe", false, false, true, false},  // unusable text keeps the value
        {"useTips=maybe", true, true, true, false},
        {"Allow_Remote=true", true, true, false, false},  // only the exact "True"
        {"Allow_Remote=-1", true, true, false, false},
        {"Allow_Remote=True", true, true, true, false},
        {"Remote_Update=True", true, true, true, true},
        {"Remote_Update=TRUE", true, true, true, false},
    };
    for (const auto& c : cases) {
        const std::string line = c.line;
        // A prefix test: useTips lives in [marlek], the remote flags in [Remote_Options]. The
        // empty row goes to [Remote_Options] and sets nothing.
        const char* section = line.rfind("useTips", 0) == 0 ? "marlek" : "Remote_Options";
        WriteIni(std::string("[") + section + "]\r\n" + line + "\r\n");
        f.core.settings = Settings{};
        // Set after the reset, because Settings{} makes useTips true and the keep-the-value rows
        // need false too.
        f.core.settings.useTips = c.before;
        ReadSetup(f.core);
        EXPECT_EQ(f.core.settings.useTips, c.useTips) << line;
        EXPECT_EQ(f.core.settings.Allow_Remote, c.allowRemote) << line;
        EXPECT_EQ(f.core.settings.Remote_Update, c.remoteUpdate) << line;
    }
}

// Shorter flags are padded with blanks and longer ones cut to four characters. An empty value
// gives "0000".
TEST_F(SettingsTest, NotifyFlagsAreAlwaysFourCharacters) {
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {{"10", "10  "}, {"101101", "1011"}, {"", "0000"}, {"0110", "0110"}};
    for (const auto& c : cases) {
        WriteIni(std::string("[qv_Notify]\r\nNotifyFlags=") + c.stored + "\r\n");
        ReadSetup(f.core);
        EXPECT_EQ(f.core.settings.NotifyFlags, c.read) << c.stored;
    }
    // A shorter value set in memory is written padded.
    f.core.settings.NotifyFlags = "1";
    // Mode 0 is the full write. The padded value is quoted so its trailing blanks survive the
    // reader's trimming, which drops surrounding blanks and quotes.
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    EXPECT_NE(Ini().find("NotifyFlags=\"1   \"\r\n"), std::string::npos);
}

TEST_F(SettingsTest, TextsAreReadWholeTrimmedAndUnquoted) {
    // 304 characters (3 + 300 + 1), long enough that a fixed-size read buffer would cut it.
    const std::string longPath = "C:\\" + std::string(300, 'p') + "\\";
    // WindowStyle checks that outer blanks are trimmed before quotes are removed. An empty
    // PwdMessage1 falls back to its default.
    WriteIni("[marlek]\r\nWFPath=" + longPath + "\r\nWindowStyle=  \"Minimized\"  \r\nPwdMessage1=\r\n" +
             "ErrorMessage=MAPI err: stale\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.WFPath, longPath);
    EXPECT_EQ(f.core.settings.WindowStyle, "Minimized");
    EXPECT_EQ(f.core.settings.PwdMessage1, Settings{}.PwdMessage1);
    // A stored ErrorMessage fills both the global message and the Settings field.
    EXPECT_EQ(f.core.gErrorMessage, "MAPI err: stale");
    EXPECT_EQ(f.core.settings.ErrorMessage, "MAPI err: stale");
}

// The scrambled form is a three-column right-aligned checksum, the text, then a two-column
// right-aligned length, all masked byte by byte with kScrambleMask.
TEST(ScrambleText, HasChecksumTextAndLengthUnderTheMask) {
    auto masked = [](std::string s) {
        for (char& c : s) c = char(static_cast<unsigned char>(c) ^ kScrambleMask);
        return s;
    };
    // |'a' - 'b'| = 1; |'x' - 'y' + 'z'| = 121.
    EXPECT_EQ(ScrambleText("ab"), masked("  1ab 2"));
    EXPECT_EQ(ScrambleText("xyz"), masked("121xyz 3"));
    // Empty text still gets both fields: a checksum of 0 and a length of 0.
    EXPECT_EQ(ScrambleText(""), masked("  0 0"));
    // Longer numbers keep their first digits: a sum of 1016, a length of 100.
    const std::string heavy = "\xFF\x01\xFF\x01\xFF\x01\xFF\x01";
    EXPECT_EQ(ScrambleText(heavy), masked("101" + heavy + " 8"));
    const std::string hundred(100, 'a');
    // 100 equal characters cancel in the alternating sum, giving 0. The length 100 keeps only its
    // first two digits, "10".
    EXPECT_EQ(ScrambleText(hundred), masked("  0" + hundred + "10"));

    // On success UnscrambleText returns 0 and rewrites its argument in place to the plain text.
    for (std::string plain : {std::string(), std::string("p"), std::string("pass word"), std::string("\xA4\xE9z")}) {
        std::string text = ScrambleText(plain);
        EXPECT_EQ(UnscrambleText(text), 0) << plain;
        EXPECT_EQ(text, plain);
    }
}

TEST(ScrambleText, RejectsTextsThatAreNotTheScrambledForm) {
    // abc sums to 97 - 98 + 99 = 98, stored as " 98". Flipping bit 0 of the third masked byte
    // turns the unmasked '8' into '9', so the checksum no longer matches.
    std::string wrongSum = ScrambleText("abc");
    wrongSum[2] = char(wrongSum[2] ^ 1);
    // The appended byte shifts the length field, so the last two bytes no longer give the text's
    // length.
    std::string wrongLength = ScrambleText("abc") + "x";
    // Each rejected text returns -1 and is left exactly as it was.
    for (std::string text : {std::string("hunter2"), std::string("abcd"), wrongSum, wrongLength}) {
        const std::string before = text;
        EXPECT_EQ(UnscrambleText(text), -1) << before;
        EXPECT_EQ(text, before);
    }
}

// Short plain passwords, with and without digits: none may pass for a
// scrambled form (five characters once read as the scrambled "" and erased),
// and the scrambled form of each reads back as the password.
TEST(ScrambleText, ShortPlainPasswordsAreNotTakenForScrambledForms) {
    const std::vector<std::string> plains = {
        "",      "a",      "7",       "ab",       "x9",       "abc",      "a1b",  "pass",  "pw01",
        "pw0rd", "hello",  "12345",   "secret",   "s3cr3t",   "letmein",  "l3tm3in", "password",
        "passw0rd", "00000000", "     ", "  0 0", "\xA4\xE9zzy"};
    // Each plain text goes straight to UnscrambleText, as a stored value would. It must be refused
    // and left unchanged, while its real scrambled form must round-trip.
    for (const std::string& plain : plains) {
        std::string asStored = plain;
        EXPECT_EQ(UnscrambleText(asStored), -1) << "plain \"" << plain << "\"";
        EXPECT_EQ(asStored, plain);

        std::string scrambled = ScrambleText(plain);
        EXPECT_EQ(UnscrambleText(scrambled), 0) << "scrambled \"" << plain << "\"";
        EXPECT_EQ(scrambled, plain);
    }
    // Sums and lengths too long for their parts keep their first digits.
    for (const std::string& plain : {std::string("\xFF\x01\xFF\x01\xFF\x01\xFF\x01"), std::string(104, 'q')}) {
        std::string scrambled = ScrambleText(plain);
        EXPECT_EQ(UnscrambleText(scrambled), 0) << plain.size();
        EXPECT_EQ(scrambled, plain);
    }
}

TEST(ScrambleText, PartsMustBeBlanksThenDigits) {
    auto masked = [](std::string s) {
        for (char& c : s) c = char(static_cast<unsigned char>(c) ^ kScrambleMask);
        return s;
    };
    struct Case {
        std::string unmasked;
        bool valid;
    };
    // A field is leading blanks followed by one or more digits, and leading zeros are fine. Signs,
    // tabs, an all-blank field, a blank after a digit, or a non-digit in the field makes the form
    // invalid, e.g. "    0" has a blank checksum.
    const Case cases[] = {
        {"  0 0", true},     {"000 0", true},     {"  000", true},     {"  1ab 2", true},
        {"     ", false},    {"  0  ", false},    {"    0", false},    {"xyz 0", false},
        {"  0x0", false},    {" +0 0", false},    {"  0-0", false},    {"  1ab+2", false},
        {"0 0 0", false},    {" 1 ab 2", false},  {"\t 1ab 2", false}, {"  1ab\t2", false},
    };
    for (const Case& c : cases) {
        std::string text = masked(c.unmasked);
        const std::string before = text;
        EXPECT_EQ(UnscrambleText(text), c.valid ? 0 : -1) << "\"" << c.unmasked << "\"";
        // Only rejected texts are checked unchanged, since valid ones are rewritten to the plain
        // text.
        if (!c.valid) { EXPECT_EQ(text, before); }
    }
}

TEST_F(SettingsTest, StoredPasswordsAreReadInEveryForm) {
    // A password may be stored scrambled, protected through f.protector, or as plain text, and
    // each must read back as the plain text.
    const std::string protectedForm = *ProtectPassword(f.protector, "ftp secret");
    WriteIni("[qv_Notify]\r\nnEmailPass=" + ScrambleText("mail pw") + "\r\nnFTPPass=" + protectedForm + "\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.nEmailPass, "mail pw");
    EXPECT_EQ(f.core.settings.nFTPPass, "ftp secret");

    // A protected value that cannot be revealed here reads as an empty password, while plain text
    // is taken as it is.
    WriteIni("[qv_Notify]\r\nnEmailPass=plain old\r\nnFTPPass=PW1:QUJD\r\n");  // a blob this machine cannot open
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.nEmailPass, "plain old");
    EXPECT_EQ(f.core.settings.nFTPPass, "");

    // Short plain passwords must not be mistaken for scrambled forms.
    WriteIni("[qv_Notify]\r\nnEmailPass=pw0rd\r\nnFTPPass=abcde\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.nEmailPass, "pw0rd");
    EXPECT_EQ(f.core.settings.nFTPPass, "abcde");
}

TEST_F(SettingsTest, PasswordsAreWrittenProtectedNeverPlain) {
    f.core.settings.nEmailPass = "mail secret";
    f.core.settings.nFTPPass = "ftp secret";
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    const auto mail = Stored("qv_Notify", "nEmailPass");
    ASSERT_TRUE(mail.has_value());
    // Written passwords always go through the protector, so the plain words appear nowhere in the
    // file.
    EXPECT_TRUE(IsProtectedPassword(*mail));
    EXPECT_EQ(Ini().find("secret"), std::string::npos);
    EXPECT_EQ(RevealPassword(f.protector, *mail), "mail secret");

    // When the system refuses, the stored value stays and the refusal is reported.
    const std::string before = *Stored("qv_Notify", "nFTPPass");
    // When the protector refuses, the whole write reports failure and the stored nFTPPass keeps
    // its earlier protected form.
    f.protector.refuse = true;
    f.core.settings.nFTPPass = "new ftp secret";
    const ErrorInfo e = WriteSetup(f.core, 0);
    EXPECT_TRUE(e.failed());
    EXPECT_EQ(Stored("qv_Notify", "nFTPPass"), before);
    EXPECT_EQ(Ini().find("secret"), std::string::npos);
    // The global message holds the error formatted with the procedure name.
    EXPECT_EQ(f.core.gErrorMessage, FormatErrorText(e, "WriteSetup"));
}

// Another machine's (or a damaged) protected value cannot be opened here: it is
// written back as it is stored until a new password is entered.
TEST_F(SettingsTest, APasswordThatCannotBeOpenedIsWrittenBackAsStored) {
    // Both blobs read as empty. nEmailPass is not changed in memory, so the writer keeps its
    // stored text verbatim, while the newly entered nFTPPass is protected afresh.
    WriteIni("[qv_Notify]\r\nnEmailPass=PW1:QUJD\r\nnFTPPass=PW1:REVG\r\n");
    ReadSetup(f.core);
    EXPECT_EQ(f.core.settings.nEmailPass, "");
    f.core.settings.nFTPPass = "new ftp secret";
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    EXPECT_EQ(Stored("qv_Notify", "nEmailPass"), "PW1:QUJD");
    const auto ftp = Stored("qv_Notify", "nFTPPass");
    ASSERT_TRUE(ftp.has_value());
    EXPECT_EQ(RevealPassword(f.protector, *ftp), "new ftp secret");
}

TEST_F(SettingsTest, TheInstallationsDefaultPasswordIsReadAndNeverWritten) {
    const std::string protectedForm = *ProtectPassword(f.protector, "Install99");
    // Plain and protected stored forms both read into gDefaultPassword. The writer never touches
    // the key, so the stored form survives a changed value in memory.
    for (const std::string& stored : {std::string("Install99"), protectedForm}) {
        WriteIni("[marlek]\r\nDefaultPassword=" + stored + "\r\n");
        ReadSetup(f.core);
        EXPECT_EQ(f.core.password.gDefaultPassword, "Install99") << stored;
        f.core.password.gDefaultPassword = "changed in memory";
        ASSERT_FALSE(WriteSetup(f.core, 0).failed());
        EXPECT_EQ(Stored("marlek", "DefaultPassword"), stored);
    }
}

// Every rewrite of the file, by either writer, happens inside the lock: the
// read, the change and the atomic replace.
TEST_F(SettingsTest, EveryUpdateReadsAndWritesInsideTheFileLock) {
    WriteIni("[marlek]\r\nCheckFreq=500\r\n");
    std::vector<std::string> ops;
    // Records only operations on paths ending in marlek.ini, so writes to other files such as the
    // log are left out. An empty ErrorInfo lets every step succeed.
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        if (path.size() >= 10 && path.compare(path.size() - 10, 10, "marlek.ini") == 0) ops.push_back(op);
        return ErrorInfo{};
    };
    // The read happens after the lock is taken and the replace before it is released, so no other
    // writer can slip in between.
    const std::vector<std::string> locked{"LockForUpdate", "ReadAll", "WriteAtomically", "ReleaseLock"};
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    EXPECT_EQ(ops, locked) << "WriteSetup 0";
    ops.clear();
    ASSERT_FALSE(WriteSetup(f.core, 1).failed());
    EXPECT_EQ(ops, locked) << "WriteSetup 1";
    ops.clear();
    // The runner's writer follows the same locked sequence.
    ASSERT_FALSE(WriteRunnerSetup(f.core, {RunnerSetupKey::LoadOpt}).failed());
    EXPECT_EQ(ops, locked) << "runner";
}

TEST_F(SettingsTest, WriteThenReadGivesTheSameSettingsAndKeepsForeignLines) {
    WriteIni("[Toolbar]\r\nShowTSMsg=False\r\n[marlek]\r\nFutureKey=7\r\n; a note\r\n");
    Settings& s = f.core.settings;
    s.WindowStyle = "Minimized";
    s.MainLeft = 120.5;
    s.MainTop = -30;
    s.MainWidth = 9000;
    s.MainHeight = 6400;
    s.DataFilePath = "D:\\events\\";
    s.DataFileName = "work.edf";
    s.WFPath = "C:\\wav\\";
    s.SPPath = "C:\\prog\\";
    s.CLPath = "C:\\cl\\";
    s.RPPath = "C:\\rp\\";
    s.DPPath = "C:\\dp\\";
    s.FOPath = "C:\\fo\\";
    s.EFPath = "C:\\ef\\";
    s.DateExFilePath = "C:\\ex\\";
    s.DateExFileName = "mine.ede";
    s.PwdMessage1 = "Who goes there?";
    s.PwdMessage2 = "No.";
    s.KeepLog = 0;
    s.KeyTranslate = -1;
    s.StopHelp = -1;
    s.CheckFreq = 400;
    s.CheckMissed = 1;
    s.RerunOpt = 2;
    s.Recheck = 1440;
    s.YieldToOthers = 2;
    s.EventSort = 1;
    s.Confirm = 5;
    s.PrintType = 1;
    s.PrintWhat = 1;
    s.LoadOpt = 2;
    s.HideCursor = -1;
    s.useTips = false;
    s.TipNum = 12;
    s.DoTBar = 0;
    s.ShowFileSize = -1;
    s.cColor[0] = 0;
    s.cColor[15] = 0x123456;
    s.Allow_Remote = false;
    s.Remote_Multinstance = true;
    s.Remote_Update = true;
    s.NotifyFlags = "1011";
    s.NotifyMode = "HTML";
    s.NotifyEmail = "me@example.test";
    s.nEmailSubj = "Subject";
    s.nEmailLogin = "profile";
    s.nEmailPass = "mail pw";
    s.NotifyPhone = "555-0100";
    s.NotifyFile = "C:\\notify.txt";
    s.NotifyFTPaddr = "ftp.example.test";
    s.NotifyFTPDir = "/pub";
    s.nFTPLogin = "anon";
    s.nFTPPass = "ftp pw";
    f.core.gErrorMessage = "Last error";
    // The write copies gErrorMessage into the ErrorMessage field, so the second fixture's read can
    // compare equal.
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    EXPECT_EQ(s.ErrorMessage, "Last error");

    // A second fixture pointed at the same folder reads the file cold, so equality shows that
    // every field survives a write and a read.
    CoreFixture other;
    other.core.gAppDir = f.folder.dir();
    ReadSetup(other.core);
    EXPECT_TRUE(other.core.settings == s);
    EXPECT_EQ(other.core.gErrorMessage, "Last error");

    const IniFile ini = IniFile::Parse(Ini());
    // A foreign section, an unknown key and a comment line all survive the rewrite.
    EXPECT_EQ(ini.Get("Toolbar", "ShowTSMsg"), "False");
    EXPECT_EQ(ini.Get("marlek", "FutureKey"), "7");
    EXPECT_NE(Ini().find("; a note\r\n"), std::string::npos);
    // The file forms of the flags and numbers.
    EXPECT_EQ(ini.Get("marlek", "KeepLog"), "0");
    EXPECT_EQ(ini.Get("marlek", "HideCursor"), "-1");
    EXPECT_EQ(ini.Get("marlek", "CheckMissed"), "1");
    EXPECT_EQ(ini.Get("marlek", "MainLeft"), "120.5");
    EXPECT_EQ(ini.Get("marlek", "MainWidth"), "9000");
    EXPECT_EQ(ini.Get("marlek", "useTips"), "False");
    EXPECT_EQ(ini.Get("marlek", "cColor_15"), "1193046");
    EXPECT_EQ(ini.Get("Remote_Options", "Remote_Update"), "True");
    EXPECT_EQ(ini.Get("Remote_Options", "Allow_Remote"), "False");
    // No bare line feeds.
    const std::string text = Ini();
    // Every LF must come right after a CR.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "at " << i;
    }
}

TEST_F(SettingsTest, ExistingKeysStayInPlaceAndNewOnesAreAppendedInWriteOrder) {
    WriteIni("[marlek]\r\nCheckFreq=500\r\nFoo=bar\r\n\r\n[Toolbar]\r\nShowTSMsg=True\r\n");
    ReadSetup(f.core);
    ASSERT_FALSE(WriteSetup(f.core, 0).failed());
    // Existing keys keep their places. The first new key goes right after the last existing key of
    // the section, before the blank line.
    const auto lines = Lines(Ini());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "CheckFreq=500");
    EXPECT_EQ(lines[2], "Foo=bar");
    EXPECT_EQ(lines[3], "WindowStyle=Normal");

    std::vector<std::string> expectedMain = {"CheckFreq", "Foo"};
    for (const char* k : {"WindowStyle", "MainLeft", "MainTop", "MainWidth", "MainHeight", "DataFilePath",
                          "DataFileName", "WFPath", "SPPath", "CLPath", "RPPath", "DPPath", "FOPath", "EFPath",
                          "DateExFilePath", "DateExFileName", "ErrorMessage", "PwdMessage1", "PwdMessage2",
                          "KeyTranslate", "KeepLog", "CheckMissed", "RerunOpt", "Recheck", "YieldToOthers",
                          "StopHelp", "EventSort", "Confirm", "PrintType", "PrintWhat", "LoadOpt", "HideCursor",
                          "useTips", "TipNum", "DoTBar", "ShowFileSize"})
        expectedMain.push_back(k);
    // The 16 colour keys follow the other marlek keys, numbered from 0.
    for (int i = 0; i < 16; ++i) expectedMain.push_back("cColor_" + std::to_string(i));
    EXPECT_EQ(KeysOf(Ini(), "marlek"), expectedMain);
    EXPECT_EQ(KeysOf(Ini(), "Remote_Options"),
              (std::vector<std::string>{"Allow_Remote", "Remote_Multinstance", "Remote_Update"}));
    EXPECT_EQ(KeysOf(Ini(), "qv_Notify"),
              (std::vector<std::string>{"NotifyFlags", "NotifyEmail", "nEmailSubj", "nEmailLogin", "nEmailPass",
                                        "NotifyPhone", "NotifyFile", "NotifyFTPaddr", "NotifyFTPDir", "nFTPLogin",
                                        "nFTPPass", "NotifyMode"}));
    // The blank line still separates the section from the tray program's.
    const std::string text = Ini();
    // The last colour key, holding the default white, is followed by the original blank line and
    // [Toolbar]. [Remote_Options] did not exist, so it is appended at the end.
    EXPECT_NE(text.find("cColor_15=16777215\r\n\r\n[Toolbar]\r\nShowTSMsg=True\r\n[Remote_Options]\r\n"),
              std::string::npos);
}

TEST_F(SettingsTest, AnyOtherModeWritesOnlyTheErrorMessage) {
    WriteIni("[Toolbar]\r\nShowTSMsg=True\r\n");
    f.core.gErrorMessage = "MAPI err: breadcrumb";
    ASSERT_FALSE(WriteSetup(f.core, 1).failed());
    // Mode 1 creates [marlek] at the end of the file and writes only ErrorMessage, taken from the
    // global message.
    EXPECT_EQ(Ini(), "[Toolbar]\r\nShowTSMsg=True\r\n[marlek]\r\nErrorMessage=MAPI err: breadcrumb\r\n");
    EXPECT_EQ(f.core.settings.ErrorMessage, "MAPI err: breadcrumb");
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string old = "[marlek]\r\nCheckFreq=500\r\n";
    WriteIni(old);
    f.core.settings.CheckFreq = 900;
    // Only the atomic replace fails, after the lock and read have succeeded.
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    const ErrorInfo e = WriteSetup(f.core, 0);
    EXPECT_EQ(e.number, kErrDiskFull);
    // The failed replace leaves the old file byte for byte.
    EXPECT_EQ(Ini(), old);
    EXPECT_EQ(f.core.gErrorMessage, " Error #61 Disk full In Sub WriteSetup");
    // The same formatted message is also appended as a line to marlek.log.
    EXPECT_EQ(f.folder.Read("marlek.log"), "12/15/2026 at 07:13:05 -  Error #61 Disk full In Sub WriteSetup\r\n");
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNotReplaced) {
    const std::string old = "[Toolbar]\r\nShowTSMsg=False\r\n";
    WriteIni(old);
    bool replaced = false;
    // The read is made to fail, and the flag records whether a replace was still tried.
    f.fs.fail = [&](const std::string& op, const std::string&) {
        if (op == "WriteAtomically") replaced = true;
        return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    EXPECT_EQ(WriteSetup(f.core, 0).number, kErrPermissionDenied);
    // With no readable old text, the file is never replaced, so no lines are lost.
    EXPECT_FALSE(replaced);
    EXPECT_EQ(Ini(), old);
    EXPECT_EQ(f.core.gErrorMessage, " Error #70 Permission denied In Sub WriteSetup");
}

TEST_F(SettingsTest, DataFileNamesAreStoredOnlyWhenTheyAreTheUsersChoice) {
    struct Case {
        const char* cmdLineFile;
        bool held;
        bool stored;
    } cases[] = {{"", false, true}, {"D:\\other.edf", false, false}, {"", true, false}};
    for (const auto& c : cases) {
        WriteIni("[marlek]\r\nDataFilePath=C:\\old\\\r\nDataFileName=old.edf\r\n");
        f.core.settings.DataFilePath = "D:\\new\\";
        f.core.settings.DataFileName = "new.edf";
        f.core.dataFile.gCmdLineDataFile = c.cmdLineFile;
        f.core.dataFile.gDataFileNamesHeld = c.held;
        ASSERT_FALSE(WriteSetup(f.core, 0).failed());
        EXPECT_EQ(Stored("marlek", "DataFilePath"), c.stored ? "D:\\new\\" : "C:\\old\\") << c.cmdLineFile << c.held;
        EXPECT_EQ(Stored("marlek", "DataFileName"), c.stored ? "new.edf" : "old.edf") << c.cmdLineFile << c.held;

        WriteIni("[marlek]\r\nDataFilePath=C:\\old\\\r\nDataFileName=old.edf\r\n");
        // The runner's writer follows the same rule for the same two keys.
        ASSERT_FALSE(WriteRunnerSetup(f.core, {RunnerSetupKey::DataFilePath, RunnerSetupKey::DataFileName}).failed());
        EXPECT_EQ(Stored("marlek", "DataFileName"), c.stored ? "new.edf" : "old.edf") << c.cmdLineFile << c.held;
    }
}

TEST(RunnerSettings, ReadsOnlyItsOwnKeys) {
    // In WexloMode ReadSetup reads only the runner's subset of keys.
    CoreFixture f(WexloMode());
    f.folder.Write("demo1.edf", "");
    f.folder.Write("marlek.ini",
                   "[marlek]\r\nWindowStyle=Minimized\r\nCheckFreq=20\r\nRecheck=0\r\nKeepLog=0\r\nLoadOpt=2\r\n"
                   "TipNum=9\r\nErrorMessage=old text\r\n"
                   "[Remote_Options]\r\nAllow_Remote=False\r\nRemote_Update=True\r\n"
                   "[qv_Notify]\r\nNotifyFlags=11\r\nNotifyMode=TEXT\r\nnFTPPass=" +
                       ScrambleText("ftp") + "\r\n");
    ReadSetup(f.core);
    const Settings& s = f.core.settings;
    // The runner ignores the demo file when choosing the data file name.
    EXPECT_EQ(s.DataFileName, "event.edf");  // even with demo1.edf beside it
    EXPECT_EQ(s.DataFilePath, f.folder.dir());
    // The limits still apply to the runner's keys: CheckFreq 20 rises to 100 and Recheck 0 to 1.
    EXPECT_EQ(s.CheckFreq, 100);
    EXPECT_EQ(s.Recheck, 1);
    EXPECT_EQ(s.KeepLog, 0);
    EXPECT_EQ(s.LoadOpt, 2);
    EXPECT_EQ(f.core.gErrorMessage, "old text");
    EXPECT_TRUE(s.Remote_Update);
    EXPECT_EQ(s.NotifyFlags, "11  ");
    EXPECT_EQ(s.NotifyMode, "TEXT");
    EXPECT_EQ(s.nFTPPass, "ftp");
    // Keys the runner does not read keep their values.
    EXPECT_EQ(s.WindowStyle, "Normal");
    EXPECT_EQ(s.TipNum, 1);
    // Allow_Remote is not among the runner's keys, so the file's False is ignored and the default
    // true stays.
    EXPECT_TRUE(s.Allow_Remote);
}

TEST(RunnerSettings, WritesOnlyTheKeysNamedInTheOrderNamed) {
    CoreFixture f(WexloMode());
    f.folder.Write("marlek.ini", "[Toolbar]\r\nShowTSMsg=True\r\n");
    f.core.settings.LoadOpt = -1;
    f.core.settings.NotifyMode = "MAPI";
    f.core.settings.NotifyFlags = "01";
    f.core.gErrorMessage = "runner text";
    // Each key goes to its own section, which is created when absent, in the order the keys are
    // listed, so [qv_Notify] ends up before [marlek].
    ASSERT_FALSE(WriteRunnerSetup(f.core, {RunnerSetupKey::NotifyMode, RunnerSetupKey::ErrorMessage,
                                           RunnerSetupKey::LoadOpt})
                     .failed());
    EXPECT_EQ(f.folder.Read("marlek.ini"),
              "[Toolbar]\r\nShowTSMsg=True\r\n[qv_Notify]\r\nNotifyMode=MAPI\r\n"
              "[marlek]\r\nErrorMessage=runner text\r\nLoadOpt=-1\r\n");

    ASSERT_FALSE(WriteRunnerSetup(f.core, {RunnerSetupKey::NotifyFlags}).failed());
    // NotifyFlags is padded and quoted here too, and re-parsing removes the quotes but keeps the
    // blanks.
    EXPECT_EQ(IniFile::Parse(f.folder.Read("marlek.ini")).Get("qv_Notify", "NotifyFlags"), "01  ");
    EXPECT_NE(f.folder.Read("marlek.ini").find("NotifyFlags=\"01  \"\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrix
