/*
 * Tests three stages of reading an HTTP response. HttpHead takes the status line and headers in
 * pieces of any size, and FramingOf decides from the finished head how the body is delimited.
 * ChunkedBody then decodes a chunked body that is fed piece by piece in the same way. HttpHead is
 * fed until its state leaves More, and any bytes after the blank line in the last piece come back
 * through the rest string for the body reader. Inputs are cut at 1, 2, 3 and 7 bytes and whole, so
 * piece boundaries fall inside every token.
 */
#include "engine/http_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

TEST(HttpHead, TakesAHeadInAnyPiecesAndHandsOnTheBodysFirstBytes) {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\ncontent-LENGTH:  5 \r\n\r\nhello";
    // The piece sizes make the head end at different offsets within a piece, so the bytes handed
    // on through rest differ from case to case.
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), answer.size()}) {
        SCOPED_TRACE(piece);
        HttpHead head;
        std::string rest;
        for (std::size_t at = 0; at < answer.size() && head.state() == HttpHead::State::More; at += piece)
            head.Feed(std::string_view(answer).substr(at, piece), rest);
        ASSERT_EQ(head.state(), HttpHead::State::Done);
        EXPECT_EQ(head.status(), 200);
        // The header lookup ignores case and trims spaces: "content-LENGTH:  5 " answers "5".
        EXPECT_EQ(head.Header("Content-Length"), "5");
        EXPECT_EQ(head.Header("X-None"), std::nullopt);
        // What came after the blank line in the piece that ended the head is the body's.
        const std::size_t bodyStart = answer.find("hello");
        // This is the end of the piece that holds the head's last byte, because feeding stops
        // there. The head is 66 bytes, so with pieces of 7, (65 / 7 + 1) * 7 = 70 and rest is
        // "hell". With pieces of 1 or 2, the piece ends at 66 and rest is empty.
        const std::size_t fedTo = ((bodyStart - 1) / piece + 1) * piece;
        EXPECT_EQ(rest, answer.substr(bodyStart, std::min(fedTo, answer.size()) - bodyStart));
    }
}

TEST(HttpHead, AHeadWithoutEndOrOutOfShapeIsRefused) {
    HttpHead endless;
    std::string rest;
    const std::string line = "X-More: " + std::string(1000, 'x') + "\r\n";
    endless.Feed("HTTP/1.1 200 OK\r\n", rest);
    // The 100 lines add about 101000 bytes with no blank line, and the head must give up as
    // TooLarge before they run out, not wait forever.
    for (int i = 0; i < 100 && endless.state() == HttpHead::State::More; ++i) endless.Feed(line, rest);
    EXPECT_EQ(endless.state(), HttpHead::State::TooLarge);

    // A status line that is not HTTP, a status that is not a number, and a header line with no
    // colon are each refused within one Feed.
    for (const char* bad : {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 2x0 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nno colon\r\n\r\n"}) {
        SCOPED_TRACE(bad);
        HttpHead head;
        EXPECT_EQ(head.Feed(bad, rest), HttpHead::State::Malformed);
    }
}

TEST(HttpFraming, ByTheHead) {
    struct Case {
        const char* head;
        std::optional<BodyFraming::Kind> kind;  // none: no framing to trust
        std::uint64_t length;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", BodyFraming::Kind::Length, 42},
        {"HTTP/1.1 200 OK\r\nContent-Length: 42, 42\r\n\r\n", BodyFraming::Kind::Length, 42},
        {"HTTP/1.1 200 OK\r\nContent-Length: 42, 43\r\n\r\n", std::nullopt, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", std::nullopt, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 42\r\n\r\n", BodyFraming::Kind::Chunked, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", BodyFraming::Kind::Chunked, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", BodyFraming::Kind::UntilClose, 0},
        {"HTTP/1.1 200 OK\r\n\r\n", BodyFraming::Kind::UntilClose, 0},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 42\r\n\r\n", BodyFraming::Kind::None, 0},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", BodyFraming::Kind::None, 0},
    };
    // Equal repeated Content-Length values merge, while differing or negative ones leave no
    // framing to trust. A chunked last coding, matched without regard to case, wins over
    // Content-Length, and other codings read until the connection closes. A 204 or 304 has no
    // body, even with a length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        HttpHead head;
        std::string rest;
        ASSERT_EQ(head.Feed(c.head, rest), HttpHead::State::Done);
        const std::optional<BodyFraming> framing = FramingOf(head);
        ASSERT_EQ(framing.has_value(), c.kind.has_value());
        if (!framing) continue;
        EXPECT_EQ(framing->kind, *c.kind);
        EXPECT_EQ(framing->length, c.length);
    }
}

TEST(ChunkedBody, EndsOnlyAfterItsLastChunkInAnyPieces) {
    // The body has an extension after ";" on the first size line, the hex size 1A for the 26
    // letters, and a trailer line after the 0 chunk, all of which must be read past.
    const std::string encoded = "5;name=x\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: t\r\n\r\n";
    for (std::size_t piece : {std::size_t(1), std::size_t(3), encoded.size()}) {
        SCOPED_TRACE(piece);
        ChunkedBody body;
        std::string data;
        for (std::size_t at = 0; at < encoded.size(); at += piece) {
            // This is checked before every piece, so Ended must stay false until the final blank
            // line after the trailer has arrived.
            EXPECT_FALSE(body.Ended()) << at;
            ASSERT_TRUE(body.Feed(std::string_view(encoded).substr(at, piece), data));
        }
        EXPECT_TRUE(body.Ended());
        EXPECT_EQ(data, "helloabcdefghijklmnopqrstuvwxyz");
    }
    // Cut anywhere before the end: not ended.
    for (std::size_t cut = 0; cut < encoded.size(); ++cut) {
        ChunkedBody body;
        std::string data;
        // The result of Feed is not checked here, because every prefix of a well-formed body is
        // valid so far.
        body.Feed(std::string_view(encoded).substr(0, cut), data);
        EXPECT_FALSE(body.Ended()) << cut;
    }
}

TEST(ChunkedBody, BrokenFramingIsSaid) {
    // The cases are a size that is not hex, data longer than its size before the CRLF, an empty
    // size line, and a space inside the size. Each must fail Feed and never count as ended.
    for (const char* bad : {"zz\r\nhello\r\n", "5\r\nhelloXX\r\n", "\r\n", "5 5\r\nhello\r\n"}) {
        SCOPED_TRACE(bad);
        ChunkedBody body;
        std::string data;
        EXPECT_FALSE(body.Feed(bad, data));
        EXPECT_FALSE(body.Ended());
    }
}

}  // namespace
}  // namespace tavrix
