#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

#include "core/page_toucher.h"

namespace tavrix {

// Blocks for the long texts of event fields. A table of 100,000 events holds
// about half a million of them, a few dozen bytes each: taken one by one from
// the system heap they cost more at a load than reading the file. Here a block
// comes from a free list of its size class or the end of a large chunk, and a
// freed block goes back to its list for the next text of that size; what a
// replaced table frees, the next load takes again. Chunks are never given back.
// Blocks above kLargestPooled bytes come from the system heap.
class TextPool {
public:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargestPooled = 256;
    static constexpr std::size_t kChunkBytes = std::size_t(256) << 10;

    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    // Gives the chunks back: only a pool none of whose blocks is still in use
    // may go.
    ~TextPool();

    // The pooled bytes a block of `bytes` takes; 0 for one the system heap gives.
    static constexpr std::size_t PooledBytes(std::size_t bytes) {
        return bytes == 0 || bytes > kLargestPooled ? 0 : (bytes + kGrain - 1) / kGrain * kGrain;
    }

    // A block of at least `bytes` (1 or more), aligned for any character data.
    char* Allocate(std::size_t bytes);
    // `bytes` as the block was asked for.
    void Free(char* block, std::size_t bytes) noexcept;
    // Room for about `bytes` of blocks more, in one chunk whose pages
    // `threads` touchers fault in ahead of the blocks handed out: for the
    // load at a program's start, which can tell how much long text it brings.
    // Nothing for a few chunks' worth or less, nor after the first time.
    void Expect(std::size_t bytes, unsigned threads);
    // Ends the touching of an expected chunk and waits for its threads.
    void StopTouching();

    // The one the event fields use; it lives to the process's end, as fields
    // in static objects may.
    static TextPool& ForFields();

private:
    static constexpr std::size_t kClasses = kLargestPooled / kGrain;
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* previous;
    };
    class Lock {
    public:
        explicit Lock(std::atomic_flag& flag);
        ~Lock() { flag_.clear(std::memory_order_release); }

    private:
        std::atomic_flag& flag_;
    };

    void NewChunk(std::size_t bytes);

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    FreeBlock* free_[kClasses] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
    Chunk* chunks_ = nullptr;
    // The chunk of the last Expect, while its touchers run.
    char* touched_ = nullptr;
    bool expected_ = false;
    std::unique_ptr<PageToucher> toucher_;
};

}  // namespace tavrix
