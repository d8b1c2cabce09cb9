#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace tavrix {

// Writes one byte into each page of a block of fresh memory on threads of
// their own, ahead of the thread that fills the block. The first write to a
// page of fresh memory costs a page fault, on a virtual machine several
// microseconds each, and a table of 100,000 events spans 20,000 pages: the
// faults taken here are off the filling thread's path.
//
// The filler claims each range before it writes there (Claim): from then on
// no toucher writes below the range's end, and any page one was still
// touching there is done. What the touchers have not reached by then the
// filler faults in itself, so they never write the same byte.
class PageToucher {
public:
    static constexpr std::size_t kPageBytes = 4096;

    // No thread is started when `threads` is 0: each Claim then returns at once.
    PageToucher(char* block, std::size_t bytes, unsigned threads);
    ~PageToucher() { Stop(); }
    PageToucher(const PageToucher&) = delete;
    PageToucher& operator=(const PageToucher&) = delete;

    // The bytes [0, end) of the block are the caller's alone once it returns.
    void Claim(std::size_t end) {
        if (end > claimed_) ClaimBeyond(end);
    }
    // Ends the touching at once and waits for the threads; the block is then
    // the caller's alone. It must come before the block is freed or moved.
    void Stop();

    // The touchers a machine's cores leave room for beside the filler.
    static unsigned ThreadsForThisMachine();

private:
    static constexpr std::size_t kNoPage = static_cast<std::size_t>(-1);
    // A filler that has caught up takes this many pages more for itself, so
    // the touchers go on ahead rather than meet it page after page.
    static constexpr std::size_t kCatchUpPages = 16;

    struct Toucher {
        // The page it writes into, kNoPage between pages: the page it took
        // and this are set apart, so a filler that sees a page below its
        // claim here waits.
        std::atomic<std::size_t> page{kNoPage};
        std::thread thread;
    };

    void Touch(Toucher& self);
    void ClaimBeyond(std::size_t end);

    char* block_;
    std::size_t pages_;
    // The next page a toucher takes; a claim moves it past the claimed range.
    std::atomic<std::size_t> next_{0};
    std::size_t claimed_ = 0;  // the filler's own side: the bytes already claimed
    std::vector<std::unique_ptr<Toucher>> touchers_;
};

}  // namespace tavrix
