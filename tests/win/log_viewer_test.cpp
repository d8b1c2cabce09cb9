// frmElog on a real desktop: the log it opens (rotated first when too big),
// the Logs menu of rotated copies, choosing and clearing a copy.
#include "mainwin/log_viewer_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

// Reads the viewer's log box. The buffer gets one extra byte for the terminating zero, then is cut
// to the count GetWindowTextA reports. A 40-character log gives a 41-byte buffer cut back to 40,
// so no trailing zero is compared.
std::string ShownText(HWND viewer) {
    HWND text = ::GetDlgItem(viewer, kLogTextId);
    std::string buffer(std::size_t(::GetWindowTextLengthA(text)) + 1, '\0');
    buffer.resize(std::size_t(::GetWindowTextA(text, buffer.data(), int(buffer.size()))));
    return buffer;
}

// The captions of the Logs menu.
std::vector<std::string> LogsMenu(HWND viewer) {
    // The Logs menu is taken as the second top-level menu and read by position. Each caption is
    // read into 128 bytes, so a longer one would come back cut.
    HMENU logs = ::GetSubMenu(::GetMenu(viewer), 1);
    std::vector<std::string> captions;
    for (int i = 0; i < ::GetMenuItemCount(logs); ++i) {
        char text[128] = {};
        ::GetMenuStringA(logs, UINT(i), text, sizeof text, MF_BYPOSITION);
        captions.emplace_back(text);
    }
    return captions;
}

// SendMessageA returns only after the viewer has handled the command, so a script step may read
// the text or caption on the very next line.
void Choose(HWND viewer, int id) { ::SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Each test gets a fresh CoreFixture. Its folder holds the log files the viewer reads and deletes.
// Its prompt records every question asked and hands out the queued answers in order.
class LogViewerTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;

    void Write(const std::string& name, const std::string& text) { f.folder.Write(name, text); }
};

