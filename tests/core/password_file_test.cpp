/*
 * Tests the password options file Marlek.pwd: ten lines, each scrambled by KeyScramble and ended
 * with CR LF. The lines hold the protection flag, the program password, the restriction words and
 * the time-out. Helpers build such files and split them back into lines, and OptionsAre compares
 * loaded options, judging slot 1 by whether the expected password matches its hash. The tests
 * cover the scramble, saving and loading, the one-way hash and older forms converted to it, and
 * short, damaged, unreadable and missing files. They also cover the reset marker Marlek.pdf, the
 * runner mode that writes nothing, and which locks no password can open.
 */
#include "core/password_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/password_codec.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using Options = std::array<std::string, kPwdOptionCount>;

// The options used throughout: protection on, a plain password in slot 1 and a time-out of 8. A
// save hashes slot 1, so the tests compare through OptionsAre and not by plain equality.
const Options kStored = {"True", "Secret42", "DisFile", "AlwEdit", "DisRun",
                         "HidData", "AlwSize", "ShoIcon", "DisExit", "8"};

// Splits bytes at CR LF. A trailing part without CR LF fails the test and is dropped, so a file
// whose lines do not all end that way cannot pass as well formed.
std::vector<std::string> FileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Scrambles each option into its own CR LF line. Slot 1 is written exactly as given, so this can
// build files that hold older password forms.
std::string FileOf(const Options& plainLines) {
    std::string bytes;
    for (const auto& line : plainLines) bytes += KeyScramble(line) + "\r\n";
    return bytes;
}

// The options as expected, slot 1 read as the password typed: the one-way
// form that the given password matches (or, for "" and " ", the text itself).
::testing::AssertionResult OptionsAre(const Core& core, const Options& expected) {
    Options seen = core.password.gPwdOptions;
    if (IsPasswordHash(seen[1]) && ProgramPasswordMatches(core, expected[1])) seen[1] = expected[1];
    if (seen == expected) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != expected[i]) failure << "slot " << i << ": '" << seen[i] << "', expected '" << expected[i] << "'\n";
    return failure;
}

// Works like FileOf but writes only the first count lines, to build short files.
std::string FirstLines(const Options& plainLines, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += KeyScramble(plainLines[i]) + "\r\n";
    return bytes;
}

TEST(KeyScramble, TwiceGivesTheTextBackAndTheKeyRepeatsEvery21Characters) {
    // The texts include empty text, exactly one key length, several key lengths, and bytes such as
    // NUL, CR and LF. Scrambling twice gives back any of these bytes, and the length never
    // changes.
    const std::string texts[] = {"", "A", "AlwFile", std::string(21, 'x'), std::string(64, 'x'),
                                 std::string("\x00\xA4\xFF\r\n", 5)};
    for (const auto& t : texts) {
        EXPECT_EQ(KeyScramble(KeyScramble(t)), t);
        EXPECT_EQ(KeyScramble(t).size(), t.size());
    }
    const std::string long42 = KeyScramble(std::string(42, 'x'));
    // With 42 equal characters the second block of 21 equals the first, which shows that the key
    // repeats after 21 characters.
    EXPECT_EQ(long42.substr(0, 21), long42.substr(21, 21));
    EXPECT_NE(KeyScramble("AlwFile"), "AlwFile");
    EXPECT_EQ(KeyScramble(""), "");
}

// Each character the file is made of, at every place of the key.
TEST(KeyScramble, NoStoredCharacterBecomesALineBreak) {
    // Letters, digits, the base64 signs and the colon used in hash lines. A run of 21 of each
    // character meets every key position.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=:";
    for (char c : alphabet) {
        const std::string scrambled = KeyScramble(std::string(21, c));
        // A CR or LF in a scrambled line would split that line when it is read back.
        EXPECT_EQ(scrambled.find_first_of("\r\n"), std::string::npos) << "character " << c;
    }
}

