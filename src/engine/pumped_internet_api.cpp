#include "engine/pumped_internet_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/wait_seconds.h"
#include "engine/ftp_names.h"

namespace tavrix {

// One call on its way through a worker. Whatever the call reads or makes lives
// in the job, so a caller that gave up leaves the worker nothing dangling.
struct PumpedInternetApi::Job {
    enum : int { kRunning, kDone, kGivenUp };
    std::function<void(InternetApi&)> call;
    // Runs instead of handing back, when the caller gave up meanwhile.
    std::function<void(InternetApi&)> discard;
    std::function<void()> wake;
    std::shared_ptr<InternetApi> library;
    // A close is made even when its caller stopped waiting for it.
    bool alwaysRuns = false;
    std::atomic<int> state{kRunning};
    // For a caller without a message pump.
    std::mutex m;
    std::condition_variable cv;

    void Run() {
        call(*library);
        int expected = kRunning;
        if (state.compare_exchange_strong(expected, kDone)) {
            { std::lock_guard<std::mutex> lock(m); }
            cv.notify_all();
            if (wake) wake();
        } else if (discard) {
            discard(*library);
        }
    }
    bool Done() const { return state.load() == kDone; }
    bool GivenUp() const { return state.load() == kGivenUp; }
    // False when the call came back first (its result stands).
    bool GiveUp() {
        int expected = kRunning;
        return state.compare_exchange_strong(expected, kGivenUp);
    }
};

// Threads that wait for calls. One more is started when every one is busy (a
// call nested in another's pumping, or one still stuck in a silent server),
// up to a few; beyond that a call waits for one to come free. A close always
// gets a thread, as it is what frees a stuck one. A thread with nothing to do
// for a few seconds ends, so given-up calls leave none behind.
class PumpedInternetApi::Workers : public std::enable_shared_from_this<Workers> {
public:
    static constexpr std::size_t kMostThreads = 4;
    static constexpr auto kIdleEnd = std::chrono::seconds(5);

    // False when no thread could be had; the caller then makes the call itself.
    bool Submit(std::shared_ptr<Job> job, bool alwaysGetsAThread) {
        std::lock_guard<std::mutex> lock(m_);
        queue_.push_back(std::move(job));
        if (queue_.size() <= idle_ || (!alwaysGetsAThread && threads_ >= kMostThreads)) {
            cv_.notify_one();
            return true;
        }
        try {
            std::thread([self = shared_from_this()] { self->Serve(); }).detach();
            ++threads_;
            return true;
        } catch (const std::system_error&) {
            queue_.pop_back();
            return false;
        }
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
        cv_.notify_all();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            ++idle_;
            cv_.wait_for(lock, kIdleEnd, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) break;
            std::shared_ptr<Job> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            // A call given up while it waited for a thread is not made at all.
            if (job->alwaysRuns || !job->GivenUp()) job->Run();
            job.reset();
            lock.lock();
        }
        --threads_;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::size_t idle_ = 0;
    std::size_t threads_ = 0;
    bool stopping_ = false;
};

PumpedInternetApi::PumpedInternetApi(std::shared_ptr<InternetApi> library, Core& core, std::function<void()> wake,
                                     InternetTimeouts limits)
    : library_(std::move(library)),
      core_(core),
      wake_(std::move(wake)),
      limits_(limits),
      workers_(std::make_shared<Workers>()) {}

PumpedInternetApi::~PumpedInternetApi() { workers_->Stop(); }

bool PumpedInternetApi::Await(const std::shared_ptr<Job>& job, std::uint32_t limitMs, bool isClose) {
    job->wake = wake_;
    job->library = library_;
    if (!workers_->Submit(job, isClose)) job->Run();
    const auto steadyStart = std::chrono::steady_clock::now();
    const Clock* clock = core_.svc.clock;
    const std::uint64_t start = clock ? clock->TickMs() : 0;
    auto elapsedMs = [&]() -> std::uint64_t {
        if (clock) return clock->TickMs() - start;
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - steadyStart)
                                 .count());
    };
    // The user's abort of the running transfer (its flag cleared meanwhile)
    // gives the call up as a time-out would; the runner has no such abort.
    const bool abortable = !core_.mode.isRunner && core_.engine.gTransferRunning;
    // A close still goes out after the deadline: it is what ends a stuck call.
    const bool hasDeadline = !isClose && deadline_.has_value();
    const std::uint64_t deadline = deadline_.value_or(0);
    for (;;) {
        if (job->Done()) return true;
        const std::uint64_t elapsed = elapsedMs();
        std::uint64_t left = elapsed >= limitMs ? 0 : limitMs - elapsed;
        if (hasDeadline) {
            const std::uint64_t now = start + elapsed;
            const std::uint64_t untilDeadline = now >= deadline ? 0 : deadline - now;
            if (untilDeadline == 0 && left > 0) deadlineCut_ = true;
            left = std::min(left, untilDeadline);
        }
        auto stopped = [&] { return core_.gExiting || (abortable && !core_.engine.gTransferRunning); };
        if (stopped() || left == 0) return !job->GiveUp();
        if (MessagePump* pump = core_.svc.pump) {
            pump->PumpPending();
            if (job->Done()) return true;
            // An abort or exit from a handler that just ran ends the wait now, not at the next message.
            if (stopped()) continue;
            pump->WaitForMessageOrTimeout(left);
        } else {
            std::unique_lock<std::mutex> lock(job->m);
            job->cv.wait_for(lock, std::chrono::milliseconds(left), [&] { return job->Done(); });
        }
    }
}

