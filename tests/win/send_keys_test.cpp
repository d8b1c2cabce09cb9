// Keys typed through SendInput into a real window of another process: the
// recorder tool (bin\recorder.exe beside this exe's folder) logs what arrives.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "engine/keystroke_list.h"
#include "engine/recycle_bin_win32.h"
#include "engine/send_keys_win32.h"

namespace tavrix {
namespace {

using test::CoreFixture;
using test::TempFolder;

// The module path with everything after its last backslash cut off, plus bin\recorder.exe.
std::string RecorderPath() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir.resize(dir.rfind('\\') + 1);
    return dir + "bin\\recorder.exe";
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // The log is opened with write sharing so it can be read while the recorder still has it open
    // for writing.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    // A log not yet created reads as no lines, which the polling loops treat as not ready yet.
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    ::CloseHandle(file);
    std::istringstream in(bytes);
    // Lines are split on \n and a trailing \r is dropped, so they compare the same whether the
    // file used CRLF or LF.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// A recorder window started for one test and ended with it.
class Recorder {
public:
    // Starts the recorder with the title and log path on its command line plus any extra switches,
    // then polls up to 200 times at 50 ms, about ten seconds, until the log says READY and a
    // window with this title is found; if either never happens, window() stays null.
    Recorder(const std::string& title, const std::string& logPath, const std::string& extra = "")
        : title_(title), log_(logPath) {
        std::string cmd = "\"" + RecorderPath() + "\" /title \"" + title + "\" /log \"" + logPath + "\" " + extra;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // CreateProcessA may write into its command-line buffer, so it gets the string's writable
        // data().
        started_ = ::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
        if (!started_) return;
        for (int i = 0; i < 200 && window_ == nullptr; ++i) {
            // The window is looked up only once READY has been logged.
            if (Contains(ReadLines(log_), "READY")) window_ = ::FindWindowA(nullptr, title.c_str());
            if (window_ == nullptr) ::Sleep(50);
        }
    }
    // A recorder still running at the end is killed with exit code 99 and given up to five seconds
    // to end; both handles are closed either way.
    ~Recorder() {
        if (!started_) return;
        if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(pi_.hProcess, 99);
            ::WaitForSingleObject(pi_.hProcess, 5000);
        }
        ::CloseHandle(pi_.hThread);
        ::CloseHandle(pi_.hProcess);
    }

    bool started() const { return started_; }
    HWND window() const { return window_; }

    // Brings it in front and waits until the system agrees.
    bool ToFront() {
        // SetForegroundWindow can be refused, so it is retried up to 100 times 20 ms apart, about
        // two seconds in all.
        for (int i = 0; i < 100; ++i) {
            ::SetForegroundWindow(window_);
            if (::GetForegroundWindow() == window_) return true;
            ::Sleep(20);
        }
        return false;
    }

