#pragma once
// A request's query read once into its items, strictly, and held to the
// rules of the request it is for. The dispatcher, the session arbitration
// and the handlers all read these items; a request refused here is answered
// with the reason and nothing else happens.
//
// The query is items separated by "&" (nothing between two of them is no
// item); an item is a name and a value, or a name, a value and a kind,
// separated by "=", each field decoded by DecodeFormText (web/FormText.h).
// An item is refused when it has one field or more than three, when a
// field holds a "%" that begins none of the escapes the engine decodes, and
// when its name is not made of capital letters, digits and "_" (so that no
// name is read in another case or spelling). Then by the request:
// - the names the dispatcher and the session arbitration read, in any
//   request: a name and a value; ZAVO_PAGE_LOAD,
//   GUI_VALUE_OVERRIDE_CONTROLLER_LOCK and GUI_VALUE_RETRY_CONTROLLER_LOCK
//   only with "1", GUI_VALUE_CONTROLLER_LOCK_HAND_OVER a decimal number of
//   at most 2147483647, GUI_VALUE_GENERATE_REPORT_HTML only with
//   GUI_VALUE_TRUE or GUI_VALUE_FALSE;
// - "device.js": every item a name and a value (GUI_NAME_WORKING_DEVICE_ID
//   and GUI_NAME_WORKING_DEVICE_VOLUME_ID as in "action.js", see
//   web/WorkingDevice.h); GUI_NAME_REENUMERATE and the
//   GUI_NAME_INCLUDE_ flags GUI_VALUE_TRUE or GUI_VALUE_FALSE, GUI_NAME_DEPTH
//   a decimal number of at most 2147483647, GUI_NAME_TREE_MARK and
//   GUI_NAME_LOCK_STATE_OF any text (a page's look,
//   web/handlers/JavaScriptHandler.h); the other names are searched for
//   below the working device. A look (a request with GUI_NAME_TREE_MARK)
//   takes beside its mark only GUI_NAME_LOCK_STATE_OF, ZAVO_LANG,
//   ZAVO_USER_AGENT, ZAVO_USER_SESSION_KEY and ZAVO_PAGE_LOAD, and
//   GUI_NAME_LOCK_STATE_OF comes only with a mark;
// - "action.js": every other item a name, a value and a kind. The handler's
//   names (GUI_NAME_WORKING_DEVICE_ID, GUI_NAME_WORKING_DEVICE_VOLUME_ID,
//   GUI_NAME, GUI_NAME_PREVIEW, GUI_NAME_REENUMERATE) only with
//   GUI_VALUE_OP_TYPE_SET, GUI_NAME_PREVIEW
//   only with GUI_VALUE_TRUE; an argument with GUI_VALUE_OP_TYPE_SET, _ADD,
//   _REMOVE or _CLEAR (which of them an operation takes, and of which names
//   it takes several values, the operation says: core/OfferedArguments.h;
//   a list is emptied by its name with the empty value and _CLEAR, and
//   stands as it is when left out);
// - "persist.js": OP Read or Write; the settings are kept as sent, held
//   only to being a name and a value, under a name that read in any case
//   and with any escape is none that the request reads;
// - any other request (a page, a file): the items the engine does not read
//   are the page's own (its address's), held only to a name that read in
//   any case and with any escape is none that the request reads; those of
//   one field are left out.
// A name that a request reads is given once: given again, the item must be
// the same (an argument of "action.js" excepted).
//
// Stateless; never fails but for memory.

#include <string>
#include <string_view>
#include <vector>

namespace ZAVOWEBCORE {

// The requests whose items follow rules of their own (the dispatcher tells
// them apart by their file path, web/WebServer.cpp).
enum class RequestKind {
  kTree,      // "device.js"
  kAction,    // "action.js"
  kSettings,  // "persist.js"
  kOther,
};

struct RequestItem {
  std::string raw;    // as sent
  std::string name;   // decoded
  std::string value;  // decoded
  std::string kind;   // decoded; empty when the item has no kind
  bool hasKind = false;
};
typedef std::vector<RequestItem> RequestItems;

// Why a request is refused: a catalogue key whose text has the
// placeholders "<0item>" (the item) and, for kRefusedForm, "<1form>" (the
// form the request takes it in). Empty reason: not refused.
struct RequestRefusal {
  std::string reason;
  // Its name as sent when that is a name (capital letters, digits and "_",
  // beginning with a letter), cut at kShownItemLength characters; any other
  // item (which may be a key) by its place in the query, "#1" the first.
  // Never its value.
  std::string item;
  std::string form;
  bool IsRefused() const { return !reason.empty(); }
};
inline constexpr size_t kShownItemLength = 64;

// The texts of the refusals, and the line before each.
inline constexpr char kRequestRefused[] = "STR_REQUEST_REFUSED";
inline constexpr char kRefusedNotAnItem[] = "STR_REQUEST_ITEM_NOT_AN_ITEM";
inline constexpr char kRefusedEscape[] = "STR_REQUEST_ITEM_ESCAPE";
inline constexpr char kRefusedName[] = "STR_REQUEST_ITEM_NAME";
inline constexpr char kRefusedForm[] = "STR_REQUEST_ITEM_FORM";
inline constexpr char kRefusedTwice[] = "STR_REQUEST_ITEM_TWICE";
// "<1form>" the item it may not come with, or comes only with.
inline constexpr char kRefusedBeside[] = "STR_REQUEST_ITEM_BESIDE";
inline constexpr char kRefusedWithout[] = "STR_REQUEST_ITEM_WITHOUT";

// Reads the query for a request of the kind. On a refusal, `items` holds
// the items before the refused one.
RequestRefusal ReadRequestItems(std::string_view query, RequestKind kind, RequestItems& items);

// The item of the name (the first, and for a name a request reads the
// only one), or null.
const RequestItem* FindRequestItem(const RequestItems& items, std::string_view name);

// Whether the dispatcher or the session arbitration reads the name, in any
// request; handlers are given the other items.
bool IsDispatcherName(std::string_view name);

}  // namespace ZAVOWEBCORE
