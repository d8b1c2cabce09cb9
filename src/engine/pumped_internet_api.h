#pragma once
// The internet library's calls block until the server answers, and a silent
// server may never answer. So each call runs on a worker thread while the
// calling thread goes on pumping its messages through the program's pump, as
// WaitSeconds does: the timer keeps ticking, due events run on time and the
// window answers. The worker only makes the call: it gets copies of the
// arguments and hands back the result; it touches nothing else of the program.
//
// A call that has not come back within its limit (or when the program exits,
// or the user aborts the transfer) is given up: the caller sees the call
// fail, and the worker, when the library returns at last, closes whatever
// handle the call produced. The caller's close of the session is what makes
// the library return from a call stuck in a silent server.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "engine/internet_transfers.h"

namespace tavrix {

class PumpedInternetApi : public InternetApi {
public:
    // `wake` runs on a worker when its call has come back; it makes the
    // waiting thread's message wait return (a posted message).
    PumpedInternetApi(std::shared_ptr<InternetApi> library, Core& core, std::function<void()> wake,
                      InternetTimeouts limits = {});
    ~PumpedInternetApi() override;
    PumpedInternetApi(const PumpedInternetApi&) = delete;
    PumpedInternetApi& operator=(const PumpedInternetApi&) = delete;

    InetHandle Open(std::string_view agent, const std::string& proxy) override;
    InetHandle OpenUrl(InetHandle session, const std::string& url) override;
    long HttpStatus(InetHandle url) override;
    std::optional<std::uint64_t> AnnouncedLength(InetHandle url) override;
    std::string RedirectTarget(InetHandle url) override;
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

    // Every call gives up by this tick count (the clock's), whatever its own
    // limit; none = only the limits. Reports whether a call was cut by it.
    void SetDeadline(std::optional<std::uint64_t> tickMs);
    bool DeadlineCut() const { return deadlineCut_; }

private:
    struct Job;
    class Workers;

    // True when the call came back in time; false when it was given up. A
    // close is never held behind calls stuck in a server: it frees them.
    bool Await(const std::shared_ptr<Job>& job, std::uint32_t limitMs, bool isClose = false);
    // A call that makes a handle: 0 when it failed or was given up.
    InetHandle HandleCall(std::function<InetHandle(InternetApi&)> call, std::uint32_t limitMs);

    std::shared_ptr<InternetApi> library_;
    Core& core_;
    std::function<void()> wake_;
    InternetTimeouts limits_;
    std::shared_ptr<Workers> workers_;
    std::optional<std::uint64_t> deadline_;
    // A call costs a thread's round trip: a read takes what has arrived, up
    // to this much, and hands it out at the sizes asked.
    static constexpr std::size_t kReadAhead = 64 * 1024;
    struct Ahead {
        std::string bytes;
        std::size_t at = 0;
    };
    std::map<InetHandle, Ahead> ahead_;
    bool deadlineCut_ = false;
};

}  // namespace tavrix
