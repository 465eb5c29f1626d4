/*
 * Builds a complete HTML error page in the output stream from short texts looked up by language
 * and number. WriteErrorPage fills a fresh MessageManager with one of two fixed English tables and
 * has it write the page, where the title and heading numbers are fixed and the message number is
 * the caller's. Nothing is kept between calls.
 */
#include "zavopipe/ErrorPage.h"

namespace KORVCOMMON {

MessageManager::MessageManager(const Common::string& defaultLanguage) : m_defaultLanguage(defaultLanguage) {}

MessageManager::~MessageManager() = default;

// The result refers to the argument or to the member, so it must not outlive the string passed in.
// Storing and lookup both go through here, which is why a text added with an empty language is
// found under the default one.
const Common::string& MessageManager::Resolve(const Common::string& language) const {
  return language.IsEmpty() ? m_defaultLanguage : language;
}

void MessageManager::AddMessage(int32_t number, const Common::string& message,
                                const Common::string& language) {
  m_languages[Resolve(language)][number] = message;
}

Common::string MessageManager::GetMessage(int32_t number, const Common::string& language) const {
  // A language without texts of its own shows the default language's rather
  // than an empty page.
  for (const Common::string* wanted : {&Resolve(language), &m_defaultLanguage}) {
    auto table = m_languages.find(*wanted);
    if (table == m_languages.end()) continue;
    // A language whose table lacks just this number also falls through to the default language.
    auto text = table->second.find(number);
    if (text != table->second.end()) return text->second;
  }
  return Common::string();
}

void MessageManager::WriteErrorHtml(int32_t titleNumber, int32_t headingNumber, int32_t messageNumber,
                                    std::ostream& out, const Common::string& language) const {
  const Common::string& resolved = Resolve(language);
  auto text = [&](int32_t number) {
    Common::string message = GetMessage(number, resolved);
    out.write(message.CStr(), static_cast<std::streamsize>(message.Length()));
  };
  // The charset follows the language asked for, not the one the texts were found in: "JA" with
  // only "en" texts stored gives English text on a page declared as x-sjis.
  out << "<html>"
      << "<head>"
      << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset="
      << (resolved == "JA" || resolved == "JP" ? "x-sjis\">" : "iso-8859-1\">") << "<style>"
      << "div { font: 10pt Arial,sans-serif; margin:0px; padding:0px; width:auto; height:auto }"
      << "h1 {font-size: 20px;font-weight:normal;}"
      << ".ConfigIcon {  float:left; margin:5px 30px 5px 5px; }"
      << ".WelcomeMessage { position:absolute; width:85%; top:15%; left:5%; text-align:left; "
         "background:white; border:white solid 10px; }"
      << ".WelcomeMessage td { vertical-align:middle; }"
      << ".WelcomeMessageText { color:black; font-size:16px; }"
      << "</style>"
      << "<title>";
  text(titleNumber);
  out << "</title>"
      << "</head>"
      << "<body>"
      << "<div class=\"WelcomeMessage\">"
      << "<table><tr><td style=\"padding-left:30px;\"><img class=\"ConfigIcon\" "
         "src=\"images/zavoerror150.png\"/></td>"
      << "<td><h1>";
  text(headingNumber);
  out << "</h1>"
      << "<span class=\"WelcomeMessageText\">";
  text(messageNumber);
  out << "</span>"
      << "</td></tr></table>"
      << "</div>"
      << "</body>"
      << "</html>";
}

}  // namespace KORVCOMMON

namespace {

// The position of a text is its message number, so the order must match the constants in the
// header. The parentheses mark two adjacent literals as one entry.
const char* const kPellamTexts[] = {
    "Velka Pellam and Marrow Wear Gauge Utility",
    "Cannot start the Pellam and Marrow Wear Gauge Utility",
    "You must be logged in as an Halyard administrator to access the Pellam and Marrow Wear Gauge Utility.",
    ("The Velka Pellam and Marrow Wear Gauge Utility service has not been started on this server. Please "
     "make sure the service is running before attempting to access the program."),
};

const char* const kZavoTexts[] = {
    "Velka Zavo",
    "Cannot start the Zavo",
    "You must be logged in as an Halyard administrator to access the Zavo.",
    ("The Zavo service has not been started on this server. Please make sure the service is running before "
     "attempting to access the program."),
};

}  // namespace

void WriteErrorPage(const Common::string& selector, const Common::string& language, std::ostream& out,
                    int32_t messageNumber) {
  KORVCOMMON::MessageManager messages("en");
  const char* const* texts = selector == "Pellam" ? kPellamTexts : kZavoTexts;
  // Both tables must hold at least four entries. A messageNumber outside 0 to 3 finds no text and
  // leaves the space below the heading empty.
  for (int32_t number = 0; number < 4; ++number) messages.AddMessage(number, texts[number], "en");
  messages.WriteErrorHtml(kErrorPageTitle, kErrorPageHeading, messageNumber, out, language);
}
