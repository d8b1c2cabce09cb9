/*
 * Performs one HTTP/1.1 GET over a nonblocking Winsock socket. Open resolves the host, tries each
 * address until one connects within the connect limit, sends the request and receives until
 * HttpHead completes. It then picks the framing with FramingOf and passes any body bytes that came
 * with the head to TakeBody. Read hands out the ready_ buffer first and receives more only once
 * that buffer is drained, so only bytes the framing admits reach the caller. Every wait goes
 * through WaitFor in kSliceMs slices, checking the private and the shared stop flag between
 * slices.
 */
#include "engine/http_socket_win32.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <functional>

namespace tavrix {
namespace {

// Waits are cut into slices this long so that a stop is seen soon.
constexpr std::uint32_t kSliceMs = 100;
// The most that one recv takes in.
constexpr std::size_t kReceiveBytes = 16 * 1024;

// Built as a function-local static, so WSAStartup runs once on first use, and its result serves
// every later request.
struct Sockets {
    Sockets() { started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0; }
    WSADATA data{};
    bool started = false;
};

bool SocketsStarted() {
    static Sockets sockets;
    return sockets.started;
}

// Until the socket can be read (`write` false) or written (connected, for a
// connect under way), false on failure, at `ms` or at a stop.
bool WaitFor(SOCKET s, bool write, std::uint32_t ms, const std::function<bool()>& stopped) {
    // Deadline on the tick count: for example, 250 ms gives slices of 100, 100 and 50 before the
    // wait gives up.
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        if (stopped()) return false;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        const std::uint32_t slice = std::uint32_t(std::min<ULONGLONG>(kSliceMs, end - now));
        timeval wait{0, long(slice) * 1000};
        // A nonblocking connect reports success through the write set and failure through the
        // except set.
        const int n = write ? ::select(0, nullptr, &ready, &failed, &wait) : ::select(0, &ready, nullptr, &failed, &wait);
        // A select error, or the socket appearing in the except set, ends the wait as a failure.
        if (n < 0 || FD_ISSET(s, &failed)) return false;
        if (n > 0) return true;
    }
}

// The path as a request line carries it: a blank, a control character or a
// byte outside ASCII would break the line, so they go as %XX.
std::string RequestTarget(const std::string& object) {
    // An empty path asks for the root.
    if (object.empty()) return "/";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : object) {
        const auto u = static_cast<unsigned char>(c);
        // Only printable ASCII other than the blank passes unchanged: a blank becomes %20 and byte
        // 0xE9 becomes %E9, while a '%' already present stays as it is.
        if (u > 0x20 && u < 0x7F) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

bool WaitWritable(SOCKET s, std::uint32_t ms, const std::function<bool()>& stopped) {
    return WaitFor(s, true, ms, stopped);
}

}  // namespace

std::unique_ptr<SocketHttpRequest> SocketHttpRequest::Open(const std::string& host, int port,
                                                           const std::string& object, const InternetTimeouts& limits,
                                                           std::shared_ptr<std::atomic<bool>> stop) {
    // No request at all if WSAStartup failed.
    if (!SocketsStarted()) return nullptr;
    std::unique_ptr<SocketHttpRequest> r(new SocketHttpRequest());
    r->limits_ = limits;
    r->stop_ = std::move(stop);
    // Captures `r` by reference, so each check sees both stop flags of the request being built.
    const auto stopped = [&r] { return r->Stopped(); };

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // The port is given as a decimal service name, and AF_UNSPEC yields IPv4 and IPv6 candidates
    // in resolver order.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return nullptr;
    // Stops at the first address that connects cleanly, or at a stop; each failed socket is closed
    // before the next try.
    for (addrinfo* a = found; a && r->s_ == INVALID_SOCKET && !stopped(); a = a->ai_next) {
        SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        // A nonblocking connect normally reports WSAEWOULDBLOCK, and completion is then awaited as
        // writability within connectMs.
        const bool connected =
            (::connect(s, a->ai_addr, int(a->ai_addrlen)) == 0 || ::WSAGetLastError() == WSAEWOULDBLOCK) &&
            WaitWritable(s, limits.connectMs, stopped);
        // Writability alone is not success: SO_ERROR must read zero for the socket to be kept.
        int error = 0;
        int size = sizeof error;
        if (connected && ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
            error == 0)
            r->s_ = s;
        else
            ::closesocket(s);
    }
    ::freeaddrinfo(found);
    if (r->s_ == INVALID_SOCKET) return nullptr;

    std::string request = "GET ";
    request.append(RequestTarget(object)).append(" HTTP/1.1\r\nHost: ");
    // An IPv6 address stands in brackets, as in the address.
    if (host.find(':') != std::string::npos)
        request.append("[").append(host).append("]");
    else
        request.append(host);
    // The port appears in Host only when it is not 80; port 8080 gives "host:8080".
    if (port != 80) request.append(":").append(std::to_string(port));
    // Connection: close has the server end the connection after the answer, which is what marks
    // the end of an until-close body.
    request.append("\r\nUser-Agent: ")
        .append(kInternetAgent)
        .append("\r\nAccept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n");
    // Sends until every byte has gone, resuming at the offset after a partial send; each wait is
    // bounded by dataMs.
    for (std::size_t sent = 0; sent < request.size();) {
        if (!WaitWritable(r->s_, limits.dataMs, stopped)) return nullptr;
        const int n = ::send(r->s_, request.data() + sent, int(request.size() - sent), 0);
        // A would-block send goes back to waiting for writability.
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return nullptr;
        sent += std::size_t(n);
    }

    // The whole head within the answer limit, not only within each silence:
    // a server that sends headers without end is given up.
    const ULONGLONG headBy = ::GetTickCount64() + limits.dataMs;
    std::string bytes(kReceiveBytes, '\0');
    std::string rest;
    while (r->head_.state() == HttpHead::State::More) {
        const ULONGLONG now = ::GetTickCount64();
        // Each wait gets only what remains before headBy, so a slow trickle of head bytes still
        // ends at the answer limit.
        if (now >= headBy || !r->WaitReadable(std::uint32_t(headBy - now))) return nullptr;
        const int n = ::recv(r->s_, bytes.data(), int(bytes.size()), 0);
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
        // A reset, or a close before the head is complete, fails the request.
        if (n <= 0) return nullptr;
        // Bytes after the head land in `rest`; the state becomes Done, TooLarge or Malformed, or
        // stays More.
        r->head_.Feed(std::string_view(bytes.data(), std::size_t(n)), rest);
    }
    if (r->head_.state() != HttpHead::State::Done) return nullptr;
    const std::optional<BodyFraming> framing = FramingOf(r->head_);
    // Contradictory or non-numeric Content-Length values give no request.
    if (!framing) return nullptr;
    r->framing_ = *framing;
    // A body known to be empty is ended now, so Read returns at once with nothing.
    if (r->framing_.kind == BodyFraming::Kind::None ||
        (r->framing_.kind == BodyFraming::Kind::Length && r->framing_.length == 0))
        r->ended_ = true;
    // Bytes that arrived with the head are the body's first, framed like any later receive.
    r->TakeBody(rest);
    return r;
}

// The only place the socket is closed.
SocketHttpRequest::~SocketHttpRequest() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
}

