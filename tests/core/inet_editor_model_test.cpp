// The internet editor's model: the function list and layouts, values typed
// for one function kept across switches, the attachment box, the stored
// parts with their password, and the download folder's acceptance.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/password_codec.h"
#include "editors/inet_editor_model.h"
#include "test_support.h"

namespace tavrix {
namespace {

using test::FakeProtector;
using test::ScriptedPrompt;

TEST(InetEditorModel, NewEventOpensOnMailWithEverythingEmptyAndAllPartsAreStored) {
    FakeProtector secrets;
    EventRecord work{};
    // Eight separators give the nine parts, all empty. The count of 8 at the end checks that
    // storing keeps that shape.
    work[fldInetParams] = "||||||||";
    InetEditorModel m;
    m.Load(work, secrets);
    // An empty function field maps to mail, and choosing it writes the function's name back into
    // the record.
    m.ChooseFunction(work, InetFunctionOf(work[fldInetFunction]));
    EXPECT_EQ(work[fldInetFunction], "Send Email (MAPI)");
    EXPECT_EQ(m.AddressText(), "");
    EXPECT_EQ(m.FileText(), "");

    // Each function keeps its own address while the others are chosen and left, so the three
    // addresses typed here all reach the stored parts.
    m.SetAddress("boss@example.test");
    m.SetFileText("C:\\report.txt");
    m.ChooseFunction(work, kInetUpload);
    m.SetAddress("ftp.example.test");
    m.SetFileText("C:\\up\\*.log");
    m.ChooseFunction(work, kInetHttpDownload);
    m.SetAddress("http://example.test/a.zip");
    m.ChooseFunction(work, kInetMail);
    EXPECT_EQ(m.AddressText(), "boss@example.test") << "a switch back shows the values again";
    EXPECT_EQ(m.FileText(), "C:\\up\\*.log") << "mail and upload share the local file";
    m.parts().User = "anna";
    m.parts().Password = "s3cret";
    // StoredParams returns an optional, and the later tests treat an empty one as something they
    // can use.
    const auto stored = m.StoredParams(secrets);
    ASSERT_TRUE(stored);
    const InetParts back = ParseInetParams(*stored, secrets);
    EXPECT_EQ(back.EmailAddress, "boss@example.test");
    EXPECT_EQ(back.HttpUrl, "http://example.test/a.zip");
    EXPECT_EQ(back.FtpServer, "ftp.example.test");
    EXPECT_EQ(back.Password, "s3cret");
    EXPECT_EQ(stored->find("s3cret"), std::string::npos) << "stored protected";
    EXPECT_EQ(std::count(stored->begin(), stored->end(), '|'), 8);
}

TEST(InetEditorModel, UnknownFunctionIsMailAndEachLayoutShowsItsOwnBoxes) {
    EXPECT_EQ(InetFunctionOf(""), kInetMail);
    EXPECT_EQ(InetFunctionOf("send email (mapi)"), kInetMail);
    EXPECT_EQ(InetFunctionOf("Download File (FTP)"), kInetFtpDownload);
    EXPECT_TRUE(LayoutOf(kInetMail).mailText);
    EXPECT_FALSE(LayoutOf(kInetMail).proxy);
    EXPECT_EQ(LayoutOf(kInetHttpDownload).thirdCaption, "");
    EXPECT_EQ(LayoutOf(kInetHttpDownload).addressTwips, 4500);
    EXPECT_FALSE(LayoutOf(kInetHttpDownload).login);
    EXPECT_TRUE(LayoutOf(kInetFtpDownload).transferMode);
}

TEST(InetEditorModel, EmptiedAttachmentBoxTakesTheAttachmentOut) {
    FakeProtector secrets;
    EventRecord work{};
    // The sixth part is the local file, which mail sends as its attachment.
    work[fldInetParams] = "a@b|||||C:\\old.txt|||";
    InetEditorModel m;
    m.Load(work, secrets);
    m.ChooseFunction(work, kInetMail);
    m.SetFileText("");
    // Emptying the box clears the stored attachment instead of leaving the old path in place.
    EXPECT_EQ(ParseInetParams(*m.StoredParams(secrets), secrets).LocalFile, "");
}

TEST(InetEditorModel, PasswordThisMachineCannotReadIsWrittenBackAsStored) {
    FakeProtector secrets;
    EventRecord work{};
    // The password part carries the "PW1:" prefix but is not a form this protector reads back.
    // Load shows an empty box, and storing returns the whole field unchanged so the password is
    // not lost.
    work[fldInetParams] = "a@b||||PW1:c29tZW9uZSBlbHNlcw==||||";
    InetEditorModel m;
    m.Load(work, secrets);
    EXPECT_EQ(m.parts().Password, "");
    EXPECT_EQ(*m.StoredParams(secrets), work[fldInetParams]);
}

// An OK that changed nothing writes the field back byte for byte, although
// every protection of the password gives a new form; a changed password is
// protected anew, and a plain one of an older file is protected at OK.
TEST(InetEditorModel, UnchangedPasswordKeepsItsStoredForm) {
    // SaltedProtector gives a new protected form for the same password each time. A field
    // identical to the one loaded therefore shows that the old form was kept, not made again.
    test::SaltedProtector secrets;
    EventRecord work{};
    work[fldInetParams] = "a@b|http://x/|ftp.example.com|alice|" + *ProtectPassword(secrets, "PW one") +
                          "|C:\\up.txt|/in|C:\\Downloads\\|None";
    // Three load-and-store cycles in a row must each give back the same bytes.
    for (int cycle = 0; cycle < 3; ++cycle) {
        InetEditorModel m;
        m.Load(work, secrets);
        EXPECT_EQ(m.parts().Password, "PW one");
        // Setting the user to the same text counts as no change to the password's target.
        m.parts().User = "alice";  // typed again as it was
        EXPECT_EQ(*m.StoredParams(secrets), work[fldInetParams]) << "OK " << cycle + 1;
    }

    InetEditorModel changed;
    changed.Load(work, secrets);
    changed.parts().Password = "PW two";
    const std::string stored = *changed.StoredParams(secrets);
    EXPECT_NE(stored, work[fldInetParams]);
    EXPECT_EQ(ParseInetParams(stored, secrets).Password, "PW two");
    // Typed back to the old text: still the old password, stored in its old form.
    changed.parts().Password = "PW one";
    // Typing the old text back makes the old stored form come back, not a fresh protection of it.
    EXPECT_EQ(*changed.StoredParams(secrets), work[fldInetParams]);

    EventRecord old{};
    // A password stored as plain text by an older file is read as it stands and protected when
    // stored.
    old[fldInetParams] = "||||plain pw||||";
    InetEditorModel fromOldFile;
    fromOldFile.Load(old, secrets);
    const std::string protectedNow = *fromOldFile.StoredParams(secrets);
    EXPECT_EQ(protectedNow.find("plain pw"), std::string::npos) << protectedNow;
    EXPECT_EQ(ParseInetParams(protectedNow, secrets).Password, "plain pw");
}

// The box never holds the stored password; a locked window keeps it for the
// function, address, server, user and proxy it was stored with.
TEST(InetEditorModel, ALockedEditorKeepsTheStoredPasswordForItsOwnServer) {
    FakeProtector secrets;
    EventRecord work{};
    work[fldInetParams] = "a@b|http://x/|ftp.example.com|alice|" + *ProtectPassword(secrets, "S3cretFtp!") +
                          "|C:\\up.txt|/in|C:\\Downloads\\|None";
    // Each case starts from the same upload editor, with the target remembered right after
    // loading.
    const auto opened = [&] {
        InetEditorModel m;
        m.Load(work, secrets);
        m.ChooseFunction(work, kInetUpload);
        m.RememberSecretTarget();
        return m;
    };
    // The box shows eight asterisks for a 10-character password, so the mask tells nothing about
    // its length.
    EXPECT_EQ(opened().PasswordBoxText(), "********");

    struct Case {
        const char* what;
        std::function<void(InetEditorModel&)> change;
        bool mustRetype;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](InetEditorModel&) {}, false},
        {"server", [](InetEditorModel& m) { m.SetAddress("127.0.0.1:21103"); }, true},
        {"user", [](InetEditorModel& m) { m.SetUser("mallory"); }, true},
        {"proxy", [](InetEditorModel& m) { m.parts().Proxy = "127.0.0.1:8080"; }, true},
        {"function", [&](InetEditorModel& m) { m.ChooseFunction(work, kInetHttpDownload); }, true},
        {"folder only", [](InetEditorModel& m) { m.parts().FtpDir = "/other"; }, false},
        {"server, password typed", [](InetEditorModel& m) { m.SetAddress("elsewhere"), m.PasswordTyped("new pw"); },
         false},
        {"server changed and back", [](InetEditorModel& m) { m.SetAddress("x"), m.SetAddress("ftp.example.com"); },
         false},
    };
    for (const Case& c : cases) {
        InetEditorModel m = opened();
        c.change(m);
        EXPECT_EQ(m.SecretMustBeRetyped(true), c.mustRetype) << c.what;
        // When the editor is not locked, retyping is never demanded, whatever was changed.
        EXPECT_FALSE(m.SecretMustBeRetyped(false)) << c.what << ": unlocked, the user may";
    }

