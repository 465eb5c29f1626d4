#pragma once
// The translators' downloads: for one language, which English texts are
// new, changed or unchanged since they were translated (with an updates file
// that lists every text still to be translated), and the language's four
// tables as header files with the updates file laid over them. All lines end
// with CR LF; texts in CSV lines are escaped as Common::EscapeForCsv does,
// which the updates-file reader undoes.

#include <ostream>
#include <string_view>

#include "strings/LanguageRegistry.h"

namespace ZAVOWEBCORE {

// Fills the four CSV files of the translations archive.
void WriteTranslationStatus(std::string_view code, std::ostream& unchanged, std::ostream& added,
                            std::ostream& updated, std::ostream& updates);

// Fills the header files of tables 1 to 4 and the accepted rows of the
// updates file; nothing for "en" or an unregistered code.
void WriteTranslationHeaders(std::string_view code, std::ostream& header1, std::ostream& header2,
                             std::ostream& header3, std::ostream& header4, std::ostream& updates);

// One header file: DECLARE(VER_<version>,<key>,<blanks to column 71>"<text>")
// per row of the language's table with its updates, in key order.
void WriteHeaderTable(std::ostream& out, std::string_view code, StringTable english, StringTable language);

}  // namespace ZAVOWEBCORE
