/*
 * Shared groundwork for the discover operations: it decodes reply fields within their bounds,
 * turns host records into attributes and hands new devices to their parents. Unknown or
 * out-of-range input yields zero, an empty text or no attribute rather than an error. The
 * physical-LUN report is the one costly read here, so it goes through the reply memo of the
 * controller's handle and later callers can reuse it.
 */
#include "discovery/DiscoveryText.h"

#include <cstring>
#include <memory>

#include "commands/ScsiCommands.h"
#include "core/DeviceFinder.h"
#include "core/DeviceSubscriber.h"
#include "discovery/CodeNames.h"
#include "schema/TypeNames.h"
#include "selk/ReplyMemo.h"

namespace Discovery {

uint64_t ReadLittleEndian(const uint8_t* block, size_t blockSize, size_t offset, size_t width) {
  // The offset is compared first, so blockSize - offset cannot wrap below zero. Widths above 8
  // would not fit the 64-bit result.
  if (block == nullptr || width > 8 || offset > blockSize || width > blockSize - offset) {
    return 0;
  }
  uint64_t value = 0;
  // Walks from the highest byte down: the bytes 34 12 with width 2 give 0x12 first, then 0x12 << 8
  // | 0x34 = 0x1234. A width of 0 leaves 0.
  for (size_t i = width; i > 0; --i) {
    value = (value << 8) | block[offset + i - 1];
  }
  return value;
}

Common::string ReadField(const uint8_t* block, size_t blockSize, size_t offset, size_t width) {
  if (block == nullptr || offset > blockSize || width > blockSize - offset) {
    return Common::string();
  }
  return FixedFieldText(block + offset, width);
}

void PublishText(Core::Device& device, const char* name, const Core::AttributeValue& value) {
  Core::AttributePublisher::Publish(device, Core::Attribute(name, value));
}

void PublishPciLocation(Core::Device& device, const _SELK_HOST_DEVICE_INFO& info) {
  // All ones in the field's own width marks an unknown part, so the domain is tested against 16
  // bits and the others against 8. Each part is tested alone, and a known bus is published even
  // when the domain is not.
  if (info.pciDomain != 0xFFFF) {
    PublishText(device, "ATTR_NAME_PCI_DOMAIN", DecimalText(info.pciDomain));
  }
  if (info.pciBus != 0xFF) {
    PublishText(device, "ATTR_NAME_PCI_BUS", DecimalText(info.pciBus));
  }
  if (info.pciDevice != 0xFF) {
    PublishText(device, "ATTR_NAME_PCI_DEVICE", DecimalText(info.pciDevice));
  }
  if (info.pciFunction != 0xFF) {
    PublishText(device, "ATTR_NAME_PCI_FUNCTION", DecimalText(info.pciFunction));
  }
}

void PublishSlotLocation(Core::Device& device, const _SELK_HOST_DEVICE_INFO& info) {
  if (info.locationKind == 0) {
    PublishText(device, "ATTR_NAME_SLOT", DecimalText(info.slot));
    PublishText(device, "ATTR_NAME_CABINET", DecimalText(info.cabinet));
    PublishText(device, "ATTR_NAME_CELL", DecimalText(info.cell));
    PublishText(device, "ATTR_NAME_IO_CABINET", DecimalText(info.ioCabinet));
    PublishText(device, "ATTR_NAME_IO_BAY", DecimalText(info.ioBay));
    PublishText(device, "ATTR_NAME_IO_CHASSIS", DecimalText(info.ioChassis));
  } else if (info.locationKind == 1) {
    PublishText(device, "ATTR_NAME_SLOT",
                info.slot == 0xFF ? Common::string(kSlotUnknown) : DecimalText(info.slot));
  }
}

void PublishSlotSuffix(Core::Device& device, uint32_t subsystemId) {
  // The suffix is added to the text already published, so slot 3 becomes "3b" and a second run
  // would make it "3bb". The unknown marker has to stay unchanged because other code compares
  // against it.
  if (IsSlotSuffixSubsystemId(subsystemId) && device.HasAttribute("ATTR_NAME_SLOT") &&
      !device.HasAttributeValue("ATTR_NAME_SLOT", kSlotUnknown)) {
    PublishText(device, "ATTR_NAME_SLOT", device.GetValueString("ATTR_NAME_SLOT") + "b");
  }
}

void PublishChild(Core::Device& parent, Core::Device* child) {
  // The shared pointer takes ownership here, so the child must come from new and the caller must
  // not delete it.
  Core::DevicePublisher::Publish(parent, Common::shared_ptr<Core::Device>(child));
}

}  // namespace Discovery

bool Discovery::MultiPathSupported(const Common::shared_ptr<Core::Device>& controlling) {
  if (controlling.Get() == nullptr) {
    return false;
  }
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return controller.Get() != nullptr &&
         controller->HasPrivateAttributeValue("ATTR_NAME_MULTI_PATH_SUPPORTED",
                                              "ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE");
}

PassThruTarget Discovery::LunTarget(SELK_HANDLE handle, const uint8_t* entry) {
  PassThruTarget target;
  target.handle = handle;
  // Copies as many bytes as the target's address holds, so entry must point at that many readable
  // bytes at least.
  std::memcpy(target.lunAddress, entry, sizeof target.lunAddress);
  return target;
}

namespace {

struct KeptLunReport : SelkCache::ReplyMemoEntry {
  std::vector<std::array<uint8_t, 24>> entries;
};

// Only the address of this constant matters: it is the key under which the report is stored and
// found in the memo.
const char kKeptLunReportTag = 0;

}  // namespace

bool Discovery::PhysicalLunEntries(SCSIDevice& scsi, SELK_HANDLE handle,
                                   std::vector<std::array<uint8_t, 24>>& entries) {
  // Made before the command is sent, so that Unchanged below can tell whether the kept replies
  // changed while the report was being read.
  SelkCache::ReplyMemo memo(handle);
  if (const KeptLunReport* kept = memo.Find<KeptLunReport>(&kKeptLunReportTag)) {
    entries = kept->entries;
    return true;
  }
  ReportPhysicalLunsType2 report;
  if (!report.Perform(&scsi)) {
    // Nothing is stored on failure, so the next caller asks the controller again; the caller's
    // list is left as it was.
    return false;
  }
  entries.clear();
  for (ReportPhysicalLunsType2::iterator entry = report.Begin(); entry != report.End(); ++entry) {
    std::array<uint8_t, 24> bytes;
    std::memcpy(bytes.data(), entry->bytes, bytes.size());
    entries.push_back(bytes);
  }
  // A report that was overtaken by a change still goes to this caller but is not kept for others.
  if (memo.Unchanged()) {
    auto made = std::make_unique<KeptLunReport>();
    made->entries = entries;
    memo.Store(&kKeptLunReportTag, std::move(made));
  }
  return true;
}
