// "Internet Functions" on a real desktop: each function's boxes, values kept
// across switches, OK storing every part with the password protected, Cancel
// leaving the event as it was, and a missing download folder refused.
#include "editors/inet_editor_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/event_table.h"
#include "core/password_codec.h"
#include "core/test_support.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
// IsWindowVisible is true only when the box and every parent have the visible style, so it is read
// inside the script while the dialog is up; a box the current function hides reads false.
bool Visible(HWND d, int id) { return ::IsWindowVisible(Item(d, id)) != FALSE; }
// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE the dialog
// acts on is sent by hand; the boxes switch to the chosen function only through that second
// message.
void Choose(HWND d, int index) {
    ::SendMessageA(Item(d, kInetFunction), CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kInetFunction, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(d, kInetFunction)));
}
void Type(HWND d, int id, const char* text) { ::SetWindowTextA(Item(d, id), text); }
// A BN_CLICKED sent as WM_COMMAND runs the dialog's handler but does not change a check box's
// state, which is why the passive box is checked with CheckDlgButton before its click.
void Click(HWND d, int id) { ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(d, id))); }
// With lParam TRUE, WM_NEXTDLGCTL takes wParam as the control to focus and moves the focus as the
// dialog manager does, so the box being left gets its loss of focus.
void FocusOn(HWND d, int id) { ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(d, id)), TRUE); }

// Row 1 of a two-row table holds the Inet event under edit; row 0 is a blank record, so the editor
// is opened on index 1 and the selected row points there too.
struct InetEditorTest : ::testing::Test {
    test::CoreFixture f;
    EventRecord before;
    void SetUp() override {
        EventRecord e;
        e[fldType] = "Inet";
        e[fldDescription] = "Nightly transfer";
        // Eight bars make nine empty parts, the same count the transfers' parameter strings use.
        e[fldInetParams] = "||||||||";
        e[fldLogFlags] = "20000000";
        e[fldSpare] = "kept";
        f.core.EventTable.Replace({EventRecord{}, e});
        f.core.RowMap = {{0, ""}, {1, ""}};
        f.core.gSelectedRow = 1;
        before = e;
    }
    // Edit hands back a pointer to the live row, so changes made through Event() before
    // ShowInetEditor are what the editor loads.
    EventRecord& Event() { return *f.core.EventTable.Edit(1); }
};