TEST_F(LogViewerTest, ShowsTheCurrentLogAndListsTheRotatedCopies) {
    Write("marlek.log", "12/15/2026 9:00:00 AM - Tavrix Startup\r\n");
    Write("eventlog.old", "older\r\n");
    Write("eventlog.ol1", "one\r\n");
    Write("eventlog.ol3", "three\r\n");
    std::string caption, text, oldCaption, oldText;
    std::vector<std::string> menu;
    // Starts true, so a step that never ran cannot pass the read-only check.
    bool keyChangedText = true;
    // ShowLogViewer blocks in the viewer's modal loop, so all reading happens inside the script
    // step keyed to the viewer's caption. The step copies into these locals by reference, and the
    // checks run only after the viewer has closed.
    ModalScript script("Event log (marlek.log)", {{100, [&](HWND v) {
                                                       caption = TextOf(v);
                                                       text = ShownText(v);
                                                       menu = LogsMenu(v);
                                                       HWND edit = ::GetDlgItem(v, kLogTextId);
                                                       ::SendMessageA(edit, WM_CHAR, 'x', 0);
                                                       keyChangedText = ShownText(v) != text;
                                                       // kLogFirstOldId + 3 opens eventlog.ol3. The
                                                       // clearing test, where eventlog.ol2 is the only copy
                                                       // and is opened with + 2, shows that the offset is
                                                       // the copy's number, not its place in the menu.
                                                       Choose(v, kLogFirstOldId + 3);
                                                       oldCaption = TextOf(v);
                                                       oldText = ShownText(v);
                                                       Choose(v, kLogExitId);
                                                   }}});
    ShowLogViewer(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(caption, "Event log (marlek.log)");
    EXPECT_EQ(text, "12/15/2026 9:00:00 AM - Tavrix Startup\r\n");
    // Only copies present in the folder are listed, .old first and then by number; the absent .ol2
    // leaves no entry.
    EXPECT_EQ(menu, (std::vector<std::string>{"&Current", "eventlog.old", "eventlog.ol1", "eventlog.ol3"}));
    EXPECT_FALSE(keyChangedText) << "typing must not change the log";
    EXPECT_EQ(oldCaption, "Event log (eventlog.ol3)");
    EXPECT_EQ(oldText, "three\r\n");
    // Viewing the log and switching between copies asks nothing.
    EXPECT_TRUE(f.prompt.asked.empty());
}

// The log is read in the dialog's font from its last line, nothing selected;
// no key changes it or closes the viewer, Escape neither.
TEST_F(LogViewerTest, OpensReadableAtTheEndAndTakesNoKeys) {
    // Two lines of 40 and 31 bytes, so the caret expected at the end stands at offset 71.
    const std::string log = "12/15/2026 9:00:00 AM - Tavrix Startup\r\n12/15/2026 9:00:05 AM - Lunch\r\n";
    Write("marlek.log", log);
    HFONT textFont = nullptr, dialogFont = nullptr;
    // Seeded with values that fail both selection checks, so an EM_GETSEL that wrote nothing
    // cannot pass.
    DWORD selStart = 1, selEnd = 0;
    bool openAfterKeys = false;
    std::string textAfterKeys;
    HWND viewer = nullptr;
    ModalScript script("Event log (marlek.log)",
                       {{100,
                         [&](HWND v) {
                             viewer = v;
                             HWND edit = ::GetDlgItem(v, kLogTextId);
                             // WM_GETFONT gives null for a control left in the System font; the
                             // log box must share the dialog's own font.
                             textFont = reinterpret_cast<HFONT>(::SendMessageA(edit, WM_GETFONT, 0, 0));
                             dialogFont = reinterpret_cast<HFONT>(::SendMessageA(v, WM_GETFONT, 0, 0));
                             ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                                            reinterpret_cast<LPARAM>(&selEnd));
                             ::SetFocus(edit);
                             // Keys are posted, not sent, so they travel through the dialog's own
                             // message loop after this step returns, where dialog keys such as
                             // Escape are handled. The next step looks at the result.
                             for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_DELETE), WPARAM(VK_BACK), WPARAM('A')})
                                 ::PostMessageA(edit, WM_KEYDOWN, key, 1);
                             ::PostMessageA(edit, WM_CHAR, 'x', 1);
                             ::PostMessageA(edit, WM_CHAR, VK_ESCAPE, 1);
                         }},
                        {300,
                         [&](HWND v) {
                             // Read in a later step, after the posted keys have had their turn.
                             openAfterKeys = ::IsWindowVisible(v) != 0;
                             textAfterKeys = ShownText(v);
                             Choose(v, kLogExitId);
                         }}});
    ShowLogViewer(core, nullptr);
    // A key that closed the viewer would end its loop before the second step ran, leaving the
    // script unfinished.
    ASSERT_TRUE(script.finished()) << "a key closed the viewer";
    EXPECT_NE(dialogFont, nullptr);
    EXPECT_EQ(textFont, dialogFont) << "the log text needs the dialog's font, not the System font";
    // The box counts offsets in the same bytes as the file, CR LF pairs included, so the end of
    // this log is 71.
    EXPECT_EQ(selStart, DWORD(log.size())) << "caret at the end";
    EXPECT_EQ(selEnd, selStart) << "nothing selected";
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(textAfterKeys, log);
}

// Reads the clipboard as ANSI text. A clipboard that cannot be opened gives a marker that no
// expected text equals, and one with no text gives an empty string. Each path that opened the
// clipboard closes it.
std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return "<no clipboard>";
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(data))) text = p;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

