/*
 * Holds what presenters have in common: a property map started from prepared defaults, and helpers
 * that turn attributes into texts, locations and statuses. A status travels from a rule table
 * through ApplyStatusRules to AddStatus, which keeps the worst type with its icons and adds a
 * message; RollUpStatus then carries a child's result into its parent's map. Messages are kept as
 * one text of fields joined by "&", four to a message, and are added through AppendStatusMessages,
 * which drops repeats. Value texts are remembered in the current pass memo when there is one, and
 * string lookups fall back to a shared default mapper when a presenter has none.
 */
#include "presenters/DevicePresenter.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Convert.h"
#include "core/DisplayNames.h"
#include "core/PassMemo.h"
#include "core/PrivateAttributeSource.h"
#include "presenters/PropertyKeys.h"
#include "presenters/RunningWork.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kSpacer[] = "images/spacer12.gif";
// ApplyStatusRules takes an ordinary attribute with this value as having nothing to report.
constexpr char kStatusOk[] = "ATTR_VALUE_STATUS_OK";

// The type text is both what the map stores and the key by which StatusSeverity finds its way back
// to the number, so the texts must differ from row to row.
struct StatusTypeRow {
  const char* type;
  const char* iconSmall;
  const char* iconLarge;
};

// Indexed by severity.
const StatusTypeRow kStatusTypes[] = {
    {"GUI_VALUE_STATUS_TYPE_OK", kSpacer, kSpacer},
    {"GUI_VALUE_STATUS_TYPE_INFO", "images/infostat12.png", "images/infostat36.png"},
    {"GUI_VALUE_STATUS_TYPE_WARNING", "images/degraded12.png", "images/degraded36.png"},
    {"GUI_VALUE_STATUS_TYPE_ERROR", "images/critical12.png", "images/critical36.png"},
    {"GUI_VALUE_STATUS_TYPE_FATAL", "images/critical12.png", "images/critical36.png"},
};
// The bound for severities used as an index: with five rows, 1 to 4 name a problem and 0 is OK.
constexpr int32_t kStatusTypeCount = sizeof(kStatusTypes) / sizeof(kStatusTypes[0]);

// Device kinds without a presenter of their own that the tree shows, with
// their icons.
struct TypeIconRow {
  const char* type;
  const char* iconSmall;
  const char* iconLarge;
};
const TypeIconRow kTypeIcons[] = {
    {"ATTR_VALUE_TYPE_SEP", "images/sep20.png", "images/sep60.png"},
};

// The display texts of attribute values made for one mapper, by name, device
// type and value: they depend on nothing else. The mapper is held so that no
// other takes its address while the texts are kept.
struct KeptValueTexts : Core::PassMemo::Entry {
  // The texts of one attribute name and device type, by value.
  struct OfName {
    // Name and type together pick the group, because the same value of an attribute may be worded
    // differently for another device type.
    std::string name;
    std::string type;
    std::unordered_map<std::string, Common::string> byValue;
  };
  Common::shared_ptr<KORVCOMMON::StringMapper> mapper;
  std::vector<std::unique_ptr<OfName>> names;  // a handful
  std::string value;                           // the value being looked up, kept for its room
};
// Its address, not its value, marks these entries in the memo, apart from other kinds kept for the
// same mapper.
const char kKeptValueTextsTag = 0;

// Stands in when a presenter has no mapper, so lookups need no null case of their own. It is
// default-constructed and nothing is loaded into it here.
KORVCOMMON::StringMapper& IdentityMapper() {
  static KORVCOMMON::StringMapper mapper;
  return mapper;
}

// The entries every presenter starts from. Keys and values are short enough
// to live inside their strings, so copies share no counted text between
// threads.
const GuiPropertyMap& PresenterDefaults() {
  // Allocated once and not deleted, so it remains usable while other static objects are destroyed
  // at exit.
  static const GuiPropertyMap* const kDefaults = new GuiPropertyMap{
      {kGuiLabel, Common::string()},
      {kGuiLabelShort, Common::string()},
      {kGuiIconLarge, Common::string()},
      {kGuiIconSmall, Common::string()},
      {kGuiStatusType, kStatusTypes[kSeverityOk].type},
      {kGuiStatusMessages, Common::string()},
      {kGuiStatusIconSmall, kSpacer},
      {kGuiStatusIconLarge, kSpacer},
      {kGuiOverlayIconSmall, Common::string()},
      {kGuiOverlayIconLarge, Common::string()},
      {kGuiOverlayTlIconSmall, Common::string()},
      {kGuiOverlayTlIconLarge, Common::string()},
  };
  return *kDefaults;
}

}  // namespace

