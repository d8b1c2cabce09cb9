#pragma once
// A server on 127.0.0.1 that accepts every connection and never says a word
// (for at most two minutes), and a watch that a window keeps answering.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tavrix::test {

// A listening socket on 127.0.0.1 at a port the system picks (its number in
// `port`); INVALID_SOCKET, port 0, when there is none. Winsock is started.
inline SOCKET LoopbackListener(int& port) {
    port = 0;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return INVALID_SOCKET;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return s;
    port = ntohs(at.sin_port);
    return s;
}

class SilentServer {
public:
    SilentServer() {
        listener_ = LoopbackListener(port);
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
                    if (s != INVALID_SOCKET) accepted_.push_back(s);
                }
            }
        });
    }
    ~SilentServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (SOCKET s : accepted_) ::closesocket(s);
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        ::WSACleanup();  // started by LoopbackListener
    }
    int port = 0;
    std::size_t Accepted() const { return accepted_.size(); }

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<SOCKET> accepted_;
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