// Only a Content-Length framing announces a length; chunked and until-close bodies give none.
std::optional<std::uint64_t> SocketHttpRequest::AnnouncedLength() const {
    if (framing_.kind != BodyFraming::Kind::Length) return std::nullopt;
    return framing_.length;
}

void SocketHttpRequest::Stop() {
    // Atomic, so a Stop from another thread is seen at the next WaitFor slice of the call under
    // way.
    stopped_ = true;
    // Drops the connection now; the socket's handle stays until no call uses it.
    if (s_ != INVALID_SOCKET) ::shutdown(s_, SD_BOTH);
}

bool SocketHttpRequest::WaitReadable(std::uint32_t ms) const {
    return WaitFor(s_, false, ms, [this] { return Stopped(); });
}

// Appends to ready_ only the bytes the framing admits, tracking received_ and setting ended_ or
// broken_.
void SocketHttpRequest::TakeBody(std::string_view bytes) {
    // Bytes after the end or after a break are dropped.
    if (bytes.empty() || ended_ || broken_) return;
    switch (framing_.kind) {
    case BodyFraming::Kind::Length: {
        // What comes past the length is no part of the body.
        const std::size_t take = std::size_t(std::min<std::uint64_t>(bytes.size(), framing_.length - received_));
        // For example, a length of 100 with 90 received and 30 bytes in hand: take is 10, the
        // other 20 are dropped, and the body ends.
        ready_.append(bytes.substr(0, take));
        received_ += take;
        ended_ = received_ == framing_.length;
        break;
    }
    case BodyFraming::Kind::Chunked:
        // What was decoded before a break stays in ready_, but no further bytes are taken in.
        if (!chunked_.Feed(bytes, ready_)) broken_ = true;
        ended_ = chunked_.Ended();
        break;
    case BodyFraming::Kind::UntilClose:
        // Everything counts until the peer closes, and Read marks the end on that close.
        ready_.append(bytes);
        break;
    case BodyFraming::Kind::None:
        break;
    }
}

// True with read above zero for data, or with read zero at the body's end; false on a break, a
// stop, silence past dataMs, a reset, or a close before the framing's end.
bool SocketHttpRequest::Read(char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    std::string bytes;
    for (;;) {
        // Buffered bytes are handed out first, even after a stop or a break.
        if (readyAt_ < ready_.size()) {
            read = std::min(size, ready_.size() - readyAt_);
            std::copy_n(ready_.data() + readyAt_, read, buffer);
            readyAt_ += read;
            // Clearing the buffer once drained keeps it from growing across reads.
            if (readyAt_ == ready_.size()) {
                ready_.clear();
                readyAt_ = 0;
            }
            return true;
        }
        if (broken_ || Stopped()) return false;
        if (ended_) return true;
        // Each silence may last up to dataMs; the body, unlike the head, has no overall deadline.
        if (!WaitReadable(limits_.dataMs)) return false;
        bytes.resize(kReceiveBytes);
        const int n = ::recv(s_, bytes.data(), int(bytes.size()), 0);
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n < 0) return false;  // a reset
        if (n == 0) {
            // A close ends only a body that announced no other end.
            if (framing_.kind != BodyFraming::Kind::UntilClose) return false;
            ended_ = true;
            // Loops back so that the ended_ check returns true with nothing read.
            continue;
        }
        // The framed bytes go into ready_ and the loop hands them out, or it waits again when the
        // framing yielded none, as for a lone chunk-size line.
        TakeBody(std::string_view(bytes.data(), std::size_t(n)));
    }
}

}  // namespace tavrix
