// Names outside ASCII through WinInet against a pyftpdlib server: one that
// lists UTF8 in its FEAT answer gets them in UTF-8 (its files are named so on
// its disk) and its listing comes back in the program's code page; one that
// does not is sent none of them, and the transfer says which name.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/event_fields.h"
#include "core/password_codec.h"
#include "core/program_fakes.h"
#include "engine/ftp_names.h"
#include "engine/internet_transfers.h"
#include "engine/wininet_api_win32.h"
#include "win/py_ftp_server.h"
#include "win/real_core.h"

namespace tavrix {
namespace {

// Through the code page's calls, as the program names its files.
std::string ReadNamed(const std::string& path) {
    std::string bytes;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

void WriteNamed(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    ::CloseHandle(file);
}

struct NamedTransfer {
    test::RealCore real{"Inet", "Names"};
    Core& core = real.core;
    test::RecordingStatus status;
    Notifier notifier;
    WinInetApi api;
    Win32LocalFolders folders;
    InternetServices inet{api, folders, status, notifier, {}, {}, {}};
    test::TempFolder local;

    NamedTransfer() {
        real.Event()[fldSwitch] = "1";   // passive
        real.Event()[fldOptions] = "2";  // binary
    }
    void Params(const test::PyFtpServer& server, const std::string& localFile, const std::string& ftpDir) {
        real.Event()[fldInetParams] = "||" + server.Address() + "|anna|" + *ProtectPassword(real.protector, "s3cret") +
                                      "|" + localFile + "|" + ftpDir + "|" + local.dir() + "|None";
        // The ten-second rule between sessions is tested on its own.
        inet.state.gLastInetClose.reset();
    }
    std::string Log() const { return real.Log(); }
};

TEST(FtpNames, AServerThatSpeaksUtf8GetsTheNamesInUtf8) {
    test::PyFtpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    // "na\xefve" on the server's disk is UTF-8, as Wine names Windows files there.
    WriteNamed(server.Root() + "in\\na\xefve.txt", "served");

    NamedTransfer one;
    one.Params(server, "", "/in/na\xefve.txt");
    FtpDownload(one.core, one.inet, 0);
    EXPECT_EQ(ReadNamed(one.local.Path("na\xefve.txt")), "served") << one.Log();

    NamedTransfer all;
    all.Params(server, "", "/in/*.txt");
    FtpDownload(all.core, all.inet, 0);
    EXPECT_EQ(ReadNamed(all.local.Path("na\xefve.txt")), "served") << "the listing in the program's names\n"
                                                                   << all.Log();

    NamedTransfer up;
    WriteNamed(up.local.Path("caf\xe9.log"), "sent");
    up.Params(server, up.local.Path("caf\xe9.log"), "/in");
    FtpUpload(up.core, up.inet, 0);
    EXPECT_EQ(up.core.gErrorMessage, "");
    EXPECT_EQ(ReadNamed(server.Root() + "in\\caf\xe9.log"), "sent") << up.Log();
}

TEST(FtpNames, AServerThatDoesNotSayItSpeaksUtf8IsSentNoSuchName) {
    test::PyFtpServer server;
    test::PyFtpOptions options;
    options.utf8 = false;
    if (const std::string why = server.Start(options); !why.empty()) GTEST_SKIP() << why;
    WriteNamed(server.Root() + "in\\na\xefve.txt", "served");

    NamedTransfer down;
    down.Params(server, "", "/in/na\xefve.txt");
    FtpDownload(down.core, down.inet, 0);
    EXPECT_NE(down.Log().find(NameRefusedText("Err: ", "/in/na\xefve.txt")), std::string::npos) << down.Log();
    EXPECT_EQ(ReadNamed(down.local.Path("na\xefve.txt")), "(missing)");

    NamedTransfer up;
    WriteNamed(up.local.Path("caf\xe9.log"), "sent");
    up.Params(server, up.local.Path("caf\xe9.log"), "/in");
    FtpUpload(up.core, up.inet, 0);
    EXPECT_EQ(up.core.gErrorMessage, NameRefusedText("Err: ", "caf\xe9.log"));
    EXPECT_EQ(ReadNamed(server.Root() + "in\\caf\xe9.log"), "(missing)");
}

}  // namespace
}  // namespace tavrix
