// frmKeyEdit on a real desktop: keys pressed in it become the keystroke
// notation (held modifiers once, no menu from the Alt release), the mail text
// stays plain text, and every close leaves the text in WorkEvent.
#include "editors/key_edit_win32.h"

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

// One synthetic key event: the virtual-key code, and whether it is the release (true) or the press
// (false).
struct Key {
    WORD vk;
    bool up;
};

// Press then release of a single key, with no modifier around it.
std::vector<Key> Tap(WORD vk) { return {{vk, false}, {vk, true}}; }

// Injects the events in the given order, so a modifier listed before a key stays down while that
// key goes through; several presses of one key before its release stand for auto-repeat.
void Press(const std::vector<Key>& keys) {
    std::vector<INPUT> in(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i].vk;
        in[i].ki.dwFlags = keys[i].up ? KEYEVENTF_KEYUP : 0;
    }
    // SendInput returns how many events it injected, and fewer than requested means input was
    // blocked, so the last error is printed; in this void helper a failed ASSERT leaves only
    // Press, not the test.
    ASSERT_EQ(::SendInput(UINT(in.size()), in.data(), sizeof(INPUT)), UINT(in.size())) << ::GetLastError();
}

// Concatenates the groups in order so that one SendInput call carries the whole sequence.
std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string Box(HWND editor) { return TextOf(::GetDlgItem(editor, kKeyEditTextId)); }

