// frmKeyRef on a real desktop: the reference turns between the key-code
// picture and the examples; the tip of the day moves TipNum on, lays its
// controls out inside the window and keeps the check box in useTips.
#include "editors/key_ref_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"
#include "editors/key_ref_model.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

std::string Item(HWND dialog, int id) { return TextOf(::GetDlgItem(dialog, id)); }

// Edit boxes hold more than TextOf's buffer.
std::string LongText(HWND dialog, int id) {
    HWND w = ::GetDlgItem(dialog, id);
    // One byte beyond the reported length is allocated for the terminator that GetWindowTextA
    // writes.
    std::string text(std::size_t(::GetWindowTextLengthA(w)) + 1, '\0');
    // Trimmed to the count actually copied, so the string holds no trailing NUL.
    text.resize(std::size_t(::GetWindowTextA(w, text.data(), int(text.size()))));
    return text;
}

// IsWindowVisible is true only if the control and every parent of it are visible.
bool Shown(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

// BM_CLICK works the button as a user click would, so the dialog gets the button's command.
void Click(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// GetWindowRect gives screen coordinates, and MapWindowPoints converts the RECT as its two corner
// points into the dialog's client coordinates.
RECT InDialog(HWND dialog, int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class KeyRefTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
};

// On the Keys page each More click swaps the picture and the examples text, along with the caption
// and the button label, so two clicks return to the first face.
TEST_F(KeyRefTest, TheReferenceTurnsBetweenPictureAndExamples) {
    // A TipNum other than the start value, to show that the reference leaves it unchanged.
    core.settings.TipNum = 5;
    struct View {
        std::string caption, button;
        bool picture = false, text = false;
    } first, second, third;
    std::string examples;
    bool tipPartsShown = true;
    // Takes the caption, the More button's label and the visibility of the picture and the text at
    // one moment.
    auto look = [](HWND v) { return View{TextOf(v), Item(v, kKeyRefMoreId), Shown(v, kKeyRefPictureId), Shown(v, kKeyRefTextId)}; };
    ModalScript script("KeyCode Formatting Reference", {{100, [&](HWND v) {
                                                              first = look(v);
                                                              tipPartsShown = Shown(v, kKeyRefIconId) ||
                                                                              Shown(v, kKeyRefShowTipsId);
                                                              Click(v, kKeyRefMoreId);
                                                              second = look(v);
                                                              // The examples are read while the text face is
                                                              // shown, for comparison with KeyExamplesText.
                                                              examples = LongText(v, kKeyRefTextId);
                                                              Click(v, kKeyRefMoreId);
                                                              third = look(v);
                                                              // OK ends the dialog so that ShowKeyReference
                                                              // returns.
                                                              Click(v, kKeyRefOkId);
                                                          }}});
    ShowKeyReference(core, nullptr, KeyReferencePage::Keys);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(first.caption, "KeyCode Formatting Reference");
    EXPECT_EQ(first.button, "More...");
    EXPECT_TRUE(first.picture);
    EXPECT_FALSE(first.text);
    EXPECT_FALSE(tipPartsShown) << "the icon and the check box belong to the tip of the day";
    EXPECT_EQ(second.caption, "KeyCode Examples");
    EXPECT_EQ(second.button, "Reference");
    EXPECT_FALSE(second.picture);
    EXPECT_TRUE(second.text);
    EXPECT_EQ(examples, KeyExamplesText());
    EXPECT_EQ(third.caption, "KeyCode Formatting Reference");
    EXPECT_TRUE(third.picture);
    EXPECT_EQ(core.settings.TipNum, 5) << "the reference leaves the tips alone";
}

// Opening the tip page shows the tip after TipNum, Next moves on and stores the new number, and
// the check box mirrors useTips; the layout is measured before any click.
TEST_F(KeyRefTest, TheTipOfTheDayMovesOnAndKeepsTheCheckBox) {
    // The message on the first check says tip 10 is the last start-up tip, so the first tip shown
    // wraps to 1.
    core.settings.TipNum = 10;
    core.settings.useTips = true;
    std::string firstTip, nextTip, close, next;
    bool checked = false, iconShown = false, pictureShown = true;
    RECT text{}, closeBox{}, nextBox{}, checkBox{}, client{};
    ModalScript script("Tavrix Pro Tip of the day", {{100, [&](HWND v) {
                                                           firstTip = LongText(v, kKeyRefTextId);
                                                           close = Item(v, kKeyRefOkId);
                                                           next = Item(v, kKeyRefMoreId);
                                                           checked = ::IsDlgButtonChecked(v, kKeyRefShowTipsId) ==
                                                                     BST_CHECKED;
                                                           iconShown = Shown(v, kKeyRefIconId);
                                                           pictureShown = Shown(v, kKeyRefPictureId);
                                                           // All rectangles are in dialog client coordinates,
                                                           // so they can be compared with the GetClientRect
                                                           // result.
                                                           text = InDialog(v, kKeyRefTextId);
                                                           closeBox = InDialog(v, kKeyRefOkId);
                                                           nextBox = InDialog(v, kKeyRefMoreId);
                                                           checkBox = InDialog(v, kKeyRefShowTipsId);
                                                           ::GetClientRect(v, &client);
                                                           Click(v, kKeyRefMoreId);
                                                           nextTip = LongText(v, kKeyRefTextId);
                                                           // Clearing the box should set useTips to false by
                                                           // the time the dialog closes.
                                                           Click(v, kKeyRefShowTipsId);
                                                           Click(v, kKeyRefOkId);
                                                       }}});
    ShowKeyReference(core, nullptr, KeyReferencePage::TipOfTheDay);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(firstTip, TipText(1, "Tavrix Pro")) << "after tip 10 the start-up tips begin again";
    EXPECT_EQ(nextTip, TipText(2, "Tavrix Pro"));
    // TipNum holds the number of the tip last shown: tip 1 on opening, then 2 after one Next.
    EXPECT_EQ(core.settings.TipNum, 2);
    EXPECT_EQ(close, "&Close");
    EXPECT_EQ(next, "&Next Tip");
    EXPECT_TRUE(checked);
    EXPECT_FALSE(core.settings.useTips) << "unchecking turns the start-up tips off";
    EXPECT_TRUE(iconShown);
    EXPECT_FALSE(pictureShown);
    // Close lines up with the text's right edge and sits 6 units below it; Next ends at least 24
    // units left of Close, and the check box ends before Next.
    EXPECT_EQ(closeBox.right, text.right);
    EXPECT_EQ(closeBox.top, text.bottom + 6);
    EXPECT_LE(closeBox.bottom, client.bottom) << "the buttons lie inside the window";
    EXPECT_LE(nextBox.right + 24, closeBox.left);
    EXPECT_LE(checkBox.right, nextBox.left) << "the check box's text must not run under the buttons";
}

// Next steps from tip 1 up to 14, then wraps back to 1.
TEST_F(KeyRefTest, NextTipRunsThroughAllFourteen) {
    core.settings.TipNum = 12;  // start-up: tip 1
    std::string last, wrapped;
    ModalScript script("Tavrix Pro Tip of the day", {{100, [&](HWND v) {
                                                           // Thirteen clicks from tip 1 reach tip 14 (1 + 13).
                                                           for (int i = 0; i < 13; ++i) Click(v, kKeyRefMoreId);
                                                           last = LongText(v, kKeyRefTextId);
                                                           Click(v, kKeyRefMoreId);
                                                           // One more click after tip 14 wraps to tip 1, and
                                                           // TipNum follows it.
                                                           wrapped = LongText(v, kKeyRefTextId);
                                                           ::PostMessageA(v, WM_CLOSE, 0, 0);
                                                       }}});
    ShowKeyReference(core, nullptr, KeyReferencePage::TipOfTheDay);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(last, TipText(14, "Tavrix Pro"));
    EXPECT_EQ(wrapped, TipText(1, "Tavrix Pro"));
    EXPECT_EQ(core.settings.TipNum, 1);
}

// Both faces open with the keys on OK (Close), their default button: Enter
// presses it, and Esc closes the window as well.
TEST_F(KeyRefTest, EnterAndEscCloseTheReferenceAndTheTip) {
    // One run per face and key: a label for SCOPED_TRACE, which page to open and the key to press.
    struct Case {
        const char* what;
        bool tip;
        WORD key;
    };
    const Case cases[] = {{"reference, Enter", false, VK_RETURN},
                          {"reference, Esc", false, VK_ESCAPE},
                          {"tip, Enter", true, VK_RETURN},
                          {"tip, Esc", true, VK_ESCAPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case; stillOpen turns true only if the fallback step has to run.
        bool focusOnOk = false, stillOpen = false;
        ModalScript script(c.tip ? "Tavrix Pro Tip of the day" : "KeyCode Formatting Reference",
                           {{100,
                             [&](HWND v) {
                                 ::SetForegroundWindow(v);
                                 // GetFocus reports the focus for the calling thread, so this
                                 // shows the dialog opened with OK focused.
                                 focusOnOk = ::GetFocus() == ::GetDlgItem(v, kKeyRefOkId);
                                 // Enter should press OK as the default button and Esc cancel the
                                 // dialog; either one ends it.
                                 test::PressKeys({c.key});
                             }},
                            // The key closes the window and ends the script long before this.
                            {5000, [&](HWND v) {
                                 stillOpen = true;
                                 ::PostMessageA(v, WM_CLOSE, 0, 0);
                             }}});
        // A fresh modal dialog for each case; it returns once the key, or failing that the
        // fallback step, closes it.
        ShowKeyReference(core, nullptr, c.tip ? KeyReferencePage::TipOfTheDay : KeyReferencePage::Keys);
        EXPECT_TRUE(focusOnOk);
        EXPECT_FALSE(stillOpen) << "the key did not close the window";
    }
}

}  // namespace
}  // namespace tavrix
