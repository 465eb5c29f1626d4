// German texts whose exact bytes are fixed, and the German renderings that
// follow from a rule rather than from the wording of one row.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// Looks up German catalogue texts by table number and key and compares their bytes with what is
// expected. The first test runs a list of literals, written in UTF-8 and turned into ISO-8859-1 by
// Latin1, through GermanText, then ties a few rows to a byte string or to another row. The second
// test walks table 2 and derives the expected German from the English row with the same key, so
// rows added later are covered without a new literal. Both tests need "de" to be registered,
// because German dereferences the lookup result directly.
const LanguageTables& German() { return *FindLanguageTables("de"); }

// The result keeps the bytes of the table, so an expected text has to pass through Latin1 or be
// spelled with byte escapes. A UTF-8 literal with an umlaut would not match.
std::string GermanText(int table, const char* key) { return TranslatedText("de", table, key); }

// These rows are pinned letter by letter. Changing one of them in the catalogue means changing the
// literal here as well, including blanks at the end and the two kinds of break, "\n" and <BR>.
TEST(GermanCatalogue, FixedTexts) {
  struct Case {
    int table;
    const char* key;
    const char* text;  // UTF-8 here; ISO-8859-1 in the table
  };
  // Neighbouring string literals are joined by the compiler, so a text split over several source
  // lines is one string. The blank at the end of a piece is therefore part of the text: without it
  // "Konfiguration " and "wieder " would run together.
  const Case cases[] = {
      {1, "LANG_CODE", "de"},
      {1, "LANG_CHARSET", "ISO-8859-1"},
      {1, "ASSOCIATION_TRANSIENT_DATA_DRIVE", "Laufwerk für flüchtige Daten"},
      {1, "STR_BACK", "Zurück"},
      {1, "STR_STEP", "Schritt <0number>:"},
      {1, "STR_OPERATION_MODE", "Betriebsmodus:"},
      {1, "STR_SYSTEM_OPTIONS", "Systemoptionen für"},
      {1, "STR_VIEW", "Anzeigen als"},
      {1, "GUI_LINK_ADD_CAPACITY_SETTINGS", "Array erweitern"},
      {1, "STR_UNITS_SECONDS", "Sek"},
      {1, "STR_LABEL_SPARE", "Ersatz-<BR>Laufwerk"},
      {1, "STR_ARRAY_NAME_WITH_SPARE",
       "<0type> Array <1id> mit Ersatzlaufwerk - <2ldcount> logische(s) Laufwerk(e)"},
      {1, "STR_PDRIVE_NAME_SPARE", "<0size> <1type> Laufwerk auf <2phydrivelocation> (Ersatzlaufwerk)"},
      {1, "STR_LDRIVE_STATUS_QUEUED_FOR_REBUILD",
       "(Neuerstellung in Warteschlange) Logisches Laufwerk <0id> (<1size>, <2raid>)"},
      {1, "STR_MSG_DEVICE_FAILED", "<0deviceid> ist ausgefallen."},
      {1, "STR_MSG_HARDWARE_HAS_OVERHEATED", "<0device> ist überhitzt."},
      {1, "STR_MSG_HARDWARE_IS_OVERHEATING", "<0device> wird zu heiß."},
      {1, "STR_FAILED_STATUS", "Status \"Defekt\""},
      {1, "STR_NOTE_CLICK_OK", "Hinweis: Mit 'OK' speichern Sie die Änderungen im Controller."},
      {1, "STR_CONFIRM_DISABLE_SSP", "Sind Sie sicher, dass Sie SSP deaktivieren möchten?"},
      {1, "STR_RUN_LOCAL", "&Modus Lokale Anwendung"},
      {1, "STR_RUN_REMOTE", "Modus &Remote-Dienst"},
      {1, "STR_DIAG_WELCOME", "Willkommen bei der Pellam"},
      {1, "STR_OPERATION_FAILURE",
       "Fehler bei Vorgang\n\nDer Vorgang wurde nicht erfolgreich abgeschlossen.\n<0errorDesc>\n\n"
       "Gerät: <1deviceid>\nVorgang: <2operationid>\nFehlercode: <3errorcode>"},
      {2, "ATTR_VALUE_CACHE_RATIO_25_75", "25 % Lese-Cache, 75 % Schreib-Cache"},
      {2, "ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS", "1,5 Gbit/s"},
      {2, "ATTR_VALUE_QVHRAC_128MB", "128 MiB"},
      {2, "ATTR_VALUE_TRANSFER_RATE_160_MB_PER_SEC", "160 MB/s"},
      {2, "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES",
       "Cache deaktiviert; niedriger Ladestand der Akkus."},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       "Mindestens ein physisches Laufwerk im Array <0ID> des Cache-Moduls wurde verschoben, fehlt oder ist "
       "ausgefallen.<BR><BR>Um das Problem zu beheben, stellen Sie den Originalzustand der Konfiguration "
       "wieder "
       "her, oder löschen Sie das Array. Speichern Sie die Konfiguration.  "},
      {2, "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR",
       "Der aktuelle Array-Controller kann von diesem Programm nicht konfiguriert werden. Der Controller hat "
       "auf "
       "Konfigurationsbefehle nicht richtig reagiert.<BR><BR>Mögliche Ursachen für dieses "
       "Problem:<UL><LI>Ein "
       "Hardwarefehler ist aufgetreten.<LI>Verwendung eines nicht unterstützten "
       "Treibers.</UL><BR><BR>Mögliche "
       "Lösungen für dieses Problem:<UL><LI>Prüfen Sie die Stromkabel und alle Verbindungen. Verwenden Sie "
       "dann "
       "in Zavo den Befehl 'Controller neu suchen', um die Kommunikation mit dem Controller herzustellen.<LI>"
       "Aktualisieren Sie die Controller-Firmware auf die neueste Version.<LI>Schlagen Sie in der "
       "Produktdokumentation nach, um festzustellen, ob Sie eine unterstützte Konfiguration verwenden.<LI>"
       "Überprüfen Sie, ob Sie einen unterstützten Treiber verwenden.</UL>"},
      {3, "HELP_GLOSSARY_NPG", "APG"},
      {3, "HELP_NOTE", "Hinweis"},
      {3, "STR_CLICK_OK", "Klicken Sie auf <b>OK</b>."},
      {3, "STR_HOTKEY_F5", "Erneut suchen (entspricht dem Auswählen der Schaltfläche Erneut suchen)"},
      {3, "HELP_MARROW_RELATED_OVERLAY_ICON", "Zugehöriges Überlagerungssymbol: "},
      {3, "HELP_LINK_EXCEPTION_ARRAY_OF_INEXPENSIVE_DISKS", "Array preisgünstiger Festplatten"},
      {3, "HELP_RAID_CMP_HEADER", "Tabelle 1: Vergleich der hardwarebasierten RAID-Methoden."},
      {3, "HELP_RAID_SELECTION_HEADER", "Tabelle 2: Richtlinien zum Auswählen einer RAID-Methode."},
      {3, "HELP_TASK_SHRINK_ARRAY",
       "Mit dem Vorgang 'Array verkleinern' können Sie Laufwerke aus einem vorhandenen Array entfernen. "
       "Dabei "
       "gelten die folgenden Bedingungen:"},
      {3, "HELP_GLOSSARY_RAID_1_DEFINITION",
       "<p>RAID ist die Abkürzung für Redundant Array of Inexpensive Disks (Redundantes Array preisgünstiger "
       "Festplatten). RAID 1 (Laufwerkspiegelung) erzeugt Fehlertoleranz durch doppelte Speicherung aller "
       "Daten "
       "auf zwei Festplattenlaufwerken.</p><p>Fällt eines der Laufwerke aus, befindet sich immer noch eine "
       "Sicherungskopie der Dateien auf dem anderen, und der normale Systembetrieb kann fortgesetzt "
       "werden.</p>"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Vireo-Statistik anzeigen"},
      {4, "OPERATION_MODE", "Betriebsmodus:"},
      {4, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", "RAID-Ebene/Strip-Größe umstellen"},
      {4, "OPERATION_WRITE_JOIN_ARRAY", "Array neu spiegeln"},
      {4, "OPERATION_WRITE_HEAL_ARRAY", "Array reparieren"},
      {4, "GUI_OP_WRITE_MANAGE_SPARE_DRIVES", "Ersatzlaufwerke erstellen"},
      {4, "OPERATION_WRITE_MANAGE_SPARE_DRIVE", "Ersatzlaufwerk-Verwaltung"},
      {4, "STR_OP_HINT_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION",
       "Aktiviert oder deaktiviert den beschleunigten I/O-Pfad für dieses Array."},
  };
  // The expectation does not stop the loop, so one run reports every row that differs. The key is
  // printed because the byte strings alone do not tell which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(GermanText(c.table, c.key), Latin1(c.text)) << c.key;
  }
  // One byte per umlaut, and the copyright notice as the maker wrote it.
  EXPECT_EQ(GermanText(1, "STR_BACK"), "Zur\374ck");
  // The expected text is read from the English table instead of being repeated here, so a changed
  // notice has to be changed in both languages. The key must exist in English table 1, since the
  // found entry is used without a test for null.
  EXPECT_EQ(GermanText(1, "STR_ZAVOTEK_COPYRIGHT"),
            FindStringEntry(LanguageTable(English(), 1), "STR_ZAVOTEK_COPYRIGHT")->text);
  // The same message is kept under two keys in two tables. The list above fixes the wording of the
  // table 1 row, and this equality carries it over to table 4, so editing one copy alone fails.
  EXPECT_EQ(GermanText(4, "OPERATION_FAILURE"), GermanText(1, "STR_OPERATION_FAILURE"));
}

