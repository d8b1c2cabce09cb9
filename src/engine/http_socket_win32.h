#pragma once
// Plain HTTP straight over a socket. The library hides how a body is framed
// (a chunked body cut before its last chunk reads as whole), reads headers
// without end, and cannot be stopped inside a call; here the framing is ours,
// the head is bounded in size and time, and a stop is seen within a tenth of
// a second.
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/http_framing.h"
#include "engine/internet_transfers.h"

namespace tavrix {

class SocketHttpRequest {
public:
    // Connects and sends a GET for the address, then takes the head: none
    // when the server cannot be reached, is silent past a limit, sends a head
    // larger than allowed or not within the answer limit, or when `stop`
    // holds meanwhile.
    static std::unique_ptr<SocketHttpRequest> Open(const std::string& host, int port, const std::string& object,
                                                   const InternetTimeouts& limits,
                                                   std::shared_ptr<std::atomic<bool>> stop);
    ~SocketHttpRequest();
    SocketHttpRequest(const SocketHttpRequest&) = delete;
    SocketHttpRequest& operator=(const SocketHttpRequest&) = delete;

    long Status() const { return head_.status(); }
    std::optional<std::uint64_t> AnnouncedLength() const;
    std::optional<std::string> Header(const char* name) const { return head_.Header(name); }
    // As InternetApi::ReadData.
    bool Read(char* buffer, std::size_t size, std::size_t& read);
    // Ends every wait of a call still under way; the socket goes at destruction.
    void Stop();

private:
    SocketHttpRequest() = default;
    bool Stopped() const { return stopped_ || (stop_ && *stop_); }
    // False on silence for `ms`, or a stop.
    bool WaitReadable(std::uint32_t ms) const;
    void TakeBody(std::string_view bytes);

    SOCKET s_ = INVALID_SOCKET;
    InternetTimeouts limits_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::atomic<bool> stopped_{false};
    HttpHead head_;
    BodyFraming framing_;
    ChunkedBody chunked_;
    std::string ready_;  // body bytes not handed over yet
    std::size_t readyAt_ = 0;
    std::uint64_t received_ = 0;
    bool ended_ = false;
    bool broken_ = false;
};

}  // namespace tavrix
