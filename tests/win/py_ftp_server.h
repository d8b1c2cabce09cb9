#pragma once
// Python servers on 127.0.0.1, each started as a Unix process through Wine's
// start /unix in a folder of its own under /tmp, for the transfers to meet a
// real server. The FTP server (pyftpdlib) has a few ways to misbehave: it
// holds the store of the notice page, names another address in its passive
// answer, leaves UTF8 out of its FEAT answer, sends slowly, or lists files
// named "cut..." at twice their size. User "anna", password "s3cret"; the
// folder "in" is there from the start.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrix::test {

inline constexpr const char* kPython = "/usr/bin/python3";

// What every server script begins with: argv root, port file, stop file, then
// its own; `tell` writes the port, or why it cannot serve, in one step.
inline constexpr const char* kPyServerPreamble = R"PY(
import os, sys, threading, time
root, portfile, stopfile = sys.argv[1:4]
null = os.open(os.devnull, os.O_WRONLY)
os.dup2(null, 1)
os.dup2(null, 2)
def tell(text):
    with open(portfile + ".part", "w") as f:
        f.write(text)
    os.replace(portfile + ".part", portfile)
deadline = time.time() + 120
def stopping():
    return os.path.exists(stopfile) or time.time() > deadline
)PY";

// Serves the root folder over HTTP (Python's own server).
inline constexpr const char* kPyHttpServer = R"PY(
import functools, http.server
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
threading.Thread(target=server.serve_forever, daemon=True).start()
tell(str(server.server_address[1]))
while not stopping():
    time.sleep(0.1)
server.shutdown()
)PY";

// Own argv: seconds a store of qvnotify.html is held before it is answered,
// the address the passive answer names ("-": its own), the one passive port
// ("0": any), "1" when FEAT lists UTF8, "1" to send 500 bytes at a time at
// 1000 a second, "1" to list files named "cut..." at twice their size.
inline constexpr const char* kPyFtpServer = R"PY(
hold, named, pasv, utf8, slow, cutlarger = sys.argv[4:10]
try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
except ImportError:
    tell("no pyftpdlib")
    sys.exit(0)
import logging
logging.basicConfig(level=logging.CRITICAL)
from pyftpdlib.filesystems import AbstractedFS
class ListsCutFilesLarger(AbstractedFS):
    # What the listing says of a file the server then sends only in part.
    def lstat(self, path):
        st = super().lstat(path)
        if os.path.basename(path).startswith("cut"):
            return os.stat_result((st.st_mode, st.st_ino, st.st_dev, st.st_nlink, st.st_uid, st.st_gid,
                                   st.st_size * 2, st.st_atime, st.st_mtime, st.st_ctime))
        return st
    stat = lstat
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
if cutlarger == "1":
    Handler.abstracted_fs = ListsCutFilesLarger
if slow == "1":
    from pyftpdlib.handlers import ThrottledDTPHandler
    ThrottledDTPHandler.write_limit = 1000
    ThrottledDTPHandler.ac_out_buffer_size = 500
    Handler.dtp_handler = ThrottledDTPHandler
server = ThreadedFTPServer(("127.0.0.1", 0), Handler)
tell(str(server.address[1]))
while not stopping():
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

// A server script run in a fresh folder under /tmp, its "root" folder served.
class PyUnixServer {
public:
    PyUnixServer() = default;
    PyUnixServer(const PyUnixServer&) = delete;
    PyUnixServer& operator=(const PyUnixServer&) = delete;
    // "" when it serves; else why not.
    std::string Start(const char* script, const std::string& ownArguments = "") {
        if (::GetFileAttributesA(WindowsPathOf(kPython).c_str()) == INVALID_FILE_ATTRIBUTES)
            return std::string(kPython) + " is not installed";
        static int started = 0;
        unix_ = "/tmp/tavrix-pyserver-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount64()) + "-" + std::to_string(started++);
        std::filesystem::create_directories(std::filesystem::path(WindowsPathOf(unix_ + "/root")));
        std::ofstream(std::filesystem::path(WindowsPathOf(unix_ + "/server.py")), std::ios::binary) << kPyServerPreamble << script;
        std::string command = "start.exe /unix " + std::string(kPython) + " " + unix_ + "/server.py " + unix_ +
                              "/root " + unix_ + "/port " + unix_ + "/stop " + ownArguments;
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
        if (said.empty()) return "the server did not start";
        if (said.find_first_not_of("0123456789") != std::string::npos) return said;
        port = std::stoi(said);
        return std::string();
    }
    ~PyUnixServer() {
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

struct PyFtpOptions {
    double holdStoreSeconds = 0;
    std::string namedAddress;  // "": its own
    int passivePort = 0;       // 0: any
    bool utf8 = true;
    bool slow = false;
    bool listCutFilesLarger = false;
};

class PyFtpServer : public PyUnixServer {
public:
    std::string Start(const PyFtpOptions& options = {}) {
        const std::string why =
            PyUnixServer::Start(kPyFtpServer, std::to_string(options.holdStoreSeconds) + " " +
                                                  (options.namedAddress.empty() ? std::string("-") : options.namedAddress) +
                                                  " " + std::to_string(options.passivePort) + " " +
                                                  (options.utf8 ? "1" : "0") + " " + (options.slow ? "1" : "0") + " " +
                                                  (options.listCutFilesLarger ? "1" : "0"));
        if (why.empty()) std::filesystem::create_directories(std::filesystem::path(Root() + "in"));
        return why;
    }
};

class PyHttpServer : public PyUnixServer {
public:
    std::string Start() { return PyUnixServer::Start(kPyHttpServer); }
};

}  // namespace tavrix::test
