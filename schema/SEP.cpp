/*
 * Identifies enclosure processors and expanders and answers which features a processor model
 * supports. A processor made from a target takes its number from the LUN address, while one made
 * from a number keeps what it was given; an expander has only the address. The constructors
 * publish type and number, and the unique ids append that number to an id obtained through the
 * parent. The feature tests read product and firmware attributes that these constructors do not
 * set, so they answer false until those are published.
 */
#include "schema/SEP.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"
#include "tables/VendorTables.h"

namespace Schema {

namespace {

const char kDeviceNumber[] = "ATTR_NAME_DEVICE_NUMBER";

bool ModelTest(const Core::AttributeSource& processor, const char* const* models, size_t modelCount,
               float minimumRevision) {
  if (!processor.HasAttribute("ATTR_NAME_PRODUCT_ID") ||
      !processor.HasAttribute("ATTR_NAME_FIRMWARE_REVISION")) {
    return false;
  }
  // Starts at 0, so that if the conversion leaves it untouched, the revision falls below both
  // minimums in use, 2.0 and 3.1.
  float revision = 0;
  Common::StringToFloat(revision, processor.GetValueString("ATTR_NAME_FIRMWARE_REVISION"));
  const Common::string productId = processor.GetValueString("ATTR_NAME_PRODUCT_ID");
  for (size_t i = 0; i < modelCount; ++i) {
    if (productId == models[i]) {
      // The first matching model decides the answer. The minimum itself passes: with 2.0 required,
      // 2.0 is accepted and 1.9 is not.
      return revision >= minimumRevision;
    }
  }
  return false;
}

}  // namespace

uint16_t DeviceNumberFromLunAddress(const uint8_t (&lunAddress)[8]) {
  // Byte 7 = 0x42 and byte 6 = 3 give (2 - 1) * 256 + 3 = 259. When the low six bits of byte 7 are
  // 0, the int result is negative and the cast wraps it: byte 6 = 5 gives -251, which becomes
  // 0xFF05.
  return static_cast<uint16_t>(((lunAddress[7] & 0x3F) - 1) * 256 + lunAddress[6]);
}

// kNoNumber marks a processor made from a target, and IsSameDevice relies on that mark. The
// transport base is built before the body runs, so GetDeviceNumber can already read the target
// here.
SEP::SEP(const PassThruTarget& target) : ConcretePassThruDevice(target), m_deviceNumber(kNoNumber) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP);
  SetDeviceAttribute(*this, kDeviceNumber, Common::ToString(GetDeviceNumber()));
}

// The number must not be kNoNumber, because IsSameDevice would then compare LUN addresses, which
// this processor does not have.
SEP::SEP(uint16_t deviceNumber) : m_deviceNumber(deviceNumber) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP);
  SetDeviceAttribute(*this, kDeviceNumber, Common::ToString(GetDeviceNumber()));
}

SEP::SEP(const SEP& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcretePassThruDevice(other),
      DeviceOperationRegistry<SEP>(other),
      Common::LocalStaticAllocator<SEP, 1, 8>(),
      m_deviceNumber(other.m_deviceNumber) {}

SEP::~SEP() {}

uint16_t SEP::GetDeviceNumber() const {
  return GetTarget().handle == nullptr ? m_deviceNumber : DeviceNumberFromLunAddress(GetTarget().lunAddress);
}

bool SEP::SupportsConfigurationMode() const {
  return ModelTest(*this, VendorTables::kConfigurationModeEnclosures,
                   VendorTables::kConfigurationModeEnclosureCount, 2.0f);
}

bool SEP::SupportsZoning() const {
  return ModelTest(*this, VendorTables::kZoningEnclosures, VendorTables::kZoningEnclosureCount, 3.1f);
}

bool SEP::IsSameDevice(const Core::Device& other) const {
  const SEP* processor = dynamic_cast<const SEP*>(&other);
  if (processor == nullptr) {
    return false;
  }
  // How this processor was made picks the test, not how the other one was. In the number case the
  // other may still derive its number from a LUN address.
  if (m_deviceNumber == kNoNumber) {
    return SameLunAddress(processor->GetTarget().lunAddress, GetTarget().lunAddress);
  }
  return processor->GetDeviceNumber() == m_deviceNumber;
}

Core::OperationReturn SEP::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorSEP>(visitor, *this);
}

Common::string SEP::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",S:" + Common::ToString(GetDeviceNumber());
}

Expander::Expander(const PassThruTarget& target) : ConcretePassThruDevice(target) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXPANDER);
  SetDeviceAttribute(*this, kDeviceNumber, Common::ToString(GetDeviceNumber()));
}

Expander::Expander(const Expander& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcretePassThruDevice(other),
      DeviceOperationRegistry<Expander>(other),
      Common::LocalStaticAllocator<Expander, 1, 8>() {}

Expander::~Expander() {}

// There is no stored number to fall back on, so this does not look at the handle as SEP does.
uint16_t Expander::GetDeviceNumber() const { return DeviceNumberFromLunAddress(GetTarget().lunAddress); }

bool Expander::IsSameDevice(const Core::Device& other) const {
  const Expander* expander = dynamic_cast<const Expander*>(&other);
  return expander != nullptr && SameLunAddress(expander->GetTarget().lunAddress, GetTarget().lunAddress);
}

Core::OperationReturn Expander::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorExpander>(visitor, *this);
}

Common::string Expander::pUniqueIdImpl() {
  // The ",E:" tag keeps an expander apart from a processor with the same number under the same
  // parent, which gets ",S:".
  return ControllingIdOfParent(*this) + ",E:" + Common::ToString(GetDeviceNumber());
}

}  // namespace Schema

Common::string SepTypeName(const uint8_t& code) {
  switch (code) {
    case 1:
      return "ATTR_VALUE_SEP_TYPE_DIRECT_SGPIO";
    case 2:
      return "ATTR_VALUE_SEP_TYPE_SGPIO_OVER_SMP";
    case 3:
      return "ATTR_VALUE_SEP_TYPE_SSP";
    case 4:
      return "ATTR_VALUE_SEP_TYPE_DIRECT_I2C";
    default:
      // Covers code 0 as well as codes above 4.
      return "ATTR_VALUE_SEP_TYPE_SIMPLE";
  }
}
