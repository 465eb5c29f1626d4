#pragma once

// The controller parameter block (512 bytes; sense 0x64, set 0x63) and its
// read-modify-write, shared by every setting that lives in it, and what the
// settings' capabilities know of the controller's current values.
//
// The block also holds the controller's option-ROM password (4 bytes at
// offset 136): it is carried back exactly as read and never logged, shown
// or put into a result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace ControllerParameters {

typedef std::array<uint8_t, 512> Block;

// Byte offsets of the members the settings change.
constexpr size_t kControllerConfigurationFlags = 5;
constexpr size_t kQueueDepth = 6;  // 16-bit, little-endian; 0xFFFF automatic
constexpr size_t kElevatorState = 10;
constexpr size_t kRebuildPriority = 14;
constexpr size_t kExpandPriority = 15;
constexpr size_t kHardwareName = 82;  // 32 bytes
constexpr size_t kPOSTPromptTimeout = 120;
constexpr size_t kNVRAMFlags = 123;
constexpr size_t kDriveConfigurationFlags = 125;
constexpr size_t kPassword = 136;  // 4 bytes
constexpr size_t kAccessId = 140;  // 16 bytes
constexpr size_t kPrimaryBootLUN = 156;
constexpr size_t kSecondaryBootLUN = 172;
constexpr size_t kBootLUNSize = 16;

// Sets or clears the mask's bits of the byte at offset.
void SetBits(Block& block, size_t offset, uint8_t mask, bool on);
void PutWord(Block& block, size_t offset, uint16_t value);
uint16_t GetWord(const Block& block, size_t offset);

// Sense Controller Parameters into block. While result is a success it sends
// the read; a failed read writes its status into result and answers false
// (block then untouched). Answers false without sending when result already
// holds a failure.
bool Read(BMICDevice& device, Block& block, Core::OperationReturn& result);
// Set Controller Parameters with the whole block, under the same rule.
bool Write(BMICDevice& device, const Block& block, Core::OperationReturn& result);

// An argument class of cardinality single and action absolute.
Common::shared_ptr<Core::Capability> NewArgument(const char* name, const char* instanceType,
                                                 const char* range);
// Adds an allowed value to an argument class.
void AddValue(const Common::shared_ptr<Core::Capability>& argument, const Core::AttributeValue& value,
              bool isDefault, bool isCurrent);
// Sets the bounds an open argument publishes.
void SetBounds(const Common::shared_ptr<Core::Capability>& argument, const Common::string& minimum,
               const Common::string& maximum);

// The current text of each setting a capability marks current: the
// device's attribute where a read publishes it, else the text that the
// operation's own read of the controller gave (Remember). A setting that is
// neither is unknown, and no instance of it is marked current.
class CurrentSettings {
 public:
  explicit CurrentSettings(const Core::Device& device) : m_device(device) {}
  void Remember(const char* name, const Common::string& text);
  bool Has(const char* name) const;
  // The attribute first; empty when unknown.
  Common::string Get(const char* name) const;

 private:
  const Core::Device& m_device;
  std::map<std::string, Common::string> m_read;
};

// The device's own controller-command interface, for the reads that fill
// CurrentSettings; null for a device without one.
BMICDevice* TransportOf(const Common::shared_ptr<Core::Device>& device);

}  // namespace ControllerParameters

// Decimal text to 8 bits: leading white space, one optional sign, digits up
// to the first non-digit, each making it value * 10 + digit modulo 256; a
// "-" negates modulo 256. Never fails: no digits give 0, "300" gives 44.
uint8_t ParseByte(const Common::string& text);
