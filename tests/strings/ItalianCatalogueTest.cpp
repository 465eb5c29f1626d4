// Italian texts whose exact bytes are fixed, and the Italian byte rules that
// go beyond the rules every translation shares.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// Compares Italian catalogue texts with fixed literals and then applies rules to whole tables. The
// literal checks go through ItalianText, while the rule checks use ForEachItalianRow to hand each
// row of tables 1 to 4 to a lambda that compares it with its English partner or inspects its
// bytes. Convert runs a text through iconv for the charset test, and Breaks reduces a text to its
// line breaks so that two languages can be compared without their words. The rows are ISO-8859-1,
// so literals need Latin1 or octal escapes, and "it" must be registered.
const LanguageTables& Italian() { return *FindLanguageTables("it"); }

// Returns the ISO-8859-1 bytes of the row, in which an accented letter takes one byte.
std::string ItalianText(int table, const char* key) { return TranslatedText("it", table, key); }

// The text converted by the system's iconv; "<failed>" when a byte has no
// character in the source charset or the character none in the target.
std::string Convert(const std::string& text, const char* from, const char* to) {
  // iconv_open takes the target charset first and the source second, the reverse of this
  // function's own parameters.
  iconv_t cd = iconv_open(to, from);
  // A failed open is reported as the value -1, not as null. The marker is returned as if it were a
  // result, so the caller's comparison with the real text fails and shows the cause.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  // Four bytes for each input byte cover the longest UTF-8 character, and the extra four keep the
  // buffer from being empty for an empty text. The input is copied because iconv wants a pointer
  // to non-const characters.
  std::string in = text, out(text.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  // iconv moves both pointers forward and lowers both counts as it works, so outLeft ends up as
  // the number of unused bytes.
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is looked at, so the failure return below does not leak the
  // descriptor.
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return "<failed>";
  // Cuts off the unused tail. For "S\354" the buffer has 2 * 4 + 4 = 12 bytes, the UTF-8 form
  // takes 3, outLeft is 9 and the result is resized to 3.
  out.resize(out.size() - outLeft);
  return out;
}

// Calls visit with the table number and the row, in table order. The number is passed along
// because a row does not tell its table, and the English partner is looked up by table and key.
template <typename Visit>
void ForEachItalianRow(Visit visit) {
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(Italian(), table)) visit(table, row);
  }
}

// The line breaks of a text in order: 'n' a line feed alone, 'r' a CR LF pair.
std::string Breaks(std::string_view text) {
  // The result is a string such as "nr", the value for STR_MNP_DELAY_INVALID, which has a lone
  // line feed first and a CR LF pair later. A CR without a line feed leaves no mark.
  std::string breaks;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test for i > 0 keeps a text that begins with a line feed, such as STR_ENDL, from reading
    // before its start. It yields "n".
    if (text[i] == '\n') breaks += i > 0 && text[i - 1] == '\r' ? 'r' : 'n';
  }
  return breaks;
}