    EventRecord none{};
    // The fifth part, the password, is empty here, so there is nothing that moving the target
    // could give away.
    none[fldInetParams] = "a@b||ftp.example.com|alice|||||None";
    InetEditorModel empty;
    empty.Load(none, secrets);
    empty.RememberSecretTarget();
    EXPECT_EQ(empty.PasswordBoxText(), "");
    empty.SetAddress("elsewhere");
    EXPECT_FALSE(empty.SecretMustBeRetyped(true)) << "no stored password to give away";
}

// A "|" typed into one part never shifts the others: the URL and the FTP
// folder keep it as "%7C"; the boxes whose values never hold one store
// nothing with it, and the value reads back as it was.
TEST(InetEditorModel, PartsKeepTheirPlaceWhateverIsTyped) {
    FakeProtector secrets;
    EventRecord work{};
    InetEditorModel m;
    m.Load(work, secrets);
    m.ChooseFunction(work, kInetHttpDownload);
    // The URL box accepts a "|" and stores it as "%7C", so SetAddress reports true.
    EXPECT_TRUE(m.SetAddress("http://example.com/get?files=a|b"));
    m.parts().User = "alice";
    m.parts().Password = "PW1";
    EXPECT_TRUE(m.SetFileText("C:\\Downloads"));
    work[fldInetParams] = *m.StoredParams(secrets);
    // No raw "|" from the URL reaches the stored field, where it would shift every later part.
    EXPECT_EQ(work[fldInetParams].find("a|b"), std::string::npos) << work[fldInetParams];

    const InetParts back = ParseInetParams(work[fldInetParams], secrets);
    EXPECT_EQ(back.HttpUrl, "http://example.com/get?files=a%7Cb");
    EXPECT_EQ(back.FtpServer, "");
    EXPECT_EQ(back.User, "alice");
    EXPECT_EQ(back.Password, "PW1");
    EXPECT_EQ(back.Proxy, "");

    struct Case {
        int function;
        std::function<bool(InetEditorModel&)> type;
        std::function<std::string(const InetParts&)> part;
        const char* kept;
    };
    // Each case types a "|" into a box whose value never holds one. The setter returns false and
    // the stored part keeps its loaded value.
    const Case cases[] = {
        {kInetMail, [](InetEditorModel& e) { return e.SetAddress("me|you@x"); },
         [](const InetParts& p) { return p.EmailAddress; }, "me@x"},
        {kInetUpload, [](InetEditorModel& e) { return e.SetAddress("ftp|host"); },
         [](const InetParts& p) { return p.FtpServer; }, "ftp.h"},
        {kInetUpload, [](InetEditorModel& e) { return e.SetUser("jo|e"); },
         [](const InetParts& p) { return p.User; }, "joe"},
        {kInetUpload, [](InetEditorModel& e) { return e.SetFileText("C:\\x|y.txt"); },
         [](const InetParts& p) { return p.LocalFile; }, "C:\\a.txt"},
        {kInetFtpDownload, [](InetEditorModel& e) { return e.SetFileText("C:\\in|2\\"); },
         [](const InetParts& p) { return p.DownloadDir; }, "C:\\in\\"},
    };
    for (const Case& c : cases) {
        EventRecord w{};
        w[fldInetParams] = "me@x|http://h/f|ftp.h|joe|pw|C:\\a.txt|/pub/|C:\\in\\|";
        InetEditorModel e;
        e.Load(w, secrets);
        e.ChooseFunction(w, c.function);
        EXPECT_FALSE(c.type(e)) << c.kept;
        const InetParts stored = ParseInetParams(*e.StoredParams(secrets), secrets);
        EXPECT_EQ(c.part(stored), c.kept);
        // The folders are compared in every case to show that the refused input shifted no other
        // part.
        EXPECT_EQ(stored.FtpDir, "/pub/");
        EXPECT_EQ(stored.DownloadDir, "C:\\in\\");
    }

    // The FTP folder takes it too.
    EventRecord w{};
    InetEditorModel ftp;
    ftp.Load(w, secrets);
    ftp.ChooseFunction(w, kInetFtpDownload);
    // The FTP folder, like the URL, keeps a "|" as "%7C" in the field and reads it back as "|".
    ftp.parts().FtpDir = "/pub/a|b/*.zip";
    ftp.parts().Proxy = "proxy:8080";
    const std::string field = *ftp.StoredParams(secrets);
    EXPECT_NE(field.find("|/pub/a%7Cb/*.zip|"), std::string::npos) << field;
    const InetParts stored = ParseInetParams(field, secrets);
    EXPECT_EQ(stored.FtpDir, "/pub/a|b/*.zip");
    EXPECT_EQ(stored.Proxy, "proxy:8080");
}