// By keyboard as a read-only text box: Ctrl+Home goes to the top, Page Down
// scrolls, Shift+End selects to the line's end and Ctrl+C copies it, Ctrl+A
// and Ctrl+Insert copy the whole log; the text never changes.
TEST_F(LogViewerTest, ScrollsSelectsAndCopiesByKeyboard) {
    // 120 lines are more than one page, so a viewer opened at the end shows a first visible line
    // above zero, and Page Down has room to scroll.
    std::string log;
    for (int i = 1; i <= 120; ++i) log += "12/15/2026 9:00:00 AM - line " + std::to_string(i) + "\r\n";
    Write("marlek.log", log);
    // Emptied first, so the wait for a non-empty clipboard is met by this test's Ctrl+C and not by
    // text left from before.
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    // -1 fails every check made on these values, so a step that never ran shows up.
    LRESULT firstAtEnd = -1, firstAtTop = -1, firstAfterPageDown = -1;
    std::string firstLine, all, textAfter;
    auto edit = [](HWND v) { return ::GetDlgItem(v, kLogTextId); };
    // Where the caret stands: the end of the selection it made.
    auto caretAt = [&](HWND v) {
        DWORD start = 0, end = 0;
        ::SendMessageA(edit(v), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // EM_GETSEL gives start and end, and the end is kept. After Shift+End from the top it is
        // the first line's end; after Ctrl+Home it is 0.
        return end;
    };
    using K = std::initializer_list<WORD>;
    ModalScript script("Event log (marlek.log)",
                       {{100,
                         [&](HWND v) {
                             ::SetForegroundWindow(v);
                             ::SetFocus(edit(v));
                             // Read before any key is pressed, while the viewer still shows the
                             // log's end.
                             firstAtEnd = ::SendMessageA(edit(v), EM_GETFIRSTVISIBLELINE, 0, 0);
                             test::PressKeys(K{VK_CONTROL, VK_HOME});
                         }},
                        {0,
                         [&](HWND v) {
                             firstAtTop = ::SendMessageA(edit(v), EM_GETFIRSTVISIBLELINE, 0, 0);
                             test::PressKeys(K{VK_SHIFT, VK_END});
                             test::PressKeys(K{VK_CONTROL, 'C'});
                         },
                         [&](HWND v) { return caretAt(v) == 0; }},
                        {0,
                         [&](HWND) {
                             // Shift+End from the top selects up to the line's end but not its CR
                             // LF, so the copy is the first line with no line break.
                             firstLine = ClipboardText();
                             test::PressKeys(K{VK_NEXT});
                         },
                         [&](HWND) { return !ClipboardText().empty(); }},
                        {0,
                         [&](HWND v) {
                             firstAfterPageDown = ::SendMessageA(edit(v), EM_GETFIRSTVISIBLELINE, 0, 0);
                             test::PressKeys(K{VK_CONTROL, 'A'});
                             test::PressKeys(K{VK_CONTROL, VK_INSERT});
                             // The whole log is selected here, so Delete and the typed X would
                             // erase it all if the box took edits; the text compared at the end
                             // shows they did nothing.
                             test::PressKeys(K{VK_DELETE});
                             test::PressKeys(K{'X'});
                             // Moves only the caret: its effect says the keys before it have come.
                             test::PressKeys(K{VK_CONTROL, VK_HOME});
                         },
                         [&](HWND v) { return ::SendMessageA(edit(v), EM_LINEFROMCHAR, WPARAM(caretAt(v)), 0) > 0; }},
                        {0,
                         [&](HWND v) {
                             all = ClipboardText();
                             textAfter = ShownText(v);
                             Choose(v, kLogExitId);
                         },
                         [&](HWND v) { return caretAt(v) == 0; }}});
    ShowLogViewer(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_GT(firstAtEnd, 0) << "the viewer opens at the log's end";
    EXPECT_EQ(firstAtTop, 0) << "Ctrl+Home";
    EXPECT_EQ(firstLine, "12/15/2026 9:00:00 AM - line 1") << "Shift+End, Ctrl+C";
    EXPECT_GT(firstAfterPageDown, firstAtTop) << "Page Down";
    // EXPECT_TRUE with the size keeps a failure from printing the 120-line log twice.
    EXPECT_TRUE(all == log) << "Ctrl+A, Ctrl+Insert copied " << all.size() << " bytes";
    EXPECT_EQ(textAfter, log) << "Delete and typing change nothing";
}

TEST_F(LogViewerTest, AnOversizedLogIsRotatedBeforeItIsShown) {
    // 70000 bytes are over the rotation limit. Before showing anything, the viewer moves the whole
    // file to eventlog.old, so the current log shows empty and the menu gains that copy.
    Write("marlek.log", std::string(70000, 'a'));
    // Seeded non-empty, so only a real read of an empty log passes.
    std::string text = "not read";
    std::vector<std::string> menu;
    ModalScript script("Event log (marlek.log)", {{100, [&](HWND v) {
                                                       text = ShownText(v);
                                                       menu = LogsMenu(v);
                                                       Choose(v, kLogExitId);
                                                   }}});
    ShowLogViewer(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(f.folder.Read("eventlog.old").size(), 70000u);
    EXPECT_EQ(menu, (std::vector<std::string>{"&Current", "eventlog.old"}));
}

TEST_F(LogViewerTest, ClearingACopyDeletesItAndShowsTheCurrentLogAgain) {
    Write("marlek.log", "current\r\n");
    Write("eventlog.ol2", "two\r\n");
    // Answers go out in order: No for the first Clear, Yes for the second.
    f.prompt.answers = {PromptAnswer::No, PromptAnswer::Yes};
    std::string afterNo, afterYes, caption;
    std::vector<std::string> menu;
    ModalScript script("Event log (marlek.log)", {{100, [&](HWND v) {
                                                       // Opens eventlog.ol2, so Clear acts on that copy and
                                                       // not on the current log.
                                                       Choose(v, kLogFirstOldId + 2);
                                                       Choose(v, kLogClearId);  // No
                                                       afterNo = ShownText(v);
                                                       // Yes deletes the copy shown and returns the viewer
                                                       // to the current log and its caption; the menu loses
                                                       // the deleted copy.
                                                       Choose(v, kLogClearId);  // Yes
                                                       afterYes = ShownText(v);
                                                       caption = TextOf(v);
                                                       menu = LogsMenu(v);
                                                       Choose(v, kLogExitId);
                                                   }}});
    ShowLogViewer(core, nullptr);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_EQ(f.prompt.asked[0].title, "Erase Log File");
    EXPECT_EQ(afterNo, "two\r\n");
    EXPECT_FALSE(f.folder.Exists("eventlog.ol2"));
    EXPECT_EQ(afterYes, "current\r\n");
    EXPECT_EQ(caption, "Event log (marlek.log)");
    EXPECT_EQ(menu, (std::vector<std::string>{"&Current"}));
}

TEST_F(LogViewerTest, ClearingTheCurrentLogLeavesAnEmptyViewerWithoutAMessage) {
    Write("marlek.log", "current\r\n");
    // Yes for the Clear question, then Ok for the message shown once the log is gone.
    f.prompt.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    std::string after = "not read";
    ModalScript script("Event log (marlek.log)", {{100, [&](HWND v) {
                                                       Choose(v, kLogClearId);
                                                       after = ShownText(v);
                                                       // The log no longer exists, so this Clear reports
                                                       // that instead of asking; the report is the second
                                                       // prompt.
                                                       Choose(v, kLogClearId);  // now missing
                                                       Choose(v, kLogExitId);
                                                   }}});
    ShowLogViewer(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(after.empty());
    EXPECT_FALSE(f.folder.Exists("marlek.log"));
    ASSERT_EQ(f.prompt.asked.size(), 2u) << "the question, then the missing file";
    EXPECT_EQ(f.prompt.asked[1].text, "LogFile marlek.log does not Exist.");
}

}  // namespace
}  // namespace tavrix