    std::vector<std::string> Lines() const { return ReadLines(log_); }
    // The characters that arrived as WM_CHAR.
    std::string Typed() const {
        std::string text;
        // A CHAR line carries the character code in decimal after "CHAR "; rfind at position 0 is
        // a starts-with test, so SYSCHAR lines are left out.
        for (const auto& l : Lines())
            if (l.rfind("CHAR ", 0) == 0) text.push_back(char(std::stoi(l.substr(5))));
        return text;
    }
    // Waits until a line arrives; the sender should already have waited.
    bool WaitForLine(const std::string& line, int ms = 5000) const {
        // Polls every 20 ms until ms have passed, rereading the whole log each time.
        for (int waited = 0; waited <= ms; waited += 20) {
            if (Contains(Lines(), line)) return true;
            ::Sleep(20);
        }
        return false;
    }
    // Ends it through WM_CLOSE; the exit code, or -1 when it did not end.
    long CloseAndWait(int ms = 5000) {
        ::PostMessageA(window_, WM_CLOSE, 0, 0);
        // A process that has not ended within ms gives -1 and keeps running until the destructor.
        if (::WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(pi_.hProcess, &code);
        return long(code);
    }
    // A zero-length wait that times out means the process has not ended.
    bool Running() const { return ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

private:
    std::string title_, log_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    HWND window_ = nullptr;
};

// The keystroke list side of a program event, over the real sender.
class WindowTyper : public KeystrokeTyper {
public:
    std::vector<long> errors;
    void Pause(double s) override { ::Sleep(DWORD(s * 1000)); }
    void WaitOneSecond() override { ::Sleep(1000); }
    // Matches the whole title exactly through FindWindowA.
    bool WindowLikeExists(const std::string& title) override { return ::FindWindowA(nullptr, title.c_str()) != nullptr; }
    // Every item is let through and ReadyToType always agrees, so the test covers only expanding
    // and sending.
    ItemCheck CheckBeforeItem(const KeystrokeChecks&) override { return ItemCheck::Go; }
    std::string ForegroundTitle() override {
        // A title longer than 128 characters comes back cut off.
        char buf[129] = {};
        ::GetWindowTextA(::GetForegroundWindow(), buf, sizeof buf);
        return buf;
    }
    bool ReadyToType(const KeystrokeChecks&) override { return true; }
    ErrorInfo Send(const KeystrokeExpansion& keys) override {
        KeyEvents events;
        // A notation that cannot be turned into key events returns its error, and nothing is sent.
        if (ErrorInfo e = KeyEventsOf(keys, events); e.failed()) return e;
        return sender.Send(events);
    }
    void ReportError(const ErrorInfo& e) override { errors.push_back(e.number); }

    win::SendInputSender sender;
};

class SendKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test stops early with a hint when the recorder exe has not been built.
        ASSERT_NE(::GetFileAttributesA(RecorderPath().c_str()), INVALID_FILE_ATTRIBUTES)
            << RecorderPath() << " missing: build the recorder target";
    }
    std::string LogPath(const char* name) const { return folder.Path(name); }

    // A recorder in the foreground, ready for keys.
    ::testing::AssertionResult StartInFront(const std::string& title, const std::string& extra = "") {
        // Each test's log is keys.log in its own temp folder; a new recorder replaces any earlier
        // one.
        rec = std::make_unique<Recorder>(title, folder.Path("keys.log"), extra);
        if (!rec->started()) return ::testing::AssertionFailure() << "cannot start " << RecorderPath();
        if (rec->window() == nullptr) return ::testing::AssertionFailure() << "recorder window did not appear";
        if (!rec->ToFront()) return ::testing::AssertionFailure() << "recorder did not come to the foreground";
        return ::testing::AssertionSuccess();
    }