TEST(ItalianCatalogue, FixedTexts) {
  struct Case {
    int table;
    const char* key;
    const char* text;  // UTF-8 here; ISO-8859-1 in the table
  };
  // A break written "\r\n" is as much a part of the text as a plain "\n", and so are blanks at the
  // start or end, as in the improperly connected drive text.
  const Case cases[] = {
      {1, "LANG_CODE", "it"},
      {1, "LANG_CHARSET", "iso-8859-1"},
      {1, "ASSOCIATION_TRANSIENT_DATA_DRIVE", "Unità dati transitoria"},
      {1, "STR_YES", "Sì"},
      {1, "STR_WRITE", "Scrittura"},
      {1, "HELP_ZAVO_HELP", "Guida di Zavo"},
      {1, "STR_RUN_LOCAL", "Modalità applicazione &locale"},
      {1, "STR_RUN_REMOTE", "Modalità servizio &remoto"},
      {1, "STR_READ_WRITE", "<0ReadPct>% lettura / <1WritePct>% scrittura"},
      {1, "STR_LIFE_REMAINING_WITH_PERCENT", "(Vita utile: <0percent>%)"},
      {1, "STR_MSG_HARDWARE_HAS_OVERHEATED", "Surriscaldamento di <0device>."},
      {1, "STR_MSG_HARDWARE_IS_OVERHEATING", "<0device> si sta surriscaldando."},
      {1, "STR_PARTITION_INFO_TEMPLATE",
       "Numero partizione: <0ParitionNumber>, Dimensione: <1PartitionSize>, Punto di montaggio: "
       "<2MountPoint>"},
      {1, "STR_DISK_BUS_TARGET_LUN",
       "<0Name> (disco <1Disk>) (bus: <2Bus>, destinazione: <3Target>, LUN: <4LUN>)"},
      {1, "STR_MNP_DELAY_INVALID",
       "Ritardo M&P non valido.\nIl ritardo M&P immesso deve essere costituito da caratteri numerici\r\n"
       " ed essere compreso tra <0minSize> e <1maxSize> minuti."},
      // Written with a break where the English text has none.
      {1, "STR_VIEW_ALERTS_IN_WIZARD",
       "Se si visualizzano gli avvisi di stato durante l'esecuzione di una procedura guidata, la procedura "
       "corrente viene annullata.\nFare clic su OK per annullare la procedura corrente oppure su Annulla per "
       "continuarla."},
      {1, "STR_ENDL", "\n"},
      {2, "ATTR_NAME_ACTION", "Azione"},
      {2, "ATTR_NAME_ACCELERATION_MODE", "Modalità di accelerazione"},
      {2, "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT",
       "Indipendente: È possibile attivare o disabilitare la memorizzazione nella cache per ogni singola "
       "unità "
       "logica"},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       " Una o più unità fisiche dell'array <0ID> del modulo cache sono state spostate, sono assenti o "
       "riportano "
       "un guasto.<BR><BR>Per correggere questo problema, ripristinare la configurazione allo stato "
       "originale o "
       "eliminare l'array e salvare la configurazione. "},
      {2, "ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE", "No"},
      {2, "ATTR_VALUE_RAID_10", "RAID 1+0"},
      {2, "GUI_LOGICAL_DRIVE_SIZE_MAX_SIZE", "Dim. max."},
      {3, "HELP_TASK_SHRINK_ARRAY",
       "L'operazione Riduci array consente di rimuovere le unità da un array esistente. È sottoposta alle "
       "seguenti condizioni:"},
      // Given with a paragraph that the English text lacks.
      {3, "HELP_GLOSSARY_USABLE_CAPACITY_DEFINITION",
       "Spazio delle unità logiche dell'array a disposizione dell'utente. <p>Se l'array viene creato con "
       "unità "
       "fisiche di dimensioni diverse, una parte dello spazio delle unità più grandi non potrà essere "
       "utilizzati.</p>"},
      {3, "STR_HOTKEY_F5",
       "Ripeti analisi sistema (equivale alla scelta del pulsante Ripeti analisi sistema)"},
      {3, "HELP_GLOSSARY_NPG", "NPG"},
      {4, "OPERATION_FAILURE",
       "Errore nell'operazione\n\nL'operazione non è stata completata correttamente.\n<0errorDesc>\n\n"
       "Dispositivo: <1deviceid>\nOperazione: <2operationid>\nCodice dell'errore: <3errorcode>"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Visualizza statistiche di Vireo"},
      {4, "GUI_OP_CANCEL_DIAGNOSTIC_REPORT", "Annulla rapporto"},
      {4, "GUI_OPERATION_WRITE_SSP", "Selective Storage Presentation (SSP)"},
      {4, "STR_OP_HINT_WRITE_STOP_DRIVE_ERASE",
       "Consente di interrompere una cancellazione in corso sia sulle unità logiche che su quelle fisiche."},
      {4, "OPERATION_MODE", "Modalità operazione:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItalianText(c.table, c.key), Latin1(c.text)) << c.key;
  }
  // Spelled as bytes, so this check does not depend on Latin1: octal 340 is 0xE0, the letter à in
  // ISO-8859-1. The next line does the same for ì with octal 354.
  EXPECT_EQ(ItalianText(4, "OPERATION_MODE"), "Modalit\340 operazione:");
  EXPECT_EQ(ItalianText(1, "STR_YES"), "S\354");
  // The wording is fixed through the table 4 row in the list, and this equality extends it to the
  // copy in table 1.
  EXPECT_EQ(ItalianText(4, "OPERATION_FAILURE"), ItalianText(1, "STR_OPERATION_FAILURE"));
  // Units, names and templates that Italian writes as English does.
  for (const char* key : {"STR_OK", "STR_NO", "STR_GB", "STR_UNITS_MINUTES", "STR_ARRAY_SHORT_NAME",
                          "STR_DEGREE_CELSIUS", "STR_TRANSFER_RATE_2_PHYS", "STR_ZAVOTEK_COPYRIGHT",
                          "STR_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE_SHORT", "GUI_ATTR_NAME_IO_SLOT"}) {
    // The expected value is the English row itself, so rewording one of these in English alone
    // makes this fail.
    EXPECT_EQ(ItalianText(1, key), EnglishText(1, key)) << key;
  }
}

TEST(ItalianCatalogue, TruthValuesAndModelNames) {
  int truthValues = 0, models = 0;
  for (const StringEntry& row : LanguageTable(Italian(), 2)) {
    const std::string english = EnglishText(2, row.key);
    const std::string_view key = row.key;
    if (english == "Yes" || english == "No") {
      ++truthValues;  // never "Vero" or "Falso"
      // One branch is a std::string so that the whole expression becomes one and the contents are
      // compared. Two bare literals would leave a comparison of addresses.
      EXPECT_EQ(row.text, english == "Yes" ? std::string("S\354") : "No") << key;
    } else if (key.starts_with("ATTR_VALUE_CONTROLLER_NAME_") ||
               key.starts_with("ATTR_VALUE_STORAGE_SYSTEM_NAME_")) {
      ++models;
      EXPECT_EQ(row.text, english) << key;  // model names are not translated
    }
  }
  // The floors make sure that both branches were really reached, with at least 21 truth values and
  // 41 model names.
  EXPECT_GT(truthValues, 20);
  EXPECT_GT(models, 40);
}

TEST(ItalianCatalogue, TwoParagraphsWithoutParagraphTags) {
  // Italian separates the two parts of this overview by line breaks, not paragraph tags.
  const std::string text = ItalianText(3, "HELP_OVERVIEW_CREATE_ARRAY");
  // The list of tags has to match in number and order, so a paragraph tag or a third break added
  // to the text fails.
  EXPECT_EQ(Markup(text), (std::vector<std::string>{"<BR>", "<BR>"})) << text;
}

TEST(ItalianCatalogue, PlaceholderNamesKeepTheirRoles) {
  // Argument 1 is the largest allowed count and 2 the smallest, named as in English.
  const std::string text = ItalianText(1, "STR_SHRINK_ARRAY_TOO_MANY_DRIVES");
  // The rule for all rows further down compares placeholder digits but not their names. Here the
  // name is tied to the words before it, so the upper and lower limit cannot trade places
  // unnoticed. Octal 371 is ù.
  EXPECT_NE(text.find("non pi\371 di <1maxNumDrives>"), std::string::npos) << text;
  EXPECT_NE(text.find("come minimo <2minNumDrives>"), std::string::npos) << text;
}

TEST(ItalianCatalogue, KeysLeftInEnglish) {
  // A null result means that the Italian table has no row with this key. Adding one fails the
  // test, even if it merely copies the English text.
  EXPECT_EQ(FindStringEntry(LanguageTable(Italian(), 4), "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"),
            nullptr);
  EXPECT_EQ(FindStringEntry(LanguageTable(Italian(), 4), "OPERATION_DISCOVER_ARRAYS"), nullptr);
}

TEST(ItalianCatalogue, TextsRoundTripThroughIso88591AndReadTheSameInWindows1252) {
  ForEachItalianRow([](int, const StringEntry& row) {
    const std::string text = row.text;
    const std::string utf8 = Convert(text, "ISO-8859-1", "UTF-8");
    // Each byte must survive the way to UTF-8 and back: 0xE0 becomes C3 A0 and then 0xE0 again.
    EXPECT_EQ(Convert(utf8, "UTF-8", "ISO-8859-1"), text) << row.key;
    // Bytes 0x80-0x9F would be typographic characters in Windows-1252.
    EXPECT_EQ(Convert(text, "WINDOWS-1252", "UTF-8"), utf8) << row.key;
  });
}

TEST(ItalianCatalogue, HighBytesAreTheAccentedLettersAndThreeSigns) {
  const std::string_view accented = "\340\350\351\354\362\371\310";  // à è é ì ò ù È
  ForEachItalianRow([&](int table, const StringEntry& row) {
    const std::string_view text = row.text, key = row.key;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Where char is signed, 0xE0 would be negative and pass the test for less than 0x80 as if it
      // were ASCII, so the byte is made unsigned first.
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      // Plain ASCII and the seven listed letters need no further check. Whatever remains must be
      // one of the three signs below, each bound to its place.
      if (byte < 0x80 || accented.find(static_cast<char>(byte)) != std::string_view::npos) continue;
      if (byte == 0xA0) {
        // The no-break space widens a blank of table 1; it never stands alone.
        EXPECT_EQ(table, 1) << key;
        EXPECT_TRUE(i > 0 && text[i - 1] == ' ') << key << " at " << i;
      } else if (byte == 0xA9) {
        EXPECT_EQ(key, "STR_ZAVOTEK_COPYRIGHT");
      } else if (byte == 0xD7) {
        EXPECT_EQ(key, "HELP_GLOSSARY_MBR_PARTITION_DEFINITION");
      } else {
        // Converted to int so that the message shows a number instead of a raw byte. The loop goes
        // on afterwards, so one run lists every stray byte.
        ADD_FAILURE() << key << ": byte " << int(byte) << " at " << i;
      }
    }
  });
}

