// Spanish texts whose exact bytes are fixed, and the Spanish renderings that
// follow from a rule rather than from the wording of one row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// The pointer is dereferenced directly, so "es" has to be in the registry for the tests that walk
// the Spanish tables.
const LanguageTables& Spanish() { return *FindLanguageTables("es"); }

// Expected texts are written in UTF-8 and compared in the table's bytes: "Sí" is three bytes here
// and two, 53 ED, after conversion. Texts in plain ASCII are the same in both and need no
// conversion.
std::string Cp1252(std::string_view utf8) { return FromUtf8(utf8, "WINDOWS-1252"); }

std::string SpanishText(int table, const char* key) { return TranslatedText("es", table, key); }

// The key must exist in the English table of the same number, because the row is dereferenced at
// once. The loops below pass keys of Spanish rows and so rely on the rule that
// RowsFollowTheirEnglishTwins checks. The view points at the row's text and copies nothing.
std::string_view EnglishText(int table, const char* key) {
  return FindStringEntry(LanguageTable(English(), table), key)->text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because accented letters are bytes above 0x7F; as negative
  // values they would be undefined input for tolower. In the default "C" locale only A to Z
  // change, which is enough for the ASCII stems searched for below.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

TEST(SpanishCatalogue, FixedTexts) {
  struct Case {
    int table;
    const char* key;
    const char* text;  // UTF-8 here; Windows-1252 in the table
  };
  const Case cases[] = {
      {1, "LANG_CODE", "es"},
      {1, "LANG_CHARSET", "iso-8859-1"},
      {1, "STR_DIAG_CURRENT_PROGRESS_EXAMINING", "Progreso actual – Examinando <0device>..."},
      {1, "STR_DIAG_CURRENT_PROGRESS_SCANNING", "Progreso actual – Examinando <0device>..."},
      {1, "STR_LDRIVE_STATUS_REBUILD",
       "(En reconstrucción <3status>) Unidad lógica <0id> (<1size>, <2raid>)"},
      {1, "STR_LDRIVE_STATUS_ERASE", "(Borrando <3status>) Unidad lógica <0id> (<1size>, <2raid>)"},
      {1, "STR_LDRIVE_STATUS_EXPAND", "(En transformación <3status>) Unidad lógica <0id> (<1size>, <2raid>)"},
      {1, "STR_PORT_BOX_BAY", "Puerto <0port>: Cuadro <1box>: Compartimento <2bay>"},
      {1, "STR_BOX_BAY", "Cuadro <0box> : compartimento <1bay>"},
      {1, "STR_STEP", "Paso <0number>:"},
      {1, "STR_WARNING", "Advertencia: "},
      {1, "STR_NOTE", "Nota: "},
      {1, "STR_SHOW", "Mostrar"},
      {1, "STR_MSG_RESCAN_WARNING", "¿Está seguro de que desea volver a examinar el sistema? "},
      {1, "STR_MOVE_LOGICAL_DRIVE_ARRAY_LABEL", " (<0beforespace> libres antes; <1afterspace> después)"},
      {1, "STR_NEW_LDRIVE_SELECT_RAID_TYPE", " - Seleccione el tipo de RAID"},
      {1, "STR_DEGREE_CELSIUS", "<0Temp>&deg;C"},
      {1, "STR_UNITS_SECONDS", "seg"},
      {1, "STR_RUN_LOCAL", "&Modo de aplicación local"},
      {1, "STR_RUN_REMOTE", "&Modo de servicio remoto"},
      {1, "STR_MSG_EXIT_IN_TASK",
       "Si sale del sistema, se cancelará la tarea actual. \u00a0Haga clic en Aceptar para cancelar la tarea "
       "actual y salir o haga clic en Cancelar para continuar con la tarea."},
      // With its English row's third paragraph.
      {1, "STR_MSG_PDRIVE_FAILED",
       "La unidad <0phydriveid> es errónea o no está disponible.<BR><BR>Para solucionar este problema, "
       "compruebe las conexiones de alimentación y los datos de la unidad física.<BR><BR>Para obtener más "
       "información, genere un informe de diagnóstico con el botón Diagnóstico / Marrow de la parte superior "
       "de la página. "},
      {1, "STR_MSG_HARDWARE_HAS_OVERHEATED", "El dispositivo <0device> se ha sobrecalentado."},
      {1, "STR_MSG_CRITICAL_ERROR_DETECTED", "Se ha detectado un error."},
      {1, "STR_OPERATION_FAILURE",
       "Error de operación\n\nLa operación no se completó con éxito.\n<0errorDesc>\n\n"
       "Dispositivo: <1deviceid>\nOperación: <2operationid>\nCódigo de error: <3errorcode>"},
      {1, "STR_HIGH", "Alta"},
      {1, "STR_VALUE_FAULT_TOLERANCE_HIGH", "Alta"},
      {1, "STR_VALUE_PERFORMACE_HIGH", "Alto"},
      {1, "STR_VALUE_FAULT_TOLERANCE_NONE", "Ninguna"},
      {1, "STR_NONE", "Ninguno"},
      {1, "GUI_VALUE_STATUS_TYPE_OK", "Correcto"},
      {1, "GUI_VALUE_STATUS_TYPE_FATAL", "Grave"},
      {1, "STR_OK", "Aceptar"},
      {1, "STR_YES", "Sí"},
      {1, "GUI_LINK_REPLACE_ARRAY", "Reemplazar array"},
      {1, "GUI_LINK_AUTOCONFIG", "Configuración automática"},
      {1, "GUI_LINK_ADD_CAPACITY_SETTINGS", "Expandir array"},
      {1, "STR_CONFIGURATION", "Configuración"},
      {1, "STR_SETUP", "Configuración"},
      {1, "STR_CONTROLLER_RESCAN", "Reexaminar controladores"},
      {2, "ATTR_NAME_STRIPE_SIZE", "Tamaño de banda"},
      {2, "ATTR_NAME_ARRAY_COUNT", "Número de arrays"},
      {2, "ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS", "1,5 Gbps"},
      {2, "ATTR_VALUE_QVHRAC_128MB", "128 MiB"},
      {2, "ATTR_VALUE_TRANSFER_RATE_10_MB_PER_SEC", "10 MB/s"},
      {2, "ATTR_VALUE_CACHE_RATIO_25_75", "25% lectura/75% escritura"},
      {2, "ATTR_VALUE_CACHE_STATUS_DISABLED", "Desactivada"},
      {2, "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED", "Desactivado"},
      {2, "ATTR_VALUE_PARITY_RAID_SUPPORTED_TRUE", "Sí"},
      {2, "ATTR_VALUE_ASSIGN_SPARE_FALSE", "No"},
      {2, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", "Controlador no Velka Tessar"},
      {2, "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE", "Habilitar memoria caché de controlador"},
      {2, "GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY", "Baterías"},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       " Una o varias unidades físicas del array <0ID> del módulo de memoria caché se han desplazado, faltan "
       "o han fallado<BR><BR>Para corregir este problema, restaure la configuración a su estado original o "
       "suprima el array y guarde la configuración. "},
      {3, "STR_VELKAZAVO", "Zavo de Velka"},
      {3, "STR_CLICK_OK", "Haga clic en <b>Aceptar</b>."},
      {3, "HELP_GLOSSARY", "Glosario"},
      {3, "HELP_NOTE", "Nota"},
      {3, "HELP_SEARCH", "Buscar"},
      {3, "HELP_GLOSSARY_RAID_6_DEFINITION_NOTE_PD",
       "La implementación actual de la protección avanzada de datos (RAID 6 [DPX]) utiliza dos unidades de "
       "paridad."},
      {3, "HELP_GETTING_STARTED_WITH_ZAVO_SYSTEM_STATUS_3",
       "Para obtener información adicional sobre Estados, consulte la sección Ayuda de la Zavo, Alertas de "
       "estado."},
      {3, "HELP_RAID_SELECTION_HEADER", "Tabla 2: Instrucciones para seleccionar un método de RAID."},
      {3, "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB", "Mayús + TAB"},
      {3, "HELP_MARROW_RELATED_OVERLAY_ICON", " Icono relacionado superpuesto: "},
      {3, "HELP_LINK_EXCEPTION_ARRAY_OF_INEXPENSIVE_DISKS", "Array de discos económicos"},
      {3, "HELP_LINK_EXCEPTION_REPORT", "informe"},
      {3, "HELP_LINK_EXCEPTION_SUPPORT", "asistencia"},
      {4, "OPERATION_SUCCESS", "La operación se completó con éxito."},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Ver estadísticas de Vireo"},
      {4, "OPERATION_WRITE_REPLACE_ARRAY", "Sustituir array"},
      {4, "GUI_OP_SHRINK_ARRAY", "Reducir array"},
      {4, "OPERATION_WRITE_SHRINK_ARRAY", "Reducir matriz"},
      {4, "GUI_OP_WRITE_REENABLE_LOGICAL_DRIVE", "Volver a activar unidad lógica tras fallo"},
      {4, "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE", "Reactivar unidad lógica que ha fallado"},
      {4, "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE", "Configuración automática"},
      {4, "OPERATION_WRITE_EXPAND_ARRAY", "Expandir array"},
      {4, "OPERATION_WRITE_CREATE_CACHING_ARRAY", "Habilitar Velka Vireo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanishText(c.table, c.key), Cp1252(c.text)) << c.key;
  }
  // One byte per accented letter; the dash is the Windows-1252 en dash.
  EXPECT_EQ(SpanishText(1, "STR_YES"), "S\355");
  // "Progreso actual" takes 15 bytes, 0 to 14, so the blank, the dash and the next blank are bytes
  // 15 to 17. Octal 226 is 0x96.
  EXPECT_EQ(SpanishText(1, "STR_DIAG_CURRENT_PROGRESS_SCANNING").substr(15, 3), " \226 ");
  EXPECT_EQ(SpanishText(1, "STR_ZAVOTEK_COPYRIGHT"), EnglishText(1, "STR_ZAVOTEK_COPYRIGHT"));
  // Two keys in two tables share one text, so a change to either has to be made in both, and in
  // the fixed text above.
  EXPECT_EQ(SpanishText(4, "OPERATION_FAILURE"), SpanishText(1, "STR_OPERATION_FAILURE"));
  // The launcher's usage text keeps its CR LF lines, its tabs and its options.
  const std::string usage = SpanishText(1, "STR_CMD_ARGS");
  // Converted because of the accent in "opción"; the search from position 0 ties the match to the
  // start of the text.
  EXPECT_EQ(usage.rfind(Cp1252("Uso:\r\nzavorun [opción]\r\n\r\n"), 0), 0u);
  EXPECT_NE(usage.find(Cp1252("-h, --help\t\tMuestra esta página.\r\n")), std::string::npos);
  // Pure ASCII, so the literal already has the table's bytes.
  EXPECT_NE(usage.find("-stop-service\tDetiene el servicio.\r\n"), std::string::npos);
  // The last line is closed and an empty line follows it.
  EXPECT_TRUE(std::string_view(usage).ends_with("\r\n\r\n"));
}

TEST(SpanishCatalogue, ValuesAgreeWithTheirAttribute) {
  // A yes-or-no value reads "Sí" or "No", never "Verdadero" or "Falso"; the
  // cache status and the drive write cache are feminine; every other value is
  // masculine.
  const std::set<std::string_view> feminine = {"ATTR_VALUE_CACHE_STATUS_DISABLED",
                                               "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED",
                                               "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED"};
  // Counted so that the test cannot pass by matching no rows, for instance if the English wording
  // changed.
  int truthValues = 0, switches = 0;
  for (const StringEntry& row : LanguageTable(Spanish(), 2)) {
    // The English text decides which rule a row falls under; the key only decides the gender.
    const std::string_view english = EnglishText(2, row.key);
    const std::string_view key = row.key;
    // Whole texts are compared, so a longer text that merely begins with one of these words falls
    // in neither group.
    if (english == "Yes" || english == "No") {
      ++truthValues;
      EXPECT_EQ(row.text, Cp1252(english == "Yes" ? "Sí" : "No")) << key;
    } else if (english == "Enabled" || english == "Disabled") {
      ++switches;
      // The stem lacks its last letter, which the next line adds by gender:
      // ATTR_VALUE_CACHE_STATUS_DISABLED gives "Desactivad" + "a",
      // ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED gives "Desactivad" + "o".
      const std::string stem = english == "Enabled" ? "Activad" : "Desactivad";
      EXPECT_EQ(row.text, stem + (feminine.count(key) ? "a" : "o")) << key;
    }
  }
  // Lower bounds, not exact counts, so new rows do not break the test; this one needs at least 41,
  // the next at least 20.
  EXPECT_GT(truthValues, 40);
  EXPECT_GE(switches, 20);
}

TEST(SpanishCatalogue, EnableAndDisableFollowTheVersionTag) {
  // Texts that open with enabling or disabling say "activar" in the older
  // version and "habilitar" in the newer one.
  int checked = 0;
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(Spanish(), table)) {
      const std::string_view english = EnglishText(table, row.key);
      // The cut-off stems cover "Enable", "Enabled" and "Enabling" alike, and the same for
      // disabling. Only the opening counts, with its capital; a text that mentions enabling
      // further on is skipped.
      if (!english.starts_with("Enabl") && !english.starts_with("Disabl")) continue;
      // Lower case lets "Habilitar" at the start of a text match the stem "habilit".
      const std::string text = Lower(row.text);
      ++checked;
      // Wrapped in a string_view to compare characters instead of pointers. Any other version tag
      // takes the branch below, so a further version that uses "habilitar" has to be added to this
      // condition.
      if (std::string_view(row.version) == "093001") {
        EXPECT_NE(text.find("habilit"), std::string::npos) << row.key;
      } else {
        // "desactivar" contains "activ" as well, so one stem serves both enabling and disabling.
        EXPECT_NE(text.find("activ"), std::string::npos) << row.key;
        // The ban goes one way: older texts may not say "habilitar", while newer ones may hold
        // "activ" beside it.
        EXPECT_EQ(text.find("habilit"), std::string::npos) << row.key;
      }
    }
  }
  EXPECT_GE(checked, 40);
}