    TempFolder folder;
    std::unique_ptr<Recorder> rec;
    win::SendInputSender sender;
};

TEST_F(SendKeysTest, KeystrokeListIsTypedIntoTheForegroundWindow) {
    ASSERT_TRUE(StartInFront("Tavrix keys target"));

    CoreFixture f;
    // The fixed clock is what {CYEAR} reads, which is why 2026 shows up in the typed text.
    f.clock.Set(2026, 12, 15, 7, 13, 5);
    win::ShellRecycleBin bin;
    WindowTyper typer;
    KeystrokeListRun run;
    // Errors reported by items would end up in typer.errors, which must stay empty.
    const auto result = TypeKeystrokeList(f.core, bin, "Hello,+world,{037},{CYEAR},(a)~,", run, typer);
    EXPECT_EQ(result, KeystrokeListResult::Done);
    EXPECT_TRUE(typer.errors.empty());

    // The sender returns once the window has taken the keys.
    EXPECT_EQ(rec->Typed(), "HelloWorld%2026a\r");
    const auto lines = rec->Lines();
    EXPECT_TRUE(Contains(lines, "KEYDOWN 13")) << "Enter is the Return key";
    // The "%" of the character code is typed, never pressed as Alt.
    EXPECT_FALSE(Contains(lines, "KEYDOWN 18"));
    EXPECT_FALSE(Contains(lines, "SYSKEYDOWN 18"));
    EXPECT_EQ(rec->CloseAndWait(), 0);
}

TEST_F(SendKeysTest, NamedKeysAndModifiersArriveAsVirtualKeys) {
    ASSERT_TRUE(StartInFront("Tavrix named keys"));
    // The keys go straight through SendKeysNotation, with no keystroke list involved.
    ASSERT_FALSE(win::SendKeysNotation(sender, "{LEFT 2}{F5}{TAB}{BS}^b%x").failed());
    // SYSCHAR 120 comes from the last key, so once it is logged all the earlier keys have arrived
    // too.
    ASSERT_TRUE(rec->WaitForLine("SYSCHAR 120"));

    std::vector<std::string> keys;
    for (const auto& l : rec->Lines())
        if (l.find("KEYDOWN") != std::string::npos || l.find("CHAR") != std::string::npos) keys.push_back(l);
    // Tab and Backspace each give a KEYDOWN and a CHAR, Ctrl+B arrives as control character 2, and
    // the Alt key and its letter come as SYS messages.
    const std::vector<std::string> expected = {
        "KEYDOWN 37", "KEYDOWN 37",  "KEYDOWN 116",    "KEYDOWN 9",   "CHAR 9",      "KEYDOWN 8",
        "CHAR 8",     "KEYDOWN 17",  "KEYDOWN 66",     "CHAR 2",      "SYSKEYDOWN 18", "SYSKEYDOWN 88",
        "SYSCHAR 120",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(rec->CloseAndWait(), 0);
}

TEST_F(SendKeysTest, CharactersWithoutAKeyAndShiftedCharactersAreTyped) {
    ASSERT_TRUE(StartInFront("Tavrix literal text"));
    // e-acute has no key on the US layout and goes in as Unicode input.
    ASSERT_FALSE(sender.Send(LiteralText("A{~}(\xE9)+^%.")).failed());
    // The full stop is the last character, so waiting for it waits for the whole text.
    ASSERT_TRUE(rec->WaitForLine("CHAR 46"));
    EXPECT_EQ(rec->Typed(), "A{~}(\xE9)+^%.");
    EXPECT_EQ(rec->CloseAndWait(), 0);
}

TEST_F(SendKeysTest, MalformedNotationTypesNothing) {
    ASSERT_TRUE(StartInFront("Tavrix malformed"));
    // Both malformed strings fail with kErrInvalidCall; since z ends up the only character logged,
    // neither one sent its leading ab.
    EXPECT_EQ(win::SendKeysNotation(sender, "ab{LEFT").number, kErrInvalidCall);
    EXPECT_EQ(win::SendKeysNotation(sender, "ab+").number, kErrInvalidCall);
    ASSERT_FALSE(win::SendKeysNotation(sender, "z").failed());
    ASSERT_TRUE(rec->WaitForLine("CHAR 122"));
    EXPECT_EQ(rec->Typed(), "z");
    EXPECT_EQ(rec->CloseAndWait(), 0);
}

TEST_F(SendKeysTest, RecorderLogsCloseRequestsAndEndsWithItsCode) {
    // With /ignoreclose the window logs CLOSE but stays open; /exit sets the code it ends with.
    Recorder stubborn("Tavrix stubborn", LogPath("stubborn.log"), "/ignoreclose /exit 7");
    ASSERT_NE(stubborn.window(), nullptr);
    // -1 here means the process did not end within 500 ms of WM_CLOSE.
    EXPECT_EQ(stubborn.CloseAndWait(500), -1) << "a window that ignores WM_CLOSE stays";
    EXPECT_TRUE(stubborn.Running());
    EXPECT_TRUE(Contains(stubborn.Lines(), "CLOSE"));

    Recorder polite("Tavrix polite", LogPath("polite.log"), "/exit 7");
    ASSERT_NE(polite.window(), nullptr);
    EXPECT_EQ(polite.CloseAndWait(), 7);
    const auto lines = polite.Lines();
    // READY comes first and CLOSE and EXIT 7 come last; any lines in between are not checked.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "READY");
    EXPECT_EQ(lines[lines.size() - 2], "CLOSE");
    EXPECT_EQ(lines.back(), "EXIT 7");
}

TEST(RecycleBinWin32, TrashCommandTakesTheFileAway) {
    CoreFixture f;
    f.folder.Write("gone.txt", "x");
    win::ShellRecycleBin bin;
    // The TRASH item is expanded through bin, and the file's being gone afterwards shows it was
    // taken away.
    const KeystrokeExpansion e = ExpandKeystrokeItem(f.core, bin, "{TRASH " + f.folder.Path("gone.txt") + "}", 1);
    EXPECT_FALSE(e.error.failed()) << e.error.number;
    EXPECT_FALSE(f.folder.Exists("gone.txt"));
    // Recycling a path that does not exist reports a failure.
    EXPECT_TRUE(bin.Recycle(f.folder.Path("never.txt")).failed());
}

}  // namespace
}  // namespace tavrix
