#pragma once
// A pyftpdlib FTP server on 127.0.0.1, started as a Unix process through
// Wine's start /unix in a folder under /tmp, with a few ways to misbehave: it
// holds the store of the notice page, names another address in its passive
// answer, or leaves UTF8 out of its FEAT answer. User "anna", password
// "s3cret"; the folder "in" is there from the start.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrix::test {

inline constexpr const char* kPython = "/usr/bin/python3";

// argv: root, port file, stop file, seconds a store of qvnotify.html is held
// before it is answered, the address the passive answer names ("-": its
// own), the one passive port ("0": any), "1" when FEAT lists UTF8.
inline constexpr const char* kPyFtpServer = R"PY(
import os, sys, time
root, portfile, stopfile, hold, named, pasv, utf8 = sys.argv[1:8]
null = os.open(os.devnull, os.O_WRONLY)
os.dup2(null, 1)
os.dup2(null, 2)
def tell(text):
    with open(portfile + ".part", "w") as f:
        f.write(text)
    os.replace(portfile + ".part", portfile)
try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
except ImportError:
    tell("no pyftpdlib")
    sys.exit(0)
import logging
logging.basicConfig(level=logging.CRITICAL)
class Handler(FTPHandler):
    def ftp_STOR(self, file, mode="w"):
        if os.path.basename(file) == "qvnotify.html":
            open(os.path.join(root, "store-begun"), "w").close()
            time.sleep(float(hold))
        return FTPHandler.ftp_STOR(self, file, mode)
    def ftp_FEAT(self, line):
        if utf8 == "1":
            return FTPHandler.ftp_FEAT(self, line)
        self.push("211-Features supported:\r\n SIZE\r\n")
        self.respond("211 End FEAT.")
users = DummyAuthorizer()
users.add_user("anna", "s3cret", root, perm="elradfmw")
Handler.authorizer = users
if named != "-":
    Handler.masquerade_address = named
if pasv != "0":
    Handler.passive_ports = [int(pasv)]
server = ThreadedFTPServer(("127.0.0.1", 0), Handler)
tell(str(server.address[1]))
deadline = time.time() + 120
while not os.path.exists(stopfile) and time.time() < deadline:
    server.serve_forever(timeout=0.1, blocking=False)
server.close_all()
)PY";

inline std::string WindowsPathOf(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PyFtpOptions {
    double holdStoreSeconds = 0;
    std::string namedAddress;  // "": its own
    int passivePort = 0;       // 0: any
    bool utf8 = true;
};

class PyFtpServer {
public:
    // "" when it serves; else why not.
    std::string Start(const PyFtpOptions& options = {}) {
        if (::GetFileAttributesA(WindowsPathOf(kPython).c_str()) == INVALID_FILE_ATTRIBUTES)
            return std::string(kPython) + " is not installed";
        static int started = 0;
        unix_ = "/tmp/tavrix-pyftp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount64()) + "-" + std::to_string(started++);
        std::filesystem::create_directories(std::filesystem::path(WindowsPathOf(unix_ + "/root/in")));
        std::ofstream(std::filesystem::path(WindowsPathOf(unix_ + "/server.py")), std::ios::binary) << kPyFtpServer;
        std::string command = "start.exe /unix " + std::string(kPython) + " " + unix_ + "/server.py " + unix_ +
                              "/root " + unix_ + "/port " + unix_ + "/stop " +
                              std::to_string(options.holdStoreSeconds) + " " +
                              (options.namedAddress.empty() ? std::string("-") : options.namedAddress) + " " +
                              std::to_string(options.passivePort) + " " + (options.utf8 ? "1" : "0");
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &si, &pi))
            return "start.exe did not run: error " + std::to_string(::GetLastError());
        ::WaitForSingleObject(pi.hProcess, 10000);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        std::string said;
        const ULONGLONG end = ::GetTickCount64() + 15000;
        while ((said = FileText(WindowsPathOf(unix_ + "/port"))).empty() && ::GetTickCount64() < end) ::Sleep(50);
        if (said.empty()) return "the FTP server did not start";
        if (said.find_first_not_of("0123456789") != std::string::npos) return said;
        port = std::stoi(said);
        return std::string();
    }
    ~PyFtpServer() {
        if (unix_.empty()) return;
        std::ofstream(std::filesystem::path(WindowsPathOf(unix_ + "/stop")));
        ::Sleep(300);
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(WindowsPathOf(unix_)), ec);
    }
    // The served folder as Windows sees it, with a trailing backslash.
    std::string Root() const { return WindowsPathOf(unix_ + "/root/"); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    int port = 0;

private:
    std::string unix_;
};

}  // namespace tavrix::test
