#pragma once
// The engine's internet module: HTTP download, FTP upload and download of
// "Inet" events, and the URL test of the multi-event conditions. It keeps one
// session and at most one connection, and never opens a session sooner than
// ten seconds after the last one closed (older FTP servers refused a quick
// reconnect from the same port). All network calls go through InternetApi so
// the decisions can be driven by a fake.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "engine/engine_status.h"

namespace tavrix {

using InetHandle = std::uintptr_t;  // 0 = none
inline constexpr std::uint32_t kInternetFlagPassive = 0x08000000;
inline constexpr int kTransferAscii = 1;
inline constexpr int kTransferBinary = 2;
inline constexpr std::string_view kInternetAgent = "Tavrix Pro";

// How long a session waits for a server: to connect, and for each answer or
// block of data. A transfer that keeps moving data is never cut; a silent
// server ends it after these.
struct InternetTimeouts {
    std::uint32_t connectMs = 15000;
    std::uint32_t dataMs = 30000;
};

// One entry of an FTP folder listing: its name and, when the listing says, its size.
struct FtpEntry {
    std::string name;
    std::optional<std::uint64_t> size;
};

// The internet client library's calls the module relies on.
class InternetApi {
public:
    virtual ~InternetApi() = default;
    // A named proxy when `proxy` is not empty, else the system's settings.
    virtual InetHandle Open(std::string_view agent, const std::string& proxy) = 0;
    // Always fetched anew (no cache), whatever the server answers. One
    // request: a redirect comes back as its own answer.
    virtual InetHandle OpenUrl(InetHandle session, const std::string& url) = 0;
    // The HTTP status of an opened URL; 0 when there is none (not HTTP).
    virtual long HttpStatus(InetHandle url) = 0;
    // The body's length as the server announced it; none when it did not.
    virtual std::optional<std::uint64_t> AnnouncedLength(InetHandle url) = 0;
    // Where a redirect of an opened URL points, as a full URL; "" when it names none.
    virtual std::string RedirectTarget(InetHandle url) {
        (void)url;
        return std::string();
    }
    // The service's default port.
    virtual InetHandle ConnectFtp(InetHandle session, const std::string& server, const std::string& user,
                                  const std::string& password, std::uint32_t flags) = 0;
    // Whether a name can be sent on this connection: plain ASCII, a name the
    // server listed itself, or any name when the server speaks UTF-8 (the
    // calls then send it so). A server that does not is sent no other name.
    virtual bool TakesName(InetHandle connection, const std::string& name);
    virtual bool SetFtpFolder(InetHandle connection, const std::string& folder) = 0;
    virtual InetHandle OpenFtpFile(InetHandle connection, const std::string& name, bool forWriting,
                                   int transferType) = 0;
    // The first match, or 0 when nothing matches.
    virtual InetHandle FindFirstFtpFile(InetHandle connection, const std::string& pattern, FtpEntry& found) = 0;
    virtual bool FindNextFtpFile(InetHandle search, FtpEntry& found) = 0;
    // What has arrived, up to `size`: it waits only until something has, so
    // a slow server's every byte resets the wait. False on failure, and for
    // an HTTP body that ended before its framing said it would; `read` 0
    // with true = no more data.
    virtual bool ReadData(InetHandle handle, char* buffer, std::size_t size, std::size_t& read) = 0;
    virtual bool WriteData(InetHandle handle, const char* data, std::size_t size, std::size_t& written) = 0;
    virtual void Close(InetHandle handle) = 0;
};

// The local side that FileSystem does not cover.
class LocalFolders {
public:
    virtual ~LocalFolders() = default;
    // Names (no folder) of the ordinary files matching a path with wildcards,
    // in the system's listing order.
    virtual std::vector<std::string> ListFiles(const std::string& pattern) = 0;
    virtual bool CreateFolder(const std::string& path) = 0;
    // The user's desktop folder with a trailing backslash; "" when unknown.
    virtual std::string DesktopFolder() = 0;
};

// The nine parts of fldInetParams with the passive flag and the transfer type.
struct InetParams {
    std::string EmailAddress;
    std::string HttpUrl;
    std::string FtpServer;
    std::string User;
    std::string Password;  // plain, only while a transfer uses it
    std::string LocalFile;
    std::string FtpDir;
    std::string DownloadDir;
    std::string Proxy;
    std::uint32_t FtpFlags = 0;
    int TransferType = 0;  // 0 automatic, 1 text, 2 binary
};

// The module's session slot, shared with the notification page upload.
struct InternetSessionState {
    InetHandle gInetSession = 0;
    InetHandle gInetConnection = 0;
    bool gFtpConnected = false;
    int gInetEventIndex = 0;
    // Monotonic time of the last close; empty before the first and after a wait.
    std::optional<std::uint64_t> gLastInetClose;
    InetParams params;
};

struct InternetServices {
    InternetApi& api;
    LocalFolders& folders;
    EngineStatus& status;
    Notifier& notifier;
    // The hourglass over the main window (true) and back (false).
    std::function<void(bool busy)> busyPointer;
    // The runner's pause; its loops idle while it holds.
    std::function<bool()> paused;
    InternetSessionState state;
    // Transfers under way: one started from the message pumping of another
    // (a scan under a Run Now) works on a session state of its own.
    int transfersActive = 0;
    // At a close: the tick count by which the last notice must be done; the
    // ten-second wait between sessions goes no further.
    std::optional<std::uint64_t> closingBy{};
    // The last OpenInternet opened nothing: the ten-second wait would have
    // ended after closingBy.
    bool waitOutlastsClose = false;
};

// Fills inet.state.params and gInetEventIndex from the event; false for an
// index outside the table.
bool LoadInetSettings(Core& core, InternetServices& inet, int eventIndex);
// Opens the session (0 on failure), first waiting out the ten-second rule.
InetHandle OpenInternet(Core& core, InternetServices& inet);
void CloseInternet(Core& core, InternetServices& inet);

// True when the URL opens. A bare host name gets "http://www." and a text
// starting with "www." gets "http://"; the caller's text is changed too.
bool IsUrlAvailable(Core& core, InternetServices& inet, std::string& url);
// The URL as IsUrlAvailable completes it.
std::string CompleteUrl(std::string_view url);

// 1 (text) or 2 (binary) for a file name, by the loaded TransferType.
int FtpTransferType(const InetParams& params, std::string_view fileName);
bool IsTextExtension(std::string_view fileName);

// A name from a server or a URL as a plain file name in the download folder:
// path parts and drive or stream colons go; "" when nothing usable is left.
std::string SafeLocalName(std::string_view remoteName);
// The k-th numbered local name for a remote name that exists already:
// "report(0).txt", "report(0).tar.gz"; a name without "." gets no extension.
std::string NumberedLocalName(std::string_view remoteName, int k);

// The path by which an upload reads a local file. A file whose name is a
// device's ("COM1", "CON .log") opens the device by its plain path; the
// verbatim form of a full path opens the file itself. None for a path that
// has no verbatim form: that file is left out.
std::optional<std::string> FilePathPastDevices(const std::string& folder, const std::string& name);

void HttpDownload(Core& core, InternetServices& inet, int eventIndex);
void FtpUpload(Core& core, InternetServices& inet, int eventIndex);
void FtpDownload(Core& core, InternetServices& inet, int eventIndex);

}  // namespace tavrix