TEST_F(InetEditorTest, EveryFunctionIsEditedAndOkStoresAllParts) {
    std::string firstFunction, httpCaption, mailFileCaption;
    bool loginHiddenForHttp = false, modeShownForFtp = false, mailTextShown = false;
    f.core.settings.KeepLog = false;
    ModalScript script("Internet Functions",
                       {{100, [&](HWND d) {
                             // Read before any choice, so it shows the function a new event opens
                             // on: the mail.
                             firstFunction = TextOf(Item(d, kInetAddressCaption));
                             mailTextShown = Visible(d, kInetMailText);
                             mailFileCaption = TextOf(Item(d, kInetFileCaption));
                             Type(d, kInetAddress, "boss@example.test");
                             Type(d, kInetMailText, "Report attached");
                             // Index 1 and 3 show the FTP boxes, 2 the HTTP download and 0 the
                             // mail; each text typed stays in its own part after a switch.
                             Choose(d, 1);
                             Type(d, kInetAddress, "ftp.example.test");
                             Type(d, kInetUser, "anna");
                             Type(d, kInetPassword, "s3cret");
                             Type(d, kInetFile, "C:\\out\\*.log");
                             Type(d, kInetDir, "/in");
                             modeShownForFtp = Visible(d, kInetModeBinary);
                             Click(d, kInetModeBinary);
                             ::CheckDlgButton(d, kInetPassive, BST_CHECKED);
                             Click(d, kInetPassive);
                             Choose(d, 2);
                             httpCaption = TextOf(Item(d, kInetAddressCaption));
                             loginHiddenForHttp = !Visible(d, kInetUser);
                             Type(d, kInetAddress, "http://example.test/a.zip");
                             Type(d, kInetProxy, "proxy:8080");
                             // The function showing at OK is the one stored, yet the address,
                             // user, file, folder and proxy typed under the other functions are
                             // all stored as their parts.
                             Choose(d, 3);
                             Click(d, IDOK);
                         }}});
    EXPECT_TRUE(ShowInetEditor(f.core, nullptr, 1));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(firstFunction, "Address") << "a new event opens on the mail";
    EXPECT_TRUE(mailTextShown);
    EXPECT_EQ(mailFileCaption, "Attach ");
    EXPECT_EQ(httpCaption, "File URL");
    EXPECT_TRUE(loginHiddenForHttp);
    EXPECT_TRUE(modeShownForFtp);
    const EventRecord& e = Event();
    EXPECT_EQ(e[fldInetFunction], "Download File (FTP)");
    EXPECT_EQ(e[fldMailText], "Report attached");
    EXPECT_EQ(e[fldOptions].substr(0, 1), "2");
    EXPECT_EQ(e[fldSwitch], "1");
    EXPECT_EQ(e[fldSpare], "kept");
    // The raw field must not hold the typed password; ParseInetParams with the fixture's protector
    // turns the protected part back into it.
    EXPECT_EQ(e[fldInetParams].find("s3cret"), std::string::npos) << "the password is stored protected";
    const InetParts p = ParseInetParams(e[fldInetParams], f.protector);
    EXPECT_EQ(p.EmailAddress, "boss@example.test");
    EXPECT_EQ(p.FtpServer, "ftp.example.test");
    EXPECT_EQ(p.HttpUrl, "http://example.test/a.zip");
    EXPECT_EQ(p.User, "anna");
    EXPECT_EQ(p.Password, "s3cret");
    EXPECT_EQ(p.LocalFile, "C:\\out\\*.log");
    EXPECT_EQ(p.FtpDir, "/in");
    EXPECT_EQ(p.Proxy, "proxy:8080");
}

// The box shows a stand-in, never the stored password; locked, OK keeps it
// only for the server it was stored for, and an untouched box keeps it.
TEST_F(InetEditorTest, ALockedEditorKeepsTheStoredPasswordForItsOwnServer) {
    Event()[fldInetFunction] = "Upload File (FTP)";
    Event()[fldInetParams] =
        "||ftp.example.test|alice|" + *ProtectPassword(f.protector, "S3cretFtp!") + "|C:\\up.txt|/in||None";
    f.core.password.gLocked = true;
    std::string shown;
    bool stayedOpen = false;
    ModalScript script("Internet Functions", {{100, [&](HWND d) {
                                                   shown = TextOf(Item(d, kInetPassword));
                                                   FocusOn(d, kInetAddress);
                                                   Type(d, kInetAddress, "127.0.0.1:21103");
                                                   // With the server changed and the box untouched, OK
                                                   // asks once for the password to be typed again and
                                                   // leaves the dialog open, which lets the script go
                                                   // on.
                                                   Click(d, IDOK);
                                                   stayedOpen = ::IsWindow(d) != FALSE;
                                                   // Putting back the server the password was stored
                                                   // for makes the same untouched box acceptable to OK.
                                                   Type(d, kInetAddress, "ftp.example.test");
                                                   Click(d, IDOK);
                                               }}});
    EXPECT_TRUE(ShowInetEditor(f.core, nullptr, 1));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(shown, "********");
    EXPECT_TRUE(stayedOpen) << "OK kept the stored password for another server";
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_NE(f.prompt.asked[0].text.find("type the password again"), std::string::npos);
    const InetParts p = ParseInetParams(Event()[fldInetParams], f.protector);
    EXPECT_EQ(p.FtpServer, "ftp.example.test");
    EXPECT_EQ(p.Password, "S3cretFtp!") << "the untouched box kept the stored password";
}

TEST_F(InetEditorTest, CancelLeavesTheEventAsItWas) {
    ModalScript script("Internet Functions", {{100, [&](HWND d) {
                                                   Type(d, kInetName, "Changed");
                                                   Choose(d, 2);
                                                   Type(d, kInetAddress, "http://x.test/");
                                                   Click(d, IDCANCEL);
                                               }}});
    EXPECT_FALSE(ShowInetEditor(f.core, nullptr, 1));
    ASSERT_TRUE(script.finished());
    // Every field is compared, the name, function and URL typed before Cancel included, so none of
    // the three edits may reach the row.
    EXPECT_EQ(Event(), before);
}

