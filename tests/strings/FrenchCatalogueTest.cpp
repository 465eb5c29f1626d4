// French texts whose exact bytes are fixed, and the French renderings that
// follow from a rule rather than from the wording of one row.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// The lookup's result is dereferenced directly, so "fr" must be in the registry, which
// CatalogueTest checks.
const LanguageTables& French() { return *FindLanguageTables("fr"); }

// Turns an expectation written in UTF-8 into the bytes the tables hold, so "É" becomes the single
// byte 0xC9. Windows-1252 is needed rather than plain ISO-8859-1 because the texts use the en dash
// (0x96) and the typographic apostrophe (0x92), which ISO-8859-1 lacks.
std::string Windows1252(std::string_view utf8) { return FromUtf8(utf8, "WINDOWS-1252"); }

// Gives the whole row, for checks that need its version as well as its text, or null when French
// has no row for the key.
const StringEntry* FrenchRow(int table, const char* key) {
  return FindStringEntry(LanguageTable(French(), table), key);
}

// A key without a French row yields "<missing>" and not the English text. The comparisons with
// English further down depend on this: with a fallback they would pass for rows that do not exist.
std::string FrenchText(int table, const char* key) {
  const StringEntry* row = FrenchRow(table, key);
  return row != nullptr ? row->text : "<missing>";
}

