/*
 * Gives the program one handle type, InetHandle, for WinInet sessions, HTTP requests and FTP
 * connections, searches and files, plus a few local folder calls. A plain HTTP address on a direct
 * session without credentials is served by a SocketHttpRequest under a tagged handle; any other
 * address goes through the library, with time-outs set on the session, the connection and the
 * request. ConnectFtp records, per connection, the address its control connection reached and
 * whether it is passive, and later opens and searches hold a DataGuard on that address. File names
 * move between the ANSI code page and UTF-8 when the server's FEAT answer names UTF-8; that answer
 * is asked once per connection and kept. One mutex guards the maps of session stop flags, socket
 * requests, FTP controls and searches, and Close removes a handle from them.
 */
#include "engine/wininet_api_win32.h"

#include <ws2tcpip.h>
#include <shlobj.h>
#include <wininet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

#include "engine/ftp_data_address_win32.h"
#include "engine/ftp_names.h"
#include "engine/http_socket_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

// The handle value is the library's pointer itself, so H and Of undo each other and a library
// handle needs no table entry.
HINTERNET H(InetHandle h) { return reinterpret_cast<HINTERNET>(h); }
InetHandle Of(HINTERNET h) { return reinterpret_cast<InetHandle>(h); }

// The size joins the two 32-bit halves: nFileSizeHigh 1 and nFileSizeLow 5 give 4294967301.
FtpEntry EntryOf(const WIN32_FIND_DATAA& found) {
    return FtpEntry{found.cFileName,  // up to its first NUL
                    (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow};
}

// Text from one code page to another; none when a character does not
// survive the way (not valid in the first, or missing from the second).
std::optional<std::string> Recode(const std::string& text, UINT from, UINT to) {
    // A zero-length input would make the counting call below report failure and turn an empty name
    // into none.
    if (text.empty()) return text;
    // The first call only counts UTF-16 units; MB_ERR_INVALID_CHARS makes a byte sequence that is
    // invalid in `from` fail instead of being replaced.
    const int wide = ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::wstring w(std::size_t(wide), L'\0');
    ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), w.data(), wide);
    BOOL lost = FALSE;
    // The used-default flag must be null for UTF-8, so there WC_ERR_INVALID_CHARS does the check;
    // for other code pages WC_NO_BEST_FIT_CHARS stops a look-alike from standing in, and a missing
    // character sets `lost`.
    BOOL* lostAt = to == CP_UTF8 ? nullptr : &lost;
    const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int bytes = ::WideCharToMultiByte(to, flags, w.data(), wide, nullptr, 0, nullptr, lostAt);
    if (bytes <= 0) return std::nullopt;
    std::string out(std::size_t(bytes), '\0');
    ::WideCharToMultiByte(to, flags, w.data(), wide, out.data(), bytes, nullptr, lostAt);
    // Either call may set `lost`, so it is read after both.
    if (lost) return std::nullopt;
    return out;
}

// One reply of an FTP server on a socket: its lines up to the last one
// ("NNN text"); "" when none came in time.
std::string ReadReply(SOCKET s) {
    std::string reply;
    char buffer[512];
    for (;;) {
        // The search starts before the last two characters so the reply's own closing newline is
        // skipped and `from` lands on the start of the last line. For "211-Features\r\n
        // UTF8\r\n211 End\r\n" it lands on "211 End".
        const std::size_t lastStart = reply.rfind('\n', reply.size() >= 2 ? reply.size() - 2 : 0);
        const std::size_t from = lastStart == std::string::npos ? 0 : lastStart + 1;
        // Complete only when the text ends in a newline and its last line reads three characters
        // then a space with a digit first; continuation lines such as "211-Features" have '-'
        // there, so reading goes on.
        if (!reply.empty() && reply.back() == '\n' && reply.size() - from >= 4 && reply[from + 3] == ' ' &&
            std::isdigit(static_cast<unsigned char>(reply[from])))
            return reply;
        const int got = ::recv(s, buffer, int(sizeof buffer), 0);
        // A closed connection, an error or the receive time-out ends it with "", as does a reply
        // still unfinished after 64 KiB.
        if (got <= 0 || reply.size() > 65536) return std::string();
        reply.append(buffer, std::size_t(got));
    }
}

