#include "core/text_pool.h"

#include <cstdlib>
#include <new>
#include <thread>

namespace tavrix {

TextPool::Lock::Lock(std::atomic_flag& flag) : flag_(flag) {
    // Held for a few instructions: another thread waits its turn.
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

TextPool::~TextPool() {
    toucher_.reset();
    while (chunks_) {
        Chunk* previous = chunks_->previous;
        ::operator delete(chunks_);
        chunks_ = previous;
    }
}

char* TextPool::Allocate(std::size_t bytes) {
    const std::size_t size = PooledBytes(bytes);
    if (size == 0) return new char[bytes ? bytes : 1];
    const std::size_t sizeClass = size / kGrain - 1;
    const Lock lock(busy_);
    if (FreeBlock* block = free_[sizeClass]) {
        free_[sizeClass] = block->next;
        return reinterpret_cast<char*>(block);
    }
    if (std::size_t(end_ - next_) < size) {
        toucher_.reset();
        NewChunk(kChunkBytes);
    }
    char* block = next_;
    next_ += size;
    if (toucher_) toucher_->Claim(std::size_t(next_ - touched_));
    return block;
}

void TextPool::NewChunk(std::size_t bytes) {
    // The chunk's head links it to the one before; the blocks follow it.
    char* chunk = static_cast<char*>(::operator new(bytes));
    chunks_ = new (chunk) Chunk{chunks_};
    next_ = chunk + kGrain;
    end_ = chunk + bytes;
}

void TextPool::Expect(std::size_t bytes, unsigned threads) {
    if (bytes <= 4 * kChunkBytes || threads == 0) return;
    bytes = (bytes + kGrain - 1) / kGrain * kGrain + kGrain;
    const Lock lock(busy_);
    // Once in a process, for the load at its start: a reading dropped
    // halfway, again and again, would each time leave touched room unused.
    if (expected_) return;
    expected_ = true;
    toucher_.reset();
    NewChunk(bytes);
    // The head is written; the touchers start after it.
    touched_ = next_;
    toucher_ = std::make_unique<PageToucher>(touched_, std::size_t(end_ - touched_), threads);
}

void TextPool::Free(char* block, std::size_t bytes) noexcept {
    const std::size_t size = PooledBytes(bytes);
    if (size == 0) {
        delete[] block;
        return;
    }
    const std::size_t sizeClass = size / kGrain - 1;
    const Lock lock(busy_);
    auto* freed = new (block) FreeBlock{free_[sizeClass]};
    free_[sizeClass] = freed;
}

void TextPool::StopTouching() {
    const Lock lock(busy_);
    toucher_.reset();
}

TextPool& TextPool::ForFields() {
    static TextPool* pool = [] {
        // The pool itself is never destroyed, but its touchers end with the
        // program rather than run on, unjoined, through its exit.
        std::atexit([] { ForFields().StopTouching(); });
        return new TextPool;
    }();
    return *pool;
}

}  // namespace tavrix
