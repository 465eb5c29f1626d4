#include "web/RequestItems.h"

#include <algorithm>
#include <unordered_map>

#include "web/FormText.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kTrueOrFalse[] = "GUI_VALUE_TRUE|GUI_VALUE_FALSE";
constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";
constexpr char kAnyKind[] =
    "GUI_VALUE_OP_TYPE_SET|GUI_VALUE_OP_TYPE_ADD|GUI_VALUE_OP_TYPE_REMOVE|GUI_VALUE_OP_TYPE_CLEAR";

// How a request takes the items of a name.
struct NameRule {
  const char* name;
  bool hasKind;
  const char* values;  // the values it takes, "|" between them; null: any text
  const char* kinds;   // likewise, for an item with a kind
  bool number;         // a decimal number of at most 2147483647
  bool once;           // given again, the same item
};

constexpr NameRule Plain(const char* name, const char* values = nullptr) {
  return {name, false, values, nullptr, false, true};
}

constexpr NameRule Own(const char* name, const char* values = nullptr) {
  return {name, true, values, kSet, false, true};
}

const NameRule kDispatcherRules[] = {
    Plain("ZAVO_LANG"),
    Plain("ZAVO_USER_AGENT"),
    Plain("ZAVO_USER_SESSION_KEY"),
    Plain("ZAVO_PAGE_LOAD", "1"),
    Plain("GUI_VALUE_OVERRIDE_CONTROLLER_LOCK", "1"),
    Plain("GUI_VALUE_RETRY_CONTROLLER_LOCK", "1"),
    {"GUI_VALUE_CONTROLLER_LOCK_HAND_OVER", false, nullptr, nullptr, true, true},
    Plain("GUI_VALUE_SELECTED_CONTROLLERS"),
    Plain("GUI_VALUE_GENERATE_REPORT_HTML", kTrueOrFalse),
    Plain("GUI_NAME_RESCAN"),
    Plain("GUI_SELECTED_REMOVABLE_DEVICE"),
    Plain("GUI_FILE_NAME"),
};

const NameRule kTreeRules[] = {
    Plain("GUI_NAME_WORKING_DEVICE_ID"),
    Plain("GUI_NAME_WORKING_DEVICE_VOLUME_ID"),
    Plain("GUI_NAME_REENUMERATE", kTrueOrFalse),
    {"GUI_NAME_DEPTH", false, nullptr, nullptr, true, true},
    Plain("GUI_NAME_INCLUDE_OPERATIONS", kTrueOrFalse),
    Plain("GUI_NAME_INCLUDE_ATTRIBUTES", kTrueOrFalse),
    Plain("GUI_NAME_INCLUDE_SSD_ONLY", kTrueOrFalse),
    Plain("GUI_NAME_INCLUDE_HEADERS_ONLY", kTrueOrFalse),
    Plain("GUI_NAME_DEVICE_IDS"),
    Plain("GUI_NAME_INCLUDE_TREE_MARK", kTrueOrFalse),
    Plain("GUI_NAME_TREE_MARK"),
    Plain("GUI_NAME_LOCK_STATE_OF"),
};
// What the tree searches for below the working device.
constexpr NameRule kTreeSearch = {nullptr, false, nullptr, nullptr, false, true};

const NameRule kActionRules[] = {
    Own("GUI_NAME_WORKING_DEVICE_ID"),
    Own("GUI_NAME_WORKING_DEVICE_VOLUME_ID"),
    Own("GUI_NAME"),
    Own("GUI_NAME_PREVIEW", "GUI_VALUE_TRUE"),
    Own("GUI_NAME_REENUMERATE", kTrueOrFalse),
    // The session arbitration reads it for the blink that frees the lock.
    {"ATTR_NAME_BLINK_INTERVAL", true, nullptr, kAnyKind, false, true},
};
constexpr NameRule kArgument = {nullptr, true, nullptr, kAnyKind, false, false};

const NameRule kSettingsRules[] = {
    Plain("OP", "Read|Write"),
};
// Kept as sent; no name the request reads.
constexpr NameRule kSetting = {nullptr, false, nullptr, nullptr, false, false};
// Read by no one: the page's own, in its address.
constexpr NameRule kUnread = {nullptr, false, nullptr, nullptr, false, false};

