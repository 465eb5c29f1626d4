#pragma once

// The device presenter: turns one device of the tree into the interface
// property map, the texts, icons and status that the browser's scripts show
// for it. CDevicePresenter is the base of every presenter and the presenter
// of device types without a class of their own. A presenter does all its work
// in its constructor; afterwards the map is read (GetProperty, Properties)
// and extended only by RollUpStatus, which merges a child's status in.
//
// Status types and severities: "GUI_VALUE_STATUS_TYPE_OK" 0, "..._INFO" 1,
// "..._WARNING" 2, "..._ERROR" 3, "..._FATAL" 4; any other text counts as 0.
// The status message list is a flat "&"-separated sequence of four fields per
// entry: the entry's type, its message code in decimal, its message id and
// the unique id of the device it is about. No field is escaped.
//
// Presenters run on the request's thread; the process-wide rule tables are
// filled on first use without a lock (the host serialises requests).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "common/StringMapper.h"
#include "core/Device.h"
#include "presenters/GuiPropertyMap.h"

namespace ZAVOWEBCORE {

inline constexpr int32_t kSeverityOk = 0;
inline constexpr int32_t kSeverityInfo = 1;
inline constexpr int32_t kSeverityWarning = 2;
inline constexpr int32_t kSeverityError = 3;
inline constexpr int32_t kSeverityFatal = 4;

// One status message a presenter may raise.
struct StatusRule {
  Common::string value;      // the attribute text at which it fires; empty when added directly
  Common::string messageId;  // a message id of the catalogue
  int32_t severity = 0;      // 1 to 4
  int32_t messageCode = 0;   // travels with the message, in decimal
};

// Attribute name -> rules, names in byte order; rules under one name stay in
// the order they were added (several may share a name and a value).
class StatusRuleTable {
 public:
  typedef std::multimap<Common::string, StatusRule> Rules;

  // Rules of one name, in table order.
  struct Group {
    const Common::string* name;
    std::vector<const StatusRule*> rules;
  };

  void Add(const Common::string& attributeName, const StatusRule& rule);
  bool IsEmpty() const { return m_rules.empty(); }
  void Clear() {
    m_rules.clear();
    m_groups.clear();
  }
  const Rules& All() const { return m_rules; }
  // The rules by name, in name order: a table is filled once and then
  // applied to every device of its kind.
  const std::vector<Group>& Groups() const { return m_groups; }

 private:
  Rules m_rules;
  std::vector<Group> m_groups;
};

// Adds the rule (value, message id, severity, code) under the attribute name,
// behind the rules already there.
void AddStatusRule(StatusRuleTable& table, const Common::string& attributeName, const Common::string& value,
                   const Common::string& messageId, int32_t severity, int32_t messageCode);

// One row of a presenter's static rule table.
struct StatusRuleRow {
  const char* attribute;
  const char* value;
  const char* messageId;
  int32_t severity;
  int32_t code;
};

inline void AddStatusRule(StatusRuleTable& table, const StatusRuleRow& row) {
  AddStatusRule(table, row.attribute, row.value, row.messageId, row.severity, row.code);
}

// The severity of a status type text (0 for any text not in the list).
int32_t StatusSeverity(const Common::string& statusType);

// The display text of one attribute value, with no device type.
Common::string FormatAttributeValueText(const Common::string& name, const Common::string& value,
                                        const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper);
// The same for a device of the type. Both are worked out once per reply and
// mapper while a pass memo is current (core/PassMemo.h): the drives of an
// estate show the same few sizes, boxes and ports.
Common::string FormatAttributeValueText(std::string_view name, const Common::string& value,
                                        std::string_view deviceType,
                                        const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper);
inline Common::string FormatAttributeValueText(const char* name, const Common::string& value,
                                               const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) {
  return FormatAttributeValueText(std::string_view(name), value, std::string_view(), mapper);
}

class CDevicePresenter {
 public:
  typedef Common::shared_ptr<Core::Device> DevicePtr;
  typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;

  // Keeps both and puts the twelve default entries into the map, and the
  // progress entry while work runs on the device (presenters/RunningWork.h).
  // A null mapper maps every key to itself.
  CDevicePresenter(const DevicePtr& device, const MapperPtr& mapper);
  virtual ~CDevicePresenter();

