#pragma once
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tavrix {

// The text of one event field, in 16 bytes where a std::string takes 32. A
// table holds 51 of them per event and most field values are a few
// characters: a text of up to 15 bytes stands in the object itself, a longer
// one in one block of its own size (and a terminator) from the text pool. The
// text is bytes, as the data file stores them; it may hold any byte, NUL too.
//
// It reads as a std::string_view and converts to std::string, so code written
// for a std::string field reads it unchanged. It does not keep spare room: a
// field is written once and read many times, so each append that leaves the
// inline room takes a block of the new size.
class alignas(8) FieldText {
public:
    using size_type = std::size_t;
    using value_type = char;
    using const_iterator = const char*;
    static constexpr size_type npos = std::string_view::npos;
    static constexpr size_type kInlineCapacity = 15;

    FieldText() noexcept { SetInline(0); }
    FieldText(std::string_view text) { Init(text.data(), text.size()); }
    FieldText(const char* text) : FieldText(std::string_view(text)) {}
    FieldText(const std::string& text) : FieldText(std::string_view(text)) {}
    FieldText(const FieldText& other) { Init(other.data(), other.size()); }
    FieldText(FieldText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.SetInline(0);
    }
    ~FieldText() { Release(); }

    FieldText& operator=(const FieldText& other) { return assign(other.data(), other.size()); }
    FieldText& operator=(FieldText&& other) noexcept {
        if (this != &other) {
            Release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.SetInline(0);
        }
        return *this;
    }
    FieldText& operator=(std::string_view text) { return assign(text.data(), text.size()); }
    FieldText& operator=(const char* text) { return *this = std::string_view(text); }
    FieldText& operator=(const std::string& text) { return assign(text.data(), text.size()); }
    FieldText& operator=(char c) { return assign(&c, 1); }

    // The text may lie in this field's own bytes.
    FieldText& assign(const char* text, size_type n);
    FieldText& assign(std::string_view text) { return assign(text.data(), text.size()); }
    FieldText& assign(size_type count, char c) { return assign(std::string(count, c)); }
    FieldText& append(const char* text, size_type n);
    FieldText& append(std::string_view text) { return append(text.data(), text.size()); }
    FieldText& operator+=(std::string_view text) { return append(text); }
    FieldText& operator+=(const char* text) { return append(std::string_view(text)); }
    FieldText& operator+=(const std::string& text) { return append(std::string_view(text)); }
    FieldText& operator+=(const FieldText& text) { return append(std::string_view(text)); }
    FieldText& operator+=(char c) { return append(&c, 1); }
    void push_back(char c) { append(&c, 1); }
    void clear() noexcept {
        Release();
        SetInline(0);
    }

    size_type size() const noexcept { return OnHeap() ? HeapSize() : kInlineCapacity - Tag(); }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return OnHeap() ? HeapBlock() : bytes_; }
    char* data() noexcept { return OnHeap() ? HeapBlock() : bytes_; }
    const char* c_str() const noexcept { return data(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    char operator[](size_type i) const noexcept { return data()[i]; }
    char& operator[](size_type i) noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }

    // A load about to make many long texts, about `blocks` bytes of pooled
    // blocks (BlockBytes), says so: their memory is then readied ahead.
    static void ExpectLongTexts(size_type blocks);
    // The bytes of pooled block a text of `n` bytes takes: 0 for one that
    // stands inline or is too long for the pool.
    static size_type BlockBytes(size_type n) noexcept;

    operator std::string_view() const noexcept { return std::string_view(data(), size()); }
    operator std::string() const { return str(); }
    std::string str() const { return std::string(data(), size()); }
    std::string_view view() const noexcept { return *this; }

    size_type find(std::string_view text, size_type pos = 0) const noexcept { return view().find(text, pos); }
    size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
    size_type rfind(std::string_view text, size_type pos = npos) const noexcept { return view().rfind(text, pos); }
    size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
    size_type find_first_of(std::string_view chars, size_type pos = 0) const noexcept {
        return view().find_first_of(chars, pos);
    }
    size_type find_last_of(std::string_view chars, size_type pos = npos) const noexcept {
        return view().find_last_of(chars, pos);
    }
    // A copy, as std::string::substr gives; throws std::out_of_range past the end.
    std::string substr(size_type pos = 0, size_type n = npos) const { return str().substr(pos, n); }
    int compare(std::string_view text) const noexcept { return view().compare(text); }
    int compare(size_type pos, size_type n, std::string_view text) const { return view().compare(pos, n, text); }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }

    // Bytes compare as unsigned values, as std::string's do.
    friend bool operator==(const FieldText& a, const FieldText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const FieldText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const FieldText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const FieldText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const FieldText& a, const FieldText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const FieldText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const FieldText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const FieldText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    static constexpr unsigned char kHeapTag = 0x80;
    static constexpr size_type kMaxSize = (std::uint64_t(1) << 56) - 1;

    // Byte 15 tells the form: inline, it is 15 minus the size, so a text of 15
    // bytes ends in the 0 a terminator needs; on the heap it is kHeapTag, with
    // the block's address in the first bytes and the size in bytes 8 to 14.
    unsigned char Tag() const noexcept { return static_cast<unsigned char>(bytes_[kInlineCapacity]); }
    bool OnHeap() const noexcept { return Tag() == kHeapTag; }
    char* HeapBlock() const noexcept {
        char* block;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    size_type HeapSize() const noexcept {
        std::uint64_t word;
        std::memcpy(&word, bytes_ + 8, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            return size_type(word & kMaxSize);
        else
            return size_type(word >> 8);
    }
    void SetInline(size_type n) noexcept {
        bytes_[n] = '\0';
        bytes_[kInlineCapacity] = static_cast<char>(kInlineCapacity - n);
    }
    void SetHeap(char* block, size_type n) noexcept;
    void Release() noexcept {
        if (OnHeap()) FreeHeapBlock();
    }
    void FreeHeapBlock() noexcept;
    void Init(const char* text, size_type n);

    char bytes_[16];
};
static_assert(sizeof(FieldText) == 16);

std::string operator+(const FieldText& a, std::string_view b);
std::string operator+(const FieldText& a, const std::string& b);
std::string operator+(const FieldText& a, const char* b);
std::string operator+(const FieldText& a, const FieldText& b);
std::string operator+(const FieldText& a, char b);
std::string operator+(std::string_view a, const FieldText& b);
std::string operator+(const std::string& a, const FieldText& b);
std::string operator+(std::string&& a, const FieldText& b);
std::string operator+(const char* a, const FieldText& b);
std::string operator+(char a, const FieldText& b);

std::ostream& operator<<(std::ostream& out, const FieldText& text);

}  // namespace tavrix