TEST(GermanCatalogue, TruthValuesAndCacheStates) {
  // Every yes-or-no value reads "Ja" or "Nein", never "Wahr" or "Falsch".
  int truthValues = 0, cacheStates = 0;
  // Goes through the German rows and looks up the English partner of each, so every key of German
  // table 2 has to exist in English table 2 too.
  for (const StringEntry& row : LanguageTable(German(), 2)) {
    // Held as a view so that the comparisons below look at the characters. Comparing the plain
    // pointers with a literal would compare addresses.
    const std::string_view english = FindStringEntry(LanguageTable(English(), 2), row.key)->text;
    const std::string_view key = row.key;
    // The English wording decides, not the ending of the key: a row whose English text is "No"
    // must read "Nein" even if its key ends in something other than _FALSE.
    if (english == "Yes" || english == "No") {
      ++truthValues;
      // Both sides are C strings, which is why this uses the string form of the macro. The plain
      // equality macro would compare the pointers.
      EXPECT_STREQ(row.text, english == "Yes" ? "Ja" : "Nein") << key;
    } else if (english.starts_with("Cache disabled;")) {
      ++cacheStates;
      // Just the part up to the semicolon is fixed, because the reason after it differs from row
      // to row. "Cache deaktiviert; niedriger Ladestand der Akkus." passes on its first two words.
      EXPECT_TRUE(std::string_view(row.text).starts_with("Cache deaktiviert;")) << key;
    }
  }
  // Guards against a loop that checks nothing: if the English words changed, no row would enter
  // the branch and the test would still pass. At least 41 truth values are required.
  EXPECT_GT(truthValues, 40);
  // The bound is inclusive here, so 19 rows pass and 18 fail.
  EXPECT_GE(cacheStates, 19);
}

}  // namespace