TEST(ItalianCatalogue, PlaceholdersAndBreaksStandAsInEnglish) {
  ForEachItalianRow([](int table, const StringEntry& row) {
    const std::string english = EnglishText(table, row.key);
    std::string malformed;
    std::string digits, englishDigits;
    // Takes the character after the opening bracket of each placeholder, so "<0ReadPct>% lettura /
    // <1WritePct>% scrittura" gives "01". Names may differ from English, but number and order may
    // not.
    for (const std::string& placeholder : Placeholders(row.text, &malformed)) digits += placeholder[1];
    for (const std::string& placeholder : Placeholders(english, &malformed)) englishDigits += placeholder[1];
    EXPECT_EQ(digits, englishDigits) << row.key << ": placeholder digits in English order";
    // This row has a break that English lacks, as the fixed texts record. It is exempt from the
    // break comparison alone, and its placeholders are still checked.
    if (std::string_view(row.key) != "STR_VIEW_ALERTS_IN_WIZARD") {
      EXPECT_EQ(Breaks(row.text), Breaks(english)) << row.key;
    }
    // Octal 222 is 0x92, the curly apostrophe of Windows-1252. Italian elisions such as
    // "dell'array" have to use the plain ASCII apostrophe.
    EXPECT_EQ(std::string_view(row.text).find('\222'), std::string_view::npos) << row.key;
  });
}

}  // namespace
