/*
 * Pins down the text helpers case by case: replacing, escaping for scripts, CSV and HTML, number
 * and percent text, splitting, and skipping of blanks or repeated characters. Many cases sit in
 * tables of input and expected output, walked by one loop that names the failing input. The
 * escaping test over long text builds its expectation from the escape of the special text on its
 * own, so it leans on the table test before it for the right spelling of each escape.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "tests/support/Strings.h"

namespace {

using Common::string;

std::vector<std::string> Pieces(const Common::list<string>& list) {
  std::vector<std::string> pieces;
  for (auto it = list.Begin(); it != list.End(); ++it) pieces.emplace_back(it->CStr(), it->Length());
  return pieces;
}

TEST(TextUtilTest, ReplaceAllNeverRescansTheReplacement) {
  // Matches do not overlap and replacements are not searched again: `aaaa` with `aa` to `a`
  // matches at 0 and 2 and gives `aa`, where a rescan would end at `a`.
  struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } const cases[] = {
      {"\"\"\"", "\"", "\"\"", "\"\"\"\"\"\""},
      {"a\"b", "\"", "\\\"", "a\\\"b"},
      {"aaa", "a", "", ""},
      {"abcabc", "bc", "x", "axax"},
      {"abc", "zz", "y", "abc"},
      {"aaaa", "aa", "a", "aa"},
      {"abc", "", "x", "abc"},  // an empty pattern would match everywhere
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string standard(c.text);
    Common::ReplaceAll(standard, c.pattern, c.replacement);
    EXPECT_EQ(c.expected, standard);
    string own(c.text);
    Common::ReplaceAll(own, string(c.pattern), string(c.replacement));
    EXPECT_EQ(string(c.expected), own);
  }
}

TEST(TextUtilTest, EscapeForJavaScriptKeepsTheLiteralClosed) {
  // std::string rather than a char pointer, since one input holds a zero byte. A carriage return
  // is dropped, `</` is split so that no script end tag appears inside the literal, and U+2028 and
  // U+2029 are escaped because older JavaScript ends a line at them.
  struct {
    std::string text;
    std::string expected;
  } const cases[] = {
      {"plain 'text' & <b>", "plain 'text' & <b>"},
      {"a\r\nb", "a\\nb"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\path\\", "C:\\\\path\\\\"},  // a trailing backslash must not eat the closing quote
      {"\\\"", "\\\\\\\""},
      {"tab\there", "tab\\u0009here"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x1b\x1f", "\\u001B\\u001F"},
      {"</script><script>", "<\\/script><script>"},
      {"a<b/c", "a<b/c"},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9", "line\\u2028sep\\u2029"},
      {"\xE2\x80\xA7 \xE2\x80", "\xE2\x80\xA7 \xE2\x80"},  // other and cut sequences pass
      {"caf\xE9 \xBF", "caf\xE9 \xBF"},                    // Latin-1 bytes pass
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, Common::EscapeForJavaScript(c.text));
  }
}

// Plain text is passed over in blocks of sixteen and eight bytes, which may
// overlap at the end: a character to escape is found at every place of a
// text of every length, each byte of a block.
TEST(TextUtilTest, EscapeForJavaScriptFindsEveryPlaceInLongText) {
  // 32 characters, so the lengths run from 0 to two full sixteen-byte blocks with each remainder
  // between.
  const std::string longest = "ATTR_VALUE_0123456789_abcdefghij";
  for (const std::string special : {"\"", "\\", "\n", "\t", "\x01", "\x1f", "</", "\xE2\x80\xA8", "\xC3"}) {
    const std::string alone = Common::EscapeForJavaScript(special);
    for (size_t length = 0; length <= longest.size(); ++length) {
      const std::string plain = longest.substr(0, length);
      EXPECT_EQ(Common::PlainScriptLength(plain), length);
      for (size_t at = 0; at <= plain.size(); ++at) {
        SCOPED_TRACE(testing::Message()
                     << Common::EscapeForJavaScript(special) << " at " << at << " of " << length);
        const std::string text = plain.substr(0, at) + special + plain.substr(at);
        EXPECT_EQ(plain.substr(0, at) + alone + plain.substr(at), Common::EscapeForJavaScript(text));
        // The plain scan stops at the special text even for \xC3, which the escape then passes
        // unchanged, so a stop does not mean that the text will change.
        EXPECT_EQ(Common::PlainScriptLength(text), at);
      }
    }
  }
  EXPECT_EQ(longest + "\x7f" + longest, Common::EscapeForJavaScript(longest + "\x7f" + longest));
}

TEST(TextUtilTest, HtmlAndCsvEscapes) {
  EXPECT_EQ("a\"\"b", Common::EscapeForCsv("a\"b"));
  EXPECT_EQ("x\\ty\\n\\rz\\", Common::EscapeForCsv("x\ty\n\rz\\"));
  EXPECT_EQ("one<BR/>two<BR/>", Common::NewlinesToHtml("one\ntwo\n"));
  EXPECT_EQ("a\nb\nc d", Common::HtmlToNewlines("a<BR>b<BR/>c&nbsp;d"));
  EXPECT_EQ("a<br>b<br/>", Common::HtmlToNewlines("a<br>b<br/>"));
}

TEST(TextUtilTest, IncrementNumberText) {
  // Counting is in unsigned 32 bits: 2147483647 goes on to 2147483648, while 4294967295 and -1 are
  // the same value and wrap to 0. Text without a number counts as 0 and gives 1.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"0", "1"},
               {"7", "8"},
               {"x", "1"},
               {"", "1"},
               {"-1", "0"},
               {" 41 ", "42"},
               {"2147483647", "2147483648"},
               {"4294967295", "0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(string(c.out), Common::IncrementNumberText(string(c.in))) << c.in;
  }
}

TEST(TextUtilTest, PercentTextGoesThroughSinglePrecision) {
  EXPECT_EQ(string("45%"), Common::PercentText(string("45"), 0));
  EXPECT_EQ(string("12.50%"), Common::PercentText(string("12.5"), 2));
  // The nearest float to 33.335 is about 33.334999, so two decimals give 33.33, not 33.34.
  EXPECT_EQ(string("33.33%"), Common::PercentText(string("33.335"), 2));
  EXPECT_EQ(string("0%"), Common::PercentText(string("n/a"), 0));
  EXPECT_EQ(string("100.0%"), Common::PercentText(string("99.99"), 1));
  EXPECT_EQ(string("1.500000%"), Common::PercentText(string("1.5"), -1));
  EXPECT_EQ(31u + 1u, Common::PercentText(string("1"), 200).Length());  // cut at the buffer
}

TEST(TextUtilTest, SplitText) {
  using V = std::vector<std::string>;
  // Each separator makes a cut, so n of them give n + 1 pieces and empty ones are kept; empty text
  // is one empty piece.
  EXPECT_EQ((V{"a", "b", "", "c"}), Pieces(Common::SplitText(string("a,b,,c"), string(","))));
  EXPECT_EQ((V{""}), Pieces(Common::SplitText(string(""), string(","))));
  EXPECT_EQ((V{"a", ""}), Pieces(Common::SplitText(string("a,"), string(","))));
  EXPECT_EQ((V{"", "a"}), Pieces(Common::SplitText(string(",a"), string(","))));
  EXPECT_EQ((V{"x", "y*z"}), Pieces(Common::SplitText(string("x*-*y*z"), string("*-*"))));
  EXPECT_EQ((V{"a,b"}), Pieces(Common::SplitText(string("a,b"), string(""))));
}

TEST(TextUtilTest, SkipBlanksAndRepeats) {
  const string text("  ab \t ");
  size_t index = 0;
  Common::SkipBlanks(text, index, true);
  EXPECT_EQ(2u, index);
  index = 6;
  Common::SkipBlanks(text, index, false);
  EXPECT_EQ(3u, index);

  size_t start = 0, end = 6;
  Common::NarrowToNonBlank(text, start, end);
  EXPECT_EQ(2u, start);
  EXPECT_EQ(3u, end);

  const string blanks("   ");
  index = 0;
  Common::SkipBlanks(blanks, index, true);
  EXPECT_EQ(3u, index);  // stops at the end
  index = 2;
  Common::SkipBlanks(blanks, index, false);
  EXPECT_EQ(0u, index);  // never before the start
  index = 10;
  Common::SkipBlanks(blanks, index, false);
  EXPECT_EQ(10u, index);  // past the end nothing is a blank

  const string zeros("x0000y");
  index = 1;
  // The last argument caps the steps: from 1, three zeros lead to 4 while the fourth is still a
  // zero; a cap of 10 runs on to the `y` at 5.
  Common::SkipRepeatedChar(zeros, index, '0', true, 3);
  EXPECT_EQ(4u, index);
  index = 1;
  Common::SkipRepeatedChar(zeros, index, '0', true, 10);
  EXPECT_EQ(5u, index);
  index = 4;
  Common::SkipRepeatedChar(zeros, index, '0', false, 10);
  EXPECT_EQ(0u, index);
  const string leading("000");
  index = 2;
  Common::SkipRepeatedChar(leading, index, '0', false, 10);
  // Here 0 is itself a zero character, whereas above it was the `x`, so a caller must look at the
  // character to tell.
  EXPECT_EQ(0u, index);
}

}  // namespace

TEST(StringReplaceAllMember, ReplacesWithoutRescanning) {
  Common::string text("aXa");
  EXPECT_TRUE(text.ReplaceAll("a", "aa") == "aaXaa");
}
