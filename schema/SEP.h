#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// The device number of a unit from its 8-byte LUN address:
// ((byte 7 & 0x3F) - 1) x 256 + byte 6, wrapping in 16 bits.
uint16_t DeviceNumberFromLunAddress(const uint8_t (&lunAddress)[8]);

// A storage enclosure processor. Made from a pass-through target (its number
// then derives from the LUN address, which is also its identity) or, behind a
// storage system, from a device number alone (no target).
class SEP : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, SEP>,
            public BMICForwardDevice,
            public ConcretePassThruDevice,
            public DeviceOperationRegistry<SEP>,
            public Common::LocalStaticAllocator<SEP, 1, 8> {
 public:
  static constexpr uint16_t kNoNumber = 0xFFFF;

  explicit SEP(const PassThruTarget& target);
  explicit SEP(uint16_t deviceNumber);
  SEP(const SEP& other);
  ~SEP() override;

  // The stored number when the transport has no handle, else the number
  // derived from the LUN address.
  uint16_t GetDeviceNumber() const;
  // Model tests on "ATTR_NAME_PRODUCT_ID" and "ATTR_NAME_FIRMWARE_REVISION";
  // false when either is missing.
  bool SupportsConfigurationMode() const;
  bool SupportsZoning() const;

  // Made from a target: another processor with the same LUN address. Made
  // from a number: another processor whose device number equals it.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  uint16_t m_deviceNumber;
};

// A SAS expander; its identity is its LUN address.
class Expander
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Expander>,
      public BMICForwardDevice,
      public ConcretePassThruDevice,
      public DeviceOperationRegistry<Expander>,
      public Common::LocalStaticAllocator<Expander, 1, 8> {
 public:
  explicit Expander(const PassThruTarget& target);
  Expander(const Expander& other);
  ~Expander() override;

  uint16_t GetDeviceNumber() const;

  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema

// The enclosure-processor type name of a type code.
Common::string SepTypeName(const uint8_t& code);