void PumpedInternetApi::SetDeadline(std::optional<std::uint64_t> tickMs) {
    deadline_ = tickMs;
    deadlineCut_ = false;
}

InetHandle PumpedInternetApi::HandleCall(std::function<InetHandle(InternetApi&)> call, std::uint32_t limitMs) {
    auto made = std::make_shared<InetHandle>(0);
    auto job = std::make_shared<Job>();
    job->call = [made, call = std::move(call)](InternetApi& lib) { *made = call(lib); };
    job->discard = [made](InternetApi& lib) {
        if (*made != 0) lib.Close(*made);
    };
    return Await(job, limitMs) ? *made : 0;
}

InetHandle PumpedInternetApi::Open(std::string_view agent, const std::string& proxy) {
    return HandleCall([agent = std::string(agent), proxy](InternetApi& lib) { return lib.Open(agent, proxy); },
                      limits_.dataMs);
}

InetHandle PumpedInternetApi::OpenUrl(InetHandle session, const std::string& url) {
    return HandleCall([session, url](InternetApi& lib) { return lib.OpenUrl(session, url); },
                      limits_.connectMs + limits_.dataMs);
}

long PumpedInternetApi::HttpStatus(InetHandle url) {
    auto status = std::make_shared<long>(0);
    auto job = std::make_shared<Job>();
    job->call = [status, url](InternetApi& lib) { *status = lib.HttpStatus(url); };
    return Await(job, limits_.dataMs) ? *status : 0;
}

std::optional<std::uint64_t> PumpedInternetApi::AnnouncedLength(InetHandle url) {
    auto length = std::make_shared<std::optional<std::uint64_t>>();
    auto job = std::make_shared<Job>();
    job->call = [length, url](InternetApi& lib) { *length = lib.AnnouncedLength(url); };
    return Await(job, limits_.dataMs) ? *length : std::nullopt;
}

std::string PumpedInternetApi::RedirectTarget(InetHandle url) {
    auto target = std::make_shared<std::string>();
    auto job = std::make_shared<Job>();
    job->call = [target, url](InternetApi& lib) { *target = lib.RedirectTarget(url); };
    return Await(job, limits_.dataMs) ? *target : std::string();
}

InetHandle PumpedInternetApi::ConnectFtp(InetHandle session, const std::string& server, const std::string& user,
                                         const std::string& password, std::uint32_t flags) {
    // The worker's copy of the password is wiped as soon as the call has it.
    auto secret = std::make_shared<std::string>(password);
    return HandleCall(
        [session, server, user, secret, flags](InternetApi& lib) {
            const InetHandle h = lib.ConnectFtp(session, server, user, *secret, flags);
            std::fill(secret->begin(), secret->end(), '\0');
            return h;
        },
        limits_.connectMs + limits_.dataMs);
}

bool PumpedInternetApi::TakesName(InetHandle connection, const std::string& name) {
    if (IsAsciiName(name)) return true;
    // Asking the server may take a connection of its own.
    auto ok = std::make_shared<bool>(false);
    auto job = std::make_shared<Job>();
    job->call = [ok, connection, name](InternetApi& lib) { *ok = lib.TakesName(connection, name); };
    return Await(job, limits_.connectMs + limits_.dataMs) && *ok;
}

