/*
 * Rebuilds the expander tree behind an adapter from a flat list of device records and publishes an
 * enclosure for each enclosure processor that answers an inquiry. A first pass fills two maps that
 * share the same node keys: groups holds the handles belonging to an expander, tree the keys of
 * the expanders below a parent. The second pass starts at the expanders whose parent has no
 * address and lets AddExpanderEnclosures recurse downwards, raising the box number by one per
 * level.
 */
#include "discovery/HbaEnclosureDiscovery.h"

#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/HostBusAdapter.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "selk/DeviceIterators.h"
#include "selk/Transports.h"

using Discovery::PublishText;

namespace {

constexpr uint8_t kEndDevice = 0x10;
constexpr uint8_t kEnclosureProcessor = 0x0D;
constexpr uint8_t kExpander = 0x20;
constexpr char kNoAddress[] = "0000000000000000";
constexpr uint64_t kDeepestBox = 255;
constexpr uint32_t kSerialTimeoutSeconds = 15;

typedef Operations::DiscoverStorageEnclosure::GroupMap GroupMap;
typedef Operations::DiscoverStorageEnclosure::TreeMap TreeMap;

// A further record with a known key adds its handle to the group but no second tree edge, so the
// recursion does not enter the expander twice from one parent.
void RegisterExpander(SELK_HANDLE handle, const Common::string& key, const Common::string& parentKey,
                      GroupMap& groups, TreeMap& tree) {
  if (groups.Find(key) == groups.End()) {
    groups.Insert(Common::pair<Common::string, Common::list<void*>>(key, Common::list<void*>()));
    tree[parentKey].PushBack(key);
  }
  groups[key].PushBack(handle);
}

}  // namespace

namespace Discovery {

// The port digits keep equal addresses on different ports apart: port 1 gives "01" followed by the
// address text.
Common::string SasNodeKey(uint8_t port, const Common::string& sasAddressText) {
  return Common::ByteToHex(&port) + sasAddressText;
}

}  // namespace Discovery

