#include "schema/HostBusAdapter.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

// The address part of an adapter's id from its attributes: the port name; the
// slot and access id; the first SAS address; the PCI location parts present.
Common::string AdapterKey(const Core::AttributeSource& adapter) {
  if (adapter.HasAttribute("ATTR_NAME_WWN_PORT")) {
    return adapter.GetValueString("ATTR_NAME_WWN_PORT");
  }
  if (adapter.HasAttribute("ATTR_NAME_ACCESS_ID") && adapter.HasAttribute("ATTR_NAME_SLOT")) {
    return adapter.GetValueString("ATTR_NAME_SLOT") + "_" + adapter.GetValueString("ATTR_NAME_ACCESS_ID");
  }
  if (adapter.HasAttribute("ATTR_NAME_SAS_ADDRESS")) {
    const Core::AttributeList addresses = adapter.GetValue("ATTR_NAME_SAS_ADDRESS").AsList();
    return addresses.IsEmpty() ? Common::string() : addresses.Begin()->ToString();
  }
  Common::string key;
  const char* const parts[] = {"ATTR_NAME_PCI_DOMAIN", "ATTR_NAME_PCI_BUS", "ATTR_NAME_PCI_DEVICE",
                               "ATTR_NAME_PCI_FUNCTION"};
  for (const char* part : parts) {
    if (adapter.HasAttribute(part)) {
      key += adapter.GetValueString(part);
      if (part != parts[3]) {
        key += "_";
      }
    }
  }
  return key;
}

}  // namespace

HostBusAdapter::HostBusAdapter(SELK_HANDLE handle) : ConcreteSCSIDevice(handle) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
}

HostBusAdapter::HostBusAdapter(const HostBusAdapter& other)
    : CloneableInherit(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<HostBusAdapter>(other),
      Common::LocalStaticAllocator<HostBusAdapter, 1, 8>() {}

HostBusAdapter::~HostBusAdapter() {}

bool HostBusAdapter::IsSameDevice(const Core::Device& other) const {
  // An adapter's id is "HBA:" and this key, so comparing keys compares ids.
  const HostBusAdapter* adapter = dynamic_cast<const HostBusAdapter*>(&other);
  return adapter != nullptr && AdapterKey(*adapter) == AdapterKey(*this);
}

Core::OperationReturn HostBusAdapter::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorHostBusAdapter>(visitor, *this);
}

Common::string HostBusAdapter::pUniqueIdImpl() { return Common::string("HBA:") + AdapterKey(*this); }

}  // namespace Schema