bool PumpedInternetApi::SetFtpFolder(InetHandle connection, const std::string& folder) {
    auto ok = std::make_shared<bool>(false);
    auto job = std::make_shared<Job>();
    job->call = [ok, connection, folder](InternetApi& lib) { *ok = lib.SetFtpFolder(connection, folder); };
    return Await(job, limits_.dataMs) && *ok;
}

InetHandle PumpedInternetApi::OpenFtpFile(InetHandle connection, const std::string& name, bool forWriting,
                                          int transferType) {
    return HandleCall(
        [connection, name, forWriting, transferType](InternetApi& lib) {
            return lib.OpenFtpFile(connection, name, forWriting, transferType);
        },
        limits_.dataMs);
}

InetHandle PumpedInternetApi::FindFirstFtpFile(InetHandle connection, const std::string& pattern, FtpEntry& found) {
    auto first = std::make_shared<FtpEntry>();
    const InetHandle search = HandleCall(
        [connection, pattern, first](InternetApi& lib) { return lib.FindFirstFtpFile(connection, pattern, *first); },
        limits_.dataMs);
    if (search != 0) found = *first;
    return search;
}

bool PumpedInternetApi::FindNextFtpFile(InetHandle search, FtpEntry& found) {
    struct Next {
        FtpEntry entry;
        bool ok = false;
    };
    auto next = std::make_shared<Next>();
    auto job = std::make_shared<Job>();
    job->call = [next, search](InternetApi& lib) { next->ok = lib.FindNextFtpFile(search, next->entry); };
    if (!Await(job, limits_.dataMs) || !next->ok) return false;
    found = next->entry;
    return true;
}

bool PumpedInternetApi::ReadData(InetHandle handle, char* buffer, std::size_t size, std::size_t& read) {
    read = 0;
    if (const auto it = ahead_.find(handle); it != ahead_.end()) {
        Ahead& a = it->second;
        read = std::min(size, a.bytes.size() - a.at);
        std::copy_n(a.bytes.data() + a.at, read, buffer);
        a.at += read;
        if (a.at == a.bytes.size()) ahead_.erase(it);
        return true;
    }
    struct Read {
        std::vector<char> bytes;
        std::size_t got = 0;
        bool ok = false;
    };
    auto r = std::make_shared<Read>();
    r->bytes.resize(std::max(size, kReadAhead));
    auto job = std::make_shared<Job>();
    job->call = [r, handle](InternetApi& lib) { r->ok = lib.ReadData(handle, r->bytes.data(), r->bytes.size(), r->got); };
    if (!Await(job, limits_.dataMs) || !r->ok) return false;
    const std::size_t got = std::min(r->got, r->bytes.size());
    read = std::min(got, size);
    std::copy_n(r->bytes.data(), read, buffer);
    if (got > read) ahead_[handle] = Ahead{std::string(r->bytes.data() + read, got - read), 0};
    return true;
}

bool PumpedInternetApi::WriteData(InetHandle handle, const char* data, std::size_t size, std::size_t& written) {
    struct Write {
        std::string bytes;
        std::size_t sent = 0;
        bool ok = false;
    };
    auto w = std::make_shared<Write>();
    w->bytes.assign(data, size);
    auto job = std::make_shared<Job>();
    job->call = [w, handle](InternetApi& lib) { w->ok = lib.WriteData(handle, w->bytes.data(), w->bytes.size(), w->sent); };
    written = 0;
    if (!Await(job, limits_.dataMs) || !w->ok) return false;
    written = w->sent;
    return true;
}

void PumpedInternetApi::Close(InetHandle handle) {
    if (handle == 0) return;
    ahead_.erase(handle);
    auto job = std::make_shared<Job>();
    job->call = [handle](InternetApi& lib) { lib.Close(handle); };
    job->alwaysRuns = true;
    // A close waits for a call still stuck on the handle (an aborted read);
    // the caller, done with the handle, leaves that wait to the worker.
    constexpr std::uint32_t kCloseWaitMs = 500;
    Await(job, std::min(kCloseWaitMs, limits_.dataMs), true);
}

}  // namespace tavrix
