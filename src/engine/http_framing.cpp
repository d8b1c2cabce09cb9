/*
 * Parses an HTTP answer incrementally. HttpHead gathers bytes until the blank line that ends the
 * head, then splits the status line and headers. FramingOf reads those headers to decide how the
 * body's end will be known, and ChunkedBody decodes a chunked body byte by byte across any number
 * of feeds. A caller feeds HttpHead until it leaves More, hands the bytes after the head to the
 * framing FramingOf chose, and keeps feeding. Each state machine stops at its first error and then
 * ignores further input.
 */
#include "engine/http_framing.h"

#include <algorithm>
#include <cctype>

namespace tavrix {
namespace {

// Strips blanks and tabs at both ends and a CR at the end, so CRLF lines parse like LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Compares header names without regard to ASCII letter case.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::uint64_t> Decimal(std::string_view s) {
    // At most 18 digits keeps the value below 10^18, so n * 10 cannot overflow; a sign, blank or
    // any other non-digit rejects the text.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    return n;
}

// A size line's own limit; longer is no chunk framing.
constexpr std::size_t kMostLineBytes = 4096;

}  // namespace

HttpHead::State HttpHead::Feed(std::string_view bytes, std::string& rest) {
    if (state_ != State::More) return state_;
    // The blank line may straddle two feeds.
    const std::size_t from = text_.size() < 3 ? 0 : text_.size() - 3;
    text_.append(bytes);
    std::size_t end = std::string::npos;
    std::size_t after = 0;
    // Looks for the first LF followed by LF or CR LF; `end` keeps the head through that first LF,
    // and `after` points past the blank line.
    for (std::size_t i = from; i < text_.size(); ++i) {
        if (text_[i] != '\n') continue;
        if (i + 1 < text_.size() && text_[i + 1] == '\n') {
            end = i + 1;
            after = i + 2;
            break;
        }
        if (i + 2 < text_.size() && text_[i + 1] == '\r' && text_[i + 2] == '\n') {
            end = i + 1;
            after = i + 3;
            break;
        }
    }
    if (end == std::string::npos) {
        // With no terminator yet, the buffer can grow to kMostHeadBytes plus one feed before it is
        // dropped and its memory released.
        if (text_.size() > kMostHeadBytes) {
            state_ = State::TooLarge;
            text_.clear();
            text_.shrink_to_fit();
        }
        return state_;
    }
    // A terminator found past the limit still counts as too large, even when it arrived in this
    // feed.
    if (end > kMostHeadBytes) {
        state_ = State::TooLarge;
        return state_;
    }
    // Bytes past the blank line belong to the body and go out in `rest`; the head text ends just
    // after its last header's LF.
    rest.assign(text_, after);
    text_.resize(end);
    state_ = Parse() ? State::Done : State::Malformed;
    return state_;
}

// The first line must be a status line, and each later nonblank line must hold a colon, else the
// head is malformed; headers keep their order and any repeats.
bool HttpHead::Parse() {
    std::string_view all(text_);
    std::size_t at = 0;
    bool first = true;
    while (at < all.size()) {
        std::size_t nl = all.find('\n', at);
        if (nl == std::string_view::npos) nl = all.size();
        const std::string_view line = Trim(all.substr(at, nl - at));
        at = nl + 1;
        if (first) {
            first = false;
            // "HTTP/1.1 200 OK"
            if (line.substr(0, 5) != "HTTP/") return false;
            const auto blank = line.find(' ');
            if (blank == std::string_view::npos) return false;
            // Takes the three characters after the first blank: "HTTP/1.1 404 Not Found" gives
            // 404, while "HTTP/1.1 20" fails because only two characters remain.
            const std::string_view code = line.substr(blank + 1, 3);
            const auto number = Decimal(code);
            if (!number || code.size() != 3) return false;
            status_ = long(*number);
            continue;
        }
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        headers_.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
    }
    // False only when no line at all was read.
    return !first;
}

// Scans in order and the first match wins, so the later values of a repeated header are never
// returned.
std::optional<std::string> HttpHead::Header(std::string_view name) const {
    for (const auto& [key, value] : headers_)
        if (SameLetters(key, name)) return value;
    return std::nullopt;
}