class PasswordFileTest : public ::testing::Test {
protected:
    // The mode is passed to the fixture, and the runner subclass below uses this to get WexloMode.
    explicit PasswordFileTest(const ProgramMode& mode = MarlekMode()) : f(mode) {}
    test::CoreFixture f;
    // Returns the file's bytes as written, still scrambled.
    std::string Raw() const { return f.folder.Read("Marlek.pwd"); }
};

TEST_F(PasswordFileTest, RoundTripKeepsEveryOptionAndNoPasswordInTheClear) {
    f.core.password.gPwdOptions = kStored;
    ASSERT_FALSE(SavePasswordFile(f.core).failed());
    const std::string raw = Raw();
    // The password appears neither in the raw bytes nor, below, in the second line unscrambled.
    EXPECT_EQ(raw.find("Secret42"), std::string::npos);
    const auto lines = FileLines(raw);
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 1) {
            const std::string stored = KeyScramble(lines[1]);
            EXPECT_TRUE(IsPasswordHash(stored)) << stored;
            EXPECT_EQ(stored.find("Secret42"), std::string::npos);
        } else {
            // Every other line is exactly the option text, scrambled.
            EXPECT_EQ(KeyScramble(lines[i]), kStored[i]) << "line " << i + 1;
        }
    }
    f.core.password.gPwdOptions = {};
    LoadPasswordFile(f.core);
    EXPECT_TRUE(OptionsAre(f.core, kStored));
    // A first line of True means the lock is on at startup.
    EXPECT_TRUE(ProtectionOnAtStartup(f.core));
}

