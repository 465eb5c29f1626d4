#pragma once

// The discovery mask: which controller and storage-system code names
// discovery may publish. A mask type of "ATTR_VALUE_MASK_TYPE_ENABLED" makes
// the lists allow lists, "ATTR_VALUE_MASK_TYPE_DISABLED" (the initial type,
// with empty lists) deny lists; any other type allows nothing. The running
// engine's (core/EngineState.h), written only by
// "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY"; not locked (the engine
// lock serialises requests).

#include <cstdint>

#include "common/String.h"
#include "common/StringList.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Core {
class Device;
}

// Exact, case-sensitive tests of a code name against the mask.
bool IsControllerNameAllowed(const Common::string& name);
bool IsStorageSystemNameAllowed(const Common::string& name);

namespace Discovery {

// A discovery mask: the one in force, or the one a perform of the operation
// below with given arguments would make (read as the perform reads them).
class DiscoveryMask {
 public:
  // The initial mask: a deny list of nothing.
  DiscoveryMask();
  static DiscoveryMask FromArguments(Core::DeviceOperation::ArgumentList::iterator begin,
                                     Core::DeviceOperation::ArgumentList::iterator end);
  bool AllowsController(const Common::string& name) const;
  bool AllowsStorageSystem(const Common::string& name) const;
  Common::string Type() const { return m_type; }
  bool ListsController(const Common::string& name) const { return m_controllers.Contains(name); }
  bool ListsStorageSystem(const Common::string& name) const { return m_storageSystems.Contains(name); }
  // A digest of the type and the lists as written (in order), for the state
  // generation: the operation's description shows the mask in force.
  uint64_t Digest() const;

 private:
  bool Allows(const Common::StringList& list, const Common::string& name) const;

  Common::string m_type;
  Common::StringList m_controllers{false};
  Common::StringList m_storageSystems{false};
};

// Whether discovery under `mask` would show the top-level device otherwise
// than under the mask in force: leave it out, or publish another name or
// other controllers in it. Judged by every code name its discovery tests
// (a controller's; a storage system's and that of its controllers).
bool MaskChangesDevice(const DiscoveryMask& mask, const Core::Device& device);

}  // namespace Discovery

// "ATTR_VALUE_BUS_TYPE_..." of a library bus type code (0 ISA, 1 EISA, 2 PCI,
// 3 SCSI, 4 fibre); the empty text for any other code.
Common::string BusTypeName(uint32_t code);

namespace Operations {

// Replaces the whole mask at every perform: the type from the first
// "ATTR_NAME_MASK_TYPE" argument (the empty text, which allows no name,
// without one), the lists from the SET arguments "ATTR_NAME_CONTROLLER_NAME"
// and "ATTR_NAME_STORAGE_SYSTEM_NAME" (each name once; a list left out, as
// one emptied, holds none). So a deny list of no name allows every device,
// and an allow list of none hides them all at the next discovery. Always
// succeeds once performed (a type or name its description does not offer is
// refused before, Core::Device::Perform); always available. The description
// marks current the type in force, and neither value while it is the empty
// text.
// It reaches the top-level devices whose discovery the mask it would set
// changes (Discovery::MaskChangesDevice): kHides.
class WriteAllowedControllerDiscovery : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  WriteAllowedControllerDiscovery() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  RootReach ReachOf(Core::Device& topLevel) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  ListLeftOut pListLeftOutImpl() const override { return ListLeftOut::kEmpty; }
};

}  // namespace Operations
