// The splitter and the form-text decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/FormText.h"

using ZAVOWEBCORE::DecodeFormText;
using ZAVOWEBCORE::HoldsOnlyDecodedEscapes;
using ZAVOWEBCORE::SplitString;

namespace {

// The decoded text, and whether every "%" began an escape that was decoded
// (what the request's reading takes).
TEST(FormText, DecodesOnlyTheKnownUpperCaseEscapes) {
  const struct {
    std::string text, decoded;
    bool onlyDecoded;
  } cases[] = {
      {"a+b%20c", "a b c", true},
      {"%5C%3A%21%22%23%28%29%2C%2F%40%3C%3D%3E", "\\:!\"#(),/@<=>", true},
      {"%2B", "+", true},           // an encoded plus stays a plus
      {"%2B+", "+ ", true},         //
      {"%255C", "%255C", false},    // %25 is not decoded, so no escape appears
      {"%5c%3a", "%5c%3a", false},  // lower case stays
      {"%41%E9%zz%", "%41%E9%zz%", false},
      {"%2", "%2", false},
      {"%", "%", false},
      {"50%", "50%", false},
      {"%3D%", "=%", false},
      {"%%3D", "%=", false},
      {std::string("a\0%20", 5), std::string("a\0 ", 3), true},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeFormText(c.text), c.decoded) << c.text;
    EXPECT_EQ(HoldsOnlyDecodedEscapes(c.text), c.onlyDecoded) << c.text;
  }
}

TEST(FormText, SplitsKeepingEmptyPieces) {
  EXPECT_EQ(SplitString("a&&b&", "&"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("", "&"), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitString("abc", "&"), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(SplitString("a--b", "--"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