TEST(SpanishCatalogue, PunctuationAndTypography) {
  int questions = 0, dashes = 0;
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(Spanish(), table)) {
      const std::string_view text = row.text;
      // Every question opens with an inverted question mark; no exclamation
      // marks, no apostrophes.
      const auto closing = std::count(text.begin(), text.end(), '?');
      // 0xBF is the inverted question mark in Windows-1252. Numbers are compared, not positions,
      // so a text with two questions needs two of them.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\xBF'), closing) << row.key;
      // The comparison adds 0 or 1, so this counts rows that ask something, not question marks: a
      // row with two questions adds 1.
      questions += closing > 0;
      EXPECT_EQ(text.find('!'), std::string_view::npos) << row.key;
      // This is the ASCII apostrophe. The typographic one, byte 0x92, is refused by the Spanish
      // row of kCompleteLanguages in TranslationRulesTest, which allows only 0x96 from that range.
      EXPECT_EQ(text.find('\''), std::string_view::npos) << row.key;
      // The en dash stands in the two progress texts only.
      if (text.find('\x96') != std::string_view::npos) {
        // Counts rows, so a second dash in the same text would not change the total.
        ++dashes;
        EXPECT_TRUE(std::string_view(row.key).starts_with("STR_DIAG_CURRENT_PROGRESS_")) << row.key;
      }
      // A no-break space is a raw byte, never a reference.
      EXPECT_EQ(text.find("&nbsp;"), std::string_view::npos) << row.key;
    }
  }
  // Exact, unlike the bound below: a third progress text with a dash would pass the key check in
  // the loop and fail here, as would one of the two losing its dash.
  EXPECT_EQ(dashes, 2);
  // Keeps the question mark rule from passing on a table with hardly any questions; at least 21
  // rows must have one.
  EXPECT_GT(questions, 20);
}

}  // namespace
