#pragma once
// The internet module's calls on WinInet, and its local folders on the shell.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/internet_transfers.h"

namespace tavrix {

class SocketHttpRequest;

// Plain HTTP without a proxy goes over a socket of its own (the library would
// hide a cut chunked body and read headers without end); HTTPS and requests
// through a proxy go through the library, one request each (no redirect
// followed inside it), as HTTP/1.0 so that a server frames the body by its
// length or its close.
class WinInetApi : public InternetApi {
public:
    // Every session it opens waits this long for a server.
    InternetTimeouts limits;
    InetHandle Open(std::string_view agent, const std::string& proxy) override;
    InetHandle OpenUrl(InetHandle session, const std::string& url) override;
    long HttpStatus(InetHandle url) override;
    std::optional<std::uint64_t> AnnouncedLength(InetHandle url) override;
    std::string RedirectTarget(InetHandle url) override;
    // A server written "host:port" connects to that port, else to the FTP default.
    InetHandle ConnectFtp(InetHandle session, const std::string& server, const std::string& user,
                          const std::string& password, std::uint32_t flags) override;
    bool TakesName(InetHandle connection, const std::string& name) override;
    bool SetFtpFolder(InetHandle connection, const std::string& folder) override;
    InetHandle OpenFtpFile(InetHandle connection, const std::string& name, bool forWriting, int transferType) override;
    InetHandle FindFirstFtpFile(InetHandle connection, const std::string& pattern, FtpEntry& found) override;
    bool FindNextFtpFile(InetHandle search, FtpEntry& found) override;
    bool ReadData(InetHandle handle, char* buffer, std::size_t size, std::size_t& read) override;
    bool WriteData(InetHandle handle, const char* data, std::size_t size, std::size_t& written) override;
    void Close(InetHandle handle) override;

private:
    // What each open FTP connection's control connection reached; calls on
    // different connections run on different threads.
    struct FtpControl {
        bool passive = false;
        bool known = false;  // the address was caught: its data connections follow it
        sockaddr_storage address{};
        std::string host;
        unsigned short port = 0;  // 0: the service's default
        std::optional<bool> utf8;  // what its FEAT answer said, once asked
        std::set<std::string> listed;  // names outside ASCII it listed, kept as it sent them
    };
    FtpControl ControlOf(InetHandle connection);
    // Whether the server speaks UTF-8, asked once per connection.
    bool SpeaksUtf8(InetHandle connection);
    // The name as it goes on the wire (through the library's code-page calls).
    std::string Outgoing(InetHandle connection, const std::string& name);
    // A listed name as the program holds it.
    std::string Incoming(InetHandle connection, std::string name);
    struct SocketUrl {
        std::shared_ptr<SocketHttpRequest> request;
        std::string url;
    };
    std::shared_ptr<SocketHttpRequest> SocketRequestOf(InetHandle handle);

    // Calls come from several workers at once.
    std::mutex m_;
    std::map<InetHandle, FtpControl> controls_;
    std::map<InetHandle, InetHandle> searches_;  // a listing's connection
    std::map<InetHandle, SocketUrl> sockets_;
    // A session's close stops the socket requests made under it, even one
    // still connecting or taking its head.
    std::map<InetHandle, std::shared_ptr<std::atomic<bool>>> sessionStops_;
    std::uint64_t lastSocket_ = 0;
};

class Win32LocalFolders : public LocalFolders {
public:
    // The window that owns the desktop folder lookup (the program's main window).
    HWND owner = nullptr;
    std::vector<std::string> ListFiles(const std::string& pattern) override;
    bool CreateFolder(const std::string& path) override;
    std::string DesktopFolder() override;
};

}  // namespace tavrix
