// The template scanner and the conditional tags.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "web/LanguageMapper.h"
#include "web/Options.h"
#include "web/PageTemplate.h"

using namespace ZAVOWEBCORE;

namespace {

std::string Render(const std::string& text) {
  ResetTemplateDefines();
  DefineTemplateSymbol("ISFirefox", false);
  std::ostringstream out;
  TemplateTag scan;
  bool output = false;
  RenderPageTemplate(scan, output, out, *GetLanguageMapper("en"), text);
  return out.str();
}

TEST(PageTemplate, ScansMarkersOfTheAllowedKinds) {
  TemplateTag tag;
  ASSERT_TRUE(FindNextTemplateTag(tag, "ab<!-- x --><!.Name=arg=more>cd", 0, ".#=/"));
  EXPECT_EQ(tag.kind, '.');
  EXPECT_EQ(tag.name, "Name");
  EXPECT_EQ(tag.argument, "arg=more");
  EXPECT_EQ(tag.start, 12u);
  EXPECT_EQ(tag.length, 17u);
  EXPECT_FALSE(FindNextTemplateTag(tag, "<!.Name=arg=more>", 0, "/"));
  EXPECT_EQ(tag.kind, 'U');
  // The first ">" closes: an opening inside a marker is content.
  ASSERT_TRUE(FindNextTemplateTag(tag, "<!.open <!/>", 0, "./"));
  EXPECT_EQ(tag.name, "open <!/");
  EXPECT_FALSE(FindNextTemplateTag(tag, "x<!.open", 0, "."));  // no ">" after the opening
  EXPECT_FALSE(FindNextTemplateTag(tag, "<!", 0, "."));
  EXPECT_TRUE(FindNextTemplateTag(tag, "<!#>", 0, "#"));
  EXPECT_EQ(tag.name, "");
}

TEST(PageTemplate, RendersMarkersAndConditions) {
  RegisterStandardTemplateTags();
  SetOption(kOptionOffline, false);
  const struct {
    const char* text;
    const char* rendered;
  } cases[] = {
      {"plain text", "plain text"},
      {"<!DOCTYPE html><!-- comment -->", "<!DOCTYPE html><!-- comment -->"},
      {"a<!#gone>b<!/>c", "abc"},
      {"a<!=x>b<!/>c", "ac"},
      {"a<!=x>b", "ab"},
      {"<!.IfDefined=ISOffline>on<!.Else>off<!.EndIf>", "off"},
      {"<!.IfDefined=NoSuch>x<!.IfDefined=NDEBUG>y<!.Else>z<!.EndIf>w<!.EndIf>v", "v"},
      {"<!.IfNotDefined=NeverDefined>x<!.EndIf>", "x"},
      {"<!.IfDefined=NDEBUG>y<!.EndIf>", "y"},
      {"<!.IfDefined=NoSuch>tail", "tail"},  // the last stretch is always written
      {"<!.IfDefined=NoSuch>x<!#c>tail", "tail"},
      {"<!.EndIf>after", "after"},
      {"<!.Unregistered=1>x", "x"},
      {"<!.UnformattedStringMappings=STR_BACK>|<!.UnformattedStringMappings>", "Back|"},
      {"<!.StringMappings=STR_DYNAMIC_IS_LOCAL_ONLY>", "false"},
      // The pages state how long a silent page keeps its locks.
      {"<!.StringMappings=STR_DYNAMIC_PAGE_SILENCE_MINUTES>", "5"},
      // And how long a storage system's lock lasts unused.
      {"<!.StringMappings=STR_DYNAMIC_STORAGE_LEASE_MINUTES>", "30"},
      {"<!.StringMappings=NO_SUCH_KEY>", "NO_SUCH_KEY"},
      {"a<!.open", "a<!.open"},
      {"<!.IfDefined=NoSuch>x<!.open", "x<!.open"},  // from an unclosed opening on, all is text
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.text), c.rendered) << c.text;
  SetOption(kOptionOffline, true);
  EXPECT_EQ(Render("<!.IfDefined=ISOffline>on<!.Else>off<!.EndIf>"), "on");
  SetOption(kOptionOffline, false);
  // The whole table, and texts inserted are not scanned again.
  const std::string table = Render("<!.StringMappings>");
  EXPECT_EQ(table.rfind("s_t=new Array();", 0), 0u);
  EXPECT_NE(table.find("STR_BACK=\"STR_BACK\";s_t[STR_BACK]=\"Back\";"), std::string::npos);
}

TEST(PageTemplate, ManyUnclosedDropMarkersStayLinear) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<!=x>a";
  EXPECT_EQ(Render(text), std::string(20000, 'a'));
}

}  // namespace