// Adds the rule and rebuilds the groups from the start. Groups point at names and rules inside the
// multimap, whose nodes stay put on insertion. Each call walks the whole table, which suits tables
// that are filled once and then read many times.
void StatusRuleTable::Add(const Common::string& attributeName, const StatusRule& rule) {
  // A multimap inserts an equal key after the existing ones.
  m_rules.emplace(attributeName, rule);
  m_groups.clear();
  for (const auto& [name, added] : m_rules) {
    // Equal names are neighbours in a multimap, so a change of name is enough to open a new group.
    // Two battery rows followed by a cache row give two groups, of two rules and one.
    if (m_groups.empty() || !(*m_groups.back().name == name)) m_groups.push_back(Group{&name, {}});
    m_groups.back().rules.push_back(&added);
  }
}

void AddStatusRule(StatusRuleTable& table, const Common::string& attributeName, const Common::string& value,
                   const Common::string& messageId, int32_t severity, int32_t messageCode) {
  StatusRule rule;
  rule.value = value;
  rule.messageId = messageId;
  rule.severity = severity;
  rule.messageCode = messageCode;
  table.Add(attributeName, rule);
}

namespace {

// The entries of a message list, four fields each, as views into it; a
// trailing part of fewer than four fields is no entry.
std::vector<std::string_view> MessageEntries(std::string_view list) {
  std::vector<std::string_view> entries;
  size_t entryStart = 0;
  int fields = 0;
  // Runs one step past the end so that the last field, which no separator follows, is closed too.
  for (size_t at = 0; at <= list.size(); ++at) {
    if (at < list.size() && list[at] != '&') continue;
    // Only the fourth separator, or the end of the text, completes an entry: "a&1&m&u&b&2&n&v"
    // gives "a&1&m&u" and "b&2&n&v". Fields must therefore hold no "&" themselves.
    if (++fields < 4) continue;
    entries.push_back(list.substr(entryStart, at - entryStart));
    entryStart = at + 1;
    fields = 0;
  }
  return entries;
}

}  // namespace

// Appends those entries that the list lacks, comparing all four fields, so the same message for
// another device is kept. New entries join the compared set at once, which also drops repeats
// within the added text.
void AppendStatusMessages(Common::string& list, const Common::string& entries) {
  if (entries.IsEmpty()) return;
  // Views into a copy: the list grows while they are compared.
  const std::string held(list.CStr(), list.Length());
  std::vector<std::string_view> present = MessageEntries(held);
  // Must outlive the loop, since the entries remembered as present point into this copy.
  const std::string adding(entries.CStr(), entries.Length());
  for (std::string_view entry : MessageEntries(adding)) {
    if (std::find(present.begin(), present.end(), entry) != present.end()) continue;
    present.push_back(entry);
    if (!list.IsEmpty()) list += "&";
    list += Common::string(entry.data(), entry.size());
  }
}

// Looks the type up from row 1 on; OK, an empty text and an unknown one all fall through to OK.
int32_t StatusSeverity(const Common::string& statusType) {
  for (int32_t severity = 1; severity < kStatusTypeCount; ++severity) {
    if (statusType == kStatusTypes[severity].type) return severity;
  }
  return kSeverityOk;
}

Common::string FormatAttributeValueText(const Common::string& name, const Common::string& value,
                                        const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) {
  return FormatAttributeValueText(std::string_view(name.CStr(), name.Length()), value, std::string_view(),
                                  mapper);
}