// The program password is only ever compared: whatever form the file holds it
// in, memory holds the one-way form from the load on, and the next save
// writes that form and nothing that gives the password back.
TEST_F(PasswordFileTest, OlderFormsAreReadAsTheOneWayHashAndRewrittenSoAtTheNextSave) {
    // The already-hashed case is made with a separate protector, so matching it does not rely on
    // the fixture's own protector. The protected case uses the fixture's protector, so the load
    // can unprotect it.
    test::FakeProtector other;
    const std::string alreadyHashed = HashPassword(other, "OldPlain1").value();
    const struct {
        const char* what;
        std::string line2;
    } cases[] = {
        {"plain, from the oldest files", "OldPlain1"},
        {"protected at machine scope", ProtectPassword(f.protector, "OldPlain1").value()},
        {"already the one-way form", alreadyHashed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CoreFixture g;
        Options older = kStored;
        older[1] = c.line2;
        g.folder.Write("Marlek.pwd", FileOf(older));
        LoadPasswordFile(g.core);
        // Whatever form the file held, the load leaves a hash in memory.
        const std::string inMemory = g.core.password.gPwdOptions[1];
        EXPECT_TRUE(IsPasswordHash(inMemory)) << inMemory;
        EXPECT_EQ(inMemory.find("OldPlain1"), std::string::npos);
        EXPECT_TRUE(OptionsAre(g.core, Options{kStored[0], "OldPlain1", kStored[2], kStored[3], kStored[4], kStored[5],
                                               kStored[6], kStored[7], kStored[8], kStored[9]}));
        for (const char* wrong : {"oldplain1", "OldPlain", "OldPlain12", ""})
            EXPECT_FALSE(ProgramPasswordMatches(g.core, wrong)) << wrong;
        if (c.line2 != "OldPlain1") {
            // The stored text of a protected or hashed form is not itself accepted as the
            // password.
            EXPECT_FALSE(ProgramPasswordMatches(g.core, c.line2)) << "the stored form is no password";
        }

        ASSERT_FALSE(SavePasswordFile(g.core).failed()) << g.core.gErrorMessage;
        const std::string stored = KeyScramble(FileLines(g.folder.Read("Marlek.pwd"))[1]);
        EXPECT_EQ(stored, inMemory) << "the save writes the form memory holds";
        EXPECT_FALSE(IsProtectedPassword(stored)) << "no form that can be turned back";
        // The saved line cannot be unprotected: RevealPassword returns it unchanged.
        EXPECT_EQ(RevealPassword(g.protector, stored), std::optional<std::string>(stored)) << "nothing to unprotect";
        if (c.line2 == alreadyHashed) {
            // A line that already held a valid hash is written back unchanged, while the other
            // forms get a hash made at load.
            EXPECT_EQ(stored, alreadyHashed) << "a hash is kept, not made anew";
        }

        LoadPasswordFile(g.core);
        // Reloading gives the same hash, which still opens with the original password.
        EXPECT_EQ(g.core.password.gPwdOptions[1], stored);
        EXPECT_TRUE(ProgramPasswordMatches(g.core, "OldPlain1"));
    }
}

TEST_F(PasswordFileTest, TheHashIsSaltedAndSlow) {
    SetProgramPassword(f.core, "Secret42");
    const std::string first = f.core.password.gPwdOptions[1];
    // Hashing the same password twice gives different text, since each hash has its own salt, and
    // the password still matches.
    SetProgramPassword(f.core, "Secret42");
    EXPECT_NE(f.core.password.gPwdOptions[1], first) << "the same password hashes anew with its own salt";
    EXPECT_TRUE(ProgramPasswordMatches(f.core, "Secret42"));
    // lastIterations is the round count that the fake protector last ran, and it must be at least
    // 100000.
    EXPECT_GE(f.protector.lastIterations, 100000u) << "a fast hash is guessed offline in no time";
    // A hash begins with kHashPrefix, then the round count and a colon.
    EXPECT_EQ(first.rfind(std::string(kHashPrefix) + std::to_string(kPasswordHashRounds) + ":", 0), 0u) << first;
    // Forms that are not a hash this program wrote are never taken as one:
    // another round count among them, small or large.
    for (const std::string& text :
         {std::string("PH1:"), std::string("PH1:0:c2FsdA==:a2V5"), std::string("PH1:99999999:c2FsdA==:a2V5"),
          std::string("PH1:1000:c2FsdA==:a2V5"), std::string("PH1:599999:c2FsdA==:a2V5"),
          std::string("PH1:600001:c2FsdA==:a2V5"), std::string("PH1:10000000:c2FsdA==:a2V5"),
          std::string("PH1:600000:c2FsdA==:"), std::string("PH1:600000:c2FsdA==:a2V5:x"),
          std::string("PH1:600000:c2Fsd?==:a2V5"), std::string("PH1:6e5:c2FsdA==:a2V5")}) {
        // Each text starts like a hash, so LooksLikePasswordHash takes it, but IsPasswordHash
        // refuses it. The faults are a missing field, a round count other than 600000, an empty or
        // extra field, a character outside base64, or a count not written in plain digits.
        EXPECT_FALSE(IsPasswordHash(text)) << text;
        EXPECT_TRUE(LooksLikePasswordHash(text)) << text;
    }
    // Only this shape is accepted: 600000 rounds and two base64 fields. A different prefix does
    // not even look like a hash.
    EXPECT_TRUE(IsPasswordHash("PH1:600000:c2FsdA==:a2V5"));
    EXPECT_FALSE(LooksLikePasswordHash("PH2:600000:c2FsdA==:a2V5"));
}

// A line that begins as a hash and is not one this program wrote is damaged
// (or planted): never a plain password, so its own text opens nothing, the
// lock stays with the message that says why, and a save keeps the line.
TEST_F(PasswordFileTest, ALineBegunAsAHashThatIsNoneOfOursIsDamagedNotAPassword) {
    // A 32-byte key in base64 makes the first two lines well formed in every part except their
    // round counts.
    const std::string key = Base64Encode(std::string(32, 'k'));
    for (const std::string& line : {"PH1:600001:c2FsdHNhbHRzYWx0c2FsdA==:" + key,
                                    "PH1:10000000:c2FsdHNhbHRzYWx0c2FsdA==:" + key, std::string("PH1:Open4Me!"),
                                    std::string("PH1:")}) {
        SCOPED_TRACE(line);
        test::CoreFixture g;
        Options crafted = kStored;
        crafted[1] = line;
        g.folder.Write("Marlek.pwd", FileOf(crafted));
        LoadPasswordFile(g.core);
        g.core.password.gLocked = ProtectionOnAtStartup(g.core);
        // No input can match the damaged line, so the lock has no way out.
        EXPECT_TRUE(LockHasNoWayOut(g.core));
        EXPECT_FALSE(ProgramPasswordMatches(g.core, line)) << "its own text opened the lock";
        // derivations counts key derivations. The line is refused before any rounds run, so a
        // large round count written in the file costs no work.
        EXPECT_EQ(g.protector.derivations, 0) << "no rounds were run for it";
        ASSERT_FALSE(SavePasswordFile(g.core).failed()) << g.core.gErrorMessage;
        // The damaged line is saved exactly as it was read and is not hashed as a plain password.
        EXPECT_EQ(KeyScramble(FileLines(g.folder.Read("Marlek.pwd"))[1]), line) << "rewritten as a password";
    }
}

TEST_F(PasswordFileTest, WithoutTheSystemsHashTheOldFileStaysAndThePasswordStillOpens) {
    Options older = kStored;
    older[1] = "OldPlain1";
    f.folder.Write("Marlek.pwd", FileOf(older));
    // refuse makes the fake protector fail, so no hash can be made at load.
    f.protector.refuse = true;
    LoadPasswordFile(f.core);
    // Memory keeps the old plain password so it still matches, with letter case counting.
    EXPECT_TRUE(ProgramPasswordMatches(f.core, "OldPlain1")) << "the lock still opens for its owner";
    EXPECT_FALSE(ProgramPasswordMatches(f.core, "oldplain1"));
    // A save could only write the password plain, so the save fails and the file stays as it was.
    EXPECT_TRUE(SavePasswordFile(f.core).failed()) << "never written in a form that reads back";
    EXPECT_EQ(Raw(), FileOf(older));
    f.protector.refuse = false;
    ASSERT_FALSE(SavePasswordFile(f.core).failed());
    // Once the protector works again, a save writes the hash.
    EXPECT_TRUE(IsPasswordHash(KeyScramble(FileLines(Raw())[1])));
}

// Each line a short file lacks keeps the text of the last line read; the
// password line alone is never repeated, so it never reaches a line that is
// written back unprotected.
TEST_F(PasswordFileTest, AShortFileRepeatsItsLastLineButNeverThePassword) {
    // Builds options from the given first lines, with every later slot set to rest.
    auto repeat = [](std::initializer_list<std::string> head, const std::string& rest) {
        Options o;
        std::size_t i = 0;
        for (const std::string& h : head) o[i++] = h;
        for (; i < o.size(); ++i) o[i] = rest;
        return o;
    };
    // An empty file gives empty options and locks. A single line fills all ten slots, the password
    // slot included. With two lines the rest stay empty, since the password line is not repeated.
    // A file split by LF alone and missing its final break still reads, and a nine-line file
    // reuses DisExit for the time-out.
    struct Case {
        const char* what;
        std::string bytes;
        Options expected;
        bool locked;
    } cases[] = {
        {"empty", "", Options{}, true},
        {"one line", KeyScramble("False") + "\r\n", repeat({}, "False"), false},
        {"two lines", KeyScramble("False") + "\r\n" + KeyScramble("Secret42") + "\r\n",
         repeat({"False", "Secret42"}, ""), false},
        {"three lines, line feeds only, no final break",
         KeyScramble("True") + "\n" + KeyScramble("pw") + "\n" + KeyScramble("DisFile"),
         repeat({"True", "pw"}, "DisFile"), true},
        {"nine lines", FirstLines(kStored, 9),
         repeat({"True", "Secret42", "DisFile", "AlwEdit", "DisRun", "HidData", "AlwSize", "ShoIcon"}, "DisExit"),
         true},
    };
    for (const auto& c : cases) {
        test::CoreFixture g;
        g.folder.Write("Marlek.pwd", c.bytes);
        g.core.password.gPwdOptions = kStored;  // nothing of an earlier load survives
        LoadPasswordFile(g.core);
        EXPECT_TRUE(OptionsAre(g.core, c.expected)) << c.what;
        // An empty file, or a first line of True, locks at startup, while False does not.
        EXPECT_EQ(ProtectionOnAtStartup(g.core), c.locked) << c.what;
    }
}

// The first line is read letter case aside, as the restriction words are:
// "true" locks with its password at hand, "FALSE" starts unlocked, and only a
// line that is neither word counts as damaged.
TEST_F(PasswordFileTest, TheFirstLineIsReadLetterCaseAside) {
    struct Case {
        const char* first;
        bool locked, noWayOut;
    } const cases[] = {
        {"True", true, false}, {"true", true, false},  {"TRUE", true, false},  {"False", false, false},
        {"false", false, false}, {"FALSE", false, false}, {"Tru", true, true}, {" True", true, true},
        {"", true, true},
    };
    // Only true and false, in any letter case, are read as words. A truncated word, a leading
    // space or an empty line locks with no way out.
    for (const Case& c : cases) {
        test::CoreFixture g;
        Options file = kStored;
        file[0] = c.first;
        g.folder.Write("Marlek.pwd", FileOf(file));
        LoadPasswordFile(g.core);
        // The test sets gLocked from the startup rule before asking LockHasNoWayOut.
        g.core.password.gLocked = ProtectionOnAtStartup(g.core);
        EXPECT_EQ(g.core.password.gLocked, c.locked) << "'" << c.first << "'";
        EXPECT_EQ(LockHasNoWayOut(g.core), c.noWayOut) << "'" << c.first << "'";
    }
}

TEST_F(PasswordFileTest, AFreshInstallationWithoutTheFileStartsAsAResetLeavesIt) {
    // In both modes a missing file starts unlocked, and loading creates no file.
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        test::CoreFixture g(mode);
        g.core.password.gDefaultPassword = "Install99";
        LoadPasswordFile(g.core);
        EXPECT_FALSE(ProtectionOnAtStartup(g.core)) << mode.isRunner;
        EXPECT_FALSE(g.folder.Exists("Marlek.pwd")) << "loading writes nothing";
    }
    test::CoreFixture g;
    g.core.password.gDefaultPassword = "Install99";
    LoadPasswordFile(g.core);
    // In the main mode, the options after a missing file equal DefaultPasswordOptions for that
    // core.
    EXPECT_TRUE(OptionsAre(g.core, DefaultPasswordOptions(g.core)));
}