// Sends WM_COMMAND with notification code 0 and no control handle, as a menu item would, so the
// command runs without the menu being opened.
void Choose(HWND editor, int id) { ::SendMessageA(editor, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// True while the calling thread is in menu mode, which is how an Alt release that activated the
// menu bar would show.
bool InMenuMode() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(::GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

class KeyEditTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
};

// With translation on, each key becomes its notation: Enter gives ~, Tab {TAB}, Backspace {BS},
// Shift+A +A, three Alt presses before one release give a single %, B without Shift gives
// lowercase b, the repeated Ctrl gives one ^, then {LEFT} and {F10}.
TEST_F(KeyEditTest, KeysPressedBecomeTheirCodes) {
    core.settings.KeyTranslate = -1;
    // A Multi's step list, beginning with <ML>; the editor is expected to open with an empty box
    // for it.
    core.WorkEvent[fldKeystrokes] = "<ML>1,2,";
    std::string opened, recorded;
    // Starts true, so the check can pass only if the second step really ran and found no menu
    // mode.
    bool menuOpened = true;
    UINT onState = 0;
    ModalScript script("Keystroke Editor",
                       {{100,
                         [&](HWND v) {
                             opened = Box(v);
                             ::SetForegroundWindow(v);
                             // The editor is brought to the foreground first because SendInput
                             // goes to whichever window has the keyboard focus.
                             Press(Join({Tap(VK_RETURN), Tap(VK_TAB), Tap(VK_BACK),
                                         {{VK_SHIFT, false}, {'A', false}, {'A', true}, {VK_SHIFT, true}},
                                         {{VK_MENU, false}, {VK_MENU, false}, {VK_MENU, false}, {VK_MENU, true}}}));
                         }},
                        {300,
                         [&](HWND) {
                             // Read in the next step, after the first step's Alt release has had
                             // time to be handled.
                             menuOpened = InMenuMode();
                             Press(Join({Tap('B'), {{VK_CONTROL, false}, {VK_CONTROL, false}, {VK_CONTROL, true}},
                                         Tap(VK_LEFT), Tap(VK_F10)}));
                         }},
                        {300,
                         [&](HWND v) {
                             recorded = Box(v);
                             // The translation-on item should be checked, since KeyTranslate was
                             // -1 when the editor opened.
                             onState = ::GetMenuState(::GetMenu(v), kKeyEditTransOnId, MF_BYCOMMAND);
                             ::PostMessageA(v, WM_CLOSE, 0, 0);
                         }}});
    // Runs the modal editor on this thread; it returns once the script's last step closes it.
    ShowKeyEditor(core, nullptr, KeyEditText::Keystrokes);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(opened, "") << "a Multi's step list is not shown";
    EXPECT_FALSE(menuOpened) << "releasing Alt must not open the menu";
    EXPECT_EQ(recorded, "~{TAB}{BS}+A%b^{LEFT}{F10}");
    EXPECT_TRUE(onState & MF_CHECKED);
    EXPECT_EQ(core.WorkEvent[fldKeystrokes], recorded) << "closing keeps the text";
}

// With KeyTranslate 0 the keys edit the text normally, and turning translation on from the menu
// applies from the very next key.
TEST_F(KeyEditTest, WithTranslationOffKeysTypeAsUsual) {
    core.settings.KeyTranslate = 0;
    core.WorkEvent[fldKeystrokes] = "x";
    std::string typed, afterOn;
    ModalScript script("Keystroke Editor", {{100,
                                             [&](HWND v) {
                                                 ::SetForegroundWindow(v);
                                                 ::SendDlgItemMessageA(v, kKeyEditTextId, EM_SETSEL, 1, 1);
                                                 // With the caret after the x (selection 1..1), Enter
                                                 // adds CR LF and Y adds a lowercase y, since Shift
                                                 // is not held.
                                                 Press(Join({Tap(VK_RETURN), Tap('Y')}));
                                             }},
                                            {300,
                                             [&](HWND v) {
                                                 typed = Box(v);
                                                 // Translation goes on mid-session, so the Enter that
                                                 // follows should append ~ instead of a line break.
                                                 Choose(v, kKeyEditTransOnId);
                                                 Press(Tap(VK_RETURN));
                                             }},
                                            {300,
                                             [&](HWND v) {
                                                 afterOn = Box(v);
                                                 // Exit is the other way out, and it too must leave
                                                 // the text in WorkEvent.
                                                 Choose(v, kKeyEditExitId);
                                             }}});
    ShowKeyEditor(core, nullptr, KeyEditText::Keystrokes);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(typed, "x\r\ny");
    EXPECT_EQ(afterOn, "x\r\ny~");
    EXPECT_EQ(core.settings.KeyTranslate, -1) << "the Options menu changes the setting at once";
    EXPECT_EQ(core.WorkEvent[fldKeystrokes], "x\r\ny~");
}

// The mail text gets plain typing, a Save item that starts grayed until an edit, and Restore,
// which brings back the last saved text.
TEST_F(KeyEditTest, TheMailTextIsPlainTextWithSaveAndRestore) {
    core.settings.KeyTranslate = -1;
    core.WorkEvent[fldMailText] = "Hi";
    // Set only so the end can show that the mail editor leaves the keystroke field as it was.
    core.WorkEvent[fldKeystrokes] = "%FS,";
    std::string caption, afterRestore;
    int menus = 0;
    UINT saveAtStart = 0, saveAfterTyping = 0;
    ModalScript script("Message Editor", {{100,
                                           [&](HWND v) {
                                               caption = TextOf(v);
                                               menus = ::GetMenuItemCount(::GetMenu(v));
                                               saveAtStart = ::GetMenuState(::GetMenu(v), kKeyEditSaveId, MF_BYCOMMAND);
                                               ::SetForegroundWindow(v);
                                               ::SendDlgItemMessageA(v, kKeyEditTextId, EM_SETSEL, 2, 2);
                                               // The caret sits at 2, the end of Hi, so the box
                                               // becomes Hi, CR LF, z.
                                               Press(Join({Tap(VK_RETURN), Tap('Z')}));
                                           }},
                                          {300,
                                           [&](HWND v) {
                                               saveAfterTyping =
                                                   ::GetMenuState(::GetMenu(v), kKeyEditSaveId, MF_BYCOMMAND);
                                               Choose(v, kKeyEditSaveId);
                                               // After the save, the q makes the box differ from
                                               // the saved text, so Restore has something to take
                                               // back.
                                               Press(Tap('Q'));
                                           }},
                                          {300,
                                           [&](HWND v) {
                                               Choose(v, kKeyEditRestoreId);
                                               afterRestore = Box(v);
                                               // Escape closes the editor; the restored text,
                                               // without the q, is what must remain in WorkEvent.
                                               Press(Tap(VK_ESCAPE));
                                           }}});
    ShowKeyEditor(core, nullptr, KeyEditText::MailText);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(caption, "Message Editor");
    EXPECT_EQ(menus, 2) << "no Options menu for the mail text";
    EXPECT_TRUE(saveAtStart & MF_GRAYED);
    EXPECT_FALSE(saveAfterTyping & MF_GRAYED);
    EXPECT_EQ(afterRestore, "Hi\r\nz") << "Restore brings back the last save";
    EXPECT_EQ(core.WorkEvent[fldMailText], "Hi\r\nz");
    EXPECT_EQ(core.WorkEvent[fldKeystrokes], "%FS,");
}

}  // namespace
}  // namespace tavrix
