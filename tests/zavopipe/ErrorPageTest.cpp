/*
 * Pins the HTML page shown when the service is not running or the user is no administrator, and
 * the table of messages by number and language. Page writes a page into a string; the first test
 * compares it whole, while the second uses Between to cut out just the parts that vary with
 * selector, language and message number. The expected texts are spelled out here, so a change of
 * wording has to be made in both places. The last test drives the message table directly, without
 * a page.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zavopipe/ErrorPage.h"

namespace {

std::string Page(const Common::string& selector, const Common::string& language, int32_t message) {
  std::ostringstream out;
  WriteErrorPage(selector, language, out, message);
  return out.str();
}

// The text between `open` and the next `close`.
std::string Between(const std::string& page, const std::string& open, const std::string& close) {
  // In "<h1>Hi</h1>" the text starts at 4 and the closing tag at 6, which leaves two characters. A
  // missing opening tag gives "<missing>" and not an empty string, since some cases expect an
  // empty text and would otherwise pass on a page without the tag.
  size_t start = page.find(open);
  if (start == std::string::npos) return "<missing>";
  start += open.size();
  return page.substr(start, page.find(close, start) - start);
}

const char kZavoNotStarted[] =
    "The Zavo service has not been started on this server. Please make sure the service is running before "
    "attempting to access the program.";
const char kPellamNotStarted[] =
    "The Velka Pellam and Marrow Wear Gauge Utility service has not been started on this server. Please make "
    "sure "
    "the service is running before attempting to access the program.";
const char kZavoNotAdmin[] = "You must be logged in as an Halyard administrator to access the Zavo.";
const char kPellamNotAdmin[] =
    "You must be logged in as an Halyard administrator to access the Pellam and Marrow Wear Gauge Utility.";

TEST(ErrorPageTest, ThePageIsWrittenPieceByPiece) {
  const std::string expected =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><style>"
      "div { font: 10pt Arial,sans-serif; margin:0px; padding:0px; width:auto; height:auto }"
      "h1 {font-size: 20px;font-weight:normal;}"
      ".ConfigIcon {  float:left; margin:5px 30px 5px 5px; }"
      ".WelcomeMessage { position:absolute; width:85%; top:15%; left:5%; text-align:left; background:white; "
      "border:white solid 10px; }"
      ".WelcomeMessage td { vertical-align:middle; }"
      ".WelcomeMessageText { color:black; font-size:16px; }"
      "</style><title>Velka Zavo</title></head><body><div class=\"WelcomeMessage\">"
      "<table><tr><td style=\"padding-left:30px;\"><img class=\"ConfigIcon\" "
      "src=\"images/zavoerror150.png\"/></td>"
      "<td><h1>Cannot start the Zavo</h1><span class=\"WelcomeMessageText\">" +
      std::string(kZavoNotStarted) + "</span></td></tr></table></div></body></html>";
  EXPECT_EQ(Page("Zavo", "en", kErrorServiceNotStarted), expected);

  // Appended behind whatever the stream holds.
  std::ostringstream out;
  out << "before";
  WriteErrorPage("x", "en", out, kErrorServiceNotStarted);
  // The selector "x" gives the same page as "Zavo": these are the words for a selector that is not
  // known.
  EXPECT_EQ(out.str(), "before" + expected);
}

TEST(ErrorPageTest, WordingFollowsTheSelectorAndEveryLanguageShowsEnglish) {
  // The selector must match "Pellam" exactly; other case or a trailing blank gives the Zavo
  // wording. The language changes only the charset here: "JA" and "JP" in capitals give x-sjis,
  // "ja" and "jp" do not. Message 3 is the text for a stopped service, 2 the one for a user who is
  // no administrator.
  struct Case {
    const char* selector;
    const char* language;
    int32_t message;
    const char* title;
    const char* heading;
    const char* text;
    const char* charset;
  } cases[] = {
      {"Pellam", "en", 3, "Velka Pellam and Marrow Wear Gauge Utility",
       "Cannot start the Pellam and Marrow Wear Gauge Utility", kPellamNotStarted, "iso-8859-1"},
      {"Pellam", "en", 2, "Velka Pellam and Marrow Wear Gauge Utility",
       "Cannot start the Pellam and Marrow Wear Gauge Utility", kPellamNotAdmin, "iso-8859-1"},
      {"pellam", "en", 2, "Velka Zavo", "Cannot start the Zavo", kZavoNotAdmin, "iso-8859-1"},
      {"PELLAM", "en", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      {"Pellam ", "en", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      {"ZavoPipe", "", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      // Languages without texts of their own fall back to English.
      {"ZavoPipe", "it", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      {"ZavoPipe", "ja", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      {"ZavoPipe", "EN", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "iso-8859-1"},
      {"Pellam", "zh", 3, "Velka Pellam and Marrow Wear Gauge Utility",
       "Cannot start the Pellam and Marrow Wear Gauge Utility", kPellamNotStarted, "iso-8859-1"},
      {"ZavoPipe", "JA", 3, "Velka Zavo", "Cannot start the Zavo", kZavoNotStarted, "x-sjis"},
      {"ZavoPipe", "JP", 2, "Velka Zavo", "Cannot start the Zavo", kZavoNotAdmin, "x-sjis"},
      {"ZavoPipe", "jp", 2, "Velka Zavo", "Cannot start the Zavo", kZavoNotAdmin, "iso-8859-1"},
      // A number without a text leaves only the message empty.
      {"ZavoPipe", "en", 7, "Velka Zavo", "Cannot start the Zavo", "", "iso-8859-1"},
      {"ZavoPipe", "ja", -1, "Velka Zavo", "Cannot start the Zavo", "", "iso-8859-1"},
  };
  for (const Case& c : cases) {
    std::string page = Page(c.selector, c.language, c.message);
    SCOPED_TRACE(std::string(c.selector) + "/" + c.language + "/" + std::to_string(c.message));
    EXPECT_EQ(Between(page, "<title>", "</title>"), c.title);
    EXPECT_EQ(Between(page, "<h1>", "</h1>"), c.heading);
    EXPECT_EQ(Between(page, "<span class=\"WelcomeMessageText\">", "</span>"), c.text);
    // The first "charset=" is the one in the meta tag, and its value runs up to the quote that
    // closes the attribute.
    EXPECT_EQ(Between(page, "charset=", "\">"), c.charset);
    EXPECT_EQ(page.substr(page.size() - 7), "</html>");
  }
}

TEST(MessageManagerTest, TextsByLanguageAndNumberWithTheDefaultBehind) {
  KORVCOMMON::MessageManager messages("en");
  // An empty language stands for the default given to the constructor, both here and in
  // GetMessage, so this text is also found under "en".
  messages.AddMessage(1, "one", "");
  messages.AddMessage(1, "uno", "it");
  messages.AddMessage(2, "two", "en");
  messages.AddMessage(2, "deux", "en");  // replaces
  EXPECT_EQ(messages.GetMessage(1, ""), "one");
  EXPECT_EQ(messages.GetMessage(1, "en"), "one");
  EXPECT_EQ(messages.GetMessage(1, "it"), "uno");
  EXPECT_EQ(messages.GetMessage(2, "en"), "deux");
  EXPECT_EQ(messages.GetMessage(2, "it"), "deux");  // the default language's text
  EXPECT_EQ(messages.GetMessage(2, "IT"), "deux");
  EXPECT_EQ(messages.GetMessage(3, "en"), "");
  // With no text in the default language either, the result is an empty string and not an error.
  EXPECT_EQ(messages.GetMessage(3, "it"), "");
}

}  // namespace
