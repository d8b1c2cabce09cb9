#pragma once
// Servers on 127.0.0.1 for the transfers' failures: one that accepts every
// connection and never says a word, one that answers HTTP by a plan (each for
// at most two minutes); and a watch that a window keeps answering.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrix::test {

// Starts the sockets and listens on a free port of 127.0.0.1; `port` stays 0
// when it cannot. True when the sockets were started (and must be cleaned up).
inline bool Listen(SOCKET& listener, int& port) {
    WSADATA data;
    const bool started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (listener != INVALID_SOCKET && ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::listen(listener, 16) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    return started;
}

// A listening socket on 127.0.0.1 at a port the system picks (its number in
// `port`, which stays 0 when there is none). Winsock is started: the caller
// cleans it up.
inline SOCKET LoopbackListener(int& port) {
    SOCKET listener = INVALID_SOCKET;
    Listen(listener, port);
    return listener;
}

class SilentServer {
public:
    SilentServer() {
        started_ = Listen(listener_, port);
        if (port == 0) return;
        thread_ = std::thread([this] {
            const ULONGLONG end = ::GetTickCount64() + 120000;
            while (!stop_ && ::GetTickCount64() < end) {
                fd_set ready;
                FD_ZERO(&ready);
                FD_SET(listener_, &ready);
                timeval wait{0, 100000};
                if (::select(0, &ready, nullptr, nullptr, &wait) == 1) {
                    const SOCKET s = ::accept(listener_, nullptr, nullptr);
                    if (s != INVALID_SOCKET) {
                        std::lock_guard<std::mutex> lock(m_);
                        accepted_.push_back(s);
                    }
                }
            }
        });
    }
    ~SilentServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (SOCKET s : accepted_) ::closesocket(s);
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        if (started_) ::WSACleanup();
    }
    int port = 0;
    std::size_t Accepted() const {
        std::lock_guard<std::mutex> lock(m_);
        return accepted_.size();
    }
    // The accepted connections the client has not closed yet (what the client
    // sent is read and dropped on the way).
    std::size_t StillOpen() {
        std::lock_guard<std::mutex> lock(m_);
        closed_.resize(accepted_.size(), false);
        std::size_t open = 0;
        for (std::size_t i = 0; i < accepted_.size(); ++i) {
            if (!closed_[i]) closed_[i] = PeerClosed(accepted_[i]);
            open += closed_[i] ? 0 : 1;
        }
        return open;
    }

private:
    static bool PeerClosed(SOCKET s) {
        for (;;) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(s, &ready);
            timeval now{0, 0};
            if (::select(0, &ready, nullptr, nullptr, &now) != 1) return false;
            char bytes[512];
            if (::recv(s, bytes, sizeof bytes, 0) <= 0) return true;
        }
    }
    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::vector<SOCKET> accepted_;
    std::vector<bool> closed_;
};

// An HTTP server on 127.0.0.1 that answers every request by a plan: a head,
// then the body or a part of it, at once or a few bytes at a time, and then
// closes, resets the connection or holds it silent (for at most two minutes).
struct HttpPlan {
    enum class End { Close, Reset, Hold };
    std::string head = "HTTP/1.1 200 OK";  // the status line and any headers, without the blank line
    std::string body;
    std::size_t sent = std::string::npos;  // how much of the body goes; all by default
    std::size_t dripBytes = 0;             // 0: at once; else this many at a time...
    DWORD dripMs = 0;                      // ...this far apart
    End end = End::Close;
    bool announceLength = true;            // a Content-Length of the whole body
    std::string raw;                       // when set, sent after the head as it is (`sent` of it), no length
    DWORD headerDripMs = 0;                // when set, one more header line this often, without end
};

