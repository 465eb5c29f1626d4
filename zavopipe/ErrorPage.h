#pragma once
// The HTML page that zavopipe shows instead of the service's reply: the user
// is not an administrator (message 2), or the service is not running
// (message 3). The page has texts of its own, in English, in the wording of
// one of two products chosen by a selector.

#include <cstdint>
#include <map>
#include <ostream>

#include "common/String.h"

namespace KORVCOMMON {

// Message texts by language and number. Languages and numbers compare
// exactly ("en" and "EN" differ); an empty language stands for the default.
class MessageManager {
 public:
  explicit MessageManager(const Common::string& defaultLanguage);
  virtual ~MessageManager();

  // Sets the number's text in the language, replacing an earlier one.
  void AddMessage(int32_t number, const Common::string& message, const Common::string& language);
  // The number's text in the language; when the language lacks it, the
  // default language's text; when that lacks it too, the empty text.
  Common::string GetMessage(int32_t number, const Common::string& language) const;
  // Appends the page with the three texts to `out`. The texts go in as
  // stored, without HTML escaping. The charset is x-sjis for the languages
  // "JA" and "JP", iso-8859-1 for any other.
  void WriteErrorHtml(int32_t titleNumber, int32_t headingNumber, int32_t messageNumber, std::ostream& out,
                      const Common::string& language) const;

 private:
  const Common::string& Resolve(const Common::string& language) const;

  Common::string m_defaultLanguage;
  std::map<Common::string, std::map<int32_t, Common::string>> m_languages;
};

}  // namespace KORVCOMMON

// Message numbers of the page.
constexpr int32_t kErrorPageTitle = 0;
constexpr int32_t kErrorPageHeading = 1;
constexpr int32_t kErrorNotAdministrator = 2;
constexpr int32_t kErrorServiceNotStarted = 3;

// Appends the page for the message number to `out`, in the wording of the
// diagnostics product when the selector is exactly "Pellam", else of Zavo.
void WriteErrorPage(const Common::string& selector, const Common::string& language, std::ostream& out,
                    int32_t messageNumber);