// The fixture stands in for the file system: a set of folders that exist, a list of the folders
// created in order, a switch to refuse creation, and scripted answers to prompts.
struct FolderFixture {
    std::set<std::string> folders = {"C:\\", "C:\\data"};
    std::vector<std::string> created;
    bool refuseCreate = false;
    ScriptedPrompt prompt;
    // The first callback reports whether a folder exists, and the second creates one unless
    // refuseCreate is set.
    FolderServices services{[this](const std::string& f) { return folders.count(f) > 0; },
                            [this](const std::string& f) {
                                if (refuseCreate) return false;
                                created.push_back(f);
                                folders.insert(f);
                                return true;
                            },
                            &prompt};
    FakeProtector secrets;
    EventRecord work{};
    InetEditorModel model;
    FolderFixture() {
        // The eighth part, the download folder, starts as C:\data, which exists, so the model is
        // loaded on it for the HTTP download function.
        work[fldInetParams] = "|||||||C:\\data|";
        model.Load(work, secrets);
        model.ChooseFunction(work, kInetHttpDownload);
    }
};

TEST(AcceptDownloadFolder, ExistingIsTakenMissingIsAskedAboutAndMadeLevelByLevel) {
    FolderFixture f;
    // A folder left as loaded is reported as Unchanged, while an edited folder that exists is
    // Accepted without any prompt.
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Unchanged);
    f.folders.insert("C:\\data\\in");
    f.model.SetFileText("C:\\data\\in");
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Accepted);
    EXPECT_TRUE(f.prompt.asked.empty());

    f.prompt.answers = {PromptAnswer::Yes};
    // The folder is missing, so one prompt asks whether to create it, with the first button as the
    // default, and the scripted Yes agrees.
    f.model.SetFileText("C:\\new\\deep\\down\\");
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Accepted);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "The path: C:\\new\\deep\\down\\ does not exist.\n\nCreate it?");
    EXPECT_EQ(f.prompt.asked[0].title, "Missing path");
    EXPECT_EQ(f.prompt.asked[0].defaultButton, 1);
    // Each missing level is created from the top down. The trailing backslash is dropped from the
    // names created but kept in the stored DownloadDir.
    EXPECT_EQ(f.created, (std::vector<std::string>{"C:\\new", "C:\\new\\deep", "C:\\new\\deep\\down"}));
    EXPECT_EQ(f.model.parts().DownloadDir, "C:\\new\\deep\\down\\");
}

TEST(AcceptDownloadFolder, NoOrAFailedCreationPutsTheOldFolderBack) {
    for (const bool answerYes : {false, true}) {
        FolderFixture f;
        // Creation fails whatever the answer, so both No and Yes end with the old folder restored
        // in the box and in the parts.
        f.refuseCreate = true;
        f.prompt.answers = {answerYes ? PromptAnswer::Yes : PromptAnswer::No};
        f.model.SetFileText("C:\\missing");
        EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Refused);
        EXPECT_EQ(f.model.FileText(), "C:\\data");
        EXPECT_EQ(f.model.parts().DownloadDir, "C:\\data");
        // After a Yes whose creation failed, a second prompt reports the invalid folder name.
        EXPECT_EQ(f.prompt.asked.size(), answerYes ? 2u : 1u);
        if (answerYes) {
            EXPECT_NE(f.prompt.asked[1].text.find("Sorry, you've picked an invalid directory name."), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tavrix