TEST_F(PasswordFileTest, AFileThatCannotBeReadGivesEmptyOptions) {
    f.folder.Write("Marlek.pwd", FileOf(kStored));
    // fail injects an error into a file operation chosen by name. Here only ReadAll fails, with
    // permission denied.
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    LoadPasswordFile(f.core);
    // A read failure leaves all ten slots empty.
    EXPECT_TRUE(OptionsAre(f.core, Options{}));
    // The empty options never replace the ones the file holds.
    f.fs.fail = nullptr;
    f.core.password.gPwdOptions = kStored;
    // After a failed read the save refuses, even with options restored by hand, so the file keeps
    // its content, and the error message says it could not be read.
    EXPECT_TRUE(SavePasswordFile(f.core).failed());
    EXPECT_EQ(Raw(), FileOf(kStored));
    EXPECT_NE(f.core.gErrorMessage.find("could not be read"), std::string::npos) << f.core.gErrorMessage;
    LoadPasswordFile(f.core);
    // A successful load clears that state, and saving works again.
    EXPECT_FALSE(SavePasswordFile(f.core).failed());
}

// Editors and damaged copies leave bytes whose scrambled form would end the
// line; each is replaced when read, the rest of the options come through, and
// the next save succeeds.
TEST_F(PasswordFileTest, CharactersTheFileCannotKeepAreReplacedWhenRead) {
    struct Case {
        const char* what;
        std::string line3;  // the stored third line, scrambled
        std::string expected;
    } const cases[] = {
        {"stray CR inside", KeyScramble("DisFile").insert(3, "\r"), ""},
        {"stray CR at the start", "\rAlwFile", ""},
        {"untouched", KeyScramble("DisFile"), "DisFile"},
    };
    // In each stray-CR case the test expects at least one '?' in the read text and no CR or LF.
    for (const auto& c : cases) {
        test::CoreFixture g;
        std::string bytes = FileOf(kStored);
        // third is the start of the third line, found by skipping past the first CR LF and then
        // the second.
        const std::size_t third = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
        const std::size_t end = bytes.find("\r\n", third);
        bytes.replace(third, end - third, c.line3);
        g.folder.Write("Marlek.pwd", bytes);
        LoadPasswordFile(g.core);
        const std::string& read = g.core.password.gPwdOptions[2];
        EXPECT_EQ(read.find_first_of("\r\n"), std::string::npos) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(read, c.expected) << c.what;
        } else {
            EXPECT_NE(read.find('?'), std::string::npos) << c.what << ": " << read;
        }
        // The lines after the damaged one keep their places.
        EXPECT_EQ(g.core.password.gPwdOptions[3], kStored[3]) << c.what;
        EXPECT_EQ(g.core.password.gPwdOptions[9], kStored[9]) << c.what;
        EXPECT_FALSE(SavePasswordFile(g.core).failed()) << c.what << ": " << g.core.gErrorMessage;
        LoadPasswordFile(g.core);
        // The replaced text is saved and reads back unchanged.
        EXPECT_EQ(g.core.password.gPwdOptions[2], read) << c.what;
    }
}

