#pragma once

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// One bay group of an enclosure at one (port, box) address; its children are
// the drives in its bays.
class DriveCage
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, DriveCage>,
      public BMICForwardDevice,
      public DeviceOperationRegistry<DriveCage>,
      public Common::LocalStaticAllocator<DriveCage, 9, 8> {
 public:
  // bayMap: the physical drive indexes in the cage's bays (copied).
  DriveCage(uint8_t portNumber, uint8_t boxNumber, const Common::string& portName, const DriveMap& bayMap);
  DriveCage(const DriveCage& other);
  ~DriveCage() override;

  uint8_t GetPortNumber() const { return m_portNumber; }
  uint8_t GetBoxNumber() const { return m_boxNumber; }
  PhysicalDriveMap& GetDriveBayMap() { return m_bayMap; }

  // Another cage with the same port, box and port name.
  bool IsSameDevice(const Core::Device& other) const override;
  // Takes the port, box, port name and bay map of the found cage.
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  uint8_t m_portNumber;
  uint8_t m_boxNumber;
  Common::string m_portName;
  PhysicalDriveMap m_bayMap;
};

}  // namespace Schema