// The FEAT answer of the server at `address`, asked on a connection of its
// own (the command needs no log-on); "" when it gave none in time.
std::string AskFeatures(const sockaddr_storage& address, const InternetTimeouts& limits) {
    const SOCKET s = ::socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return std::string();
    // dataMs bounds each send and receive once connected; connectMs bounds only the connect.
    const DWORD wait = limits.dataMs;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    // Non-blocking so connect returns at once and select below can bound it.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    const int size = address.ss_family == AF_INET6 ? int(sizeof(sockaddr_in6)) : int(sizeof(sockaddr_in));
    std::string answer;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), size) == 0 || ::WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        // connectMs 2500 gives 2 seconds and 500000 microseconds.
        timeval limit{long(limits.connectMs / 1000), long(limits.connectMs % 1000) * 1000};
        u_long blocking = 0;
        // Writable means connected. The socket is made blocking again so the receive time-out
        // governs the reads, and the server's greeting must come before FEAT is sent.
        if (::select(0, nullptr, &ready, nullptr, &limit) == 1 && ::ioctlsocket(s, FIONBIO, &blocking) == 0 &&
            !ReadReply(s).empty()) {
            const char feat[] = "FEAT\r\n";
            // The answer is the reply to FEAT, not the greeting; QUIT is sent without waiting for
            // its reply.
            if (::send(s, feat, int(sizeof feat - 1), 0) == int(sizeof feat - 1)) answer = ReadReply(s);
            const char quit[] = "QUIT\r\n";
            ::send(s, quit, int(sizeof quit - 1), 0);
        }
    }
    ::closesocket(s);
    return answer;
}

// Lengths past INT_MAX are cut to INT_MAX, so a 3 GiB buffer moves at most 2147483647 bytes per
// call and the caller sees the smaller count.
DWORD ChunkSize(std::size_t size) { return size > DWORD(INT_MAX) ? DWORD(INT_MAX) : DWORD(size); }

// The library's own defaults let a silent server hold a call for minutes.
void SetTimeouts(HINTERNET session, const InternetTimeouts& limits) {
    // The option calls take pointers, so the values are copied to locals; connectMs sets the
    // connect time-out and dataMs the four send and receive ones.
    DWORD connect = limits.connectMs;
    DWORD data = limits.dataMs;
    ::InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    for (DWORD option : {DWORD(INTERNET_OPTION_SEND_TIMEOUT), DWORD(INTERNET_OPTION_RECEIVE_TIMEOUT),
                         DWORD(INTERNET_OPTION_DATA_SEND_TIMEOUT), DWORD(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT)})
        ::InternetSetOptionA(session, option, &data, sizeof data);
}

// Handles of socket requests: the library's never have this bit.
constexpr InetHandle kSocketTag = InetHandle(1) << 62;
// Any handle with the bit is looked up in sockets_, never passed to the library.
bool IsSocketHandle(InetHandle h) { return (h & kSocketTag) != 0; }

// The session goes straight to servers (no proxy named, none configured).
bool IsDirect(HINTERNET session) {
    // The query appends the proxy strings after the structure, so the buffer is larger than it and
    // aligned for the cast. A failed query counts as not direct, which keeps the library path.
    alignas(INTERNET_PROXY_INFO) char buffer[4096] = {};
    DWORD size = sizeof buffer;
    if (!::InternetQueryOptionA(session, INTERNET_OPTION_PROXY, buffer, &size)) return false;
    return reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer)->dwAccessType == INTERNET_OPEN_TYPE_DIRECT;
}

std::string CombinedUrl(const std::string& base, const std::string& relative) {
    std::string out(INTERNET_MAX_URL_LENGTH + 1, '\0');
    DWORD size = DWORD(out.size());
    // ICU_NO_ENCODE leaves characters as given; on success `size` holds the length without the
    // NUL, which the resize keeps. A failure gives "".
    if (!::InternetCombineUrlA(base.c_str(), relative.c_str(), out.data(), &size, ICU_NO_ENCODE)) return std::string();
    out.resize(size);
    return out;
}

}  // namespace

// The request is copied out under the lock, so a Close meanwhile erases the entry while the
// caller's copy keeps the object alive.
std::shared_ptr<SocketHttpRequest> WinInetApi::SocketRequestOf(InetHandle handle) {
    std::lock_guard<std::mutex> lock(m_);
    const auto it = sockets_.find(handle);
    return it == sockets_.end() ? nullptr : it->second.request;
}