TEST_F(InetEditorTest, MissingDownloadFolderAnsweredNoPutsTheOldOneBack) {
    Event()[fldInetFunction] = "Download File (HTTP)";
    // For the HTTP download the file box shows the download folder, the eighth part; this one
    // exists.
    Event()[fldInetParams] = "|http://x.test/a.zip||||||" + f.folder.dir() + "|";
    f.prompt.answers = {PromptAnswer::No};
    std::string boxAfter;
    ModalScript script("Internet Functions", {{100, [&](HWND d) {
                                                   FocusOn(d, kInetFile);
                                                   Type(d, kInetFile, "C:\\no\\such\\folder");
                                                   // Leaving the box runs its path check; the prompt
                                                   // answered No puts the folder that was there before
                                                   // back into the box, which the later step reads.
                                                   FocusOn(d, kInetAddress);
                                               }},
                                              {300, [&](HWND d) {
                                                   boxAfter = TextOf(Item(d, kInetFile));
                                                   Click(d, IDOK);
                                               }}});
    EXPECT_TRUE(ShowInetEditor(f.core, nullptr, 1));
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].title, "Missing path");
    EXPECT_EQ(boxAfter, f.folder.dir());
    EXPECT_EQ(ParseInetParams(Event()[fldInetParams], f.protector).DownloadDir, f.folder.dir());
}

// F1 help: each function's topics on its boxes and their captions, and F1 on a
// box asks the help file for the box's topic (here, none is installed).
TEST_F(InetEditorTest, EachFunctionSetsItsHelpTopicsOnItsBoxesAndCaptions) {
    struct Want {
        int function, address, login, file, third;
    } const wants[] = {{65, 105, 106, 107, 108}, {66, 109, 110, 111, 112}, {67, 117, 0, 114, 0}, {68, 109, 110, 114, 115}};
    std::vector<std::vector<DWORD>> seen;
    ModalScript script("Internet Functions", {{100, [&](HWND d) {
                                                   // Visited from 3 down to 0, so seen[0] holds
                                                   // function 3's topics and the check below reads
                                                   // seen[3 - i] for function i.
                                                   for (int i = 3; i >= 0; --i) {
                                                       Choose(d, i);
                                                       std::vector<DWORD> ids;
                                                       // Each box is listed with its caption; the last is
                                                       // the mail text box for the mail and the folder box
                                                       // for the others, and both share the third caption's
                                                       // topic.
                                                       for (int id : {kInetFunction, kInetFunctionCaption, kInetAddress,
                                                                      kInetAddressCaption, kInetUser, kInetUserCaption,
                                                                      kInetPassword, kInetPasswordCaption, kInetFile,
                                                                      kInetFileCaption, kInetThirdCaption,
                                                                      i == 0 ? kInetMailText : kInetDir})
                                                           ids.push_back(::GetWindowContextHelpId(Item(d, id)));
                                                       seen.push_back(ids);
                                                   }
                                                   // A HELPINFO built as F1 would send it, carrying the
                                                   // address box's own topic; WM_HELP makes the editor
                                                   // open the help file, which is missing and so brings
                                                   // one prompt.
                                                   HELPINFO info{sizeof info, HELPINFO_WINDOW, kInetAddress,
                                                                 Item(d, kInetAddress),
                                                                 ::GetWindowContextHelpId(Item(d, kInetAddress)), {}};
                                                   ::SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                                                   Click(d, IDCANCEL);
                                               }}});
    ShowInetEditor(f.core, nullptr, 1);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Want& w = wants[i];
        // Each box and its caption carry the same topic; for function 2 this reads 67, 67, 117,
        // 117, then zeros for the four login entries, 114, 114, 0, 0.
        const std::vector<DWORD> expected{DWORD(w.function), DWORD(w.function), DWORD(w.address), DWORD(w.address),
                                          DWORD(w.login),    DWORD(w.login),    DWORD(w.login),   DWORD(w.login),
                                          DWORD(w.file),     DWORD(w.file),     DWORD(w.third),   DWORD(w.third)};
        EXPECT_EQ(seen[std::size_t(3 - i)], expected) << "function " << i;
    }
    ASSERT_EQ(f.prompt.asked.size(), 1u) << "F1 on the address box went to the help file";
    EXPECT_NE(f.prompt.asked[0].text.find("Marlek.hlp cannot be found"), std::string::npos) << f.prompt.asked[0].text;
}