template <size_t N>
const NameRule* FindRule(const NameRule (&rules)[N], std::string_view name) {
  for (const NameRule& rule : rules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

// The rule of a name the request reads, or null.
const NameRule* ReadRule(RequestKind kind, std::string_view name) {
  if (const NameRule* rule = FindRule(kDispatcherRules, name)) return rule;
  switch (kind) {
    case RequestKind::kTree:
      return FindRule(kTreeRules, name);
    case RequestKind::kAction:
      return FindRule(kActionRules, name);
    case RequestKind::kSettings:
      return FindRule(kSettingsRules, name);
    case RequestKind::kOther:
      break;
  }
  return nullptr;
}

const NameRule& RuleOf(RequestKind kind, std::string_view name) {
  if (const NameRule* rule = ReadRule(kind, name)) return *rule;
  switch (kind) {
    case RequestKind::kTree:
      return kTreeSearch;
    case RequestKind::kAction:
      return kArgument;
    case RequestKind::kSettings:
      return kSetting;
    case RequestKind::kOther:
      break;
  }
  return kUnread;
}

bool IsOneOf(std::string_view text, const char* choices) {
  std::string_view rest(choices);
  while (true) {
    const size_t bar = rest.find('|');
    if (text == rest.substr(0, bar)) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

bool IsNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return text.size() < 10 || text <= "2147483647";
}

bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A name as a lenient reader might take it: every escape decoded, in
// capitals, with nothing but letters, digits and "_".
std::string LooseName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      c = ' ';
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') out += c;
  }
  return out;
}

// How a refusal names an item: by its name as sent when that is a name the
// engine reads names in, beginning with a letter, cut short; any other text
// may be a key, a value or anything else, so the item is named by its place
// in the query ("#1" the first).
std::string Label(std::string_view name, size_t place) {
  if (IsName(name) && name[0] >= 'A' && name[0] <= 'Z') return std::string(name.substr(0, kShownItemLength));
  return "#" + std::to_string(place);
}

// The form a request takes the name's items in.
std::string FormOf(const NameRule& rule, std::string_view name, size_t place) {
  std::string form = rule.name != nullptr ? rule.name : Label(name, place);
  form += '=';
  form += rule.values != nullptr ? rule.values : rule.number ? "(number)" : "(text)";
  if (rule.hasKind) {
    form += '=';
    form += rule.kinds;
  }
  return form;
}

// The name of an item as sent: a text of one field has none, whatever it
// looks like (it may be a key).
std::string_view NameOf(const std::vector<std::string>& fields) {
  return fields.size() < 2 ? std::string_view() : std::string_view(fields[0]);
}

// `name` as sent; `place` the item's place in the query.
RequestRefusal Refuse(const char* reason, std::string_view name, size_t place,
                      std::string form = std::string()) {
  return RequestRefusal{reason, Label(name, place), std::move(form)};
}

// The item at `place` of the query; `taken` false for one the request
// leaves unread.
RequestRefusal ReadItem(std::string_view text, size_t place, RequestKind kind, RequestItem& item,
                        bool& taken) {
  taken = true;
  const auto refuse = [place](const char* reason, std::string_view name, std::string form = std::string()) {
    return Refuse(reason, name, place, std::move(form));
  };
  const std::vector<std::string> fields = SplitString(text, "=");
  item.raw.assign(text);
  item.name = DecodeFormText(fields[0]);
  if (fields.size() >= 2) item.value = DecodeFormText(fields[1]);
  item.hasKind = fields.size() == 3;
  item.kind = item.hasKind ? DecodeFormText(fields[2]) : std::string();

  if ((kind == RequestKind::kSettings || kind == RequestKind::kOther) &&
      ReadRule(kind, item.name) == nullptr) {
    // The page's own text, a setting kept as sent or what a page reads in
    // its own address: only its name must not pass for one the request
    // reads.
    if (ReadRule(kind, LooseName(fields[0])) != nullptr) return refuse(kRefusedName, fields[0]);
    if (kind == RequestKind::kOther) {
      taken = fields.size() >= 2;
      return RequestRefusal();
    }
    if (fields.size() < 2 || fields.size() > 3) return refuse(kRefusedNotAnItem, NameOf(fields));
    if (item.hasKind) return refuse(kRefusedForm, item.name, FormOf(kSetting, item.name, place));
    return RequestRefusal();
  }
  // An item is named by its name as sent, never by its value, which may be
  // a session key.
  if (fields.size() < 2 || fields.size() > 3) return refuse(kRefusedNotAnItem, NameOf(fields));
  for (const std::string& field : fields) {
    if (!HoldsOnlyDecodedEscapes(field)) return refuse(kRefusedEscape, fields[0]);
  }
  if (!IsName(item.name)) return refuse(kRefusedName, fields[0]);

  const NameRule& rule = RuleOf(kind, item.name);
  const bool valueTaken =
      rule.values != nullptr ? IsOneOf(item.value, rule.values) : !rule.number || IsNumber(item.value);
  const bool kindTaken = item.hasKind == rule.hasKind && (!item.hasKind || IsOneOf(item.kind, rule.kinds));
  if (!valueTaken || !kindTaken) return refuse(kRefusedForm, item.name, FormOf(rule, item.name, place));
  return RequestRefusal();
}

bool SameItem(const RequestItem& a, const RequestItem& b) {
  return a.value == b.value && a.hasKind == b.hasKind && a.kind == b.kind;
}

// How many items of the query a request can take at most: those with a
// "=". Room for them at once, so that the items of a large request are not
// copied again each time they outgrow it.
size_t TakenAtMost(std::string_view query) {
  size_t count = 0;
  bool counted = false;
  for (char c : query) {
    if (c == '&') {
      counted = false;
    } else if (c == '=' && !counted) {
      counted = true;
      ++count;
    }
  }
  return count;
}

// The names a page's look reads (the mark of the tree it shows and the
// device whose lock it asks about), and those the dispatcher reads of any
// request that mean nothing more than who sends it.
constexpr const char* kLookNames[] = {
    "GUI_NAME_TREE_MARK", "GUI_NAME_LOCK_STATE_OF", "ZAVO_LANG",
    "ZAVO_USER_AGENT",    "ZAVO_USER_SESSION_KEY",  "ZAVO_PAGE_LOAD",
};
constexpr char kLookMark[] = "GUI_NAME_TREE_MARK";
constexpr char kLookLock[] = "GUI_NAME_LOCK_STATE_OF";

// A tree request with a mark is a look, which answers the mark and a lock
// and nothing else: an item beside it would be read by nobody, or (a
// working device, Override) would take the lock the look only asks about.
// The lock asked about without a mark is no look.
RequestRefusal CheckLook(const RequestItems& items, const std::vector<size_t>& places) {
  const bool look = FindRequestItem(items, kLookMark) != nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i].name;
    if (!look) {
      if (name == kLookLock) return Refuse(kRefusedWithout, name, places[i], kLookMark);
      continue;
    }
    bool read = false;
    for (const char* known : kLookNames) read = read || name == known;
    if (!read) return Refuse(kRefusedBeside, name, places[i], kLookMark);
  }
  return RequestRefusal();
}

}  // namespace

