/*
 * Implements the out-of-line parts of FieldText: building, replacing and extending its text, and
 * joining it with other strings. A text of up to kInlineCapacity bytes stays in the object's own
 * bytes. A longer one gets a block of exactly n + 1 bytes from the field text pool, or from plain
 * new[] under the address sanitizer. Init, assign and append pick the form by the resulting size.
 * Every operator+ builds a fresh std::string through Joined, which reserves the combined size
 * once.
 */
#include "core/field_text.h"

#include "core/text_pool.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace tavrix {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer watches each block only when it has one of its own.
char* TakeBlock(std::size_t bytes) { return new char[bytes]; }
void GiveBack(char* block, std::size_t) noexcept { delete[] block; }
void Expect(std::size_t) {}
#else
char* TakeBlock(std::size_t bytes) { return TextPool::ForFields().Allocate(bytes); }
void GiveBack(char* block, std::size_t bytes) noexcept { TextPool::ForFields().Free(block, bytes); }
// The pool has a few thousand pages to touch where the table has tens of
// thousands: one toucher keeps ahead.
void Expect(std::size_t bytes) {
    TextPool::ForFields().Expect(bytes, std::min(1u, PageToucher::ThreadsForThisMachine()));
}
#endif

char* NewBlock(std::size_t n) {
    // The extra byte holds the terminator so c_str works for heap texts; FreeHeapBlock gives back
    // the same n + 1.
    char* block = TakeBlock(n + 1);
    block[n] = '\0';
    return block;
}

void CopyBytes(char* to, const char* from, std::size_t n) noexcept {
    if (n) std::memmove(to, from, n);  // a text of none may come with no address
}

}  // namespace

void FieldText::ExpectLongTexts(size_type blocks) { Expect(blocks); }

FieldText::size_type FieldText::BlockBytes(size_type n) noexcept {
    // The terminator counts toward the block: a 15-byte text gives 0, a 16-byte one the pool's
    // size for 17 bytes.
    return n <= kInlineCapacity ? 0 : TextPool::PooledBytes(n + 1);
}

void FieldText::FreeHeapBlock() noexcept { GiveBack(HeapBlock(), HeapSize() + 1); }

void FieldText::SetHeap(char* block, size_type n) noexcept {
    std::memcpy(bytes_, &block, sizeof block);
    std::uint64_t word;
    // On a little-endian machine the tag fills the word's top byte, which lands at byte 15: a
    // 20-byte text stores 20 in bytes 8 to 14 and 0x80 in byte 15, which is what OnHeap checks.
    if constexpr (std::endian::native == std::endian::little)
        word = std::uint64_t(n) | (std::uint64_t(kHeapTag) << 56);
    else
        word = (std::uint64_t(n) << 8) | kHeapTag;
    std::memcpy(bytes_ + 8, &word, sizeof word);
}

void FieldText::Init(const char* text, size_type n) {
    if (n <= kInlineCapacity) {
        CopyBytes(bytes_, text, n);
        SetInline(n);
        return;
    }
    if (n > kMaxSize) throw std::length_error("FieldText: text too long");
    char* block = NewBlock(n);
    CopyBytes(block, text, n);
    SetHeap(block, n);
}

FieldText& FieldText::assign(const char* text, size_type n) {
    // An equal-size heap text is overwritten in place, and memmove keeps this right even when text
    // points into that same block.
    if (OnHeap() && n == HeapSize()) {
        CopyBytes(HeapBlock(), text, n);
        return *this;
    }
    if (n <= kInlineCapacity) {
        // The inline bytes overlay the block's address, so the text is
        // taken aside before the block goes.
        char held[kInlineCapacity];
        CopyBytes(held, text, n);
        Release();
        CopyBytes(bytes_, held, n);
        SetInline(n);
        return *this;
    }
    if (n > kMaxSize) throw std::length_error("FieldText: text too long");
    char* block = NewBlock(n);
    CopyBytes(block, text, n);
    Release();
    SetHeap(block, n);
    return *this;
}

FieldText& FieldText::append(const char* text, size_type n) {
    const size_type old = size();
    // Written as a subtraction so that old + n cannot wrap before the size check.
    if (n > kMaxSize - old) throw std::length_error("FieldText: text too long");
    const size_type total = old + n;
    if (total <= kInlineCapacity) {
        CopyBytes(bytes_ + old, text, n);
        SetInline(total);
        return *this;
    }
    char* block = NewBlock(total);
    // The old text is copied out before Release, since data() still points into the storage that
    // is about to be freed or overlaid.
    CopyBytes(block, data(), old);
    CopyBytes(block + old, text, n);
    Release();
    SetHeap(block, total);
    return *this;
}

namespace {

std::string Joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

}  // namespace

std::string operator+(const FieldText& a, std::string_view b) { return Joined(a, b); }
std::string operator+(const FieldText& a, const std::string& b) { return Joined(a, b); }
std::string operator+(const FieldText& a, const char* b) { return Joined(a, b); }
std::string operator+(const FieldText& a, const FieldText& b) { return Joined(a, b); }
std::string operator+(const FieldText& a, char b) { return Joined(a, std::string_view(&b, 1)); }
std::string operator+(std::string_view a, const FieldText& b) { return Joined(a, b); }
std::string operator+(const std::string& a, const FieldText& b) { return Joined(a, b); }
// The moved-in string's own storage takes the appended text, which avoids a new allocation when it
// has room.
std::string operator+(std::string&& a, const FieldText& b) { return std::move(a.append(b.view())); }
std::string operator+(const char* a, const FieldText& b) { return Joined(a, b); }
std::string operator+(char a, const FieldText& b) { return Joined(std::string_view(&a, 1), b); }

std::ostream& operator<<(std::ostream& out, const FieldText& text) { return out << text.view(); }

}  // namespace tavrix
