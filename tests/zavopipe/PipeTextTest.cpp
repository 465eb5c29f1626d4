/*
 * Checks the text form of pipe requests and replies, where parts are joined by the six-byte
 * separator "**--**". The request tests build a text with Serialize, read it back with Parse and
 * ask Refusal about separators inside fields. The split tests pin where a text is cut and that
 * empty parts survive. Expected values are compared as std::string built with explicit lengths, so
 * zero bytes count like any others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zavopipe/PipeText.h"

namespace {

// The length is passed along because a copy from the bare pointer would stop at the first zero
// byte.
std::string Bytes(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  for (const Common::string& part : SplitString(Common::string(text.data(), text.size()), kPipeSeparator)) {
    parts.push_back(Bytes(part));
  }
  return parts;
}

TEST(PipeRequestTest, SerializesTheKeywordKindFieldsAndPostedData) {
  EXPECT_EQ(PipeRequest(0, "a", "b", "c", "d", "").Serialize(),
            "REQUESTSIGN**--**0**--**a**--**b**--**c**--**d**--**");
  // 11 bytes of keyword, 1 digit of kind, 4 one-byte fields and 6 separators of 6 bytes: 11 + 1 +
  // 4 + 36 = 52. Posted data adds its own length and nothing more.
  EXPECT_EQ(PipeRequest(0, "a", "b", "c", "d", "").Serialize().size(), 52u);
  EXPECT_EQ(PipeRequest(0, "a", "b", "c", "d", "x").Serialize().size(), 53u);
  EXPECT_EQ(PipeRequest(0, "", "", "", "", "").Serialize(),
            "REQUESTSIGN**--**0**--****--****--****--****--**");
  EXPECT_EQ(PipeRequest(0, "", "", "", "", "").Serialize().size(), 48u);
  // The kind starts after the keyword and one separator, at 11 + 6 = 17. The value is the largest
  // a 32-bit unsigned number holds, ten digits long.
  EXPECT_EQ(PipeRequest(4294967295u, "GET", "p", "en", "q", "").Serialize().substr(17, 10), "4294967295");

  // Bytes of any value, zero included, pass through.
  std::string posted("a\0b\xff", 4);
  ByteString text =
      PipeRequest(0, "GET", "x", "ja", "", Common::string(posted.data(), posted.size())).Serialize();
  // Posted data comes last with nothing after it, so the final four bytes must be exactly the ones
  // handed in.
  EXPECT_EQ(text.substr(text.size() - 4), posted);
}

TEST(PipeRequestTest, ParsingGivesBackWhatWasSerialized) {
  PipeRequest sent(7, "POST", "/Zavotek/action.js", "en", "op=1", "a=b**--**c");
  PipeRequest got;
  std::string problem;
  // ASSERT rather than EXPECT, since the checks below read `got`, which means nothing after a
  // failed parse.
  ASSERT_TRUE(PipeRequest::Parse(sent.Serialize(), got, problem)) << problem;
  EXPECT_EQ(got.Kind(), 7u);
  EXPECT_EQ(Bytes(got.Field(1)), "POST");
  EXPECT_EQ(Bytes(got.Field(2)), "/Zavotek/action.js");
  EXPECT_EQ(Bytes(got.Field(3)), "en");
  EXPECT_EQ(Bytes(got.Field(4)), "op=1");
  // Everything after the sixth separator is posted data, separators included.
  EXPECT_EQ(Bytes(got.PostedData()), "a=b**--**c");

  // `got` still holds the posted data of the parse above, so the empty result also shows that
  // Parse replaces old contents.
  ASSERT_TRUE(PipeRequest::Parse(PipeRequest(0, "", "", "", "", "").Serialize(), got, problem));
  EXPECT_TRUE(got.PostedData().IsEmpty());
}

TEST(PipeRequestTest, ParsingRefusesWhatIsNotARequest) {
  // Each text breaks one rule: the keyword must be present and in capitals, six separators must
  // follow, and the kind must be decimal digits that fit 32 bits. 4294967296 is one past the
  // largest kind.
  const char* bad[] = {
      "",
      "REQUESTSIGN",
      "requestsign**--**0**--**a**--**b**--**c**--**d**--**",
      "REQUESTSIGN**--**0**--**a**--**b**--**c**--**d",       // five separators
      "REQUESTSIGN**--****--**a**--**b**--**c**--**d**--**",  // no kind
      "REQUESTSIGN**--**-1**--**a**--**b**--**c**--**d**--**",
      "REQUESTSIGN**--**4294967296**--**a**--**b**--**c**--**d**--**",
  };
  for (const char* text : bad) {
    // No text below carries kind 9, so finding it afterwards shows that a refused parse left the
    // caller's object alone.
    PipeRequest got(9, "kept", "", "", "", "");
    std::string problem;
    EXPECT_FALSE(PipeRequest::Parse(text, got, problem)) << text;
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(got.Kind(), 9u) << "changed by a refused text";
  }
}

TEST(PipeRequestTest, ASeparatorInsideFieldsOneToFourIsRefused) {
  const Common::string sep = "x**--**y";
  EXPECT_NE(PipeRequest(0, sep, "", "", "", "").Refusal().find("field 1"), std::string::npos);
  EXPECT_NE(PipeRequest(0, "", sep, "", "", "").Refusal().find("field 2"), std::string::npos);
  EXPECT_NE(PipeRequest(0, "", "", sep, "", "").Refusal().find("field 3"), std::string::npos);
  EXPECT_NE(PipeRequest(0, "", "", "", "**--**", "").Refusal().find("field 4"), std::string::npos);
  // Pieces of a separator within a field are not refused, and neither is a whole one in the posted
  // data. An empty refusal means the request is accepted.
  EXPECT_EQ(PipeRequest(0, "a**-", "-**", "*", "**--*", sep).Refusal(), "");
}

TEST(SplitStringTest, KeepsEmptyPartsAndDoesNotOverlap) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(Split(""), Parts{""});
  EXPECT_EQ(Split("abc"), Parts{"abc"});
  // The extra parentheses keep the macro from taking the comma inside the braces as one between
  // its own arguments.
  EXPECT_EQ(Split("**--**abc"), (Parts{"", "abc"}));
  EXPECT_EQ(Split("abc**--**"), (Parts{"abc", ""}));
  // Two separators back to back enclose an empty part, which is kept.
  EXPECT_EQ(Split("a**--****--**b"), (Parts{"a", "", "b"}));
  EXPECT_EQ(Split("a**--*b"), Parts{"a**--*b"});
  // The second would-be separator overlaps the first and is not one.
  EXPECT_EQ(Split("a**--**--**b"), (Parts{"a", "--**b"}));
  // The length 10 counts both zero bytes: 2 + 6 + 2. Without it the literal would end after "a".
  EXPECT_EQ(Split(std::string("a\0**--**\0b", 10)), (Parts{std::string("a\0", 2), std::string("\0b", 2)}));
}

TEST(SplitReplyTest, SplitsAtTheFirstSeparatorAndKeepsTheBodyWhole) {
  struct Case {
    std::string reply;
    bool split;
    std::string header, body;
  } cases[] = {
      {"text/html**--**<p>", true, "text/html", "<p>"},
      {"**--**", true, "", ""},
      {"text/plain**--**", true, "text/plain", ""},
      {"a/b**--**one**--**two", true, "a/b", "one**--**two"},
      {"", false, "", ""},
      {"text/html<p>", false, "", ""},
      {std::string("t**--**\0\xff", 9), true, "t", std::string("\0\xff", 2)},
  };
  // A reply without a separator gives neither header nor body, even when it has text, so callers
  // must look at IsSplit to tell it from a bare separator.
  for (const Case& c : cases) {
    PipeReply reply = SplitReply(c.reply);
    EXPECT_EQ(reply.IsSplit(), c.split) << c.reply;
    EXPECT_EQ(Bytes(reply.Header()), c.header) << c.reply;
    EXPECT_EQ(Bytes(reply.Body()), c.body) << c.reply;
  }
}

}  // namespace
