// Mail and telephone notifications through the real loading of the system
// libraries, served here by our stand-in mapi32.dll and tapi32.dll (built
// beside the test exe and put in the system folder for the run, where alone
// the program looks for them; preferred to Wine's own by the test's
// WINEDLLOVERRIDES): what the libraries receive, the logon retried with the
// login, a library that is not there at all, and a copy beside the program
// that is not taken for the system's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/password_codec.h"
#include "core/settings_file.h"
#include "engine/mail_phone_win32.h"
#include "engine/wininet_api_win32.h"
#include "real_core.h"

namespace tavrix {
namespace {

using test::RealCore;

class NullStatus : public EngineStatus {
public:
    std::vector<std::string> activity;
    void SetActivityText(const std::string& text) override { activity.push_back(text); }
    void SetErrorLine(const std::string&) override {}
};

class NullFolders : public LocalFolders {
public:
    std::vector<std::string> ListFiles(const std::string&) override { return {}; }
    bool CreateFolder(const std::string&) override { return false; }
    std::string DesktopFolder() override { return ""; }
};

std::string FolderOfThisExe() {
    char buf[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, buf, DWORD(sizeof buf));
    const std::string path(buf, n);
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string SystemLibraryPath(const char* name) {
    char buf[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryA(buf, MAX_PATH);
    return std::string(buf, n) + "\\" + name;
}

// Our stand-ins in the system folder for the run; the system's own files are
// put back at the end (and before, when a run that broke off left them aside).
class StandInsInTheSystemFolder : public ::testing::Environment {
public:
    static constexpr const char* kNames[] = {"mapi32.dll", "tapi32.dll"};
    void SetUp() override {
        for (const char* name : kNames) {
            const std::string target = SystemLibraryPath(name), kept = target + ".system";
            if (::GetFileAttributesA(kept.c_str()) == INVALID_FILE_ATTRIBUTES) {
                ASSERT_TRUE(::CopyFileA(target.c_str(), kept.c_str(), TRUE)) << name << " " << ::GetLastError();
            }
            ASSERT_TRUE(::CopyFileA((FolderOfThisExe() + name).c_str(), target.c_str(), FALSE))
                << name << " " << ::GetLastError();
        }
    }
    void TearDown() override {
        for (const char* name : kNames) PutBackTheSystems(name);
    }
    static void PutBackTheSystems(const char* name) {
        const std::string target = SystemLibraryPath(name), kept = target + ".system";
        if (::GetFileAttributesA(kept.c_str()) != INVALID_FILE_ATTRIBUTES)
            ::MoveFileExA(kept.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
};
[[maybe_unused]] const auto* const kStandIns = ::testing::AddGlobalTestEnvironment(new StandInsInTheSystemFolder);

struct StandInFixture : ::testing::Test {
    RealCore real{"Inet", "Weekly report"};
    Core& core = real.core;
    std::string record = real.folder.Path("calls.txt");
    WinInetApi net;
    NullFolders folders;
    NullStatus status;
    Notifier none;
    InternetServices inet{net, folders, status, none, {}, {}, {}};
    SimpleMapiMail mail;
    TapiPhone phone;
    NotificationSender sender{NotificationServices{mail, phone, inet, status, "Tavrix Pro",
                                                   [](Core& c, int mode) { return WriteSetup(c, mode); }}};

    void SetUp() override {
        ::SetEnvironmentVariableA("TAVRIX_STANDIN_LOG", record.c_str());
        core.settings.KeepLog = true;
    }
    void TearDown() override {
        for (const char* name : {"TAVRIX_STANDIN_LOG", "TAVRIX_MAPI_LOGON", "TAVRIX_MAPI_SEND", "TAVRIX_TAPI_RESULT"})
            ::SetEnvironmentVariableA(name, nullptr);
    }
    std::string Calls() const { return real.folder.Exists("calls.txt") ? real.folder.Read("calls.txt") : ""; }
    void Send(const std::string& mode) {
        core.settings.NotifyMode = mode;
        core.notice.gNotifySubject = "QV Notify: Running Event";
        core.notice.gNotifyBody = "Event #0 (Weekly report) ran";
        std::string method;
        sender.SendNotification(core, method);
    }
};

// The stand-in reads its answers from the process environment, which the
// C runtime copies at start; _putenv keeps both in step.
void SetAnswer(const char* name, const char* value) {
    ::SetEnvironmentVariableA(name, value);
    _putenv_s(name, value);
}

TEST_F(StandInFixture, MailReachesTheLibraryWithItsRecordsAfterARetriedLogon) {
    SetAnswer("TAVRIX_STANDIN_LOG", record.c_str());
    SetAnswer("TAVRIX_MAPI_LOGON", "3,0");
    core.settings.NotifyEmail = "ops@example.test";
    core.settings.nEmailSubj = "Scheduler";
    core.settings.nEmailLogin = "ops";
    core.settings.nEmailPass = "pa55word";
    Send("MAPI");
    const std::string calls = Calls();
    EXPECT_NE(calls.find("MAPILogon profile= password= flags=0\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("MAPILogon profile=ops password=pa55word flags=0\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("MAPISendMail session=4242 flags=0 subject=Scheduler note=Event #0 (Weekly report) ran "
                         "type= recips=1 to=ops@example.test class=1 files=0"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("MAPILogoff session=4242"), std::string::npos) << calls;
    EXPECT_EQ(core.gErrorMessage, "");
    EXPECT_EQ(real.Log().find("pa55word"), std::string::npos);
}

TEST_F(StandInFixture, MailTaskSendsItsAttachment) {
    SetAnswer("TAVRIX_STANDIN_LOG", record.c_str());
    real.folder.Write("report.txt", "numbers");
    real.Event()[fldMailText] = "See the report.";
    real.Event()[fldInetParams] = "boss@example.test||||" + *ProtectPassword(real.protector, "x") + "|" +
                                  real.folder.Path("report.txt") + "|||";
    SendEmailTask(core, sender.services(), 0);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("subject=Weekly report note=See the report. type= recips=1 to=boss@example.test class=1 "
                         "files=1 path=" + real.folder.Path("report.txt") + " name=report.txt"),
              std::string::npos)
        << calls;
    EXPECT_EQ(core.gErrorMessage, "");
}

TEST_F(StandInFixture, PhoneCallReachesTheLibraryAndItsErrorIsNamed) {
    SetAnswer("TAVRIX_STANDIN_LOG", record.c_str());
    core.settings.NotifyPhone = "555-0101";
    Send("TAPI");
    EXPECT_NE(Calls().find("tapiRequestMakeCallA number=555-0101 app=Tavrix Pro party=QV Notify: Running Event "
                           "comment=Event #0 (Weekly report) ran"),
              std::string::npos)
        << Calls();
    SetAnswer("TAVRIX_TAPI_RESULT", "-3");
    Send("TAPI");
    EXPECT_EQ(core.gErrorMessage,
              "Notify Err: The queue of pending Windows Telephony dialing requests is full.");
}

// The stand-in lies beside this exe too, where a search by name would find
// it first; with the system's own library back in the system folder, the
// stand-in hears nothing. (The tests above show that the same stand-in in the
// system folder is found. Last of them: the system's library, once loaded,
// may stay in the process.)
TEST_F(StandInFixture, ALibraryBesideTheProgramIsNotTakenForTheSystems) {
    SetAnswer("TAVRIX_STANDIN_LOG", record.c_str());
    const std::string target = SystemLibraryPath("mapi32.dll");
    ASSERT_TRUE(::CopyFileA((target + ".system").c_str(), target.c_str(), FALSE)) << ::GetLastError();
    ASSERT_NE(::GetFileAttributesA((FolderOfThisExe() + "mapi32.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    {
        SimpleMapiMail systems;
        MailSession session = 0;
        systems.Logon("", "", session);
    }
    EXPECT_EQ(Calls(), "") << "the copy beside the program was loaded";
}

TEST(MissingLibraries, MailIsCode999AndPhoneAnUnknownError) {
    SimpleMapiMail mail("no_such_mapi.dll");
    MailSession session = 0;
    EXPECT_EQ(mail.Logon("", "", session), kMapiNoLibrary);
    EXPECT_EQ(MapiErrorText(mail.SendMail(session, MailMessage{})), "No mapi library");
    TapiPhone phone("no_such_tapi.dll");
    EXPECT_EQ(TapiErrorText(phone.RequestMakeCall("1", "a", "b", "c")), "Notify Err: Unknown error.");
}

}  // namespace
}  // namespace tavrix