TEST_F(PasswordFileTest, TheMarkerResetsToTheDefaultsAndIsConsumed) {
    f.core.password.gDefaultPassword = "Install99";
    f.folder.Write("Marlek.pwd", FileOf(kStored));
    // Only the marker's presence matters, not its content.
    f.folder.Write("Marlek.pdf", "anything");
    LoadPasswordFile(f.core);
    // The reset gives protection off, every restriction word set to allow, a time-out of 16 and
    // the default password.
    EXPECT_TRUE(OptionsAre(f.core, (Options{"False", "Install99", "AlwFile", "AlwEdit", "AlwRun", "ShoData",
                                           "AlwSize", "ShoIcon", "AlwExit", "16"})));
    EXPECT_TRUE(IsPasswordHash(f.core.password.gPwdOptions[1])) << "the default password is not kept as it was typed";
    EXPECT_FALSE(ProtectionOnAtStartup(f.core));
    // The marker is deleted, but the reset options live only in memory until a save, so the file
    // is unchanged.
    EXPECT_FALSE(f.folder.Exists("Marlek.pdf"));
    EXPECT_EQ(Raw(), FileOf(kStored)) << "the reset itself writes nothing";
    LoadPasswordFile(f.core);
    // With the marker gone, the next load reads the old file again.
    EXPECT_TRUE(OptionsAre(f.core, kStored)) << "the marker counts once";
}