// With no proxy named the system's configured settings apply; otherwise every request goes through
// the named proxy.
InetHandle WinInetApi::Open(std::string_view agent, const std::string& proxy) {
    const std::string name(agent);
    const HINTERNET session =
        proxy.empty() ? ::InternetOpenA(name.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
                      : ::InternetOpenA(name.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
    if (!session) return 0;
    SetTimeouts(session, limits);
    std::lock_guard<std::mutex> lock(m_);
    // Each session gets a stop flag that its socket requests share; Close on the session sets it.
    sessionStops_[Of(session)] = std::make_shared<std::atomic<bool>>(false);
    return Of(session);
}

InetHandle WinInetApi::OpenUrl(InetHandle session, const std::string& url) {
    // The library's HTTP connections do not take the session's time-outs, so
    // a silent server would hold the request (and its connection) for good:
    // an HTTP address is opened in steps that carry them. Its connection
    // handle goes with the session.
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    char user[INTERNET_MAX_USER_NAME_LENGTH + 1] = {};
    char password[INTERNET_MAX_PASSWORD_LENGTH + 1] = {};
    std::string path(INTERNET_MAX_PATH_LENGTH + 1, '\0');
    std::string extra(INTERNET_MAX_PATH_LENGTH + 1, '\0');
    // Each length is set to its buffer's size so InternetCrackUrlA copies the pieces into the
    // buffers instead of pointing into `url`.
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = DWORD(path.size());
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = DWORD(extra.size());
    const bool http = ::InternetCrackUrlA(url.c_str(), 0, 0, &parts) &&
                      (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS);
    // An address that does not parse, or is not HTTP or HTTPS, is opened by the library in one
    // call.
    if (!http) return Of(::InternetOpenUrlA(H(session), url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    // The object is the path followed by the extra part, so a query string is sent along.
    const std::string object = std::string(path.c_str()) + extra.c_str();
    // Only plain HTTP without a user or password on a direct session is served by
    // SocketHttpRequest; HTTPS, credentials or a proxy keep the library.
    if (parts.nScheme == INTERNET_SCHEME_HTTP && !user[0] && !password[0] && IsDirect(H(session))) {
        std::shared_ptr<std::atomic<bool>> stop;
        {
            std::lock_guard<std::mutex> lock(m_);
            const auto it = sessionStops_.find(session);
            // A handle not made by Open, or already closed, has no stop flag and yields 0.
            if (it == sessionStops_.end()) return 0;
            stop = it->second;
        }
        std::shared_ptr<SocketHttpRequest> request =
            SocketHttpRequest::Open(host, parts.nPort, object, limits, std::move(stop));
        if (!request) return 0;
        std::lock_guard<std::mutex> lock(m_);
        // Handles count up from the tag: the first is kSocketTag | 1.
        const InetHandle handle = kSocketTag | ++lastSocket_;
        // The address is kept as the base for resolving a relative Location in RedirectTarget.
        sockets_[handle] = SocketUrl{std::move(request), url};
        return handle;
    }
    const HINTERNET connection = ::InternetConnectA(H(session), host, parts.nPort, user[0] ? user : nullptr,
                                                    password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) return 0;
    SetTimeouts(connection, limits);
    // The library follows redirects without end; the caller counts them.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    // An empty object asks for "/"; the HTTP/1.0 request is what the end-of-data check in ReadData
    // relies on.
    const HINTERNET request = ::HttpOpenRequestA(connection, "GET", object.empty() ? "/" : object.c_str(),
                                                 "HTTP/1.0", nullptr, nullptr, flags, 0);
    if (request) SetTimeouts(request, limits);
    // On failure both new handles are closed and 0 returned; on success only the request handle
    // goes back.
    if (!request || !::HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        if (request) ::InternetCloseHandle(request);
        ::InternetCloseHandle(connection);
        return 0;
    }
    return Of(request);
}

// 0 stands for no status: an unknown socket handle or a failed query.
long WinInetApi::HttpStatus(InetHandle url) {
    if (IsSocketHandle(url)) {
        const auto request = SocketRequestOf(url);
        return request ? request->Status() : 0;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::HttpQueryInfoA(H(url), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return long(status);
}

std::optional<std::uint64_t> WinInetApi::AnnouncedLength(InetHandle url) {
    if (IsSocketHandle(url)) {
        const auto request = SocketRequestOf(url);
        return request ? request->AnnouncedLength() : std::nullopt;
    }
    // As text: the number form is 32 bits wide.
    char text[32] = {};
    // One byte is held back so the text stays terminated.
    DWORD size = sizeof(text) - 1;
    if (!::HttpQueryInfoA(H(url), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return std::nullopt;
    std::uint64_t length = 0;
    const char* end = text + size;
    const auto parsed = std::from_chars(text, end, length);
    // Anything but digits filling the whole value, such as "12 " or "-1", or a number past 64 bits
    // gives none.
    if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
    return length;
}

std::string WinInetApi::RedirectTarget(InetHandle url) {
    std::string base;
    std::string location;
    if (IsSocketHandle(url)) {
        std::lock_guard<std::mutex> lock(m_);
        const auto it = sockets_.find(url);
        if (it == sockets_.end()) return std::string();
        base = it->second.url;
        // A reply without Location gives "" and so no redirect.
        location = it->second.request->Header("Location").value_or(std::string());
    } else {
        std::string text(INTERNET_MAX_URL_LENGTH + 1, '\0');
        DWORD size = DWORD(text.size());
        if (!::HttpQueryInfoA(H(url), HTTP_QUERY_LOCATION, text.data(), &size, nullptr)) return std::string();
        location.assign(text.c_str());
        // The first query overwrote `size` with the length it wrote, so it is reset before the
        // second.
        size = DWORD(text.size());
        if (!::InternetQueryOptionA(H(url), INTERNET_OPTION_URL, text.data(), &size)) return std::string();
        base.assign(text.c_str());
    }
    if (location.empty()) return std::string();
    return CombinedUrl(base, location);
}

InetHandle WinInetApi::ConnectFtp(InetHandle session, const std::string& server, const std::string& user,
                                  const std::string& password, std::uint32_t flags) {
    std::string host = server;
    INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
    // Only a lone colon followed by one to five digits counts as a port, so "ftp.x:2121" gives
    // host "ftp.x" and port 2121, while an address with several colons stays whole. Digits only
    // and at most five of them keep stoul from throwing.
    const auto colon = server.rfind(':');
    if (colon != std::string::npos && colon > 0 && colon + 1 < server.size() && server.find(':') == colon &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos && server.size() - colon <= 6) {
        const unsigned long number = std::stoul(server.substr(colon + 1));
        // Port 0 or one above 65535 leaves the whole text as the host with the default port.
        if (number > 0 && number <= 65535) {
            host = server.substr(0, colon);
            port = INTERNET_PORT(number);
        }
    }
    ftp_data::Install();
    FtpControl control;
    control.passive = (flags & INTERNET_FLAG_PASSIVE) != 0;
    HINTERNET connection = nullptr;
    {
        // The capture spans only the connect call, and its results are read before it ends.
        ftp_data::ControlCapture capture;
        connection = ::InternetConnectA(H(session), host.c_str(), port, user.c_str(), password.c_str(),
                                        INTERNET_SERVICE_FTP, DWORD(flags), 0);
        control.known = capture.seen;
        control.address = capture.address;
    }
    control.host = host;
    control.port = port;
    // Only a connection that succeeded is recorded.
    if (connection) {
        std::lock_guard<std::mutex> lock(m_);
        controls_[Of(connection)] = control;
    }
    return Of(connection);
}

WinInetApi::FtpControl WinInetApi::ControlOf(InetHandle connection) {
    std::lock_guard<std::mutex> lock(m_);
    const auto it = controls_.find(connection);
    // A copy is returned; an unknown handle gives a default FtpControl.
    return it == controls_.end() ? FtpControl{} : it->second;
}

bool WinInetApi::SpeaksUtf8(InetHandle connection) {
    FtpControl control = ControlOf(connection);
    // The first answer is kept, so FEAT is asked at most once per recorded connection.
    if (control.utf8) return *control.utf8;
    if (!control.known) {
        // The address the library reached was not caught: the name leads there again.
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // Port 0 stands for the default, so 21 is used.
        const std::string service = std::to_string(control.port != 0 ? control.port : 21);
        if (::getaddrinfo(control.host.c_str(), service.c_str(), &hints, &found) == 0 && found) {
            // The copy is capped at the size of the stored address.
            std::memcpy(&control.address, found->ai_addr, std::min(sizeof control.address, std::size_t(found->ai_addrlen)));
            control.known = true;
        }
        if (found) ::freeaddrinfo(found);
    }
    // Without a known address the answer is false, and that false is stored like any other.
    const bool utf8 = control.known && FeaturesSayUtf8(AskFeatures(control.address, limits));
    std::lock_guard<std::mutex> lock(m_);
    // The answer is kept only while the connection is still recorded.
    if (const auto it = controls_.find(connection); it != controls_.end()) it->second.utf8 = utf8;
    return utf8;
}

bool WinInetApi::TakesName(InetHandle connection, const std::string& name) {
    // ASCII names and names this server listed itself go out byte for byte, so they are always
    // accepted.
    if (IsAsciiName(name) || ControlOf(connection).listed.count(name)) return true;
    if (!SpeaksUtf8(connection)) return false;
    // The library sends the name through the code page: its UTF-8 bytes must come out as they went in.
    const std::optional<std::string> wire = Recode(name, CP_ACP, CP_UTF8);
    // The UTF-8 bytes must be valid in the ANSI code page and come back unchanged from a round
    // trip through it, or the server would receive other bytes.
    return wire && Recode(*wire, CP_ACP, CP_ACP) == wire;
}

std::string WinInetApi::Outgoing(InetHandle connection, const std::string& name) {
    if (IsAsciiName(name)) return name;
    const FtpControl control = ControlOf(connection);
    // Only the stored answer is consulted: no FEAT is asked, and an unknown answer leaves the name
    // unchanged, as does a failed recoding below.
    if (control.listed.count(name) || !control.utf8.value_or(false)) return name;
    return Recode(name, CP_ACP, CP_UTF8).value_or(name);
}

std::string WinInetApi::Incoming(InetHandle connection, std::string name) {
    if (IsAsciiName(name.c_str())) return name;
    // Up to its first NUL, as the record holds it.
    name.resize(std::strlen(name.c_str()));
    std::string held = name;
    // A name that is not valid UTF-8, or has no ANSI form, is kept in its raw bytes.
    if (SpeaksUtf8(connection)) held = Recode(name, CP_UTF8, CP_ACP).value_or(name);
    // A name that does not read back as the server wrote it goes back as it came.
    std::lock_guard<std::mutex> lock(m_);
    // Listed names are those kept in their raw bytes, which Outgoing and TakesName then send
    // unchanged instead of encoding them as UTF-8.
    if (const auto it = controls_.find(connection); it != controls_.end() && held == name) it->second.listed.insert(name);
    return held;
}

bool WinInetApi::SetFtpFolder(InetHandle connection, const std::string& folder) {
    return ::FtpSetCurrentDirectoryA(H(connection), Outgoing(connection, folder).c_str()) != FALSE;
}

InetHandle WinInetApi::OpenFtpFile(InetHandle connection, const std::string& name, bool forWriting, int transferType) {
    // Any value but kTransferAscii transfers as binary.
    const DWORD type = transferType == kTransferAscii ? FTP_TRANSFER_TYPE_ASCII : FTP_TRANSFER_TYPE_BINARY;
    const FtpControl control = ControlOf(connection);
    // A passive data connection goes only where the control connection went;
    // where that cannot be made sure of, there is none.
    if (control.passive && !control.known) return 0;
    // The guard covers only the open call, the span in which the data connection is made.
    ftp_data::DataGuard guard(control.address);
    return Of(::FtpOpenFileA(H(connection), Outgoing(connection, name).c_str(),
                             forWriting ? GENERIC_WRITE : GENERIC_READ, type, 0));
}

InetHandle WinInetApi::FindFirstFtpFile(InetHandle connection, const std::string& pattern, FtpEntry& found) {
    WIN32_FIND_DATAA data{};
    const FtpControl control = ControlOf(connection);
    if (control.passive && !control.known) return 0;
    ftp_data::DataGuard guard(control.address);
    const HINTERNET search = ::FtpFindFirstFileA(H(connection), Outgoing(connection, pattern).c_str(), &data, 0, 0);
    if (!search) return 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        // The search is mapped to its connection so FindNextFtpFile can read names the same way.
        searches_[Of(search)] = connection;
    }
    found = EntryOf(data);
    found.name = Incoming(connection, found.name);
    return Of(search);
}

bool WinInetApi::FindNextFtpFile(InetHandle search, FtpEntry& found) {
    WIN32_FIND_DATAA data{};
    if (!::InternetFindNextFileA(H(search), &data)) return false;
    found = EntryOf(data);
    InetHandle connection = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        // A search that was not recorded leaves the connection at 0.
        if (const auto it = searches_.find(search); it != searches_.end()) connection = it->second;
    }
    found.name = Incoming(connection, found.name);
    return true;
}

bool WinInetApi::ReadData(InetHandle handle, char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    if (IsSocketHandle(handle)) {
        const auto request = SocketRequestOf(handle);
        return request && request->Read(buffer, size, read);
    }
    // A read returns only when its buffer is full or the data ends; asking
    // first what has arrived returns as soon as anything has. On an FTP file
    // with nothing queued the question waits for the next byte and then
    // says "pending": asked again, it counts what came.
    DWORD available = 0;
    // A pending answer is asked again up to 100 more times before the read fails.
    for (int asked = 0; !::InternetQueryDataAvailable(H(handle), &available, 0, 0); ++asked)
        if (::GetLastError() != ERROR_IO_PENDING || asked == 100) return false;
    // Nothing available means the body has ended; read stays 0.
    if (available == 0) {
        // The library reads a cut chunked body as whole; a server asked as
        // HTTP/1.0 frames by length or close, and one that chunks all the
        // same has no end that can be checked.
        char coding[64] = {};
        DWORD codingSize = sizeof coding - 1;
        // A reply that names a transfer coding has no end that can be checked, so its end is
        // reported as a failure.
        if (::HttpQueryInfoA(H(handle), HTTP_QUERY_TRANSFER_ENCODING, coding, &codingSize, nullptr)) return false;
        return true;
    }
    DWORD got = 0;
    // At most what has arrived is read, so the call does not wait for the rest of the buffer.
    const BOOL ok = ::InternetReadFile(H(handle), buffer, ChunkSize(std::min<std::size_t>(size, available)), &got);
    read = ok ? got : 0;
    return ok != FALSE;
}

bool WinInetApi::WriteData(InetHandle handle, const char* data, std::size_t size, std::size_t& written) {
    DWORD sent = 0;
    // One call; `written` may be less than `size`, so the caller repeats with the rest.
    const BOOL ok = ::InternetWriteFile(H(handle), data, ChunkSize(size), &sent);
    written = ok ? sent : 0;
    return ok != FALSE;
}

void WinInetApi::Close(InetHandle handle) {
    // Handle 0, the failure value of the open calls, is ignored.
    if (handle == 0) return;
    std::shared_ptr<SocketHttpRequest> request;
    {
        std::lock_guard<std::mutex> lock(m_);
        // The control and search entries are erased whatever kind of handle this is.
        controls_.erase(handle);
        searches_.erase(handle);
        if (IsSocketHandle(handle)) {
            const auto it = sockets_.find(handle);
            // An unknown socket handle returns without any library call.
            if (it == sockets_.end()) return;
            request = std::move(it->second.request);
            sockets_.erase(it);
        } else if (const auto it = sessionStops_.find(handle); it != sessionStops_.end()) {
            *it->second = true;
            sessionStops_.erase(it);
        }
    }
    if (request) {
        // A socket request is stopped outside the lock and never reaches InternetCloseHandle.
        request->Stop();
        return;
    }
    ::InternetCloseHandle(H(handle));
}

std::vector<std::string> Win32LocalFolders::ListFiles(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    win::UniqueResource<win::FindHandleTraits> search(::FindFirstFileA(pattern.c_str(), &found));
    if (!search) return names;
    constexpr DWORD kNotOrdinary =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    do {
        // Folders (so "." and ".." as well), hidden, system and device entries are left out; no
        // match gives an empty list.
        if ((found.dwFileAttributes & kNotOrdinary) == 0) names.emplace_back(found.cFileName);
    } while (::FindNextFileA(search.get(), &found));
    return names;
}

bool Win32LocalFolders::CreateFolder(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

std::string Win32LocalFolders::DesktopFolder() {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(owner, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
        return std::string();
    std::string folder = path;
    // A trailing backslash is added so a file name can be appended directly; a failed or empty
    // lookup gives "".
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace tavrix