// Remembers texts per mapper, then per attribute name and device type, then per value, so
// FormatAttributeValue runs once for each combination during a pass.
Common::string FormatAttributeValueText(std::string_view name, const Common::string& value,
                                        std::string_view deviceType,
                                        const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) {
  const auto format = [&] {
    return FormatAttributeValue(Common::string(name.data(), name.size()), value,
                                Common::string(deviceType.data(), deviceType.size()), mapper);
  };
  Core::PassMemo* memo = Core::PassMemo::Current();
  // Without a memo there is nowhere to keep the text, and without a mapper there is no address to
  // file it under; both cases format directly.
  if (memo == nullptr || mapper.Get() == nullptr) return format();
  KeptValueTexts* kept = memo->Find<KeptValueTexts>(mapper.Get(), &kKeptValueTextsTag);
  if (kept == nullptr) {
    auto made = std::make_unique<KeptValueTexts>();
    made->mapper = mapper;
    kept = memo->Store(mapper.Get(), &kKeptValueTextsTag, std::move(made));
  }
  KeptValueTexts::OfName* texts = nullptr;
  for (const std::unique_ptr<KeptValueTexts::OfName>& candidate : kept->names) {
    if (candidate->name == name && candidate->type == deviceType) {
      texts = candidate.get();
      break;
    }
  }
  if (texts == nullptr) {
    kept->names.push_back(std::make_unique<KeptValueTexts::OfName>());
    texts = kept->names.back().get();
    texts->name.assign(name);
    texts->type.assign(deviceType);
  }
  // The lookup key reuses one string's storage, so a hit usually costs no allocation; the map
  // copies the key only when a new text is added.
  std::string& key = kept->value;
  key.assign(value.CStr(), value.Length());
  const auto found = texts->byValue.find(key);
  if (found != texts->byValue.end()) return found->second;
  return texts->byValue.emplace(key, format()).first->second;
}

Common::string AttributeText(Core::Device& device, const char* name) { return device.GetValueString(name); }

bool AttributeIs(Core::Device& device, const char* name, const char* text) {
  return device.HasAttributeValue(name, text);
}

// A device without a parent gives an empty text, so callers can compare the result with a type
// without testing for null.
Common::string ParentType(Core::Device& device) {
  const Common::shared_ptr<Core::Device> parent = device.GetParent();
  return parent.Get() != nullptr ? AttributeText(*parent.Get(), "ATTR_NAME_TYPE") : Common::string();
}

CDevicePresenter::CDevicePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : m_device(device), m_mapper(mapper) {
  SetDefaults(PresenterDefaults());
}

CDevicePresenter::CDevicePresenter(const DevicePtr& device, const MapperPtr& mapper,
                                   const GuiPropertyMap& defaults)
    : m_device(device), m_mapper(mapper) {
  SetDefaults(defaults);
}

// Starts from the common defaults and adds empty entries for the given keys. Indexing alone
// creates a missing entry, and one that exists keeps its value.
GuiPropertyMap CDevicePresenter::DefaultsWith(std::initializer_list<const char*> keys) {
  GuiPropertyMap defaults = PresenterDefaults();
  for (const char* key : keys) defaults[key];
  return defaults;
}

CDevicePresenter::~CDevicePresenter() {}

// Runs in the base constructor, before the body of a derived one, so the icons and progress set
// here are starting values that a presenter may replace. Without a device only the defaults are
// set.
void CDevicePresenter::SetDefaults(const GuiPropertyMap& defaults) {
  // Copied from one prepared map into room for what the presenters add.
  m_properties.reserve(32);
  m_properties = defaults;
  if (m_device.Get() != nullptr) {
    // Whether work runs is the engine's verdict, which the pages read.
    Common::string progress;
    if (WorkRunsShowing(*m_device, progress)) Entry(kGuiProgress) = progress;
    const Core::AttributeValue* type = m_device->FindValue("ATTR_NAME_TYPE");
    if (type == nullptr) return;
    for (const TypeIconRow& row : kTypeIcons) {
      if (!(*type == row.type)) continue;
      Entry(kGuiIconLarge) = row.iconLarge;
      Entry(kGuiIconSmall) = row.iconSmall;
    }
  }
}

// Indexing adds an empty entry for an unknown key, so a read can enlarge the map.
Common::string CDevicePresenter::GetProperty(const Common::string& key) { return m_properties[key]; }

Common::string& CDevicePresenter::Entry(const char* key) { return m_properties[key]; }