TEST_F(PasswordFileTest, AProtectionRefusalOrAFailedWriteKeepsTheOldFile) {
    f.core.password.gPwdOptions = kStored;
    ASSERT_FALSE(SavePasswordFile(f.core).failed());
    const std::string before = Raw();
    // This change makes the next save differ from the file, so an unchanged file shows that
    // nothing was written.
    f.core.password.gPwdOptions[0] = "False";

    f.protector.refuse = true;
    // A protector refusal fails the save, keeps the file and names SavePasswordFile in the error
    // message.
    EXPECT_TRUE(SavePasswordFile(f.core).failed());
    EXPECT_EQ(Raw(), before);
    EXPECT_NE(f.core.gErrorMessage.find("In Sub SavePasswordFile"), std::string::npos);
    f.protector.refuse = false;

    f.core.gErrorMessage.clear();
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    // A failed atomic write returns its error number, keeps the file and puts the number in the
    // message, and the log never receives the password.
    EXPECT_EQ(SavePasswordFile(f.core).number, kErrDiskFull);
    EXPECT_EQ(Raw(), before);
    EXPECT_NE(f.core.gErrorMessage.find("Error #61"), std::string::npos);
    EXPECT_EQ(f.folder.Read("marlek.log").find("Secret42"), std::string::npos);
}

