/*
 * Tests the log viewer's model against a temporary folder through a test file system. It covers
 * rebuilding the menu of rotated old logs, reading a log whole for display, and the message each
 * read failure gives with and without the quiet flag. It also checks the fixed texts of the
 * viewer's questions and print heading. Each test builds its own folder, so no file carries over
 * between tests.
 */
#include "mainwin/log_viewer_model.h"

#include <gtest/gtest.h>

#include "core/error_model.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// The copies are written out of order, yet the captions must come back as .old, .ol1, .ol3, with
// the .ol10 file left off.
TEST(OldLogMenu, ListsTheRotatedCopiesThatExistInOrder) {
    test::TempFolder folder;
    test::FaultyFileSystem fs;
    folder.Write("eventlog.ol3", "c");
    folder.Write("eventlog.old", "a");
    folder.Write("eventlog.ol1", "b");
    folder.Write("eventlog.ol10", "not a rotated copy");
    OldLogMenu menu;
    RebuildOldLogMenu(menu, fs, folder.dir());
    EXPECT_EQ(menu.Captions(), (std::vector<std::string>{"eventlog.old", "eventlog.ol1", "eventlog.ol3"}));

    // A cleared copy leaves the menu at the next rebuild; the first copy's
    // entry stays for the window's life.
    ASSERT_FALSE(fs.Remove(folder.Path("eventlog.ol1")).failed());
    ASSERT_FALSE(fs.Remove(folder.Path("eventlog.old")).failed());
    RebuildOldLogMenu(menu, fs, folder.dir());
    // Only .ol1 drops out; .old is still listed although its file was removed above.
    EXPECT_EQ(menu.Captions(), (std::vector<std::string>{"eventlog.old", "eventlog.ol3"}));
}

TEST(LoadLogForViewer, ReadsTheWholeFileAndNamesIt) {
    test::TempFolder folder;
    test::FaultyFileSystem fs;
    folder.Write("marlek.log", "12/15/2026 10:00:00 AM - Tavrix Startup\r\n\r\n");
    // Quiet is off here. The text must match the file byte for byte, trailing blank line included,
    // and the name is the file name without its folder.
    const LoadedLog log = LoadLogForViewer(fs, folder.Path("marlek.log"), false);
    EXPECT_TRUE(log.loaded);
    EXPECT_EQ(log.text, "12/15/2026 10:00:00 AM - Tavrix Startup\r\n\r\n");
    EXPECT_EQ(log.name, "marlek.log");
    EXPECT_FALSE(log.message);
    EXPECT_EQ(LogViewerCaption(log.name), "Event log (marlek.log)");
}

TEST(LoadLogForViewer, FailureMessagesAndTheQuietReload) {
    test::TempFolder folder;
    test::FaultyFileSystem fs;
    folder.Write("marlek.log", "x");
    // Each case feeds its error code to every file call through fs.fail. A zero code injects
    // nothing and reads a file that was never written instead.
    struct Case {
        int error;  // 0: the file is simply missing
        bool quiet;
        std::optional<std::string> message;
    } cases[] = {
        {0, false, MakeError(kErrFileNotFound).description},
        {0, true, std::nullopt},
        {kErrPermissionDenied, false, "Cannot open log.  It may be in use.  Please try again."},
        {kErrPermissionDenied, true, "Cannot open log.  It may be in use.  Please try again."},
        {kErrFileAlreadyOpen, true, "Cannot open log.  It may be in use.  Please try again."},
        {kErrDeviceIo, false, MakeError(kErrDeviceIo).description},
    };
    for (const Case& c : cases) {
        fs.fail = [&](const std::string&, const std::string&) { return c.error ? MakeError(c.error) : ErrorInfo{}; };
        const std::string path = c.error ? folder.Path("marlek.log") : folder.Path("missing.log");
        const LoadedLog log = LoadLogForViewer(fs, path, c.quiet);
        EXPECT_FALSE(log.loaded) << c.error;
        EXPECT_TRUE(log.text.empty()) << c.error;
        // Quiet hides only the missing-file message. Denied access and an already open file give
        // the in-use text even when quiet, and other errors show their own description.
        EXPECT_EQ(log.message, c.message) << c.error << " quiet " << c.quiet;
    }
}

TEST(LogViewerTexts, QuestionsAndPrintHeading) {
    const PromptRequest print = PrintLogQuestion("eventlog.ol2");
    EXPECT_EQ(print.text, "Print \"eventlog.ol2\" to system default printer?");
    EXPECT_EQ(print.title, "Print Log File");
    const PromptRequest erase = EraseLogQuestion();
    EXPECT_EQ(erase.text, "Are you sure you want to delete this event Log?");
    EXPECT_EQ(erase.title, "Erase Log File");
    for (const PromptRequest& q : {print, erase}) {
        EXPECT_EQ(q.buttons, PromptButtons::YesNo);
        // The second button, No, is the default in both questions.
        EXPECT_EQ(q.defaultButton, 1);
    }
    EXPECT_EQ(MissingLogMessage("eventlog.ol2"), "LogFile eventlog.ol2 does not Exist.");

    // The fixed clock's afternoon hour shows in 12-hour form without a leading zero, so 14 becomes
    // 2 PM.
    test::EnUsFormat format;
    test::FakeClock clock;
    clock.Set(2026, 12, 15, 14, 5, 9);
    const LogPrintHeader heading = LogPrintHeading("marlek.log", format, clock.Now());
    EXPECT_EQ(heading.title, "Tavrix Pro Log File (marlek.log)");
    EXPECT_EQ(heading.printed, "Printed 12/15/2026 at 2:05:09 PM");
}

}  // namespace
}  // namespace tavrix
