// The internet editor's model: the function list and layouts, values typed
// for one function kept across switches, the attachment box, the stored
// parts with their password, and the download folder's acceptance.
#include <gtest/gtest.h>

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
    work[fldInetParams] = "||||||||";
    InetEditorModel m;
    m.Load(work, secrets);
    m.ChooseFunction(work, InetFunctionOf(work[fldInetFunction]));
    EXPECT_EQ(work[fldInetFunction], "Send Email (MAPI)");
    EXPECT_EQ(m.AddressText(), "");
    EXPECT_EQ(m.FileText(), "");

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
    work[fldInetParams] = "a@b|||||C:\\old.txt|||";
    InetEditorModel m;
    m.Load(work, secrets);
    m.ChooseFunction(work, kInetMail);
    m.SetFileText("");
    EXPECT_EQ(ParseInetParams(*m.StoredParams(secrets), secrets).LocalFile, "");
}

TEST(InetEditorModel, PasswordThisMachineCannotReadIsWrittenBackAsStored) {
    FakeProtector secrets;
    EventRecord work{};
    work[fldInetParams] = "a@b||||PW1:c29tZW9uZSBlbHNlcw==||||";
    InetEditorModel m;
    m.Load(work, secrets);
    EXPECT_EQ(m.parts().Password, "");
    EXPECT_EQ(*m.StoredParams(secrets), work[fldInetParams]);
}

struct FolderFixture {
    std::set<std::string> folders = {"C:\\", "C:\\data"};
    std::vector<std::string> created;
    bool refuseCreate = false;
    ScriptedPrompt prompt;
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
        work[fldInetParams] = "|||||||C:\\data|";
        model.Load(work, secrets);
        model.ChooseFunction(work, kInetHttpDownload);
    }
};

TEST(AcceptDownloadFolder, ExistingIsTakenMissingIsAskedAboutAndMadeLevelByLevel) {
    FolderFixture f;
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Unchanged);
    f.folders.insert("C:\\data\\in");
    f.model.SetFileText("C:\\data\\in");
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Accepted);
    EXPECT_TRUE(f.prompt.asked.empty());

    f.prompt.answers = {PromptAnswer::Yes};
    f.model.SetFileText("C:\\new\\deep\\down\\");
    EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Accepted);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "The path: C:\\new\\deep\\down\\ does not exist.\n\nCreate it?");
    EXPECT_EQ(f.prompt.asked[0].title, "Missing path");
    EXPECT_EQ(f.prompt.asked[0].defaultButton, 1);
    EXPECT_EQ(f.created, (std::vector<std::string>{"C:\\new", "C:\\new\\deep", "C:\\new\\deep\\down"}));
    EXPECT_EQ(f.model.parts().DownloadDir, "C:\\new\\deep\\down\\");
}

TEST(AcceptDownloadFolder, NoOrAFailedCreationPutsTheOldFolderBack) {
    for (const bool answerYes : {false, true}) {
        FolderFixture f;
        f.refuseCreate = true;
        f.prompt.answers = {answerYes ? PromptAnswer::Yes : PromptAnswer::No};
        f.model.SetFileText("C:\\missing");
        EXPECT_EQ(AcceptDownloadFolder(f.model, f.services), FolderVerdict::Refused);
        EXPECT_EQ(f.model.FileText(), "C:\\data");
        EXPECT_EQ(f.model.parts().DownloadDir, "C:\\data");
        EXPECT_EQ(f.prompt.asked.size(), answerYes ? 2u : 1u);
        if (answerYes) {
            EXPECT_NE(f.prompt.asked[1].text.find("Sorry, you've picked an invalid directory name."), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tavrix