// The body as chunks of `size` bytes, then the last (empty) chunk.
inline std::string Chunked(const std::string& body, std::size_t size) {
    std::string out;
    char line[32];
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
        out += line + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(HttpPlan plan) : plan_(std::move(plan)) {
        started_ = Listen(listener_, port);
        if (port == 0) return;
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedHttpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        if (started_) ::WSACleanup();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    int port = 0;
    std::atomic<int> requests{0};  // connections taken and read
    std::atomic<int> answered{0};
    std::atomic<int> finished{0};  // connections closed on this side (after the client's, for headers without end)
    std::string LastRequest() const {
        std::lock_guard<std::mutex> lock(m_);
        return lastRequest_;
    }

private:
    bool Stopping() const { return stop_ || ::GetTickCount64() > deadline_; }
    void Serve() {
        while (!Stopping()) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(listener_, &ready);
            timeval wait{0, 100000};
            if (::select(0, &ready, nullptr, nullptr, &wait) != 1) continue;
            const SOCKET s = ::accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET) continue;
            Answer(s);
        }
    }
    void Answer(SOCKET s) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !Stopping()) {
            const int got = ::recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, std::size_t(got));
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            lastRequest_ = request;
        }
        ++requests;
        std::string head = plan_.head + "\r\n";
        if (plan_.headerDripMs != 0) {
            bool ok = SendAll(s, head);
            for (int n = 0; ok && !Stopping(); ++n) {
                ok = SendAll(s, "X-Line-" + std::to_string(n) + ": " + std::string(1000, 'x') + "\r\n");
                ::Sleep(plan_.headerDripMs);
            }
            ::closesocket(s);
            ++finished;
            return;
        }
        if (plan_.announceLength && plan_.raw.empty())
            head += "Content-Length: " + std::to_string(plan_.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        bool ok = SendAll(s, head);
        const std::string& body = plan_.raw.empty() ? plan_.body : plan_.raw;
        const std::size_t sent = std::min(plan_.sent, body.size());
        const std::size_t step = plan_.dripBytes == 0 ? sent : plan_.dripBytes;
        for (std::size_t at = 0; ok && at < sent && !Stopping(); at += step) {
            ok = SendAll(s, body.substr(at, std::min(step, sent - at)));
            if (plan_.dripBytes != 0) ::Sleep(plan_.dripMs);
        }
        ++answered;
        if (plan_.end == HttpPlan::End::Hold) {
            while (!Stopping()) ::Sleep(50);
        } else if (plan_.end == HttpPlan::End::Reset) {
            linger now{1, 0};
            ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
        } else {
            ::shutdown(s, SD_SEND);
        }
        ::closesocket(s);
        ++finished;
    }
    static bool SendAll(SOCKET s, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int n = ::send(s, bytes.data() + done, int(bytes.size() - done), 0);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }
    HttpPlan plan_;
    mutable std::mutex m_;
    std::string lastRequest_;
    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    const ULONGLONG deadline_ = ::GetTickCount64() + 120000;
};

// From another thread, asks the window for WM_NULL every 100 ms and keeps the
// longest answer; a window that did not answer within a second counts.
class Responsiveness {
public:
    explicit Responsiveness(HWND window)
        : thread_([this, window] {
              while (!stop_) {
                  const ULONGLONG asked = ::GetTickCount64();
                  DWORD_PTR result = 0;
                  if (!::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) ++unanswered;
                  const ULONGLONG took = ::GetTickCount64() - asked;
                  if (took > longestMs) {
                      longestMs = took;
                      longestAt = asked;
                  }
                  ++asks;
                  ::Sleep(100);
              }
              finished_ = true;
          }) {}
    ~Responsiveness() { Stop(); }
    // Goes on answering this thread's own messages meanwhile: a question
    // that is under way when the watch stops must not count against the window.
    void Stop() {
        stop_ = true;
        while (!finished_) {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
            ::Sleep(5);
        }
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<int> unanswered{0};
    std::atomic<int> asks{0};
    std::atomic<ULONGLONG> longestMs{0};
    std::atomic<ULONGLONG> longestAt{0};  // the tick count of that question

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace tavrix::test