// Raises type and icons together, and only for a strictly higher severity, so the status is the
// worst one seen. The message is added in any case. Severity 2 with code 263 gives
// "GUI_VALUE_STATUS_TYPE_WARNING&263&" followed by message id and unique id.
void CDevicePresenter::AddStatus(const StatusRule& rule, const Common::string& uniqueId) {
  // A severity outside the table must not index it; its message gets an empty type field and the
  // status stays as it was.
  const bool known = rule.severity >= 1 && rule.severity < kStatusTypeCount;
  if (known && rule.severity > StatusSeverity(Entry(kGuiStatusType))) {
    Entry(kGuiStatusType) = kStatusTypes[rule.severity].type;
    Entry(kGuiStatusIconSmall) = kStatusTypes[rule.severity].iconSmall;
    Entry(kGuiStatusIconLarge) = kStatusTypes[rule.severity].iconLarge;
  }
  Common::string entry = known ? kStatusTypes[rule.severity].type : "";
  entry += "&";
  entry += Common::ToString(rule.messageCode);
  entry += "&";
  entry += rule.messageId;
  entry += "&";
  entry += uniqueId;
  AppendStatusMessages(Entry(kGuiStatusMessages), entry);
}

// Reads each attribute once per group and compares its text with the group's rules; several may
// fire.
void CDevicePresenter::ApplyStatusRules(Core::Device& device, const StatusRuleTable& table) {
  // Most devices fire no rule: the id is read for the first that fires.
  Common::string uniqueId;
  bool idRead = false;
  for (const StatusRuleTable::Group& group : table.Groups()) {
    const Common::string& name = *group.name;
    bool found = false;
    Common::string text;
    // The ordinary attribute has precedence: if it exists, even as OK, the private one is not
    // consulted. A private value is not filtered for OK.
    if (const Core::AttributeValue* value = device.FindValue(name)) {
      text = value->ToString();
      found = text != kStatusOk;
    } else if (device.HasPrivateAttribute(name)) {
      text = device.GetPrivateAttribute(name).ToString();
      found = true;
    }
    if (!found) continue;
    for (const StatusRule* rule : group.rules) {
      if (!(rule->value == text)) continue;
      if (!idRead) {
        uniqueId = device.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
        idRead = true;
      }
      AddStatus(*rule, uniqueId);
    }
  }
}

void CDevicePresenter::RollUpStatus(const Common::shared_ptr<CDevicePresenter>& child) {
  if (child.Get() == nullptr) return;
  // The qualified name is needed because the member function hides the free one of the same name.
  ZAVOWEBCORE::RollUpStatus(m_properties, child->m_properties);
}

namespace {

// Looks up without inserting, as the map is const. A missing key yields a lasting empty text, so
// the returned reference stays valid.
const Common::string& EntryOf(const GuiPropertyMap& map, const char* key) {
  static const Common::string* const kEmpty = new Common::string();
  const Common::string* found = map.Find(key);
  return found != nullptr ? *found : *kEmpty;
}

}  // namespace

// Tells beforehand whether RollUpStatus has anything to do. The missing type counts as a change
// because indexing the parent there creates that entry.
bool RollUpChanges(const GuiPropertyMap& parent, const GuiPropertyMap& child) {
  // A status of OK changes nothing but a map without a status type.
  return StatusSeverity(EntryOf(child, kGuiStatusType)) > 0 || parent.Find(kGuiStatusType) == nullptr;
}

// A child with a worse status hands over type and icons as a set; one that is equal or better but
// not OK hands over only its messages. A parent at warning thus turns to error under a child at
// error, yet keeps its icons under another warning.
void RollUpStatus(GuiPropertyMap& parent, const GuiPropertyMap& child) {
  const int32_t childSeverity = StatusSeverity(EntryOf(child, kGuiStatusType));
  if (childSeverity > StatusSeverity(parent[kGuiStatusType])) {
    parent[kGuiStatusType] = EntryOf(child, kGuiStatusType);
    parent[kGuiStatusIconSmall] = EntryOf(child, kGuiStatusIconSmall);
    parent[kGuiStatusIconLarge] = EntryOf(child, kGuiStatusIconLarge);
  }
  if (childSeverity > 0) AppendStatusMessages(parent[kGuiStatusMessages], EntryOf(child, kGuiStatusMessages));
}

Common::string CDevicePresenter::MapString(const Common::string& key) { return MapString(m_mapper, key); }

Common::string CDevicePresenter::MapString(const MapperPtr& mapper, const Common::string& key) {
  return mapper.Get() != nullptr ? mapper->MapString(key) : IdentityMapper().MapString(key);
}

Common::string CDevicePresenter::MapWithArguments(const Common::string& key, const Common::string& a0,
                                                  const Common::string& a1, const Common::string& a2,
                                                  const Common::string& a3) {
  return MapWithArguments(m_mapper, key, a0, a1, a2, a3);
}

