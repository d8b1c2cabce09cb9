// The load's helpers for fresh memory: the page touchers that run ahead of the
// table's filling, and the pool that gives the fields' long texts their blocks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/page_toucher.h"
#include "core/text_pool.h"

namespace tavrix {
namespace {

// The filler writes a byte that is never 0 into every byte it claimed; a
// toucher's write that came after it would leave a 0 behind.
std::size_t BytesLost(const char* block, std::size_t bytes) {
    std::size_t lost = 0;
    for (std::size_t i = 0; i < bytes; ++i) lost += block[i] != char(1 + i % 251);
    return lost;
}

void FillInSteps(PageToucher& toucher, char* block, std::size_t bytes, std::size_t step) {
    for (std::size_t at = 0; at < bytes; at += step) {
        const std::size_t end = std::min(bytes, at + step);
        toucher.Claim(end);
        for (std::size_t i = at; i < end; ++i) block[i] = char(1 + i % 251);
    }
}

TEST(PageToucher, NoTouchLandsOnBytesTheFillerClaimed) {
    constexpr std::size_t kBytes = std::size_t(2) << 20;
    // A record's size, a byte at a time, whole pages, and steps that cross pages.
    for (const std::size_t step : {std::size_t(1), std::size_t(824), std::size_t(4096), std::size_t(5000),
                                   std::size_t(70000)}) {
        for (const unsigned threads : {1u, 2u, 3u}) {
            for (int round = 0; round < 3; ++round) {
                auto block = std::make_unique<char[]>(kBytes);
                PageToucher toucher(block.get(), kBytes, threads);
                FillInSteps(toucher, block.get(), kBytes, step);
                toucher.Stop();
                EXPECT_EQ(BytesLost(block.get(), kBytes), 0u) << "step " << step << ", " << threads << " threads";
            }
        }
    }
}

TEST(PageToucher, AStoppedOrThreadlessToucherLeavesTheBlockToTheFiller) {
    constexpr std::size_t kBytes = std::size_t(256) << 10;
    for (const unsigned threads : {0u, 2u}) {
        auto block = std::make_unique<char[]>(kBytes);
        PageToucher toucher(block.get(), kBytes, threads);
        // Stopped before any claim: the claims return at once and nothing is touched after.
        toucher.Stop();
        FillInSteps(toucher, block.get(), kBytes, 4096);
        EXPECT_EQ(BytesLost(block.get(), kBytes), 0u) << threads << " threads";
    }
}

struct Live {
    char* block;
    std::size_t bytes;
    char mark;
};

bool Intact(const Live& b) {
    for (std::size_t i = 0; i < b.bytes; ++i)
        if (b.block[i] != b.mark) return false;
    return true;
}

// Allocates and frees blocks of sizes round each class edge, in a random
// order, and checks that no live block's bytes were touched by another's.
void Churn(TextPool& pool, unsigned seed, int steps) {
    const std::size_t sizes[] = {1, 2, 15, 16, 17, 31, 32, 33, 100, 255, 256, 257, 1000, 5000};
    std::mt19937 random(seed);
    std::vector<Live> live;
    for (int step = 0; step < steps; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const std::size_t at = random() % live.size();
            ASSERT_TRUE(Intact(live[at])) << live[at].bytes << " bytes";
            pool.Free(live[at].block, live[at].bytes);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        const std::size_t bytes = sizes[random() % std::size(sizes)];
        const char mark = char(1 + random() % 250);
        char* block = pool.Allocate(bytes);
        std::memset(block, mark, bytes);
        live.push_back({block, bytes, mark});
    }
    for (const Live& b : live) {
        EXPECT_TRUE(Intact(b)) << b.bytes << " bytes";
        pool.Free(b.block, b.bytes);
    }
}

TEST(TextPool, BlocksNeverOverlapWhateverTheOrderOfAllocationsAndFrees) {
    TextPool pool;
    Churn(pool, 7, 60000);
}

TEST(TextPool, BlocksOfAnExpectedChunkAreNotWrittenByItsTouchers) {
    TextPool pool;
    // Blocks are handed out while the touchers are still going through the chunk.
    pool.Expect(std::size_t(8) << 20, 2);
    Churn(pool, 11, 200000);
}

TEST(TextPool, ThreadsSharingOnePoolKeepTheirBlocksApart) {
    TextPool pool;
    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 4; ++seed) threads.emplace_back([&pool, seed] { Churn(pool, seed, 20000); });
    for (std::thread& t : threads) t.join();
}

TEST(TextPool, AFreedBlockServesTheNextTextOfItsClass) {
    TextPool pool;
    // 17 and 32 bytes share a class of 32; a block freed is not lost.
    char* first = pool.Allocate(17);
    char* other = pool.Allocate(17);
    pool.Free(first, 17);
    EXPECT_EQ(pool.Allocate(32), first);
    pool.Free(other, 17);
    EXPECT_EQ(pool.Allocate(20), other);
}

}  // namespace
}  // namespace tavrix