TEST_F(PasswordFileTest, APasswordThisMachineCannotUnprotectIsKeptAsStored) {
    // kProtectedPrefix followed by base64 data that this fixture's protector cannot unprotect.
    const std::string foreign = std::string(kProtectedPrefix) + Base64Encode("another machine's blob");
    Options file = kStored;
    file[1] = foreign;
    f.folder.Write("Marlek.pwd", FileOf(file));
    LoadPasswordFile(f.core);
    // The foreign line stays in memory as stored instead of being cleared, so it is not taken for
    // no password and the lock stays.
    EXPECT_EQ(f.core.password.gPwdOptions[1], foreign);
    EXPECT_NE(f.core.password.gPwdOptions[1], "") << "an unreadable password is not 'no password'";
    ASSERT_FALSE(SavePasswordFile(f.core).failed());
    EXPECT_EQ(KeyScramble(FileLines(Raw())[1]), foreign);
    // The stored text itself does not open the lock.
    EXPECT_FALSE(ProgramPasswordMatches(f.core, foreign)) << "whoever reads the file could type it";
    // A new password replaces it, as its hash.
    SetProgramPassword(f.core, "NewOne77");
    ASSERT_FALSE(SavePasswordFile(f.core).failed());
    LoadPasswordFile(f.core);
    EXPECT_TRUE(IsPasswordHash(f.core.password.gPwdOptions[1]));
    EXPECT_TRUE(ProgramPasswordMatches(f.core, "NewOne77"));
}

TEST_F(PasswordFileTest, NoPasswordStaysNoPassword) {
    // Empty text and a single space are kept as given through set, save and load, and are never
    // hashed.
    for (const std::string none : {"", " "}) {
        f.core.password.gPwdOptions = kStored;
        SetProgramPassword(f.core, none);
        EXPECT_EQ(f.core.password.gPwdOptions[1], none);
        ASSERT_FALSE(SavePasswordFile(f.core).failed());
        LoadPasswordFile(f.core);
        EXPECT_EQ(f.core.password.gPwdOptions[1], none) << "'" << none << "'";
    }
}

class RunnerPasswordFileTest : public PasswordFileTest {
protected:
    RunnerPasswordFileTest() : PasswordFileTest(WexloMode()) {}
};