Common::string CDevicePresenter::MapWithArguments(const MapperPtr& mapper, const Common::string& key,
                                                  const Common::string& a0, const Common::string& a1,
                                                  const Common::string& a2, const Common::string& a3) {
  KORVCOMMON::StringMapper& strings = mapper.Get() != nullptr ? *mapper.Get() : IdentityMapper();
  // StringMapper::MapStringWithArguments's substitution, made in one buffer
  // (labels are made for every device): "<d...>" becomes argument d, empty
  // past the fourth; a '<' without a digit after it or a '>' after it stays.
  const Common::string text = strings.MapString(key);
  const std::string_view view(text.CStr(), text.Length());
  const Common::string* const arguments[] = {&a0, &a1, &a2, &a3};
  // Keeps its capacity between calls on a thread; clearing drops only the previous text.
  thread_local std::string made;
  made.clear();
  size_t start = 0;
  // Only the first digit counts, and all up to ">" is replaced: "Port <0 x>:<1>" with "1" and "5"
  // gives "Port 1:5", and "<12>" means argument 1.
  for (size_t open = view.find('<'); open != std::string_view::npos; open = view.find('<', open + 1)) {
    const char digit = open + 1 < view.size() ? view[open + 1] : '\0';
    const size_t close = view.find('>', open);
    if (digit < '0' || digit > '9' || close == std::string_view::npos) continue;
    made.append(view.substr(start, open - start));
    const size_t argument = static_cast<size_t>(digit - '0');
    if (argument < std::size(arguments))
      made.append(arguments[argument]->CStr(), arguments[argument]->Length());
    // Text is copied from here next time, and the search resumes after the ">" so the inside of a
    // placeholder is not scanned again.
    start = close + 1;
    open = close;
  }
  made.append(view.substr(start));
  return Common::string(made.data(), made.size());
}

Common::string CDevicePresenter::FormatValue(const Common::string& name, const Common::string& value) {
  return FormatAttributeValueText(name, value, m_mapper);
}

Common::string CDevicePresenter::GetLocationText() { return LocationText(GetDevice(), m_mapper); }

// Chooses the wording by which parts of the location are known. Decisions use the raw values, and
// only the arguments are formatted, so translated wording cannot change the choice.
Common::string CDevicePresenter::LocationText(Core::Device& device, const MapperPtr& mapper) {
  const auto format = [&mapper](const char* name, const Common::string& value) {
    return FormatAttributeValueText(name, value, mapper);
  };
  // Missing location attributes read as empty texts.
  const Core::AttributeValue* boxValue = device.FindValue("ATTR_NAME_BOX");
  if (boxValue == nullptr) {
    return MapWithArguments(mapper, "STR_PORT_ID",
                            format("ATTR_NAME_SCSI_BUS", AttributeText(device, "ATTR_NAME_SCSI_BUS")),
                            format("ATTR_NAME_SCSI_ID", AttributeText(device, "ATTR_NAME_SCSI_ID")));
  }
  const Common::string box = boxValue->ToString();
  const Common::string bay = AttributeText(device, "ATTR_NAME_BAY");
  const Common::string boxText = format("ATTR_NAME_BOX", box);
  const Common::string bayText = format("ATTR_NAME_BAY", bay);
  const Core::AttributeValue* port = device.FindValue("ATTR_NAME_PORT");
  // Tested before the box, so without a known port box and bay are shown even if the box is "0".
  if (port == nullptr || *port == "ATTR_VALUE_PORT_UNKNOWN") {
    return MapWithArguments(mapper, "STR_BOX_BAY", boxText, bayText);
  }
  const Common::string portText = format("ATTR_NAME_PORT", port->ToString());
  // With a port known, box "0" and bay "0" leave the port alone, and box "0" with bay "3" gives
  // port and bay. Box "1" with bay "3" passes on to the full form below.
  if (box == "0" || box == "ATTR_VALUE_BOX_UNKNOWN") {
    if (bay == "0") return MapWithArguments(mapper, "STR_PORT_NOBOX_NOBAY", portText);
    return MapWithArguments(mapper, "STR_PORT_BAY_NOBOX", portText, bayText);
  }
  return MapWithArguments(mapper, "STR_PORT_BOX_BAY", portText, boxText, bayText);
}

}  // namespace ZAVOWEBCORE