namespace Operations {

Core::OperationReturn DiscoverStorageEnclosure::Visit(Schema::HostBusAdapter& adapter) {
  SELK_HANDLE handle = static_cast<ConcreteSCSIDevice&>(adapter).GetHandle();
  CSMIDeviceIterator devices(&handle);
  GroupMap groups;
  TreeMap tree;
  for (CSMIDeviceIterator::const_iterator it = devices.Begin(); it != devices.End(); ++it) {
    const uint8_t type = devices.GetDeviceType(*it);
    const Common::string attached = devices.GetAttachedAddressText(*it);
    // A parent is named by group byte and attached address, a node by its port and own address; a
    // record belongs below the expander whose own key equals its parent key.
    const Common::string parentKey = Discovery::SasNodeKey(devices.GetGroupByte(*it), attached);
    const Common::string key = Discovery::SasNodeKey(devices.GetPort(*it), devices.GetAddressText(*it));
    if (type == kExpander) {
      RegisterExpander(*it, key, parentKey, groups, tree);
    } else if (attached != kNoAddress && (type == kEndDevice || type == kEnclosureProcessor)) {
      groups[parentKey].PushBack(*it);
    }
  }
  for (TreeMap::iterator entry = tree.Begin(); entry != tree.End(); ++entry) {
    // Dropping two characters removes the port digits, so the parent key "010000000000000000"
    // leaves sixteen zeros and its expanders start at box number 1.
    if (entry->first.Substring(2) != kNoAddress) {
      continue;
    }
    const Common::list<Common::string> expanders = entry->second;
    for (Common::list<Common::string>::const_iterator key = expanders.Begin(); key != expanders.End();
         ++key) {
      AddExpanderEnclosures(adapter, devices, *key, groups, tree, 1);
    }
  }
  return Core::OperationReturn();
}

void DiscoverStorageEnclosure::AddExpanderEnclosures(Core::Device& adapter, CSMIDeviceIterator& devices,
                                                     const Common::string& key, GroupMap& groups,
                                                     TreeMap& tree, uint64_t boxNumber) {
  // The limit also keeps the later uint8_t cast of the box number exact: 255 fits, 256 would
  // become 0.
  if (boxNumber > kDeepestBox) {
    return;
  }
  Common::list<void*> members;
  GroupMap::iterator group = groups.Find(key);
  if (group != groups.End()) {
    members = group->second;
  }
  for (Common::list<void*>::const_iterator it = members.Begin(); it != members.End(); ++it) {
    // The group also holds the expander's own handles and its end devices, which yield no
    // enclosure.
    if (devices.GetDeviceType(*it) != kEnclosureProcessor) {
      continue;
    }
    PassThruTarget target;
    target.handle = *it;
    devices.GetAddress(*it, target.lunAddress);
    Schema::SEP* processor = new Schema::SEP(target);
    // Ownership is taken before the inquiry, so a processor that does not answer is freed by the
    // continue.
    Common::shared_ptr<Core::Device> processorOwner(processor);
    SCSIDevice& transport = static_cast<ConcretePassThruDevice&>(*processor);

    uint8_t inquiry[96] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    identify.SetCacheBypass(1);
    if (!identify.Perform(transport)) {
      continue;
    }
    const Common::string sasAddress = devices.GetAddressText(*it);
    // Standard INQUIRY data holds the product id in bytes 16 to 31 and the revision in bytes 32 to
    // 35.
    const Common::string revision = Discovery::FixedFieldText(inquiry + 32, 4).TrimRight();
    const Common::string product = Discovery::FixedFieldText(inquiry + 16, 16);
    PublishText(*processor, "ATTR_NAME_BOX", Discovery::DecimalText(uint32_t(boxNumber)));
    PublishText(*processor, "ATTR_NAME_PORT", Discovery::DecimalText(devices.GetPort(*it)));
    PublishText(*processor, "ATTR_NAME_WWID", sasAddress);
    PublishText(*processor, "ATTR_NAME_FIRMWARE_REVISION", revision);
    PublishText(*processor, "ATTR_NAME_PRODUCT_ID", product);

    Common::string serial;
    uint8_t page[255] = {};
    VPDPage80 serialPage(page);
    serialPage.SetCacheBypass(1);
    serialPage.SetTimeout(kSerialTimeoutSeconds);
    if (serialPage.Perform(transport)) {
      // Byte 3 is the page length reported by the device; capping it at 251 keeps the copy inside
      // the 255-byte page, whose text starts at byte 4. When the page cannot be read, the serial
      // stays empty and the enclosure is still published.
      size_t length = page[3];
      if (length > sizeof page - 4) {
        length = sizeof page - 4;
      }
      serial = Discovery::FixedFieldText(page + 4, length).TrimRight().TrimLeft();
    }

    Schema::StorageEnclosure* enclosure =
        new Schema::StorageEnclosure(uint8_t(boxNumber), serial, sasAddress, uint8_t(0));
    Common::shared_ptr<Core::Device> enclosureOwner(enclosure);
    enclosure->SetEnclosureProcessor(processorOwner);
    PublishText(*enclosure, "ATTR_NAME_FIRMWARE_REVISION", revision);
    PublishText(*enclosure, "ATTR_NAME_PRODUCT_ID", product);
    Core::DevicePublisher::Publish(adapter, enclosureOwner);
  }
  TreeMap::iterator below = tree.Find(key);
  if (below == tree.End()) {
    return;
  }
  const Common::list<Common::string> expanders = below->second;
  for (Common::list<Common::string>::const_iterator child = expanders.Begin(); child != expanders.End();
       ++child) {
    AddExpanderEnclosures(adapter, devices, *child, groups, tree, boxNumber + 1);
  }
}

}  // namespace Operations