// "\u00a0" is the no-break space, which these texts put before ":", ";", "%"
// and inside guillemets.
TEST(FrenchCatalogue, FixedTexts) {
  // The cases are filled in by position, so the order of these members matters. The table number
  // is part of a case because the lookup searches that table alone.
  struct Case {
    int table;
    const char* key;
    const char* text;  // UTF-8 here; Windows-1252 in the table
  };
  // Spacing and accents are fixed exactly as stored, so entries must not be tidied to match each
  // other. STR_WARNING has a no-break space before its colon and STR_NOTE a plain one; "Echec" has
  // no accent while "État OK" has one; some texts begin or end with a blank. Placeholders keep
  // their numbers but follow French word order, as where <3status> stands before <0id>.
  const Case cases[] = {
      {1, "LANG_CODE", "fr"},
      {1, "LANG_CHARSET", "iso-8859-1"},
      {1, "ASSOCIATION_TRANSIENT_DATA_DRIVE", "Unité de données transitoires"},
      {1, "HELP_ZAVO_HELP", "Aide d'Zavo"},
      {1, "GUI_VALUE_STATUS_TYPE_ERROR", "Echec"},
      {1, "GUI_VALUE_STATUS_TYPE_WARNING", "Avertissement"},
      {1, "GUI_ATTR_NAME_STATUS", "Etat"},
      {1, "GUI_ATTR_NAME_IO_SLOT", "Connecteur"},
      {1, "GUI_LINK_AUTOCONFIG", "Configuration auto"},
      {1, "GUI_NAME_STATUS_OVERALL_MESSAGE", "Etat global du système"},
      {1, "STR_OK_STATUS", "État OK"},
      {1, "STR_ARRAY_NAME", "<0type> Module RAID <1id> - <2ldcount> unité(s) logique(s)"},
      {1, "STR_CACHE_ARRAY_NAME", "Baie Vireo <1id> - <2ldcount> Vireo(s)"},
      {1, "STR_LDRIVE_STATUS_REBUILD", "(Reconstruction <3status>) Unité logique <0id> (<1size>, <2raid>)"},
      {1, "STR_LDRIVE_STATUS_ERASE", "(Effacement de <3status>) Unité logique <0id> (<1size>, <2raid>)"},
      {1, "STR_LDRIVE_STATUS_FAILED", "Unité logique <0id> (<1size>, <2raid>, échec)"},
      {1, "STR_LDRIVE_STATUS_PARITY_INITIALIZING",
       "(Initialisation de <3status>) l'unité logique <0id> (<1size>, <2raid>)"},
      {1, "STR_PDRIVE_NAME", "Unité (<0size>, <1type>) placée au niveau de <2phydrivelocation>"},
      {1, "STR_PDRIVE_STATUS_ERASE_ACTIVE_SPARE",
       "(Effacement <3status>) Unité (<0size>, <1type>) au niveau de <2phydrivelocation> (unité de secours "
       "active)"},
      {1, "STR_NON_TESSAR_PDRIVE_NAME", "<0size> <1type> Unité (n° série\u00a0: <2serial>)"},
      {1, "STR_PORT_BAY_NOBOX", "Port <0port>\u00a0: Compartiment <1bay>"},
      {1, "STR_PAIRED_CONTROLLER_NAME", "Contrôleur apparié\u00a0: <0PairedControllerStatus>"},
      {1, "STR_MSG_NOT_AVAILABLE", "<0device> n'est pas encore disponible."},
      {1, "STR_NOTE_SHRINK_ARRAY_NOT_NESTED",
       "Vous devez supprimer du module RAID les unités physiques en multiples de <0numDrives>."},
      {1, "STR_NOTE_EXPRESS_CONFIG_LAST_LDRIVES",
       "Vous ne pouvez créer que <0numDrives> unité(s) logique(s). En effet, ce contrôleur ne peut comporter "
       "que <1maxDrives> unités logiques au maximum."},
      {1, "STR_LIFE_REMAINING_WITH_PERCENT", "(Utilisation restante\u00a0: <0percent>\u00a0%)"},
      {1, "STR_DIAG_OVERALL_PROGRESS", "Avancement général – <0status>"},
      {1, "STR_NEW_LDRIVE_SELECT_RAID_TYPE", " – Sélectionner un type de RAID"},
      {1, "STR_MOVE_LOGICAL_DRIVE_ARRAY_LABEL",
       " (<0beforespace> d'espace libre avant, <1afterspace> après)"},
      {1, "STR_LOGICAL_DRIVE_ACCELERATOR_SHORT", "Méthode d’accélération "},
      {1, "STR_MSG_DEVICE_FAILED", "<0deviceid> - Echec."},
      {1, "STR_LABEL_SPARE", "Unité<BR>de secours"},
      {1, "STR_STEP", "Etape <0number> :"},
      {1, "STR_NOTE", "Remarque :"},
      {1, "STR_WARNING", "Avertissement\u00a0:"},
      {1, "STR_OPERATION_MODE", "Mode d'opération :"},
      {1, "STR_RUN_LOCAL", "Mode d'application &locale"},
      {1, "STR_RUN_REMOTE", "Mode de service &distant"},
      {1, "STR_VIEW_ALERTS_IN_WIZARD",
       "L'affichage des alertes de statut lors de l'utilisation d'un assistant provoquera l'arrêt de "
       "l'assistant.\nCliquez sur OK pour arrêter l'assistant ou sur Annuler pour poursuivre."},
      {1, "STR_DIAG_WELCOME", "Bienvenue dans le Pellam"},
      {1, "STR_PAIRED", "Apparié"},
      {1, "STR_NOT_PAIRED", "Non apparié"},
      {1, "STR_GB", "Gio"},
      {1, "STR_TB", "Tio"},
      {1, "STR_UNITS_MINUTES", "m"},
      {1, "STR_UNITS_SECONDS", "s"},
      {2, "ATTR_NAME_CACHE_DESTROY_TYPE", "Type de destruction d’une mémoire cache"},
      {2, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "Numéro de série du contrôleur"},
      {2, "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKUNSAFE",
       "Écriture différée – Risquée (écriture différée risquée)"},
      {2, "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP", "Sauvegarde «\u00a0Split Mirror\u00a0»"},
      {2, "ATTR_VALUE_CACHE_RATIO_25_75", "25 % de lecture / 75 % d'écriture"},
      {2, "ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS", "1,5\u00a0Gbit/s"},
      {2, "ATTR_VALUE_STATUS_FAILED", "Echec"},
      {2, "ATTR_VALUE_STATUS_DEGRADED", "Altéré(e)"},
      {2, "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED",
       "Cache désactivé\u00a0; la batterie a été retirée à chaud."},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       " Au moins une unité physique du module RAID <0ID> sur le module de cache a été déplacée, est "
       "manquante "
       "ou est défaillante<BR><BR>Pour résoudre ce problème, restaurez l'état initial de la configuration ou "
       "supprimez le module RAID et enregistrez votre configuration."},
      {3, "STR_CLICK_OK", "Cliquez sur <b>OK</b>."},
      {3, "HELP_GLOSSARY", "Glossaire"},
      {3, "HELP_NOTE", "Remarque"},
      {3, "HELP_SEARCH", "Recherche"},
      {3, "HELP_NO_RESULTS_FOUND", "Aucun résultat trouvé."},
      {3, "HELP_GLOSSARY_NPG", "NGP"},
      {3, "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB", "Maj + Tab"},
      {3, "HELP_LINK_EXCEPTION_ARRAY_OF_INEXPENSIVE_DISKS",
       "Array of Independent Disks (Matrice de disques indépendants)"},
      {3, "HELP_RAID_CMP_HEADER", "Tableau 1 : Comparaison des méthodes RAID applicables au matériel"},
      {3, "HELP_TASK_SHRINK_ARRAY",
       "L'opération de réduction de modules RAID vous permet de supprimer des unités d'un module RAID "
       "existant. Les conditions suivantes s'appliquent :"},
      {3, "HELP_MARROW_IMAGE_LEGEND_BLUE",
       "Jauge bleue – le SSD présente une mesure d'état informationnel (ex.\u00a0: ~56\u00a0jours/5\u00a0%/2"
       "\u00a0% d'utilisation restante)."},
      {3, "HELP_GLOSSARY_MASTER_BOOT_RECORD_DEFINITION",
       "<p>L'enregistrement de démarrage principal MBR est un secteur de démarrage 512\u00a0octets qui est "
       "le "
       "premier secteur d'une unité logique partitionnée. Il contient la table de partition principale "
       "(table de "
       "partition MBR) et un programme que le BIOS utilise pour démarrer un SE à partir de l'unité.</p>"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Afficher les statistiques Vireo "},
      {4, "OPERATION_WRITE_EXPAND_ARRAY", "Développer le module RAID"},
      {4, "OPERATION_WRITE_CREATE_ARRAY", "Créer un module RAID"},
      {4, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", "Créer une baie Vireo pour le disque logique"},
      {4, "STR_OP_HINT_WRITE_HEAL_ARRAY",
       "Remplace des unités physiques défaillantes dans le module RAID par des unités physiques saines."},
  };
  // The expectation is converted, not the table's text, so the comparison is on stored bytes and a
  // row saved as UTF-8 fails as soon as it holds an accented letter.
  for (const Case& c : cases) {
    EXPECT_EQ(FrenchText(c.table, c.key), Windows1252(c.text)) << c.key;
  }
  // One byte per accented letter and per typographic character.
  EXPECT_EQ(FrenchText(1, "STR_OK_STATUS"), "\311tat OK");
  // Written as raw bytes, this check does not depend on the conversion used by the cases above.
  // Octal 351 is 0xE9, "é", and octal 226 is 0x96, the en dash.
  EXPECT_EQ(FrenchText(1, "STR_DIAG_OVERALL_PROGRESS"), "Avancement g\351n\351ral \226 <0status>");
  // An octal escape ends after three digits. In hexadecimal the apostrophe, octal 222, would run
  // on into the letters "acc" that follow it, because they are hexadecimal digits too.
  EXPECT_EQ(FrenchText(1, "STR_LOGICAL_DRIVE_ACCELERATOR_SHORT"), "M\351thode d\222acc\351l\351ration ");
  // The version of the Vireo statistics' name is the one "094001" row.
  EXPECT_STREQ(FrenchRow(4, "OPERATION_READ_SSD_CACHE_STATS")->version, "094001");
  // The failure message is stored under one key in table 4 and another in table 1, and a change to
  // either must be made to both.
  EXPECT_EQ(FrenchText(4, "OPERATION_FAILURE"), FrenchText(1, "STR_OPERATION_FAILURE"));
}

// These rows must exist in French although their text equals the English, because an absent row
// reads as "<missing>". They are product names, codes, bare placeholders and words that both
// languages spell alike.
TEST(FrenchCatalogue, NamesAndCodesKeepTheEnglishBytes) {
  // The keys here are looked up in table 1 only. A key of table 2 or 3 belongs in one of the two
  // shorter lists below, or it would not be found.
  const char* const same[] = {"LANG_CHARSET",
                              "STR_ZAVO",
                              "STR_ZAVOTEK_TITLE",
                              "STR_VELKA_VIREO",
                              "STR_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE_SHORT",
                              "STR_MARROW",
                              "STR_MARROW_WEAR_GAUGE",
                              "STR_ZAVOTEK_COPYRIGHT",
                              "GUI_VALUE_STATUS_TYPE_OK",
                              "GUI_VALUE_STATUS_TYPE_INFO",
                              "GUI_VALUE_STATUS_TYPE_FATAL",
                              "GUI_LINK_SSP_SETTINGS",
                              "STR_OK",
                              "STR_OK_BUTTON",
                              "STR_CODE",
                              "STR_CONFIGURATION",
                              "STR_DESCRIPTION",
                              "STR_VERSION",
                              "STR_MOD_ROOT_SHORT_NAME",
                              "STR_CONTROLLER_NAME_LOCATION",
                              "STR_DEVICE_PATH_PLUS_STATUS",
                              "STR_DEGREE_CELSIUS",
                              "STR_PORT_NOBOX_NOBAY",
                              "STR_ENDL"};
  // Both sides are stored bytes, so no conversion is involved.
  for (const char* key : same) {
    EXPECT_EQ(FrenchText(1, key), EnglishText(1, key)) << key;
  }
  for (const char* key :
       {"ATTR_VALUE_RAID_6", "ATTR_VALUE_TRANSFER_MODE_ULTRA_320_WIDE", "ATTR_VALUE_BUS_TYPE_FIBRE"}) {
    EXPECT_EQ(FrenchText(2, key), EnglishText(2, key)) << key;
  }
  for (const char* key :
       {"STR_DATA_GUARDING", "HELP_RAID_CMP_DPX", "STR_ARRAY_SOLID", "HELP_GLOSSARY_TOLLARD"}) {
    EXPECT_EQ(FrenchText(3, key), EnglishText(3, key)) << key;
  }
}

TEST(FrenchCatalogue, ApostropheFollowsTheVersion) {
  // The texts of version 093001 write the typographic apostrophe, all others
  // the plain one; no text mixes them.
  int typographic = 0;
  // The rule goes by the version of a row and not by its table, so all four tables are searched.
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(French(), table)) {
      const std::string_view text = row.text;
      // An exact match, not "this version or later": a row of 094001, such as the Vireo
      // statistics' name, falls under the plain apostrophe.
      const bool later = std::string_view(row.version) == "093001";
      // Searches for the apostrophe the row may not use: the plain one in 093001 rows, byte 0x92
      // in the others. A text without an apostrophe passes either way.
      EXPECT_EQ(text.find(later ? '\'' : '\x92'), std::string_view::npos) << row.key;
      // Adds 1 for a row that holds the typographic apostrophe, however many it has, so this
      // counts rows and not characters.
      typographic += text.find('\x92') != std::string_view::npos;
    }
  }
  // Guards against an empty success: without this, the loop would also pass if no text held a
  // typographic apostrophe.
  EXPECT_GT(typographic, 20);
}

