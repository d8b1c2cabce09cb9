#include "core/page_toucher.h"

#include <algorithm>
#include <limits>

namespace tavrix {

PageToucher::PageToucher(char* block, std::size_t bytes, unsigned threads)
    : block_(block), pages_((bytes + kPageBytes - 1) / kPageBytes) {
    for (unsigned i = 0; i < threads; ++i) {
        touchers_.push_back(std::make_unique<Toucher>());
        Toucher& t = *touchers_.back();
        t.thread = std::thread([this, &t] { Touch(t); });
    }
}

unsigned PageToucher::ThreadsForThisMachine() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 4 ? 2 : cores >= 2 ? 1 : 0;
}

void PageToucher::Touch(Toucher& self) {
    for (;;) {
        // Marked before taking: a page taken is never unmarked unwritten.
        self.page.store(0);
        const std::size_t page = next_.fetch_add(1);
        if (page >= pages_) break;
        self.page.store(page);
        // A write, not a read: a read of a fresh page maps a shared page of
        // zeros, and the filler's first write would fault again.
        static_cast<volatile char*>(block_)[page * kPageBytes] = 0;
        self.page.store(kNoPage);
    }
    self.page.store(kNoPage);
}

void PageToucher::ClaimBeyond(std::size_t end) {
    std::size_t wanted = std::min(pages_, (end + kPageBytes - 1) / kPageBytes);
    std::size_t next = next_.load();
    if (next <= wanted) {
        wanted = std::min(pages_, wanted + kCatchUpPages);
        while (next < wanted && !next_.compare_exchange_weak(next, wanted)) {}
    }
    // A toucher's page below the claim is one it took before; any it takes
    // from now on lies at or past the claim.
    for (const auto& t : touchers_) {
        for (int spins = 0;; ++spins) {
            const std::size_t page = t->page.load();
            if (page == kNoPage || page >= wanted) break;
            if (spins > 1000) std::this_thread::yield();
        }
    }
    claimed_ = std::max(end, wanted * kPageBytes);
}

void PageToucher::Stop() {
    next_.store(std::numeric_limits<std::size_t>::max() / 2);
    for (const auto& t : touchers_)
        if (t->thread.joinable()) t->thread.join();
}

}  // namespace tavrix
