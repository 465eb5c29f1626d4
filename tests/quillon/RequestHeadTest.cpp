// The check of a request head as it comes in, before the HTTP library reads
// it: with small limits, so that every edge is a few bytes away.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon/ChunkSizes.h"
#include "quillon/RequestHead.h"

namespace Quillon {
namespace {

using Verdict = HeadCheck::Verdict;

// kBytes bounds the head with its empty line, kFields the fields and kBody the announced body
// length. Tests that are not about the head's size pass 1024 in place of kBytes, so that the size
// limit does not decide their cases.
constexpr size_t kBytes = 64, kFields = 4, kBody = 100;

HeadCheck Check(const std::string& bytes) { return CheckRequestHead(bytes, kBytes, kFields, kBody); }

// The length of a complete head runs from the first byte through the empty line: 17 + 9 + 2 = 28
// for the whole head here. Empty lines ahead of the request line count too (3 + 17 + 2 = 22), a
// body behind the head does not. A head without its end is incomplete up to and including 64
// bytes. Past that the status tells what was too long: 414 when the request line itself has not
// ended, 431 otherwise.
TEST(RequestHeadTest, AHeadIsCompleteUpToItsEmptyLineAndWithinItsLimit) {
  const std::string line = "GET /a HTTP/1.1\r\n";
  const std::string fields = "Host: h\r\n";
  // Padded with one more field to `size` bytes, blank line included.
  auto sized = [&](size_t size) {
    // `start` is 17 + 9 + 2 = 28 bytes and the ending is 4, so sized(64) pads with 32 letters. A
    // size below 32 would make the unsigned subtraction wrap.
    const std::string start = line + fields + "X:";
    return start + std::string(size - start.size() - 4, 'x') + "\r\n\r\n";
  };
  const struct {
    const char* what;
    std::string bytes;
    Verdict verdict;
    size_t length;  // kComplete
    int status;     // kRefused
  } cases[] = {
      {"nothing yet", "", Verdict::kIncomplete, 0, 0},
      {"a line without its end", "GET /a HT", Verdict::kIncomplete, 0, 0},
      {"no empty line yet", line + fields, Verdict::kIncomplete, 0, 0},
      {"a whole head", line + fields + "\r\n", Verdict::kComplete, 28, 0},
      {"a body after it", line + "Content-Length: 3\r\n\r\nabc", Verdict::kComplete, 38, 0},
      {"lines ended by LF alone", "GET /a HTTP/1.0\nHost: h\n\n", Verdict::kComplete, 25, 0},
      {"empty lines before the request line", "\r\n\n" + line + "\r\n", Verdict::kComplete, 22, 0},
      {"exactly the limit", sized(kBytes) + "body", Verdict::kComplete, kBytes, 0},
      {"a byte over, and more to come", sized(kBytes + 1), Verdict::kRefused, 0, 431},
      {"a byte over, not all come yet", sized(kBytes + 1).substr(0, kBytes + 1), Verdict::kRefused, 0, 431},
      {"the limit and no end", sized(kBytes + 10).substr(0, kBytes), Verdict::kIncomplete, 0, 0},
      {"a request line past the limit", "GET /" + std::string(kBytes, 'a'), Verdict::kRefused, 0, 414},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HeadCheck check = Check(c.bytes);
    EXPECT_EQ(check.verdict, c.verdict) << check.why;
    // Length and status are compared just for the verdict they belong to; the table's zeros
    // elsewhere are placeholders.
    if (c.verdict == Verdict::kComplete) EXPECT_EQ(check.length, c.length);
    if (c.verdict == Verdict::kRefused) {
      EXPECT_EQ(check.status, c.status);
      // The 64 in this text is kBytes written out, so the two have to change together.
      EXPECT_NE(check.why.find("larger than 64 bytes"), std::string::npos) << check.why;
    }
  }
}

// The statuses part the reasons: 400 for a head that is malformed or can be read in two ways, 413
// for a length over kBody, 431 for too many fields, 501 for any coding but a single chunked.
// Repeated lengths pass when their values agree, as 0005 and 5 do. A number too big for 64 bits is
// still a length over the limit, hence 413 and not 400. The NUL case gives its size of 8, since a
// string made from the bare literal would stop at the NUL.
TEST(RequestHeadTest, HeadsTheLibraryCouldMisreadAreRefused) {
  const struct {
    const char* what;
    std::string head;  // without the request line and the empty line
    Verdict verdict;
    int status;
  } cases[] = {
      {"plain fields", "Host: h\r\nCookie: a=1\r\n", Verdict::kComplete, 0},
      {"values with spaces, tabs and UTF-8", "X: a b\t\xC3\xA9\r\n", Verdict::kComplete, 0},
      {"a name with a space before the colon", "Host : h\r\n", Verdict::kRefused, 400},
      {"a line without a colon", "Host\r\n", Verdict::kRefused, 400},
      {"an empty name", ": h\r\n", Verdict::kRefused, 400},
      {"a folded field", "X: a\r\n b\r\n", Verdict::kRefused, 400},
      {"a lone carriage return", "X: a\rb\r\n", Verdict::kRefused, 400},
      {"a NUL", std::string("X: a\0b\r\n", 8), Verdict::kRefused, 400},
      {"two hosts", "Host: h\r\nhost: h\r\n", Verdict::kRefused, 400},
      // The library reads the first alone.
      {"two cookie fields", "Cookie: a=1\r\ncookie: b=2\r\n", Verdict::kRefused, 400},
      {"a length", "Content-Length: 100\r\n", Verdict::kComplete, 0},
      {"a length with leading zeros, twice", "Content-Length: 0005\r\ncontent-length: 5\r\n",
       Verdict::kComplete, 0},
      {"two lengths", "Content-Length: 5\r\nContent-Length: 6\r\n", Verdict::kRefused, 400},
      {"a list of lengths", "Content-Length: 5, 5\r\n", Verdict::kRefused, 400},
      {"a negative length", "Content-Length: -1\r\n", Verdict::kRefused, 400},
      {"an empty length", "Content-Length:\r\n", Verdict::kRefused, 400},
      {"a length over the limit", "Content-Length: 101\r\n", Verdict::kRefused, 413},
      {"a length past 64 bits", "Content-Length: 99999999999999999999\r\n", Verdict::kRefused, 413},
      {"chunks", "Transfer-Encoding: Chunked\r\n", Verdict::kComplete, 0},
      {"another coding", "Transfer-Encoding: gzip, chunked\r\n", Verdict::kRefused, 501},
      {"chunks twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", Verdict::kRefused,
       501},
      {"a length and chunks", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", Verdict::kRefused, 400},
      // Spaces before a value are no part of it; the library reads those
      // after it as part of it.
      {"spaces before a length and chunks", "Content-Length:\t 5\r\n", Verdict::kComplete, 0},
      {"a space after a length", "Content-Length: 5 \r\n", Verdict::kRefused, 400},
      {"a space after chunks", "Transfer-Encoding: chunked \r\n", Verdict::kRefused, 400},
      {"a tab after chunks", "Transfer-Encoding:  chunked\t\r\n", Verdict::kRefused, 400},
      {"the most fields and cookies", "A:\r\nCookie: a=1; b=2, c\r\n", Verdict::kComplete, 0},
      {"a cookie too many", "A:\r\nCookie: a=1; b=2; c; d\r\n", Verdict::kRefused, 431},
      {"a field too many", "A:\r\nB:\r\nC:\r\nD:\r\nE:\r\n", Verdict::kRefused, 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A complete verdict speaks of the head alone: a Content-Length of 100 passes although no body
    // byte follows.
    const HeadCheck check = CheckRequestHead("POST /a HTTP/1.1\r\n" + c.head + "\r\n", 1024, kFields, kBody);
    EXPECT_EQ(check.verdict, c.verdict) << check.why;
    EXPECT_EQ(check.status, c.status) << check.why;
    if (c.verdict == Verdict::kRefused) EXPECT_FALSE(check.why.empty());
  }
  // A passing head tells how many it counted, for its trailer to count on.
  EXPECT_EQ(CheckRequestHead("POST /a HTTP/1.1\r\nA:\r\nCookie: a=1; b\r\n\r\n", 1024, kFields, kBody).fields,
            3u);
}

// A trailer field is refused with 400 if the head already has its name, in whatever case (x-sum
// against X-Sum), or if it is one that bears on the body's length, its coding, the sender or the
// origin, even when the head lacks it. The trailer may repeat a name of its own, as X-Digest does.
TEST(RequestHeadTest, ATrailerSaysNothingMoreOfTheRequestAndKeepsWithinTheFieldsLeft) {
  const std::vector<HeadField> head = {{"Host", "h"}, {"X-Sum", "1"}};
  const struct {
    const char* what;
    std::vector<HeadField> trailer;
    // Given apart from `head`, which always holds two fields, so that the count can be set to any
    // edge. With a limit of 4, 2 + 2 passes, 4 + 1 is refused, and 5 is refused even with an empty
    // trailer.
    size_t headFields;
    int status;  // 0: it passes
  } cases[] = {
      {"none", {}, kFields, 0},
      {"fields of its own", {{"X-Digest", "a b\t\xC3\xA9"}, {"X-Digest", ""}}, kFields - 2, 0},
      {"a field past those left", {{"X-Digest", "a"}}, kFields, 431},
      {"a head past the limit already", {}, kFields + 1, 431},
      {"a field of the head", {{"x-sum", "1"}}, 0, 400},
      {"a body length", {{"Content-Length", "3"}}, 0, 400},
      {"a coding", {{"transfer-encoding", "chunked"}}, 0, 400},
      {"who sends it", {{"COOKIE", "a=1"}}, 0, 400},
      {"where it comes from", {{"Sec-Fetch-Site", "cross-site"}}, 0, 400},
      {"an empty name", {{"", "1"}}, 0, 400},
      {"a name with a space", {{"X A", "1"}}, 0, 400},
      {"a control character", {{"X-A", "1\x7f"}}, 0, 400},
      {"a NUL", {{"X-A", std::string_view("1\0", 2)}}, 0, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HeadCheck check = CheckTrailer(c.trailer, head, c.headFields, kFields);
    EXPECT_EQ(check.verdict, c.status == 0 ? Verdict::kComplete : Verdict::kRefused) << check.why;
    EXPECT_EQ(check.status, c.status) << check.why;
    if (c.status != 0) EXPECT_FALSE(check.why.empty());
  }
}

// Exactly one space stands between the parts, and none after the version. A version in the right
// form but other than 1.0 or 1.1 gets 505; one that is not in that form, such as the lower-case
// http/1.1, gets 400. Bytes above ASCII pass in the target, while the control character 0x7f does
// not.
TEST(RequestHeadTest, TheRequestLineIsAMethodATargetAndAVersion) {
  const struct {
    std::string line;
    int status;  // 0: it passes
  } cases[] = {
      {"GET /a?b=c HTTP/1.1", 0},   {"POST /a HTTP/1.0", 0},
      {"M-SEARCH * HTTP/1.1", 0},   {"GET /\xC3\xA9 HTTP/1.1", 0},
      {"GET /a b HTTP/1.1", 400},   {"GET  /a HTTP/1.1", 400},
      {"GET /a HTTP/1.1 ", 400},    {"GET /a", 400},
      {"GET /a http/1.1", 400},     {"G(T /a HTTP/1.1", 400},
      {"GET /a\x7f HTTP/1.1", 400}, {"GARBAGE", 400},
      {"GET /a HTTP/2.0", 505},     {"GET /a HTTP/0.9", 505},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The head holds no field at all, not even Host, so the verdict rests on the request line
    // alone.
    const HeadCheck check = CheckRequestHead(c.line + "\r\n\r\n", 1024, kFields, kBody);
    EXPECT_EQ(check.verdict, c.status == 0 ? Verdict::kComplete : Verdict::kRefused) << check.why;
    EXPECT_EQ(check.status, c.status) << check.why;
  }
}

}  // namespace
}  // namespace Quillon

// A chunked body's sizes are followed as its bytes come, in any pieces: the
// data they announce, and whether the body can still be followed. Bytes
// that went by unseen are followed inside a chunk's data alone.
TEST(RequestHeadTest, AChunkedBodysSizesAreFollowedAsItsBytesCome) {
  // The count stops here instead of wrapping: 1 + ffffffffffffffff would come round to 0 in 64
  // bits, and an enormous body would look empty.
  constexpr uint64_t kLargest = ~uint64_t(0);
  const struct {
    const char* what;
    std::string body;
    // The sum of the sizes whose lines have ended: 3 + 4 = 7 for the two chunks, 3 + 0xA = 13 for
    // the LF case, and 0 while "fffff" still lacks its line end. It keeps its value when the body
    // stops being followed.
    uint64_t announced;
    // False after the empty line that ends the body as well as after malformed bytes; the last
    // chunk of size 0 alone does not end it, since a trailer may follow.
    bool following;
  } cases[] = {
      {"nothing yet", "", 0, true},
      {"a size line not ended", "fffff", 0, true},
      {"two chunks and the end", "3\r\na=1\r\n4;x=y\r\n&b=2\r\n0\r\n\r\n", 7, false},
      {"lines ended by LF alone", "3\na=1\nA\n", 13, true},
      {"a chunk's data to come", "100001\r\naaa", 0x100001, true},
      {"the largest size", "ffffffffffffffff\r\n", kLargest, true},
      {"leading zeros", std::string(70000, '0') + "3\r\n", 3, true},
      {"past 64 bits", "10000000000000000\r\n", kLargest, true},
      {"a sum past 64 bits", "1\r\na\r\nffffffffffffffff\r\n", kLargest, true},
      {"a trailer", "0\r\nX-A: 1\r\n", 0, true},
      {"a trailer ended", "0\r\nX-A: 1\r\n\r\n", 0, false},
      {"no size", ";x\r\n", 0, false},
      {"data longer than its size", "1\r\nab\r\n", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first cut hands over the whole body at once, 1 parts every CR from its LF, and 3 lets
    // pieces straddle the lines. The result must be the same for each.
    for (size_t cut : {c.body.size() + 1, size_t(1), size_t(3)}) {
      Quillon::ChunkSizes sizes;
      for (size_t at = 0; at < c.body.size(); at += cut) sizes.Take(std::string_view(c.body).substr(at, cut));
      EXPECT_EQ(sizes.Announced(), c.announced) << cut;
      EXPECT_EQ(sizes.Following(), c.following) << cut;
    }
  }

  Quillon::ChunkSizes unseen;
  // 0x10 announces 16 bytes: 2 are seen here and 14 skipped, which ends exactly at the chunk's
  // data. The next size line is seen again, so the sum is 16 + 5 = 21, or 0x15. The last skip of 6
  // goes one byte past those 5.
  unseen.Take("10\r\nab");
  unseen.Skip(14);
  unseen.Take("\r\n5\r\n");
  EXPECT_TRUE(unseen.Following());
  EXPECT_EQ(unseen.Announced(), 0x15u);
  unseen.Skip(6);  // past the chunk's data: its end and the next size unseen
  EXPECT_FALSE(unseen.Following());
}
