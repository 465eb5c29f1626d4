#include "web/jsproxy/DisplayOrder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kPhysicalDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kTapeDrive[] = "ATTR_VALUE_TYPE_TAPE_DRIVE";
constexpr char kArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kNonTessarController[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";
constexpr char kArray[] = "ATTR_VALUE_TYPE_ARRAY";
constexpr char kInitiator[] = "ATTR_VALUE_TYPE_INITIATOR";
constexpr char kInitiatorWithAccess[] = "ASSOCIATION_INITIATOR_WITH_ACCESS";

struct AssociationRow {
  const char* source;
  const char* associated;
  const char* association;
  bool ssd;  // also in the SSD list
};

const AssociationRow kShownAssociations[] = {
    {kStorageSystem, kInitiator, kInitiatorWithAccess, false},
    {kStorageSystem, kPhysicalDrive, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", true},
    {kArrayController, kPhysicalDrive, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_SPARE_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_DATA_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_TRANSIENT_DATA_DRIVE", true},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", kInitiator, kInitiatorWithAccess, false},
};

Common::string TypeOf(Core::Device& device) { return device.GetValueString(Core::Device::ATTR_NAME_TYPE); }

bool Is(const Common::string& text, const char* value) { return text == value; }

// Step 1 of both lists: the associated devices of the shown relations.
void AppendAssociated(Core::Device& device, const Common::string& type, bool ssd, DisplayList& out) {
  // The rows of the device's type, looked at for every member.
  const std::string_view typeView(type.CStr(), type.Length());
  const AssociationRow* rows[std::size(kShownAssociations)];
  size_t rowCount = 0;
  for (const AssociationRow& row : kShownAssociations) {
    if ((!ssd || row.ssd) && typeView == row.source) rows[rowCount++] = &row;
  }
  if (rowCount == 0) return;
  // The end once: asking for it takes the device's lock.
  auto association = device.AssociationsBegin();
  const auto associationsEnd = device.AssociationsEnd();
  for (; association != associationsEnd; ++association) {
    const Common::string name = (*association)->Name();
    const std::string_view nameView(name.CStr(), name.Length());
    const AssociationRow* named[std::size(kShownAssociations)];
    size_t namedCount = 0;
    for (size_t i = 0; i < rowCount; ++i) {
      if (nameView == rows[i]->association) named[namedCount++] = rows[i];
    }
    if (namedCount == 0) continue;
    for (auto member = (*association)->DevicesBegin(); member != (*association)->DevicesEnd(); ++member) {
      const Common::string memberType = TypeOf(**member);
      const std::string_view memberView(memberType.CStr(), memberType.Length());
      for (size_t i = 0; i < namedCount; ++i) {
        if (memberView == named[i]->associated) {
          out.push_back(*member);
          break;
        }
      }
    }
  }
}

// What the location order reads of one device, read once per list: the
// order is a function of these alone, so sorting the keys sorts the list.
struct LocationKey {
  bool hasPort = false, hasBox = false, hasBay = false;
  Common::string port, box;
  int32_t boxNumber = 0, bayNumber = 0;
};

LocationKey KeyOf(Core::Device& device) {
  LocationKey key;
  if (const Core::AttributeValue* port = device.FindValue("ATTR_NAME_PORT")) {
    key.hasPort = true;
    key.port = port->ToString();
  }
  if (const Core::AttributeValue* box = device.FindValue("ATTR_NAME_BOX")) {
    key.hasBox = true;
    key.box = box->ToString();
    key.boxNumber = Common::ParseInt32(key.box);
  }
  if (const Core::AttributeValue* bay = device.FindValue("ATTR_NAME_BAY")) {
    key.hasBay = true;
    key.bayNumber = Common::ParseInt32(bay->ToString());
  }
  return key;
}

bool InLocationOrder(const LocationKey& a, const LocationKey& b) {
  if (!a.hasPort || !b.hasPort) return true;
  if (!(a.port == b.port)) {
    const size_t lp = a.port.Length();
    const size_t lq = b.port.Length();
    const char* sp = a.port.CStr();
    const char* sq = b.port.CStr();
    if (lp == 2 && lq == 2) {
      const bool digitP = std::isdigit(static_cast<unsigned char>(sp[1])) != 0;
      const bool digitQ = std::isdigit(static_cast<unsigned char>(sq[1])) != 0;
      if (digitP && digitQ) return std::strcmp(sp, sq) < 0;
      if (digitP) return false;
      if (digitQ) return true;
      if (sp[1] == sq[1]) return static_cast<unsigned char>(sp[0]) < static_cast<unsigned char>(sq[0]);
      return sp[1] != 'E';
    }
    if (lp == lq) return std::memcmp(sp, sq, lp) < 0;
    return lp < lq;
  }
  if (!a.hasBox || !b.hasBox) return true;
  if (!(a.box == b.box)) return a.boxNumber < b.boxNumber;
  if (!a.hasBay || !b.hasBay) return true;
  return a.bayNumber < b.bayNumber;
}

// Common::BubbleSort by IsInLocationOrder, over the keys read once. Its
// passes end after one that exchanges nothing: every later pass would meet
// the same neighbours and exchange nothing either. Lists mostly come in
// order already.
void SortByLocation(DisplayList& list) {
  if (list.size() < 2) return;
  std::vector<LocationKey> keys;
  keys.reserve(list.size());
  for (const auto& device : list) keys.push_back(KeyOf(*device.Get()));
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool moved = false;
  for (size_t n = order.size(); n > 1; --n) {
    bool exchanged = false;
    for (size_t i = 1; i < n; ++i) {
      if (!InLocationOrder(keys[order[i - 1]], keys[order[i]])) {
        std::swap(order[i - 1], order[i]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
    moved = true;
  }
  if (!moved) return;
  DisplayList sorted;
  sorted.reserve(list.size());
  for (size_t index : order) sorted.push_back(list[index]);
  list.swap(sorted);
}

// A controller's arrays in its order, which their letters follow: an array
// reshaped onto other drives joins the tree as a new child, after the
// others. The other devices keep their places.
void SortArraysByNumber(DisplayList& list) {
  std::vector<size_t> places;
  std::vector<std::pair<int32_t, Common::shared_ptr<Core::Device>>> arrays;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!Is(TypeOf(*list[i].Get()), kArray)) continue;
    const Core::AttributeValue* number = list[i]->FindValue("ATTR_NAME_ARRAY_NUMBER");
    places.push_back(i);
    arrays.emplace_back(number != nullptr ? Common::ParseInt32(number->ToString()) : INT32_MAX, list[i]);
  }
  if (arrays.size() < 2) return;
  std::stable_sort(arrays.begin(), arrays.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 0; k < places.size(); ++k) list[places[k]] = arrays[k].second;
}

// The initiators a storage system's access list places: those it grants
// every logical drive (the system's own association, shown below it) and
// those it grants a logical drive (shown below each such drive).
std::unordered_set<const Core::Device*> PlacedInitiators(const Common::shared_ptr<Core::Device>& system) {
  std::unordered_set<const Core::Device*> placed;
  const auto take = [&placed](Core::Device& holder) {
    const Common::shared_ptr<Core::DeviceAssociation> access = holder.GetAssociation(kInitiatorWithAccess);
    if (access.Get() == nullptr) return;
    for (auto member = access->DevicesBegin(); member != access->DevicesEnd(); ++member)
      placed.insert(member->Get());
  };
  take(*system.Get());
  Core::DeviceList drives = FindLogicalDrives(system);
  for (auto drive = drives.Begin(); drive != drives.End(); ++drive) take(**drive);
  return placed;
}

}  // namespace

DisplayList GetDisplayChildren(const Common::shared_ptr<Core::Device>& device) {
  DisplayList out;
  if (device.Get() == nullptr) return out;
  Core::Device& self = *device.Get();
  const Common::string type = TypeOf(self);
  AppendAssociated(self, type, false, out);
  const bool controller = Is(type, kArrayController) || Is(type, kStorageSystem);
  // A storage system shows below itself only the hosts its access list
  // places nowhere else (none granted, or access control off): a host shows
  // wherever its list grants it, once there.
  std::unordered_set<const Core::Device*> placed;
  if (Is(type, kStorageSystem)) placed = PlacedInitiators(device);
  for (auto child = self.ChildrenBegin(); child != self.ChildrenEnd(); ++child) {
    if (controller) {
      const Common::string childType = TypeOf(**child);
      if (Is(childType, kPhysicalDrive) || Is(childType, kTapeDrive)) continue;
      if (Is(childType, kInitiator) && placed.count(child->Get()) != 0) continue;
    }
    out.push_back(*child);
  }
  if (controller) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::AttributeValue(kTapeDrive)));
    Core::DeviceList tapes;
    finder.Find(tapes, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto tape = tapes.Begin(); tape != tapes.End(); ++tape) out.push_back(*tape);
    SortArraysByNumber(out);
  }
  SortByLocation(out);
  return out;
}

DisplayList GetSsdDisplayChildren(const Common::shared_ptr<Core::Device>& device) {
  DisplayList out;
  if (device.Get() == nullptr) return out;
  Core::Device& self = *device.Get();
  const Common::string type = TypeOf(self);
  AppendAssociated(self, type, true, out);
  if (Is(type, kNonTessarController) || Is(type, kArrayController)) {
    for (auto child = self.ChildrenBegin(); child != self.ChildrenEnd(); ++child) {
      const Common::string childType = TypeOf(**child);
      if (Is(childType, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE") ||
          Is(childType, "ATTR_VALUE_TYPE_ARRAY")) {
        out.push_back(*child);
      }
    }
    SortArraysByNumber(out);
  }
  return out;
}

bool IsInLocationOrder(const Common::shared_ptr<Core::Device>& a, const Common::shared_ptr<Core::Device>& b) {
  return InLocationOrder(KeyOf(*a.Get()), KeyOf(*b.Get()));
}

}  // namespace ZAVOWEBCORE
