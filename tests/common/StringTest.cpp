/*
 * Exercises the byte string and its case-insensitive sibling istring. Short texts are held inside
 * the string object and copied, while longer ones are shared between copies until one of them
 * changes, so many cases check that an edit leaves other holders alone. Others pass a string its
 * own text, where the source could be overwritten or freed before it is read. Lengths are stored,
 * so zero bytes can be part of a text, but operations that take or make NUL-terminated text stop
 * at the first one.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/String.h"
#include "tests/support/Strings.h"

namespace {

using Common::istring;
using Common::string;
using ZavoTest::Bytes;

constexpr size_t npos = string::npos;

// Two strings share storage exactly when they hand out the same text pointer.
bool Shares(const string& a, const string& b) { return a.CStr() == b.CStr(); }

TEST(StringTest, EmptyString) {
  string s;
  EXPECT_EQ(0u, s.Length());
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ('\0', s.CStr()[0]);
  EXPECT_TRUE(s == "");
  // A null pointer is accepted and gives the empty string.
  EXPECT_TRUE(string(nullptr) == "");
}

TEST(StringTest, ZeroCharacterConstructsButAssignsEmpty) {
  // Construction and assignment differ for the zero character: the constructor stores it as one
  // byte of text, while assignment treats it as the end of an empty text.
  string constructed('\0');
  EXPECT_EQ(1u, constructed.Length());
  EXPECT_FALSE(constructed.IsEmpty());

  string assigned("x");
  assigned = '\0';
  EXPECT_EQ(0u, assigned.Length());

  assigned = 'q';
  EXPECT_EQ("q", Bytes(assigned));
}

TEST(StringTest, Constructors) {
  EXPECT_EQ("abc", Bytes(string("abc")));
  EXPECT_EQ("ab", Bytes(string("abcdef", 2)));
  // With three arguments the second is a start and the third a count; npos as the count takes
  // everything up to the end.
  EXPECT_EQ("cde", Bytes(string("abcdef", 2, 3)));
  EXPECT_EQ("cdef", Bytes(string("abcdef", 2, npos)));
}

TEST(StringTest, EmbeddedZeroBytes) {
  const char raw[] = {'a', 'b', '\0', 'c', 'd'};
  string a(raw, 5);
  string b(raw, 5);
  const char other[] = {'a', 'b', '\0', 'c', 'x'};
  string c(other, 5);

  EXPECT_EQ(5u, a.Length());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
  // The trimmed result ends at the zero byte, although nothing blank was there to remove.
  EXPECT_EQ("ab", Bytes(a.TrimLeft()));
  EXPECT_FALSE(a == "ab");  // NUL-terminated comparison sees only two bytes
  EXPECT_EQ(3u, a.Find('c'));
  EXPECT_EQ(2u, a.Find(string('\0')));

  // A string equal to the text before the zero byte is still a different string,
  // and != must agree with ==.
  string prefix("ab");
  EXPECT_FALSE(prefix == a);
  EXPECT_TRUE(prefix != a);

  string joined(a);
  joined.Append(a);
  EXPECT_EQ(10u, joined.Length());
  EXPECT_EQ(std::string(raw, 5) + std::string(raw, 5), Bytes(joined));

  string replaced(a);
  replaced.Replace(0, 1, "Z");
  EXPECT_EQ(std::string("Zb\0cd", 5), Bytes(replaced));
  // With a count, Substring goes by length and keeps the zero byte; without one, as on the next
  // line, the result stops there.
  EXPECT_EQ(std::string("b\0c", 3), Bytes(a.Substring(1, 3)));
  EXPECT_EQ("b", Bytes(a.Substring(1)));
}

// Longer than the texts a string holds in itself.
const char kLong[] = "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE";
// Keeps the sharing tests meaningful: if the inline length grew to hold this text, copies would no
// longer share storage.
static_assert(sizeof kLong - 1 > string::kInlineLength);

TEST(StringTest, CopiesOfLongTextsShareUntilChanged) {
  string a(kLong);
  string b(a);
  EXPECT_TRUE(Shares(a, b));

  // The change must move b to storage of its own before writing, or a would change with it.
  b += " world";
  EXPECT_EQ(kLong, Bytes(a));
  EXPECT_EQ(std::string(kLong) + " world", Bytes(b));
  EXPECT_FALSE(Shares(a, b));

  string c;
  c = a;
  EXPECT_TRUE(Shares(a, c));
  const auto& self = c;
  c = self;  // self-assignment leaves it unchanged
  EXPECT_TRUE(Shares(a, c));
  // Gives up only this holder's share; the text stays alive for a.
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(kLong, Bytes(a));

  // Short texts are copied; every change still leaves the other copy alone.
  string shortText("hello");
  string shortCopy(shortText);
  shortCopy.Replace(0, 1, "J");
  EXPECT_EQ("hello", Bytes(shortText));
  EXPECT_EQ("Jello", Bytes(shortCopy));

  // The last holder changing its text must not disturb anybody; a string that
  // outlives its source keeps the text.
  string* source = new string("temporary");
  string kept(*source);
  delete source;
  EXPECT_EQ("temporary", Bytes(kept));
}

// Texts that grow past, or shrink back within, what a string holds in itself.
TEST(StringTest, TextsCrossTheInlineLength) {
  // Exactly as long as a string can hold in itself, so one more character forces the text out into
  // separate storage.
  const std::string limit(string::kInlineLength, 'x');
  string s(limit.c_str());
  string copy(s);
  s += "y";
  EXPECT_EQ(limit + "y", Bytes(s));
  EXPECT_EQ(limit, Bytes(copy));
  string doubled(copy);
  // The text being appended is the one that has to move to larger storage, so it must still be
  // readable after the move.
  doubled.Append(doubled);
  EXPECT_EQ(limit + limit, Bytes(doubled));
  EXPECT_EQ(limit, Bytes(copy));

  string shrunk(s);
  // Cuts kInlineLength characters out of kInlineLength + 1, leaving "x", while s keeps the shared
  // long text.
  shrunk.Replace(1, string::kInlineLength, "");
  EXPECT_EQ("x", Bytes(shrunk));
  EXPECT_EQ(limit + "y", Bytes(s));
  // Goes from a short text to a shared long one; the assignment from copy below goes back again.
  shrunk = s;
  EXPECT_TRUE(Shares(shrunk, s));
  shrunk = copy;
  EXPECT_EQ(limit, Bytes(shrunk));
  // ToUpper gives a run of 'X' with a final 'Y', and replacing that last character makes the whole
  // text 'X'.
  EXPECT_EQ(std::string(limit.size() + 1, 'X'), Bytes(s.ToUpper().Replace(limit.size(), 1, "X")));

  const char zeros[] = {'a', '\0', 'b'};
  // The zero byte lies beyond the inline length, so copying and comparing a long text must also go
  // by stored length and not stop there.
  std::string longWithZero = limit + std::string(zeros, 3);
  string withZero(longWithZero.data(), longWithZero.size());
  EXPECT_EQ(longWithZero, Bytes(string(withZero)));
  EXPECT_TRUE(withZero == string(longWithZero.data(), longWithZero.size()));
  EXPECT_FALSE(withZero == string(longWithZero.data(), longWithZero.size() - 1));
}

TEST(StringTest, AssignFromOwnText) {
  string s("abcdef");
  string shared(s);
  // The source lies inside the string's own text, so it must be read before it is overwritten. The
  // other holder keeps "abcdef".
  s.Assign(s.CStr() + 2, 3);
  EXPECT_EQ("cde", Bytes(s));
  EXPECT_EQ("abcdef", Bytes(shared));

  string alone("abcdef");
  alone.Assign(alone.CStr() + 1);
  // Source and target overlap by all but one byte, which needs a copy that allows overlap.
  EXPECT_EQ("bcdef", Bytes(alone));

  string longAlone(kLong);
  longAlone.Assign(longAlone.CStr() + 5);
  EXPECT_EQ(kLong + 5, Bytes(longAlone));
  string longShared(kLong);
  string holder(longShared);
  // Three characters fit inside the object, so the string leaves its shared storage; the source
  // pointer into that storage has to stay valid until they are copied.
  longShared.Assign(longShared.CStr() + 1, 3);
  EXPECT_EQ("TTR", Bytes(longShared));
  EXPECT_EQ(kLong, Bytes(holder));
}

TEST(StringTest, AppendToItselfDoubles) {
  string s("ab");
  s.Append(s);
  EXPECT_EQ("abab", Bytes(s));
  s += s;
  EXPECT_EQ("abababab", Bytes(s));
  // Its own text, or a part of it, appended as a NUL-terminated text; a
  // copy made before keeps the old text.
  const string before(s);
  // Offset 6 of eight characters is the final "ab", so the length becomes 10. The pointer leads
  // into the text that is being extended.
  s += s.CStr() + 6;
  EXPECT_EQ("ababababab", Bytes(s));
  s += s.CStr();
  EXPECT_EQ("abababababababababab", Bytes(s));
  EXPECT_EQ("abababab", Bytes(before));
  const std::string limit(string::kInlineLength - 1, 'x');
  string full(limit.c_str());
  // Appends the last character of a text one short of the limit, which fills the inline space
  // exactly; the next append of this kind moves the text out while its source is still inside.
  full += full.CStr() + limit.size() - 1;
  EXPECT_EQ(limit + "x", Bytes(full));
  full += full.CStr() + limit.size();
  EXPECT_EQ(limit + "xx", Bytes(full));
}

TEST(StringTest, Concatenation) {
  string s("mid");
  EXPECT_EQ("a-mid", Bytes("a-" + s));
  EXPECT_EQ("mid-z", Bytes(s + "-z"));
  EXPECT_EQ("midmid", Bytes(s + s));
  EXPECT_EQ("mid", Bytes(s));
}

TEST(StringTest, CharAt) {
  string s("abc");
  EXPECT_EQ('a', s.CharAt(0));
  EXPECT_EQ('c', s.CharAt(2));
  // Positions at or past the end give the zero character instead of reading beyond the text.
  EXPECT_EQ('\0', s.CharAt(3));
  EXPECT_EQ('\0', s.CharAt(100));
}

TEST(StringTest, ComparisonIsByteOrder) {
  // Order follows byte values, in which capital letters come before small ones: 'B' is 0x42 and
  // 'a' is 0x61.
  EXPECT_TRUE(string("B") < string("a"));
  EXPECT_FALSE(string("a") < string("B"));
  EXPECT_TRUE(string("ab") < "abc");
  EXPECT_FALSE(string("abc") < "abc");
  EXPECT_TRUE(string("abc") == "abc");
  EXPECT_FALSE(string("abc") == "abcd");
  EXPECT_FALSE(string("abc") == "ABC");
  EXPECT_TRUE(string("abc") != "ab");
}

struct FindCase {
  const char* text;
  const char* pattern;
  // Find returns the first match at or after this position, ReverseFind the last one that begins
  // at or before it.
  size_t start;
  size_t forward;
  size_t reverse;
};

TEST(StringTest, FindAndReverseFind) {
  // In "abab" from 1, the search forward meets the "ab" at 2 and the reverse search the one at 0.
  // A start of npos means the very end, so only the reverse search can succeed. An empty pattern
  // matches forward up to and including the length, 3 for "abc", but in reverse no later than the
  // last character, 2.
  const FindCase cases[] = {
      {"abab", "ab", 0, 0, 0},
      {"abab", "ab", 1, 2, 0},
      {"abab", "ab", 2, 2, 2},
      {"abab", "ab", 3, npos, 2},
      {"abab", "ab", npos, npos, 2},
      {"abab", "abab", 0, 0, 0},
      {"abab", "abab", npos, npos, 0},
      {"ab", "abc", 0, npos, npos},
      {"a", "a", npos, npos, 0},
      {"a", "a", 0, 0, 0},
      {"abc", "", 1, 1, 1},
      {"abc", "", 3, 3, 2},
      {"abc", "", 4, npos, 2},
      {"", "", 0, 0, 0},
      {"", "a", 0, npos, npos},
      {"xxAbxx", "ab", 0, npos, npos},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " from " +
                 std::to_string(static_cast<long long>(c.start)));
    string text(c.text);
    EXPECT_EQ(c.forward, text.Find(c.pattern, c.start));
    EXPECT_EQ(c.forward, text.Find(string(c.pattern), c.start));
    EXPECT_EQ(c.reverse, text.ReverseFind(c.pattern, c.start));
    EXPECT_EQ(c.reverse, text.ReverseFind(string(c.pattern), c.start));
  }
  string s("a,b,c");
  EXPECT_EQ(1u, s.Find(','));
  EXPECT_EQ(3u, s.Find(',', 2));
  EXPECT_EQ(3u, s.ReverseFind(','));
  // The commas are at 1 and 3; only the first begins at or before 2.
  EXPECT_EQ(1u, s.ReverseFind(',', 2));
  EXPECT_EQ(npos, s.Find('x'));
  EXPECT_EQ(npos, s.ReverseFind('x'));
}

TEST(StringTest, Replace) {
  string s("abcd");
  string shared(s);
  // Replace edits s in place and returns the result, so each line starts from the one before:
  // "abcd", "aXYZd", "Qd", "Qd!", "d!".
  EXPECT_EQ("aXYZd", Bytes(s.Replace(1, 2, "XYZ")));
  EXPECT_EQ("abcd", Bytes(shared));
  EXPECT_EQ("Qd", Bytes(s.Replace(0, 4, string("Q"))));
  // A count of 0 removes nothing and makes this an insertion.
  EXPECT_EQ("Qd!", Bytes(s.Replace(2, 0, "!")));
  EXPECT_EQ("d!", Bytes(s.Replace(0, 1, "")));

  // A range past the end is cut at the end rather than read beyond the text.
  string t("abc");
  EXPECT_EQ("aZ", Bytes(t.Replace(1, 100, "Z")));
  // A start past the end is moved back to it, so the text is appended.
  EXPECT_EQ("aZ+", Bytes(t.Replace(100, 5, "+")));

  string self("ab");
  // The inserted text is the string being shifted apart: 'a', then the old "ab", then 'b'.
  EXPECT_EQ("aabb", Bytes(self.Replace(1, 0, self)));
}

TEST(StringTest, Substring) {
  string s("abcd");
  EXPECT_EQ("cd", Bytes(s.Substring(2, npos)));
  EXPECT_EQ("bc", Bytes(s.Substring(1, 2)));
  // A start at or beyond the end is allowed and gives the empty string.
  EXPECT_EQ("", Bytes(s.Substring(4)));
  EXPECT_EQ("cd", Bytes(s.Substring(2, 100)));
  EXPECT_EQ("", Bytes(s.Substring(100, 2)));
}

TEST(StringTest, BlanksAndTrim) {
  for (char c : {'\t', '\n', '\r', ' '}) {
    EXPECT_TRUE(string::IsBlank(c)) << int(c);
  }
  // Narrower than isspace, which also accepts the vertical tab and the form feed; trimming
  // therefore stops at them.
  for (char c : {'\v', '\f', '\0', 'a'}) {
    EXPECT_FALSE(string::IsBlank(c)) << int(c);
  }

  string s(" \t a b\f \r\n");
  // The blanks after the form feed go and the form feed stays. The trim calls return new strings,
  // so s is the same on each line.
  EXPECT_EQ("a b\f", Bytes(s.Trim()));
  EXPECT_EQ("a b\f \r\n", Bytes(s.TrimLeft()));
  EXPECT_EQ(" \t a b\f", Bytes(s.TrimRight()));
  EXPECT_EQ("", Bytes(string(" \t\r\n").Trim()));
  EXPECT_EQ("", Bytes(string(" \t\r\n").TrimLeft()));
  EXPECT_EQ("", Bytes(string(" \t\r\n").TrimRight()));
  EXPECT_EQ("x", Bytes(string("x   ").TrimRight()));
  EXPECT_EQ("\v", Bytes(string("\v").Trim()));
}

TEST(StringTest, ToUpper) {
  string s("ab_Cz9\xe9");
  // The byte 0xe9 is outside ASCII and passes through unchanged.
  EXPECT_EQ("AB_CZ9\xe9", Bytes(s.ToUpper()));
  EXPECT_EQ("ab_Cz9\xe9", Bytes(s));
  const char raw[] = {'a', '\0', 'b'};
  EXPECT_EQ(std::string("A\0B", 3), Bytes(string(raw, 3).ToUpper()));
}

TEST(IStringTest, ComparisonIgnoresCase) {
  istring abc("ABC");
  EXPECT_TRUE(abc == istring("abc"));
  EXPECT_TRUE(abc == string("aBc"));
  EXPECT_TRUE(abc == "abc");
  // One istring operand on either side is enough to make the comparison ignore case.
  EXPECT_TRUE(string("abc") == abc);
  EXPECT_TRUE("abc" == abc);
  EXPECT_FALSE(abc != "abc");
  EXPECT_TRUE(abc != "abcd");
  EXPECT_TRUE(abc != string("ab"));

  EXPECT_TRUE(istring("abc") < istring("ABD"));
  EXPECT_TRUE(istring("abc") < "ABD");
  EXPECT_TRUE(istring("abc") < string("ABD"));
  EXPECT_FALSE(istring("ABD") < "abc");
  // Texts that differ only in case are equal, so neither is less than the other.
  EXPECT_FALSE(istring("abc") < "ABC");
}

TEST(IStringTest, SearchIgnoresCase) {
  istring s("xAbaB");
  EXPECT_EQ(1u, s.Find("ab"));
  EXPECT_EQ(1u, s.Find(string("aB")));
  // In "xAbaB" the matches begin at 1 and 3, so a start of 2 skips the first; the reverse search
  // from 2 finds it.
  EXPECT_EQ(3u, s.Find(istring("AB"), 2));
  EXPECT_EQ(3u, s.ReverseFind("ab"));
  EXPECT_EQ(1u, s.ReverseFind(string("ab"), 2));
  EXPECT_EQ(3u, s.ReverseFind(istring("ab")));
  EXPECT_EQ(1u, s.Find('a'));
  EXPECT_EQ(4u, s.ReverseFind('b'));
  EXPECT_EQ(npos, s.Find("abc"));
}

TEST(IStringTest, ConversionsAndSharing) {
  const char raw[] = {'a', '\0', 'b'};
  string withZero(raw, 3);
  istring fromString(withZero);
  EXPECT_EQ(1u, fromString.Length());  // copied up to the zero byte

  istring i(kLong);
  string asString = i;
  // The same pointer shows that a long text is shared even between the two string types.
  EXPECT_EQ(asString.CStr(), i.CStr());  // shares
  istring copy(i);
  EXPECT_EQ(copy.CStr(), i.CStr());

  istring assigned;
  assigned = withZero;
  EXPECT_EQ(1u, assigned.Length());
  assigned = "text";
  EXPECT_TRUE(assigned == "TEXT");
  assigned = 'c';
  EXPECT_TRUE(assigned == "C");
  assigned = '\0';
  EXPECT_TRUE(assigned.IsEmpty());

  // Mixing in a plain string or a literal keeps the result an istring, so the comparison with
  // capitals below holds.
  istring joined = istring("a") + string("b") + "c";
  joined += istring("d");
  joined += string("e");
  joined += "f";
  EXPECT_TRUE(joined == "ABCDEF");
  EXPECT_TRUE(("<" + istring("x") + ">") == "<X>");
  EXPECT_TRUE((string("s") + istring("i")) == "SI");

  istring edited("abcd");
  edited.Replace(1, 2, istring("XY"));
  EXPECT_TRUE(edited == "axyd");
  EXPECT_TRUE(edited.Substring(1, 2) == "XY");
  EXPECT_TRUE(istring("  pad ").Trim() == "PAD");
  // Compared as std::string, where case counts; an istring comparison would pass even if ToUpper
  // did nothing.
  EXPECT_EQ(std::string("MIX"), istring("mIx").ToUpper().CStr());
}

}  // namespace
