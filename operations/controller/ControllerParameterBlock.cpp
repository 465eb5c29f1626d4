/*
 * Reads and writes a controller's 512-byte parameter block and provides the helpers for editing it
 * and describing its settings as arguments. A change runs through Read, an edit in memory and
 * Write, with one result passed along so that a failure stops the later steps. CurrentSettings
 * answers from the device's attributes first and from remembered text second.
 */
#include "operations/controller/ControllerParameterBlock.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/TraceLog.h"

namespace ControllerParameters {

static_assert(sizeof(_CONTROLLER_PARAMETERS) == std::tuple_size<Block>::value, "the block is 512 bytes");

// Changes only the bits in the mask. With a byte of 0x05 and mask 0x04, off gives 0x01 and on
// leaves 0x05.
void SetBits(Block& block, size_t offset, uint8_t mask, bool on) {
  block[offset] = on ? uint8_t(block[offset] | mask) : uint8_t(block[offset] & ~mask);
}

// Words are stored low byte first whatever the host's byte order: 0x1234 becomes 0x34, then 0x12.
// The offset may be at most 510, as two bytes are written.
void PutWord(Block& block, size_t offset, uint16_t value) {
  block[offset] = uint8_t(value);
  block[offset + 1] = uint8_t(value >> 8);
}

uint16_t GetWord(const Block& block, size_t offset) {
  return uint16_t(block[offset] | (uint16_t(block[offset + 1]) << 8));
}

bool Read(BMICDevice& device, Block& block, Core::OperationReturn& result) {
  // An earlier failure is kept and no command is sent. The block is filled only on success.
  if (!result.IsSuccess()) return false;
  SenseControllerCommand<SenseControllerParametersTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, device, result)) return false;
  std::memcpy(block.data(), sense.GetData(), block.size());
  return true;
}

bool Write(BMICDevice& device, const Block& block, Core::OperationReturn& result) {
  if (!result.IsSuccess()) return false;
  SetControllerCommand<SetControllerParametersTrait> set(block.data(), block.size(), 0, 0);
  return PerformBmicCommandAndReport(set, device, result);
}

Common::shared_ptr<Core::Capability> NewArgument(const char* name, const char* instanceType,
                                                 const char* range) {
  return Common::shared_ptr<Core::Capability>(
      new CapabilityClass(name, instanceType, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                          Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, range));
}

void AddValue(const Common::shared_ptr<Core::Capability>& argument, const Core::AttributeValue& value,
              bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      *argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

void SetBounds(const Common::shared_ptr<Core::Capability>& argument, const Common::string& minimum,
               const Common::string& maximum) {
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, maximum));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE, minimum));
}

void CurrentSettings::Remember(const char* name, const Common::string& text) { m_read[name] = text; }

bool CurrentSettings::Has(const char* name) const {
  return m_device.HasAttribute(name) || m_read.count(name) != 0;
}

// The device's own attribute wins over remembered text. An unknown name gives empty text, so use
// Has to tell it from an empty value.
Common::string CurrentSettings::Get(const char* name) const {
  if (m_device.HasAttribute(name)) return m_device.GetValueString(name);
  const auto found = m_read.find(name);
  return found != m_read.end() ? found->second : Common::string();
}

// Gives null when the device is null or cannot carry commands. The pointer does not own the
// device, so the caller must keep the device alive.
BMICDevice* TransportOf(const Common::shared_ptr<Core::Device>& device) {
  return dynamic_cast<BMICDevice*>(device.Get());
}

}  // namespace ControllerParameters

uint8_t ParseByte(const Common::string& text) {
  uint8_t value = 0;
  Common::StringToInt8(value, text);
  return value;
}
