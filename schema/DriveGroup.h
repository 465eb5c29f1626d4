#pragma once

// The mirror groups and parity groups of a logical drive: leaf devices that
// hold the device numbers of their physical drives. Twins that differ only in
// names, number key and id tag.

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/List.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// One mirror group: its id is its logical drive's id, ",MG:" and its number.
class MirrorGroup
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, MirrorGroup>,
      public DeviceOperationRegistry<MirrorGroup>,
      public Common::LocalStaticAllocator<MirrorGroup, 1, 8> {
 public:
  MirrorGroup(const uint8_t& groupNumber, const Common::list<unsigned short>& driveNumbers);
  MirrorGroup(const MirrorGroup& other);
  ~MirrorGroup() override;

  // Device numbers of the group's physical drives, in discovery's order.
  Common::list<unsigned short>& GetDriveNumbers() { return m_driveNumbers; }

  // A mirror group (by type text) with the same number text.
  bool IsSameDevice(const Core::Device& other) const override;
  // Takes the drive numbers of a found-again mirror group.
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::list<unsigned short> m_driveNumbers;
};

// One parity group: ",PG:" in place of ",MG:".
class ParityGroup
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, ParityGroup>,
      public DeviceOperationRegistry<ParityGroup>,
      public Common::LocalStaticAllocator<ParityGroup, 1, 8> {
 public:
  ParityGroup(const uint8_t& groupNumber, const Common::list<unsigned short>& driveNumbers);
  ParityGroup(const ParityGroup& other);
  ~ParityGroup() override;

  Common::list<unsigned short>& GetDriveNumbers() { return m_driveNumbers; }

  bool IsSameDevice(const Core::Device& other) const override;
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::list<unsigned short> m_driveNumbers;
};

}  // namespace Schema
