#pragma once
// An HTTP answer as it arrives on a connection: its head, bounded in size,
// and then its body by the framing the head gives, so that a body counts as
// whole only when that framing says it ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrix {

// A server that sends headers without end must not hold memory without end.
inline constexpr std::size_t kMostHeadBytes = 64 * 1024;

class HttpHead {
public:
    enum class State { More, Done, TooLarge, Malformed };
    // Takes bytes of the connection; once Done, what came after the head is in
    // `rest` (the body's first bytes).
    State Feed(std::string_view bytes, std::string& rest);
    State state() const { return state_; }
    long status() const { return status_; }
    // The first header of that name (any letter case), its value trimmed.
    std::optional<std::string> Header(std::string_view name) const;

private:
    bool Parse();
    std::string text_;
    State state_ = State::More;
    long status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
};

// How the body's end is known.
struct BodyFraming {
    enum class Kind { None, Length, Chunked, UntilClose };
    Kind kind = Kind::UntilClose;
    std::uint64_t length = 0;  // Kind::Length
};
// By the answer to a GET: no body for 1xx, 204 and 304; chunked before a
// length; none when a length is given twice unalike or is no number.
std::optional<BodyFraming> FramingOf(const HttpHead& head);

// The data of a chunked body, piece by piece as its bytes come.
class ChunkedBody {
public:
    // Appends the data in `bytes` to `data`; false when the framing is broken.
    bool Feed(std::string_view bytes, std::string& data);
    // The last (empty) chunk and its closing line came.
    bool Ended() const { return state_ == State::End; }

private:
    enum class State { Size, Data, DataEnd, Trailer, End, Broken };
    State state_ = State::Size;
    std::uint64_t left_ = 0;
    std::string line_;
};

}  // namespace tavrix
