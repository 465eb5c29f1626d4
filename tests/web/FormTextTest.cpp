// The query splitter and the form-text decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/FormText.h"

using ZAVOWEBCORE::DecodeFormText;
using ZAVOWEBCORE::QueryItem;
using ZAVOWEBCORE::SplitQuery;
using ZAVOWEBCORE::SplitString;

namespace {

TEST(FormText, DecodesOnlyTheKnownUpperCaseEscapes) {
  const struct {
    std::string text, decoded;
  } cases[] = {
      {"a+b%20c", "a b c"},
      {"%5C%3A%21%22%23%28%29%2C%2F%40%3C%3D%3E", "\\:!\"#(),/@<=>"},
      {"%2B", "+"},          // an encoded plus stays a plus
      {"%2B+", "+ "},        //
      {"%255C", "%255C"},    // %25 is not decoded, so no escape appears
      {"%5c%3a", "%5c%3a"},  // lower case stays
      {"%41%E9%zz%", "%41%E9%zz%"},
      {"%2", "%2"},
      {"%", "%"},
      {"50%", "50%"},
      {std::string("a\0%20", 5), std::string("a\0 ", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeFormText(c.text), c.decoded) << c.text;
}

TEST(FormText, SplitsKeepingEmptyPieces) {
  EXPECT_EQ(SplitString("a&&b&", "&"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("", "&"), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitString("abc", "&"), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(SplitString("a--b", "--"), (std::vector<std::string>{"a", "b"}));
}

TEST(FormText, QueryItemsNeedAnEqualsSign) {
  const std::vector<QueryItem> items = SplitQuery("a=1&&ZAVO_LANG=ja&flag&x=1=2&%3D+=%2B&=v&k=");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].raw, "a=1");
  EXPECT_EQ(items[1].name, "ZAVO_LANG");
  EXPECT_EQ(items[1].value, "ja");
  // A value stops at its second "="; the raw item keeps everything.
  EXPECT_EQ(items[2].value, "1");
  EXPECT_EQ(items[2].raw, "x=1=2");
  EXPECT_EQ(items[3].name, "= ");
  EXPECT_EQ(items[3].value, "+");
  EXPECT_EQ(items[4].name, "");
  EXPECT_EQ(items[5].value, "");
  EXPECT_TRUE(SplitQuery("").empty());
}

}  // namespace
