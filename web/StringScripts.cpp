/*
 * Builds JavaScript statements that load a language's texts into the browser as global variables
 * and an s_t lookup table. The full script declares a fixed list of key variables, then hands over
 * to the entry writer, which can also be called alone for either map. Both write straight to the
 * caller's stream; the mapper supplies the texts and the language code that the escaping charset
 * is looked up by.
 */
#include "web/StringScripts.h"

#include "strings/LanguageRegistry.h"
#include "web/LanguageMapper.h"
#include "web/ScriptEscape.h"

namespace ZAVOWEBCORE {

namespace {

const char* const kGuiNames[] = {
    "GUI_NAME",
    "GUI_NAME_WORKING_DEVICE_ID",
    "GUI_NAME_REENUMERATE",
    "GUI_VALUE_TRUE",
    "GUI_NAME_DEPTH",
    "GUI_NAME_INCLUDE_OPERATIONS",
    "GUI_NAME_INCLUDE_ATTRIBUTES",
    "GUI_NAME_INCLUDE_SSD_ONLY",
    "GUI_NAME_INCLUDE_HEADERS_ONLY",
    "GUI_NAME_RESCAN",
    "GUI_NAME_DEVICE_IDS",
    "GUI_NAME_LABEL",
    "GUI_NAME_LABEL_SHORT",
    "GUI_NAME_DRIVE_LOCATION",
    "GUI_NAME_ICON_LOCKUP",
    "GUI_NAME_ICON_LARGE",
    "GUI_NAME_ICON_SMALL",
    "GUI_NAME_STATUS_ICON_SMALL",
    "GUI_NAME_STATUS_ICON_LARGE",
    "GUI_NAME_OVERLAY_ICON_SMALL",
    "GUI_NAME_OVERLAY_ICON_LARGE",
    "GUI_NAME_OVERLAY_TL_ICON_SMALL",
    "GUI_NAME_OVERLAY_TL_ICON_LARGE",
    "GUI_NAME_FREE_BLOCKS",
    "GUI_NAME_NUM_DATA_DRIVES",
    "GUI_NAME_STATUS_MESSAGES",
    "GUI_NAME_VERSION",
    "GUI_NAME_IS_ON_LODESTAR",
    "GUI_NAME_DISK_EXTENT_SIZE",
    "GUI_NAME_MAPPED_SPARE_DRIVE",
    "GUI_NAME_SUB_UNIQUE_ID",
    "GUI_VALUE_OP_TYPE_SET",
    "GUI_VALUE_OP_TYPE_ADD",
    "GUI_VALUE_OP_TYPE_REMOVE",
    "GUI_VALUE_OP_TYPE_CLEAR",
    "GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW",
};
// Adding or dropping a name stops the build until this count, which the header also states, is
// changed too.
static_assert(sizeof kGuiNames / sizeof kGuiNames[0] == 36);

}  // namespace

std::string MapperCharset(const LanguageMapper& mapper) {
  // A code without registered tables gives an empty charset instead of a null dereference.
  const LanguageTables* language = FindLanguageTables(mapper.Code());
  return language != nullptr ? LanguageCharset(*language) : "";
}

// Keys are the catalogue's own (upper-case letters, digits, underscores), so
// they are safe as bare identifiers and inside quotes.
void WriteStringEntries(std::ostream& out, LanguageMapper& mapper, bool help) {
  const std::string charset = MapperCharset(mapper);
  out << "s_t=new Array();";
  for (auto entry = mapper.StringsBegin(help); entry != mapper.StringsEnd(help); ++entry) {
    // The variable must be set before it serves as the index: STR_A="STR_A";s_t[STR_A]="Save";
    // fills s_t["STR_A"].
    out << entry->first << "=\"" << entry->first << "\";s_t[" << entry->first << "]=\""
        << EscapeForScript(entry->second, charset) << "\";";
  }
}

void WriteStringTableScript(std::ostream& out, LanguageMapper& mapper) {
  for (const char* name : kGuiNames) out << name << "=\"" << name << "\";";
  WriteStringEntries(out, mapper, false);
}

}  // namespace ZAVOWEBCORE
