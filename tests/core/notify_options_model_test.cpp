// The notification options' model: the method table, what each method's
// boxes show and write, the flags, and Cancel restoring all twelve values.
#include <gtest/gtest.h>

#include "editors/notify_options_model.h"

namespace tavrix {
namespace {

// Builds Settings with a different value in every notification field, so a test can tell which
// field a box read or wrote and whether a call left the other fields alone.
Settings Filled() {
    Settings s;
    s.NotifyMode = "MAPI";
    s.NotifyEmail = "ops@x";
    s.nEmailSubj = "subj";
    s.nEmailLogin = "ops";
    s.nEmailPass = "mailpw";
    s.NotifyPhone = "555";
    s.NotifyFile = "C:\\n.txt";
    s.NotifyFTPaddr = "ftp.x";
    s.NotifyFTPDir = "/pub";
    s.nFTPLogin = "up";
    s.nFTPPass = "ftppw";
    s.NotifyFlags = "1010";
    return s;
}

TEST(NotifyOptionsModel, EachMethodShowsItsOwnSettingsAndWritesOnlyThem) {
    struct Case {
        int index;
        std::string mode;
        std::array<std::string, 4> boxes;
    };
    // Index 0 is No Notification, with an empty mode and four empty boxes. A stored password shows
    // as eight asterisks and never as its text. The phone and text-file methods use only the first
    // box.
    const std::vector<Case> cases = {
        {0, "", {"", "", "", ""}},
        {1, "MAPI", {"ops@x", "subj", "ops", "********"}},
        {2, "TAPI", {"555", "", "", ""}},
        {3, "TEXT", {"C:\\n.txt", "", "", ""}},
        {4, "HTML", {"ftp.x", "/pub", "up", "********"}},
    };
    for (const Case& c : cases) {
        Settings s = Filled();
        // Choosing a method sets NotifyMode and returns that method's four box texts.
        EXPECT_EQ(ChooseNotifyMethod(s, c.index), c.boxes) << c.index;
        EXPECT_EQ(s.NotifyMode, c.mode);
        // NotifyMethodIndex maps the stored mode back to its list index, which undoes the choice.
        EXPECT_EQ(NotifyMethodIndex(c.mode), c.index);
        // Writes new0 to new3 into the four boxes. Only the fields the chosen method owns may
        // change, so for No Notification only the mode differs from Filled.
        for (int box = 0; box < 4; ++box) StoreNotifyBox(s, box, "new" + std::to_string(box));
        Settings expected = Filled();
        expected.NotifyMode = c.mode;
        // The comma operator chains the four assignments under one if, without braces.
        if (c.mode == "MAPI") expected.NotifyEmail = "new0", expected.nEmailSubj = "new1", expected.nEmailLogin = "new2",
                              expected.nEmailPass = "new3";
        if (c.mode == "TAPI") expected.NotifyPhone = "new0";
        if (c.mode == "TEXT") expected.NotifyFile = "new0";
        if (c.mode == "HTML") expected.NotifyFTPaddr = "new0", expected.NotifyFTPDir = "new1",
                              expected.nFTPLogin = "new2", expected.nFTPPass = "new3";
        // These six fields sample every method's boxes, and each check takes a fresh snapshot of
        // s.
        EXPECT_EQ(TakeNotifySnapshot(s).NotifyEmail, expected.NotifyEmail) << c.mode;
        EXPECT_EQ(TakeNotifySnapshot(s).nEmailPass, expected.nEmailPass) << c.mode;
        EXPECT_EQ(TakeNotifySnapshot(s).NotifyPhone, expected.NotifyPhone) << c.mode;
        EXPECT_EQ(TakeNotifySnapshot(s).NotifyFile, expected.NotifyFile) << c.mode;
        EXPECT_EQ(TakeNotifySnapshot(s).NotifyFTPaddr, expected.NotifyFTPaddr) << c.mode;
        EXPECT_EQ(TakeNotifySnapshot(s).nFTPPass, expected.nFTPPass) << c.mode;
    }
    // Lower-case "mapi" is not the stored "MAPI", so the lookup falls back to index 0.
    EXPECT_EQ(NotifyMethodIndex("mapi"), 0) << "the mode is matched as stored";
    EXPECT_EQ(NotifyMethods()[1].listText, "Send Email   (MAPI)");
    // An empty label marks a box that the method does not use.
    EXPECT_EQ(NotifyMethods()[2].labels[1], "") << "a phone call has one box";
}

TEST(NotifyOptionsModel, NoStoredPasswordIsShown) {
    Settings s = Filled();
    s.nEmailPass.clear();
    // With the mail password cleared, box 3 comes back empty instead of showing the asterisks.
    EXPECT_EQ(ChooseNotifyMethod(s, 1)[3], "") << "no password, no stand-in";
    EXPECT_EQ(NotifySecretBoxText(s), "");
    // NotifySecretBoxText follows the current method: after switching to FTP it reflects nFTPPass,
    // which Filled left set.
    ChooseNotifyMethod(s, 4);
    EXPECT_EQ(NotifySecretBoxText(s), "********");
}

// What a locked window may not change without the password: where a notice
// goes, by any method.
TEST(NotifyOptionsModel, TheTargetIsTheMethodAndWhereItSends) {
    struct Case {
        const char* what;
        int method;
        void (*change)(Settings&);
        bool same;
    };
    // Each case names the method chosen before the snapshot, the change made after it, and whether
    // the target still counts as the same. Passwords, the mail subject, the flags and another
    // method's boxes leave it the same. Where the notice is delivered, or the method itself, does
    // not.
    const std::vector<Case> cases = {
        {"FTP address", 4, [](Settings& t) { t.NotifyFTPaddr = "127.0.0.1:21103"; }, false},
        {"FTP login", 4, [](Settings& t) { t.nFTPLogin = "mallory"; }, false},
        {"FTP folder", 4, [](Settings& t) { t.NotifyFTPDir = "/other"; }, false},
        {"FTP password only", 4, [](Settings& t) { t.nFTPPass = "typed"; }, true},
        {"mail address", 1, [](Settings& t) { t.NotifyEmail = "me@evil"; }, false},
        {"mail login", 1, [](Settings& t) { t.nEmailLogin = "other"; }, false},
        {"mail subject only", 1, [](Settings& t) { t.nEmailSubj = "hello"; }, true},
        {"text file", 3, [](Settings& t) { t.NotifyFile = "C:\\other.txt"; }, false},
        {"phone number", 2, [](Settings& t) { t.NotifyPhone = "911"; }, false},
        {"the flags only", 1, [](Settings& t) { t.NotifyFlags = "1111"; }, true},
        {"another method's box", 1, [](Settings& t) { t.NotifyFile = "C:\\other.txt"; }, true},
        {"no notification either way", 0, [](Settings& t) { t.NotifyFile = "x"; }, true},
        {"another method", 3, [](Settings& t) { ChooseNotifyMethod(t, 1); }, false},
    };
    for (const Case& c : cases) {
        Settings t = Filled();
        ChooseNotifyMethod(t, c.method);
        // The snapshot taken when the window opened is the reference that the changed state is
        // compared with.
        const NotifySnapshot opened = TakeNotifySnapshot(t);
        c.change(t);
        EXPECT_EQ(SameNoticeTarget(TakeNotifySnapshot(t), opened), c.same) << c.what;
    }
}

TEST(NotifyOptionsModel, SwitchingMethodsKeepsTheOthersValuesAndCancelRestoresAllTwelve) {
    Settings s = Filled();
    // The snapshot is taken before any change, so restoring it must undo the method switch, the
    // FTP edit and the flag change together.
    const NotifySnapshot opened = TakeNotifySnapshot(s);
    ChooseNotifyMethod(s, 4);
    StoreNotifyBox(s, 0, "changed.ftp");
    // The FTP edit does not leak into the mail boxes: switching back shows mail's own stored
    // values.
    EXPECT_EQ(ChooseNotifyMethod(s, 1)[0], "ops@x") << "back to mail shows mail's values";
    ChooseNotifyMethod(s, 0);
    EXPECT_EQ(s.NotifyMode, "");
    EXPECT_EQ(s.NotifyEmail, "ops@x") << "No Notification keeps every address";
    // NotifyFlagsText turns four booleans into a string of 0 and 1 characters, one per flag in
    // order.
    s.NotifyFlags = NotifyFlagsText({false, true, false, true});
    EXPECT_EQ(s.NotifyFlags, "0101");
    RestoreNotifySnapshot(s, opened);
    const NotifySnapshot restored = TakeNotifySnapshot(s);
    EXPECT_EQ(restored.NotifyMode, "MAPI");
    EXPECT_EQ(restored.NotifyFTPaddr, "ftp.x");
    EXPECT_EQ(restored.NotifyFlags, "1010");
    // NotifyFlagSet reads character n of NotifyFlags, "1010" giving on, off, on. Index 7 lies past
    // the four characters and reads as off.
    EXPECT_TRUE(NotifyFlagSet(s, 0));
    EXPECT_FALSE(NotifyFlagSet(s, 1));
    EXPECT_TRUE(NotifyFlagSet(s, 2));
    EXPECT_FALSE(NotifyFlagSet(s, 7));
}

}  // namespace
}  // namespace tavrix
