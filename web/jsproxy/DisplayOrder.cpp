#include "web/jsproxy/DisplayOrder.h"

#include <cctype>
#include <cstring>

#include "common/BubbleSort.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kPhysicalDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kTapeDrive[] = "ATTR_VALUE_TYPE_TAPE_DRIVE";
constexpr char kArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kNonTessarController[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";

struct AssociationRow {
  const char* source;
  const char* associated;
  const char* association;
  bool ssd;  // also in the SSD list
};

const AssociationRow kShownAssociations[] = {
    {kStorageSystem, "ATTR_VALUE_TYPE_INITIATOR", "ASSOCIATION_INITIATOR_WITH_ACCESS", false},
    {kStorageSystem, kPhysicalDrive, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", true},
    {kArrayController, kPhysicalDrive, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_SPARE_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_DATA_DRIVE", true},
    {"ATTR_VALUE_TYPE_ARRAY", kPhysicalDrive, "ASSOCIATION_TRANSIENT_DATA_DRIVE", true},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_VALUE_TYPE_INITIATOR", "ASSOCIATION_INITIATOR_WITH_ACCESS",
     false},
};

Common::string TypeOf(Core::Device& device) { return device.GetValueString(Core::Device::ATTR_NAME_TYPE); }

bool Is(const Common::string& text, const char* value) { return text == value; }

// Step 1 of both lists: the associated devices of the shown relations.
void AppendAssociated(Core::Device& device, const Common::string& type, bool ssd, DisplayList& out) {
  bool any = false;
  for (const AssociationRow& row : kShownAssociations) {
    if ((!ssd || row.ssd) && Is(type, row.source)) any = true;
  }
  if (!any) return;
  for (auto association = device.AssociationsBegin(); association != device.AssociationsEnd();
       ++association) {
    const Common::string name = (*association)->Name();
    for (auto member = (*association)->DevicesBegin(); member != (*association)->DevicesEnd(); ++member) {
      const Common::string memberType = TypeOf(**member);
      for (const AssociationRow& row : kShownAssociations) {
        if ((!ssd || row.ssd) && Is(type, row.source) && Is(memberType, row.associated) &&
            Is(name, row.association)) {
          out.push_back(*member);
          break;
        }
      }
    }
  }
}

// The port, box or bay text, or null when the device lacks it.
const Core::AttributeValue* Location(const Common::shared_ptr<Core::Device>& device, const char* name) {
  return device->FindValue(name);
}

}  // namespace

DisplayList GetDisplayChildren(const Common::shared_ptr<Core::Device>& device) {
  DisplayList out;
  if (device.Get() == nullptr) return out;
  Core::Device& self = *device.Get();
  const Common::string type = TypeOf(self);
  AppendAssociated(self, type, false, out);
  const bool controller = Is(type, kArrayController) || Is(type, kStorageSystem);
  for (auto child = self.ChildrenBegin(); child != self.ChildrenEnd(); ++child) {
    if (controller) {
      const Common::string childType = TypeOf(**child);
      if (Is(childType, kPhysicalDrive) || Is(childType, kTapeDrive)) continue;
    }
    out.push_back(*child);
  }
  if (controller) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::AttributeValue(kTapeDrive)));
    Core::DeviceList tapes;
    finder.Find(tapes, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto tape = tapes.Begin(); tape != tapes.End(); ++tape) out.push_back(*tape);
  }
  Common::BubbleSort(out.begin(), out.end(), IsInLocationOrder);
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
  }
  return out;
}

bool IsInLocationOrder(const Common::shared_ptr<Core::Device>& a, const Common::shared_ptr<Core::Device>& b) {
  const Core::AttributeValue* portA = Location(a, "ATTR_NAME_PORT");
  const Core::AttributeValue* portB = Location(b, "ATTR_NAME_PORT");
  if (portA == nullptr || portB == nullptr) return true;
  const Common::string p = portA->ToString();
  const Common::string q = portB->ToString();
  if (!(p == q)) {
    const size_t lp = p.Length();
    const size_t lq = q.Length();
    const char* sp = p.CStr();
    const char* sq = q.CStr();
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
  const Core::AttributeValue* boxA = Location(a, "ATTR_NAME_BOX");
  const Core::AttributeValue* boxB = Location(b, "ATTR_NAME_BOX");
  if (boxA == nullptr || boxB == nullptr) return true;
  const Common::string boxP = boxA->ToString();
  const Common::string boxQ = boxB->ToString();
  if (!(boxP == boxQ)) return Common::ParseInt32(boxP) < Common::ParseInt32(boxQ);
  const Core::AttributeValue* bayA = Location(a, "ATTR_NAME_BAY");
  const Core::AttributeValue* bayB = Location(b, "ATTR_NAME_BAY");
  if (bayA == nullptr || bayB == nullptr) return true;
  return Common::ParseInt32(bayA->ToString()) < Common::ParseInt32(bayB->ToString());
}

}  // namespace ZAVOWEBCORE