TEST(FrenchCatalogue, TruthValuesAndCacheStates) {
  // Every yes-or-no value reads "Oui" or "Non", never "Vrai" or "Faux".
  int truthValues = 0, cacheStates = 0;
  // The English text picks the rows to check, not the ending of the key, because some _TRUE and
  // _FALSE keys are not worded as yes or no.
  for (const StringEntry& row : LanguageTable(French(), 2)) {
    const std::string original = EnglishText(2, row.key);
    const std::string_view key = row.key;
    if (original == "Yes" || original == "No") {
      ++truthValues;
      // Both words are plain ASCII, so they need no conversion to Windows-1252.
      EXPECT_STREQ(row.text, original == "Yes" ? "Oui" : "Non") << key;
    } else if (original.starts_with("Cache disabled;")) {
      ++cacheStates;
      // Only the opening is compared, since the reason after it differs from row to row. It
      // includes the no-break space before the semicolon and the plain blank after it.
      EXPECT_TRUE(std::string_view(row.text).starts_with(Windows1252("Cache désactivé\u00a0; "))) << key;
    }
  }
  // The lower bounds show that the loop found its rows. If the English wording changed, rows would
  // drop out of both branches unnoticed, and only these counts would tell.
  EXPECT_GT(truthValues, 40);
  EXPECT_GE(cacheStates, 19);
  // This pair reads "enabled" and "disabled" in French. The loop above leaves it alone only
  // because its English texts are not "Yes" and "No"; otherwise it would demand "Oui" and "Non"
  // here.
  EXPECT_EQ(FrenchText(2, "ATTR_VALUE_IS_DPX_SUPPORTED_TRUE"), Windows1252("Activé"));
  EXPECT_EQ(FrenchText(2, "ATTR_VALUE_IS_DPX_SUPPORTED_FALSE"), Windows1252("Désactivé"));
}

}  // namespace