RequestRefusal ReadRequestItems(std::string_view query, RequestKind kind, RequestItems& items) {
  items.clear();
  if (query.empty()) return RequestRefusal();
  items.reserve(TakenAtMost(query));
  // The first item of each name that is given once.
  std::unordered_map<std::string, size_t> once;
  // Each item's place, for the checks of a tree request's items together.
  std::vector<size_t> places;
  if (kind == RequestKind::kTree) places.reserve(items.capacity());
  size_t place = 0;
  for (size_t start = 0; start <= query.size();) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string_view text = query.substr(start, end - start);
    start = end + 1;
    // Nothing between two separators, or at an end: no item.
    if (text.empty()) continue;
    ++place;
    RequestItem item;
    bool taken = true;
    const RequestRefusal refusal = ReadItem(text, place, kind, item, taken);
    if (refusal.IsRefused()) return refusal;
    if (!taken) continue;
    if (RuleOf(kind, item.name).once) {
      const auto [first, added] = once.emplace(item.name, items.size());
      if (!added) {
        if (!SameItem(items[first->second], item)) return Refuse(kRefusedTwice, item.name, place);
        continue;
      }
    }
    items.push_back(std::move(item));
    if (kind == RequestKind::kTree) places.push_back(place);
  }
  if (kind == RequestKind::kTree) return CheckLook(items, places);
  return RequestRefusal();
}

const RequestItem* FindRequestItem(const RequestItems& items, std::string_view name) {
  for (const RequestItem& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

bool IsDispatcherName(std::string_view name) { return FindRule(kDispatcherRules, name) != nullptr; }

}  // namespace ZAVOWEBCORE