// In runner mode the marker turns protection off and allows the file restriction and exit, leaving
// the other slots empty. The marker itself is left for the main program to delete.
TEST_F(RunnerPasswordFileTest, TheMarkerUnlocksOnlyWhatTheRunnerNeedsAndTheFileIsNeverWritten) {
    f.folder.Write("Marlek.pwd", FileOf(kStored));
    f.folder.Write("Marlek.pdf", "");
    LoadPasswordFile(f.core);
    EXPECT_TRUE(OptionsAre(f.core, (Options{"False", "", "AlwFile", "", "", "", "", "", "AlwExit", ""})));
    EXPECT_TRUE(f.folder.Exists("Marlek.pdf")) << "the reset is the main program's to take";
    f.core.password.gPwdOptions = Options{"False", "x"};
    // A save in runner mode reports success without writing anything.
    EXPECT_FALSE(SavePasswordFile(f.core).failed());
    EXPECT_EQ(Raw(), FileOf(kStored));
    f.core.svc.fs->Remove(f.folder.Path("Marlek.pdf"));
    LoadPasswordFile(f.core);
    // Once the marker is removed, the runner reads the file again.
    EXPECT_TRUE(OptionsAre(f.core, kStored));
}

// Both fixtures share one folder through gAppDir, so the main program finds the marker the runner
// left, resets, and deletes it.
TEST(PasswordLock, ARunnerStartedFirstLeavesTheResetToTheMainProgram) {
    test::CoreFixture runner(WexloMode());
    runner.folder.Write("Marlek.pwd", FileOf(kStored));
    runner.folder.Write("Marlek.pdf", "");
    LoadPasswordFile(runner.core);
    test::CoreFixture main;
    main.core.gAppDir = runner.core.gAppDir;
    main.core.password.gDefaultPassword = "Install99";
    LoadPasswordFile(main.core);
    EXPECT_TRUE(OptionsAre(main.core, DefaultPasswordOptions(main.core)));
    EXPECT_FALSE(runner.folder.Exists("Marlek.pdf"));
}

// Locked with options no password can open: the window must not keep asking.
TEST(PasswordLock, WhichLocksHaveNoWayOut) {
    Options foreign = kStored;
    foreign[1] = std::string(kProtectedPrefix) + Base64Encode("another machine's blob");
    Options off = kStored;
    off[0] = "False";
    Options damaged = kStored;
    damaged[0] = "Tru";
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file
        bool unreadable, reset, noWayOut;
        bool secured = false;  // locked by Secure after the start
    } cases[] = {
        {"a readable lock with its password", FileOf(kStored), false, false, false},
        {"protection off", FileOf(off), false, false, false},
        {"protection off, then Secure", FileOf(off), false, false, false, true},
        {"an empty file", std::string(), false, false, true},
        {"a damaged first line", FileOf(damaged), false, false, true},
        {"a password this machine cannot unprotect", FileOf(foreign), false, false, true},
        {"a file that cannot be read", FileOf(kStored), true, false, true},
        {"the reset marker", std::string(), false, true, false},
        {"a fresh installation", std::nullopt, false, false, false},
    };
    // Each case sets up the file, the marker or a read failure, loads, and then locks as Secure or
    // the startup rule would. Only locks whose options no password can match have no way out. An
    // unlocked start, a reset or a missing file do not.
    for (const Case& c : cases) {
        test::CoreFixture g;
        if (c.file) g.folder.Write("Marlek.pwd", *c.file);
        if (c.reset) g.folder.Write("Marlek.pdf", "");
        if (c.unreadable)
            g.fs.fail = [](const std::string& op, const std::string&) {
                return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
            };
        LoadPasswordFile(g.core);
        g.core.password.gLocked = c.secured || ProtectionOnAtStartup(g.core);
        EXPECT_EQ(LockHasNoWayOut(g.core), c.noWayOut) << c.what;
    }
    test::CoreFixture g;
    // The message names the password file's full path and explains how the marker resets the
    // options.
    EXPECT_EQ(LockNoWayOutText(g.core),
              "The password options in " + g.folder.dir() +
                  "Marlek.pwd are damaged or cannot be read, so Tavrix Pro stays locked: no password can open it.\n\n"
                  "An administrator can reset the password options: create a file named Marlek.pdf in " +
                  g.folder.dir() + " and start Tavrix Pro again. The protection is then off, with the "
                  "installation's default password.");
}

}  // namespace
}  // namespace tavrix