  CDevicePresenter(const CDevicePresenter&) = delete;
  CDevicePresenter& operator=(const CDevicePresenter&) = delete;

  // A copy of the value under the key; an absent key is inserted empty.
  Common::string GetProperty(const Common::string& key);
  const GuiPropertyMap& Properties() const { return m_properties; }

  // Merges the child's status: its type and status icons when its severity
  // is higher, and, when it is above OK, the entries of its message list
  // that this list does not hold yet (AppendStatusMessages).
  void RollUpStatus(const Common::shared_ptr<CDevicePresenter>& child);

 protected:
  // The same, with the keys of the prepared map (made by DefaultsWith): for
  // a presenter that always sets them, one copy in place of adding each.
  CDevicePresenter(const DevicePtr& device, const MapperPtr& mapper, const GuiPropertyMap& defaults);
  // The twelve default entries and the keys (of up to 31 bytes), empty.
  static GuiPropertyMap DefaultsWith(std::initializer_list<const char*> keys);

  Core::Device& GetDevice() const { return *m_device.Get(); }
  const DevicePtr& GetDevicePtr() const { return m_device; }
  const MapperPtr& GetMapper() const { return m_mapper; }

  void SetProperty(const Common::string& key, const Common::string& value) { m_properties[key] = value; }
  void SetProperty(const char* key, const Common::string& value) { Entry(key) = value; }

  // Raises the status to the rule's severity when that is higher and
  // appends one entry to the message list, unless it holds that entry.
  void AddStatus(const StatusRule& rule, const Common::string& uniqueId);
  // Fires every rule of the table that the device's attributes match: per
  // name in table order, a public attribute's text (none fires on
  // "ATTR_VALUE_STATUS_OK"), else a private attribute's text.
  void ApplyStatusRules(Core::Device& device, const StatusRuleTable& table);

  // The translated location text of the device (port, box, bay or bus, id).
  Common::string GetLocationText();
  static Common::string LocationText(Core::Device& device, const MapperPtr& mapper);

  Common::string MapString(const Common::string& key);
  Common::string MapWithArguments(const Common::string& key, const Common::string& a0,
                                  const Common::string& a1 = Common::string(),
                                  const Common::string& a2 = Common::string(),
                                  const Common::string& a3 = Common::string());
  Common::string FormatValue(const Common::string& name, const Common::string& value);
  // The same for a mapper given (null: every key maps to itself).
  static Common::string MapString(const MapperPtr& mapper, const Common::string& key);
  static Common::string MapWithArguments(const MapperPtr& mapper, const Common::string& key,
                                         const Common::string& a0,
                                         const Common::string& a1 = Common::string(),
                                         const Common::string& a2 = Common::string(),
                                         const Common::string& a3 = Common::string());

 private:
  void SetDefaults(const GuiPropertyMap& defaults);
  // The value under the key; an absent key is inserted empty.
  Common::string& Entry(const char* key);

  GuiPropertyMap m_properties;
  DevicePtr m_device;
  MapperPtr m_mapper;
};

// Appends to a status message list each entry of `entries` (four fields
// each, as above) that it does not hold yet: a device names each message
// once, however many ways (a drive under its enclosure and its drive cage)
// bring it. The list's own entries stay as they are, in their order.
void AppendStatusMessages(Common::string& list, const Common::string& entries);

// Rolls a child's status up into a parent's property map as
// CDevicePresenter::RollUpStatus does; the child's map is only read.
void RollUpStatus(GuiPropertyMap& parent, const GuiPropertyMap& child);
// Whether rolling the child's status up would change the parent's map.
bool RollUpChanges(const GuiPropertyMap& parent, const GuiPropertyMap& child);

// Helpers over a device's public attributes.
// The attribute's text, or the empty text when the device lacks it.
Common::string AttributeText(Core::Device& device, const char* name);
// The device has the attribute with exactly this text.
bool AttributeIs(Core::Device& device, const char* name, const char* text);
// The "ATTR_NAME_TYPE" text of the device's parent; empty without one.
Common::string ParentType(Core::Device& device);

}  // namespace ZAVOWEBCORE
