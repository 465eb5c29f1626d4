#pragma once

// Small helpers the discover operations share: bounded reads of reply
// fields, publishing without forcing (an empty value sets nothing) and the
// controller switches several discoveries test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeValue.h"
#include "core/Device.h"
#include "discovery/CodeNames.h"
#include "selk/Transports.h"
#include "tables/Selk.h"

namespace Discovery {

// The slot text of a controller or adapter whose slot the library does not
// know.
constexpr char kSlotUnknown[] = "ATTR_VALUE_SLOT_UNKNOWN";
// Enumeration indexes tried at most, should the library never end a walk.
constexpr uint32_t kMaxWalk = 4096;

// The little-endian unsigned value of width bytes at offset; 0 when the field
// does not lie inside the block.
uint64_t ReadLittleEndian(const uint8_t* block, size_t blockSize, size_t offset, size_t width);
// The character field at offset up to its first NUL; empty when the field
// does not lie inside the block.
Common::string ReadField(const uint8_t* block, size_t blockSize, size_t offset, size_t width);

// The text of a character member up to its first NUL.
template <size_t N>
Common::string FieldText(const char (&field)[N]) {
  return FixedFieldText(field, N);
}
// Width characters from Offset inside a character member that holds several
// texts, up to the first NUL among them.
template <size_t Offset, size_t Width, size_t N>
Common::string FieldText(const char (&field)[N]) {
  static_assert(Offset + Width <= N, "the part lies inside the member");
  return FixedFieldText(field + Offset, Width);
}
// The first Count bytes of a byte member as upper-case hexadecimal.
template <size_t Count, size_t N>
Common::string HexText(const uint8_t (&bytes)[N]) {
  static_assert(Count <= N, "the bytes lie inside the member");
  return HexText(bytes, Count);
}

// Publishes the attribute; an empty text sets nothing.
void PublishText(Core::Device& device, const char* name, const Core::AttributeValue& value);

// The parts of a host record's location that the library knows (all ones:
// unknown). PCI: domain, bus, device and function. Slot: for location kind
// 0 the slot, cabinet, cell, I/O cabinet, I/O bay and I/O chassis; for kind
// 1 the slot, or kSlotUnknown. Other kinds publish no slot.
void PublishPciLocation(Core::Device& device, const _SELK_HOST_DEVICE_INFO& info);
void PublishSlotLocation(Core::Device& device, const _SELK_HOST_DEVICE_INFO& info);
// A board whose subsystem ID takes the slot suffix shows a known slot as
// "<slot>b"; run once, after the slot is published.
void PublishSlotSuffix(Core::Device& device, uint32_t subsystemId);

// Hands a new device to the parent (attach, or merge into the same device).
void PublishChild(Core::Device& parent, Core::Device* child);

// The pass-through target of one entry of a physical-LUN report: the
// controller's handle and the entry's 8-byte LUN address.
PassThruTarget LunTarget(SELK_HANDLE handle, const uint8_t* entry);

// The controller's extended physical-LUN report (24-byte entries), read
// through scsi, whose library handle is handle; false when the read fails.
// The enclosure-processor and expander discoveries of every enclosure ask
// the same controller for the whole report: while a pass lasts and the
// controller's kept replies stay unchanged, it is read once.
bool PhysicalLunEntries(SCSIDevice& scsi, SELK_HANDLE handle, std::vector<std::array<uint8_t, 24>>& entries);

// The first array controller at or below the controlling device reports
// multi-path support (its controller read's private switch); false when
// there is none or the read has not run.
bool MultiPathSupported(const Common::shared_ptr<Core::Device>& controlling);

}  // namespace Discovery