// A load step that fails names the editor the way every task editor does.
TEST_F(InetEditorTest, ALoadFailureNamesTheTaskEditor) {
    // A value outside the answer list makes a load step fail; the dialog still opens, so the
    // script can cancel it.
    Event()[fldAskChoice] = "7";  // no entry of the answer list
    ModalScript script("Internet Functions", {{100, [&](HWND d) { Click(d, IDCANCEL); }}});
    ShowInetEditor(f.core, nullptr, 1);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(f.core.gErrorMessage, " Error #380 Invalid property value In Task Editor Load");
}

// A "|" typed into a box whose part never holds one is refused there: the
// message, the last accepted text back, the focus back; the URL takes it.
TEST_F(InetEditorTest, BarInAUserOrFileBoxIsRefusedAndTheUrlKeepsItEncoded) {
    Event()[fldInetFunction] = "Upload File (FTP)";
    // The user and local file parts hold no bar; they are what the refusals must restore.
    Event()[fldInetParams] = "|http://x.test/?f=a|ftp.example.test|anna||C:\\out\\a.log|/in||";
    std::string userAfter, fileAfter;
    int focusAfter = 0;
    ModalScript script("Internet Functions", {{100, [&](HWND d) {
                                                   FocusOn(d, kInetUser);
                                                   Type(d, kInetUser, "an|na");
                                                   // Moving to the file box checks the user box:
                                                   // refusal, text back to anna and focus back on the
                                                   // user box, all read in the next step.
                                                   FocusOn(d, kInetFile);
                                               }},
                                              {300, [&](HWND d) {
                                                   userAfter = TextOf(Item(d, kInetUser));
                                                   focusAfter = ::GetDlgCtrlID(::GetFocus());
                                                   FocusOn(d, kInetFile);
                                                   // The second refusal comes from OK: the file box
                                                   // still has the focus, and the dialog stays open for
                                                   // the next step.
                                                   Type(d, kInetFile, "C:\\out\\x|y.log");
                                                   Click(d, IDOK);  // OK runs the focused box's check first
                                               }},
                                              {500, [&](HWND d) {
                                                   fileAfter = TextOf(Item(d, kInetFile));
                                                   Choose(d, 2);
                                                   // In the URL the bar is allowed and is stored
                                                   // escaped as %7C, so the stored parameters never
                                                   // hold a bar inside a part.
                                                   Type(d, kInetAddress, "http://x.test/get?files=a|b");
                                                   FocusOn(d, kInetProxy);
                                                   Click(d, IDOK);
                                               }}});
    EXPECT_TRUE(ShowInetEditor(f.core, nullptr, 1));
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_EQ(f.prompt.asked[0].text, kPartSeparatorRefusal);
    EXPECT_EQ(f.prompt.asked[1].text, kPartSeparatorRefusal);
    EXPECT_EQ(userAfter, "anna");
    EXPECT_EQ(focusAfter, kInetUser);
    EXPECT_EQ(fileAfter, "C:\\out\\a.log");
    const InetParts p = ParseInetParams(Event()[fldInetParams], f.protector);
    EXPECT_EQ(p.HttpUrl, "http://x.test/get?files=a%7Cb");
    EXPECT_EQ(p.FtpServer, "ftp.example.test");
    EXPECT_EQ(p.User, "anna");
    EXPECT_EQ(p.LocalFile, "C:\\out\\a.log");
    EXPECT_EQ(p.FtpDir, "/in");
}

}  // namespace
}  // namespace tavrix