std::optional<BodyFraming> FramingOf(const HttpHead& head) {
    const long status = head.status();
    // 1xx, 204 and 304 carry no body whatever their headers say.
    if ((status >= 100 && status < 200) || status == 204 || status == 304) return BodyFraming{BodyFraming::Kind::None};
    if (const auto coding = head.Header("Transfer-Encoding")) {
        std::string lower(*coding);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Chunked is the last coding or the body ends with the connection.
        const std::string_view v = Trim(lower);
        // Only the tail is checked: "gzip, chunked" is chunked, while "chunked, gzip" is read
        // until the close.
        if (v.size() >= 7 && v.substr(v.size() - 7) == "chunked") return BodyFraming{BodyFraming::Kind::Chunked};
        return BodyFraming{BodyFraming::Kind::UntilClose};
    }
    std::optional<std::uint64_t> length;
    if (const auto text = head.Header("Content-Length")) {
        // "5, 5" is one length said twice; anything else is no framing to trust.
        std::string_view rest(*text);
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto one = Decimal(Trim(rest.substr(0, comma)));
            // Every comma-separated part must be a decimal of the same value: "5, 5" gives 5,
            // while "5, 6" or "5, x" gives no framing.
            if (!one || (length && *length != *one)) return std::nullopt;
            length = one;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        // An empty Content-Length value gives no framing.
        if (!length) return std::nullopt;
        return BodyFraming{BodyFraming::Kind::Length, *length};
    }
    // With neither header, the body runs until the connection closes.
    return BodyFraming{BodyFraming::Kind::UntilClose};
}

// Size, Trailer and DataEnd gather a line up to LF, while Data copies up to left_ bytes at a time.
// Feeding stops at End or Broken, and bytes after End are left unread.
bool ChunkedBody::Feed(std::string_view bytes, std::string& data) {
    std::size_t i = 0;
    while (i < bytes.size() && state_ != State::Broken && state_ != State::End) {
        const char c = bytes[i];
        switch (state_) {
        case State::Size:
        case State::Trailer:
        case State::DataEnd:
            if (c != '\n') {
                // A line longer than kMostLineBytes without an LF breaks the framing instead of
                // growing without bound.
                if (line_.size() >= kMostLineBytes) {
                    state_ = State::Broken;
                    break;
                }
                line_ += c;
                ++i;
                break;
            }
            ++i;
            {
                const std::string_view line = Trim(line_);
                if (state_ == State::DataEnd) {
                    // The line after a chunk's data is empty.
                    state_ = line.empty() ? State::Size : State::Broken;
                } else if (state_ == State::Trailer) {
                    // Trailer lines are skipped unread until an empty one.
                    if (line.empty()) state_ = State::End;
                } else {
                    // Extensions after ';' are ignored, and at most 15 hex digits keeps n below
                    // 2^60; for example, "1a;x=y" gives 26.
                    const std::string_view size = Trim(line.substr(0, line.find(';')));
                    std::uint64_t n = 0;
                    bool ok = !size.empty() && size.size() <= 15;
                    for (char h : size) {
                        const int v = std::isxdigit(static_cast<unsigned char>(h))
                                          ? (std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                          : std::tolower(h) - 'a' + 10)
                                          : -1;
                        if (v < 0) ok = false;
                        // A bad digit marks the size bad, but the loop runs on, adding zero in its
                        // place.
                        n = n * 16 + std::uint64_t(v < 0 ? 0 : v);
                    }
                    if (!ok) {
                        state_ = State::Broken;
                    } else if (n == 0) {
                        // A zero size is the last chunk; trailer lines follow it.
                        state_ = State::Trailer;
                    } else {
                        left_ = n;
                        state_ = State::Data;
                    }
                }
            }
            line_.clear();
            break;
        case State::Data: {
            // Takes what is left of the chunk or of this feed, whichever is less; the rest of the
            // chunk comes in later feeds.
            const std::size_t take = std::size_t(std::min<std::uint64_t>(left_, bytes.size() - i));
            data.append(bytes.substr(i, take));
            i += take;
            left_ -= take;
            if (left_ == 0) state_ = State::DataEnd;
            break;
        }
        default:
            break;
        }
    }
    // Also true while the body is still incomplete; Ended tells whether it is complete.
    return state_ != State::Broken;
}

}  // namespace tavrix
