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
    // False when the call came back first (its result stands).
    bool GiveUp() {
        int expected = kRunning;
        return state.compare_exchange_strong(expected, kGivenUp);
    }
};

// Threads that wait for calls. One more is started whenever every one is busy
// (a call nested in another's pumping, or one still stuck in a silent server),
// and one that has had nothing to do for a minute ends.
class PumpedInternetApi::Workers : public std::enable_shared_from_this<Workers> {
public:
    // False when no thread could be had; the caller then makes the call itself.
    bool Submit(std::shared_ptr<Job> job) {
        std::lock_guard<std::mutex> lock(m_);
        queue_.push_back(std::move(job));
        if (queue_.size() <= idle_) {
            cv_.notify_one();
            return true;
        }
        try {
            std::thread([self = shared_from_this()] { self->Serve(); }).detach();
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
            cv_.wait_for(lock, std::chrono::minutes(1), [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            std::shared_ptr<Job> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job->Run();
            job.reset();
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::size_t idle_ = 0;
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

bool PumpedInternetApi::Await(const std::shared_ptr<Job>& job, std::uint32_t limitMs) {
    job->wake = wake_;
    job->library = library_;
    if (!workers_->Submit(job)) job->Run();
    const auto steadyStart = std::chrono::steady_clock::now();
    const Clock* clock = core_.svc.clock;
    const std::uint64_t start = clock ? clock->TickMs() : 0;
    auto elapsedMs = [&]() -> std::uint64_t {
        if (clock) return clock->TickMs() - start;
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - steadyStart)
                                 .count());
    };
    for (;;) {
        if (job->Done()) return true;
        const std::uint64_t elapsed = elapsedMs();
        if (core_.gExiting || elapsed >= limitMs) return !job->GiveUp();
        const std::uint64_t left = limitMs - elapsed;
        if (MessagePump* pump = core_.svc.pump) {
            pump->PumpPending();
            if (job->Done()) return true;
            pump->WaitForMessageOrTimeout(left);
        } else {
            std::unique_lock<std::mutex> lock(job->m);
            job->cv.wait_for(lock, std::chrono::milliseconds(left), [&] { return job->Done(); });
        }
    }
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

InetHandle PumpedInternetApi::FindFirstFtpFile(InetHandle connection, const std::string& pattern, std::string& name) {
    auto found = std::make_shared<std::string>();
    const InetHandle search = HandleCall(
        [connection, pattern, found](InternetApi& lib) { return lib.FindFirstFtpFile(connection, pattern, *found); },
        limits_.dataMs);
    if (search != 0) name = *found;
    return search;
}

bool PumpedInternetApi::FindNextFtpFile(InetHandle search, std::string& name) {
    struct Next {
        std::string name;
        bool ok = false;
    };
    auto next = std::make_shared<Next>();
    auto job = std::make_shared<Job>();
    job->call = [next, search](InternetApi& lib) { next->ok = lib.FindNextFtpFile(search, next->name); };
    if (!Await(job, limits_.dataMs) || !next->ok) return false;
    name = next->name;
    return true;
}

bool PumpedInternetApi::ReadData(InetHandle handle, char* buffer, std::size_t size, std::size_t& read) {
    struct Read {
        std::vector<char> bytes;
        std::size_t got = 0;
        bool ok = false;
    };
    auto r = std::make_shared<Read>();
    r->bytes.resize(size);
    auto job = std::make_shared<Job>();
    job->call = [r, handle](InternetApi& lib) { r->ok = lib.ReadData(handle, r->bytes.data(), r->bytes.size(), r->got); };
    read = 0;
    if (!Await(job, limits_.dataMs) || !r->ok) return false;
    read = std::min(r->got, size);
    std::copy_n(r->bytes.data(), read, buffer);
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
    auto job = std::make_shared<Job>();
    job->call = [handle](InternetApi& lib) { lib.Close(handle); };
    Await(job, limits_.dataMs);
}

}  // namespace tavrix
