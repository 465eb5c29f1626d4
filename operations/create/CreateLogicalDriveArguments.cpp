// The planning rules, the availability filter and the argument tree of
// logical-drive creation.

#include <memory>

#include "commands/ControllerDriveMaps.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/ControllerInfoRead.h"
#include "operations/read/StorageSystemRead.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

using namespace CreateSupport;

namespace {

const char kStringType[] = "ATTR_VALUE_INSTANCE_TYPE_STRING";
const char kBlockType[] = "ATTR_VALUE_INSTANCE_TYPE_BLOCK";
const char kSingle[] = "ATTR_VALUE_CARDINALITY_SINGLE";
const char kAbsolute[] = "ATTR_VALUE_ACTION_ABSOLUTE";
const char kClosed[] = "ATTR_VALUE_INSTANCE_RANGE_CLOSED";
const char kOpen[] = "ATTR_VALUE_INSTANCE_RANGE_OPEN";

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

CapabilityPtr NewClass(const char* name, const char* type = kStringType, const char* range = kClosed) {
  return CapabilityPtr(new CapabilityClass(name, type, kSingle, kAbsolute, range));
}

CapabilityPtr NewInstance(const Common::string& value, bool isDefault) {
  return CapabilityPtr(new CapabilityInstance(value, isDefault, false));
}

// The parent gains the child as a capability, so nesting in the argument tree is simply the order
// in which GetCapabilities calls this.
void Attach(const CapabilityPtr& parent, const CapabilityPtr& child) {
  Core::CapabilityPublisher::Publish(*parent, child);
}

void Mark(const CapabilityPtr& node, const char* name, const Common::string& value) {
  Core::AttributePublisher::Publish(*node, Core::Attribute(name, value));
}

bool HasChild(const CapabilityPtr& node) { return node->CapabilitiesBegin() != node->CapabilitiesEnd(); }

bool HasDefault(const CapabilityPtr& node) {
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    if ((*it)->HasAttributeValue(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                 Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE))
      return true;
  }
  return false;
}

// Marks the last child and leaves the marks of earlier ones alone, so call it only on a class with
// no default yet. An empty class is left as it is.
void MarkLastDefault(const CapabilityPtr& node) {
  CapabilityPtr last;
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it)
    last = *it;
  if (last.Get() != nullptr)
    Mark(last, Core::Capability::ATTR_NAME_DEFAULT_VALUE, Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

// The default index counts from zero. Exactly one instance is the default as long as the index is
// below count.
CapabilityPtr ChoiceClass(const char* name, const char* const* values, size_t count, size_t defaultIndex) {
  CapabilityPtr choice = NewClass(name);
  for (size_t i = 0; i < count; ++i) Attach(choice, NewInstance(values[i], i == defaultIndex));
  return choice;
}

// Why the largest size offered is what it is: the controller's limit when
// the free space would hold more, else the free space.
const char* MaximumReason(uint64_t maximum, uint64_t freeBlocks, uint8_t sectors, uint16_t limit, uint16_t n,
                          uint16_t d) {
  // Repeats the rounding with the first flag forced to true, where GetCapabilities passes the
  // controller's large-drive support. If the controller has that support both calls are the same
  // and free space is the reason; otherwise a larger result here shows that the controller's limit
  // cut the size.
  uint64_t room = 0;
  RoundLogicalDriveBlocks(true, true, false, freeBlocks, sectors, limit, n, d, room, false);
  return room > maximum ? kMaximumByController : kMaximumByFreeSpace;
}

bool IsLevel(const Common::string& raid, std::initializer_list<const char*> levels) {
  for (const char* level : levels) {
    if (raid == level) return true;
  }
  return false;
}

}  // namespace

namespace {

struct RaidTable : Core::PassMemo::Entry {
  CapabilityPtr table;
};

// Only the address of this constant matters: together with the device it forms the key of the memo
// entry. The value is not read.
const char kRaidTableTag = 0;

}  // namespace

// The RAID class of the controlling device's read operation. The table takes
// a command to the controller, and every logical drive and array asks for it
// when its operations are listed or described: kept for the pass while no
// device changes.
Common::shared_ptr<Core::Capability> ControllerRaidTable(
    const Common::shared_ptr<Core::Device>& controlling) {
  if (controlling.Get() == nullptr) return CapabilityPtr();
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    // A fresh entry may hold an empty table, which is returned as it is, so a controller without a
    // RAID class is not asked again in the same pass.
    if (const RaidTable* known = memo->FindFresh<RaidTable>(controlling.Get(), &kRaidTableTag))
      return known->table;
  }
  CapabilityPtr root;
  if (controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) {
    root = Operations::ReadArrayControllerInfo().GetCapabilities(controlling);
  } else {
    root = Operations::ReadStorageSystemInfo().GetCapabilities(controlling);
  }
  // Returning before the memo is reached means a read that gave no tree is not kept, and the next
  // request tries the command again.
  if (root.Get() == nullptr) return root;
  Core::CapabilityFinder finder(root);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_RAID"));
  auto found = std::make_unique<RaidTable>();
  found->table = finder.FindFirst();
  if (memo == nullptr) return found->table;
  // The memo takes ownership of the entry, so the table is read through the pointer Store returns
  // and not through the moved-from one.
  return memo->Store(controlling.Get(), &kRaidTableTag, std::move(found))->table;
}

namespace LogicalDrivePlan {

// Walks the used list and the candidates side by side, so the list must ascend without duplicates:
// a repeated or smaller number would stall the iterator and let later used numbers through. For
// used 0, 1, 3 and count 3 the result is 2, 4, 5. Fewer than count come back when the 16-bit range
// runs out.
Common::list<uint16_t> FreeNumbers(const Common::list<uint16_t>& used, uint16_t count) {
  Common::list<uint16_t> numbers;
  // Wider than the numbers it yields, so that it can pass 0xFFFF and end the loop; a 16-bit
  // counter would wrap to 0.
  uint32_t candidate = 0;
  Common::list<uint16_t>::const_iterator it = used.Begin();
  while (count > 0 && candidate <= 0xFFFF) {
    if (it != used.End() && *it == candidate) {
      ++it;
    } else {
      numbers.PushBack(uint16_t(candidate));
      --count;
    }
    ++candidate;
  }
  return numbers;
}

// A total is shared evenly and the remainder dropped: 100000 blocks over 3 volumes give 33333
// each. A count of 0 returns the size undivided, which lets PlanVolumes call this before it has
// checked the count.
uint64_t VolumeBlocks(const VolumeRequest& request, uint16_t count) {
  return !request.perVolume && count > 0 ? request.blocks / count : request.blocks;
}

// Finds how much of each drive a striped size takes, counting a partly filled last row by its
// fullest drive. Zero stripe or zero data drives give 0 and avoid a division by zero.
uint64_t StripedBlocksPerDrive(uint64_t usableBlocks, uint16_t stripe, uint16_t dataDrives) {
  if (stripe == 0 || dataDrives == 0) return 0;
  const uint64_t q = usableBlocks / stripe;
  // Widened before multiplying; even 65535 times 65535 fits in 32 bits.
  const uint32_t stripeRow = uint32_t(stripe) * dataDrives;
  // The last row holds at least one full strip, so some drive uses a whole extra strip. With 1000
  // blocks, stripe 128 and 3 data drives, q is 7, two rows are full, and the answer is 128 * 3 =
  // 384.
  if (q % dataDrives != 0) return uint64_t(stripe) * (usableBlocks / stripeRow + 1);
  // Only full rows plus less than one strip remain, and that rest lies on a single drive. With 800
  // blocks, stripe 128 and 3 data drives, q is 6, giving 256 + 32 = 288.
  return uint64_t(stripe) * (usableBlocks / stripeRow) + usableBlocks % stripe;
}

// Checks the request first and writes to the block only once every check has passed, so a false
// return leaves the block untouched. The reason is set only on failure, while count is set in both
// cases.
bool PlanVolumes(_LOGICAL_DRIVE_CONFIG& block, VolumeRequest request, uint16_t& count, const char*& reason) {
  uint8_t sectors = request.sectors == 0 ? 32 : request.sectors;
  // Both minimums are whole cylinders of 255 heads: two of 255 * 63 = 16065 blocks, or four of 255
  // * 32 = 8160 blocks. GetCapabilities offers the same minimums, so the two places must change
  // together.
  const uint64_t minimum = sectors == 63 ? 32130 : 32640;
  count = request.count;
  uint64_t blocks = VolumeBlocks(request, count);
  // Must come before the size check below, which divides by count.
  if (count == 0) {
    reason = "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_SMALL";
    return false;
  }
  // Signed arithmetic turns more configured volumes than the maximum into negative room, which
  // every count exceeds; unsigned arithmetic would give a huge room instead.
  if (int32_t(count) > int32_t(request.maxVolumes) - int32_t(request.configured)) {
    reason = "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG";
    return false;
  }
  // count x blocks > maximum, without forming the product.
  if (blocks > request.maximum / count) {
    reason = "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG";
    return false;
  }
  if (blocks < minimum) {
    reason = "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL";
    return false;
  }
  block.wOS = sectors == 32 ? 0xFD00 : 0xFE00;
  uint64_t cylinders = blocks / (255u * sectors);
  // The table holds whole cylinders only: any other size is written exactly
  // in the 64-bit size behind 65,535 cylinders, or the drive would lose its
  // last partial cylinder.
  if (cylinders > 65535 || blocks % (255u * sectors) != 0) {
    // The property bit goes with sizes beyond 65,535 cylinders only. At 32 sectors, 40000 blocks
    // are 4 cylinders and 7360 blocks over, so the 64-bit size is written without the bit; 40800
    // blocks are exactly 5 cylinders and need neither.
    if (cylinders > 65535) block.bLogicalDriveProperty |= 0x01;
    block.qwBigBlocksInLogicalDrive = blocks;
    cylinders = 65535;
  }
  BuildDriveParameterTable(block.logicalDriveParamTable, 255, sectors, uint16_t(cylinders));
  return true;
}

// Rounds the offset up to the alignment and tells whether a drive of the given size still fits
// behind it. The offset is changed in place, and stays rounded even when the answer is false for
// lack of room.
bool AlignNextDataOffset(uint64_t& offset, uint64_t start, uint64_t freeBlocks, uint16_t dataDrives,
                         uint64_t blocksPerDrive, uint32_t alignmentBytes) {
  // The alignment in 512-byte blocks, at least 1 so that the remainder below is defined. For 1 MiB
  // the unit is 2048, and an offset of 5000 moves up by 1144 to 6144.
  const uint64_t unit = alignmentBytes < 512 ? 1 : alignmentBytes / 512;
  if (offset % unit != 0) {
    // Rounding adds less than one unit, so this test keeps the sum from wrapping to a small offset
    // that would look valid.
    if (offset > UINT64_MAX - unit) return false;
    offset += unit - offset % unit;
  }
  // Guards the unsigned subtraction below, which would wrap for an offset before the start.
  if (offset < start) return false;
  // The gap skipped for alignment is lost on every data drive, so it counts against the free
  // blocks as well. The 128-bit type holds the products of 64-bit sizes and the drive count
  // without overflow.
  const unsigned __int128 needed =
      (unsigned __int128)(offset - start) * dataDrives + (unsigned __int128)dataDrives * blocksPerDrive;
  return needed <= freeBlocks;
}

// Gives the power of two of the alignment in 512-byte blocks: 1 MiB takes 20 halvings, less 9 for
// the block size, which is 11, and 2 to the 11th is 2048. An alignment that is no power of two
// rounds down, and one below 512 bytes gives 0.
uint8_t AlignmentExponent(uint32_t alignmentBytes) {
  uint8_t halvings = 0;
  while (alignmentBytes > 1) {
    alignmentBytes /= 2;
    ++halvings;
  }
  return halvings >= 9 ? uint8_t(halvings - 9) : 0;
}

// Sets only the fields that the level needs and leaves the rest as the caller prepared them; RAID
// 5, for example, writes just the fault tolerance mode. A level not named here changes nothing.
void ApplyRaidLevel(_LOGICAL_DRIVE_CONFIG& block, const Common::string& raid, uint16_t n, uint8_t g) {
  uint16_t d = 0;
  ComputeDataDriveCount(raid, n, g, d);
  if (raid == "ATTR_VALUE_RAID_61" || raid == "ATTR_VALUE_RAID_51") {
    block.wFaultToleranceMode = 4;
  } else if (raid == "ATTR_VALUE_RAID_60" || raid == "ATTR_VALUE_RAID_50") {
    block.wFaultToleranceMode = raid == "ATTR_VALUE_RAID_60" ? 5 : 3;
    block.bDataDistributionMode = 7;
    block.bNumberOfParityGroups = g;
    // Drives that hold no user data across all parity groups: with 12 drives of which 8 hold data,
    // 4 is written.
    block.wDrivesConsumedForFaultTolerance = uint16_t(n - d);
  } else if (raid == "ATTR_VALUE_RAID_6") {
    block.wFaultToleranceMode = 5;
    block.wDrivesConsumedForFaultTolerance = 2;
  } else if (raid == "ATTR_VALUE_RAID_5") {
    block.wFaultToleranceMode = 3;
  } else if (raid == "ATTR_VALUE_RAID_4") {
    block.wFaultToleranceMode = 1;
  } else if (raid == "ATTR_VALUE_RAID_10" || raid == "ATTR_VALUE_RAID_1") {
    block.wFaultToleranceMode = 2;
  } else if (raid == "ATTR_VALUE_RAID_10TMZ" || raid == "ATTR_VALUE_RAID_1TMZ") {
    block.wFaultToleranceMode = 6;
    block.bDataDistributionMode = 2;
    block.wDrivesConsumedForFaultTolerance = uint16_t(n - d);
  } else if (raid == "ATTR_VALUE_RAID_0") {
    block.wFaultToleranceMode = 0;
  }
}

// Stops at 0 when the alignment reserve takes all the free space, since a plain subtraction would
// wrap to an enormous size.
uint64_t UsableFreeBlocks(uint64_t freeBlocks, uint64_t alignmentBlocks) {
  return alignmentBlocks < freeBlocks ? freeBlocks - alignmentBlocks : 0;
}

}  // namespace LogicalDrivePlan

// The checks run from general to specific and the first one that fails supplies the reason. Later
// checks rely on earlier ones: the controller must be found before its attributes are read, and
// the offset and free blocks must exist before they are parsed.
Core::FilterReturn FilterCreateLogicalDrive::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result = FilterIsDataLogicalDevice(m_cachingArray).Apply(device);
  if (!result.IsAvailable()) return result;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const Common::shared_ptr<Core::Device> controller = FirstArrayController(controlling);
  result = FilterControllerStatus().Apply(controlling);
  if (result.IsAvailable()) result = FilterControllerStatusHBAMode().Apply(controlling);
  if (!result.IsAvailable()) return result;
  if (controller.Get() == nullptr) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    return result;
  }
  const bool large =
      controller->HasPrivateAttributeValue("ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED",
                                           "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE");
  const bool enhancedRpi = controller->HasPrivateAttributeValue("ATTR_NAME_ENHANCED_RPI_SUPPORTED",
                                                                "ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE");
  // A device without a status attribute counts as healthy, so only a status that is present and
  // bad blocks creation.
  const Common::string status = device->HasAttribute("ATTR_NAME_STATUS")
                                    ? device->GetValueString("ATTR_NAME_STATUS")
                                    : "ATTR_VALUE_STATUS_OK";
  if (status == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
    // An initializing logical drive blocks the array only on controllers without the enhanced
    // parity initialization attribute.
    if (!enhancedRpi) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
      return result;
    }
  } else if (status != "ATTR_VALUE_STATUS_OK") {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    return result;
  }
  // DecimalAttribute returns 0 for a missing value, and an offset of 0 would pass the limit test
  // below, so presence is checked here.
  if (!device->HasAttribute("ATTR_NAME_NEXT_DATA_OFFSET") || !device->HasAttribute("ATTR_NAME_FREE_BLOCKS")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    return result;
  }
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(controlling.Get());
  // The count is compared only when the controlling device is a BMICDevice, as the limit comes
  // from that class.
  if (!m_skipCountCheck && bmic != nullptr &&
      CountLogicalDrives(controlling) >= bmic->GetMaxLogicalDrives()) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED");
    return result;
  }
  const uint64_t nextOffset = DecimalAttribute(*device, "ATTR_NAME_NEXT_DATA_OFFSET");
  // Without support for physical drives over 2 TiB, a start offset that needs more than 32 bits is
  // refused. With 512-byte blocks, 2 to the 32nd blocks are 2 TiB.
  if (!large && nextOffset > 0xFFFFFFFFull) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MAX_CREATEABLE_OFFSET_REACHED");
    return result;
  }
  const uint16_t stripe = GetMaximumParityStripeSize(device, 16);
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  const uint16_t drives = array != nullptr ? uint16_t(array->GetDataDriveMap().Count()) : 0;
  uint64_t freeBlocks = DecimalAttribute(*device, "ATTR_NAME_FREE_BLOCKS");
  if (GetCapabilityMaskLDAlignment())
    freeBlocks = LogicalDrivePlan::UsableFreeBlocks(
        freeBlocks, DecimalAttribute(*device, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
  uint64_t size = 0;
  // Passes the drive count as the data drive count too, so no space is set aside for redundancy.
  // This is a first test only; GetCapabilities works out the size again for each level and stripe
  // size.
  RoundLogicalDriveBlocks(true, false, m_cachingArray, freeBlocks, 63, stripe, drives, drives, size, false);
  // The minimum of the 63-sector geometry, the lower of the two that PlanVolumes accepts.
  if (size < 32130) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE");
    return result;
  }
  if (controller->HasAttributeValue("ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT",
                                    "ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE"))
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT");
  return result;
}

namespace Operations {

// Enhanced support is enough by itself. Otherwise the controller needs the basic support, the
// array must hold no logical drive yet, and each data and spare drive must be capable.
bool WriteCreateLogicalDrive::IsRapidParityInitializationAvailable(
    Schema::Array& array, const Common::shared_ptr<Core::Device>& controller) {
  if (controller->HasPrivateAttributeValue("ATTR_NAME_ENHANCED_RPI_SUPPORTED",
                                           "ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE"))
    return true;
  if (!controller->HasPrivateAttributeValue("ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED",
                                            "ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE"))
    return false;
  if (array.GetLogicalDriveMap().Count() != 0 || !array.HasAssociation("ASSOCIATION_DATA_DRIVE"))
    return false;
  for (const char* name : {"ASSOCIATION_DATA_DRIVE", "ASSOCIATION_SPARE_DRIVE"}) {
    if (!array.HasAssociation(name)) continue;
    const Common::shared_ptr<Core::DeviceAssociation> drives = array.GetAssociation(name);
    bool any = false;
    for (Core::DeviceList::iterator it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it) {
      any = true;
      if (!(*it)->HasAttributeValue("ATTR_NAME_RPI_CAPABLE", "ATTR_VALUE_RPI_CAPABLE_TRUE")) return false;
    }
    // An association can exist and be empty. That is fine for spares, but without data drives
    // there is nothing to initialize.
    if (!any && Common::string(name) == "ASSOCIATION_DATA_DRIVE") return false;
  }
  return true;
}

// Builds a tree from RAID level through stripe size and sectors to sizes and volume counts, with a
// parity group level between for RAID 50 and 60. A branch is attached only once it has something
// to offer, so combinations that cannot be created drop out. A device that is no array, or has no
// controller, gets an empty root.
Common::shared_ptr<Core::Capability> WriteCreateLogicalDrive::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const Common::shared_ptr<Core::Device> controller = FirstArrayController(controlling);
  if (array == nullptr || controller.Get() == nullptr) return root;
  const uint16_t n = uint16_t(array->GetDataDriveMap().Count());
  uint64_t freeBlocks = DecimalAttribute(*device, "ATTR_NAME_FREE_BLOCKS");
  uint32_t alignment = 1;  // blocks
  if (GetCapabilityMaskLDAlignment()) {
    freeBlocks = LogicalDrivePlan::UsableFreeBlocks(
        freeBlocks, DecimalAttribute(*device, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
    // Kept in 32 bits: 32 MiB is 65536 blocks. Below one block counts as one.
    alignment = uint32_t(DecimalAttribute(*device, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX) / 512);
    if (alignment == 0) alignment = 1;
  }
  const CapabilityPtr table = ControllerRaidTable(controlling);
  const bool rapid = IsRapidParityInitializationAvailable(*array, controller);
  const bool zavo = GetCapabilityMaskZavo();
  if (!zavo) {
    const char* const reenumerate[] = {"YES", "NO"};
    Attach(root, ChoiceClass("ATTR_NAME_AUTO_REENUMERATE", reenumerate, 2, 1));
    const char* const visible[] = {"ATTR_VALUE_VOLUME_VISIBLE_TRUE", "ATTR_VALUE_VOLUME_VISIBLE_FALSE"};
    Attach(root, ChoiceClass("ATTR_NAME_VOLUME_VISIBLE", visible, 2, 0));
  }
  // Without a RAID table the caller still gets the choices attached above, but no level.
  if (table.Get() == nullptr) return root;

  Schema::ArrayController* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
  const bool large = arrayController != nullptr && arrayController->SupportsLargeLogicalDrives();
  const bool hasFullStripe = controlling->HasPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
  uint64_t fullStripeLimit = 0;
  if (hasFullStripe) {
    const Common::Any value = controlling->GetPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
    const unsigned long long* held = Common::AnyCast<unsigned long long>(value);
    // A value held under another type gives a null pointer and leaves the limit at 0, which shuts
    // out the levels that are not exempt.
    fullStripeLimit = held != nullptr ? *held : 0;
  }
  const uint64_t maxVolumes =
      ParseDecimal(controller->GetPrivateAttribute("ATTR_NAME_MAX_LOGICAL_VOLUMES").ToString(), UINT64_MAX);
  const uint64_t ldCount = DecimalAttribute(*controlling, "ATTR_NAME_LOGICAL_DRIVE_COUNT");
  const bool roamingRaid0Skip =
      controller->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                           "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE") &&
      array->GetSpareRebuildMode() == 1 &&
      !controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                            "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");

  CapabilityPtr raidClass = NewClass("ATTR_NAME_RAID");
  for (Core::CapabilityList::iterator level = table->CapabilitiesBegin(); level != table->CapabilitiesEnd();
       ++level) {
    const Common::string v = (*level)->GetValueString("ATTR_NAME_RAID");
    const bool nested = IsLevel(v, {"ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_60"});
    const bool parity = IsLevel(v, {"ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_51",
                                    "ATTR_VALUE_RAID_6", "ATTR_VALUE_RAID_60", "ATTR_VALUE_RAID_61"});
    const bool exempt = IsLevel(v, {"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10",
                                    "ATTR_VALUE_RAID_1E", "ATTR_VALUE_RAID_1TMZ", "ATTR_VALUE_RAID_10TMZ"});
    // RAID 0 is left out when roaming spares are supported, the array's spare rebuild mode is 1
    // and predictive spare rebuild is not enabled.
    if (v == "ATTR_VALUE_RAID_0" && roamingRaid0Skip) continue;
    const CapabilityPtr sourceStripes = StripeClass(*level);
    if (sourceStripes.Get() == nullptr) continue;
    CapabilityPtr groupClass;
    const uint32_t lastGroup = nested ? 254 : 0;
    // Other levels run once with 0 groups. Nested ones try every count from 2 up to one below the
    // drive count, at most 254, so the cast to 8 bits loses nothing; counts that
    // ComputeDataDriveCount rejects are skipped.
    for (uint32_t g = nested ? 2 : 0; g <= lastGroup && (!nested || g < n); ++g) {
      uint16_t d = 0;
      if (!ComputeDataDriveCount(v, n, uint8_t(g), d)) continue;
      CapabilityPtr raidInstance = NewInstance(v, false);
      // The group class is created only when a count is accepted, so the first accepted count
      // becomes the default even if smaller ones were dropped.
      CapabilityPtr groupInstance = NewInstance(Common::ToString(g), groupClass.Get() == nullptr);
      CapabilityPtr stripes = NewClass("ATTR_NAME_STRIPE_SIZE");
      for (Core::CapabilityList::iterator source = sourceStripes->CapabilitiesBegin();
           source != sourceStripes->CapabilitiesEnd(); ++source) {
        const Common::string text = (*source)->GetValueString("ATTR_NAME_STRIPE_SIZE");
        const uint16_t s = uint16_t(ParseDecimal(text, 0xFFFF));
        if (s == 0) continue;
        if (hasFullStripe && !exempt) {
          // The full stripe is measured per parity group, or per half for RAID 51 and 61. RAID 60
          // with 12 drives, stripe size 256 and 2 groups gives 12 * 256 / 2 = 1536 to compare with
          // the limit.
          const uint64_t divisor = IsLevel(v, {"ATTR_VALUE_RAID_51", "ATTR_VALUE_RAID_61"}) ? 2
                                   : nested                                                 ? g
                                                                                            : 1;
          if (uint64_t(n) * s / divisor > fullStripeLimit) continue;
        }
        CapabilityPtr stripe =
            NewInstance(text, (*source)->HasAttributeValue(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                           Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
        CapabilityPtr sectorsClass = NewClass("ATTR_NAME_SECTORS");
        const uint16_t limit = GetMaximumParityStripeSize(device, s);
        CapabilityPtr geometry63 = NewInstance("63", false);
        CapabilityPtr geometry32 = NewInstance("32", false);
        // The order matters: 63 sectors takes the default first and 32 sectors takes it over if it
        // fits as well. So 63 stays the default only where 32 cannot be offered.
        for (uint8_t sectors : {uint8_t(63), uint8_t(32)}) {
          const uint64_t smin = sectors == 63 ? 32130 : 32640;
          uint64_t m = 0;
          // The largest size the perform accepts: the controller's own cap,
          // never the whole-cylinder one (a larger size is written exactly).
          RoundLogicalDriveBlocks(large, true, false, freeBlocks, sectors, limit, n, d, m, false);
          if (m < smin) continue;
          CapabilityPtr instance = sectors == 63 ? geometry63 : geometry32;
          CapabilityPtr blocks = NewClass("ATTR_NAME_USEABLE_BLOCKS", kBlockType, kOpen);
          Mark(blocks, Core::Capability::ATTR_NAME_MAXIMUM_VALUE, Common::ToString(m));
          Mark(blocks, Core::Capability::ATTR_NAME_MINIMUM_VALUE, Common::ToString(smin));
          Mark(blocks, kMaximumReason, MaximumReason(m, freeBlocks, sectors, limit, n, d));
          // The default size is the largest one, so a request that keeps the defaults uses all the
          // usable space.
          Attach(blocks, NewInstance(Common::ToString(m), true));
          Attach(instance, blocks);
          if (sectors == 63) {
            Mark(geometry63, Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                 Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
          } else {
            geometry63->RemoveAttribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE);
            Mark(geometry32, Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                 Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
          }
          Attach(sectorsClass, instance);
          if (!zavo) {
            uint64_t volumes = m / smin;
            if (GetCapabilityMaskLDAlignment() && smin % alignment != 0) {
              // Each volume but the last takes its minimum size rounded up to the alignment. With
              // 32 sectors and 2048-block alignment, 32640 becomes 32768.
              const uint64_t step = smin + alignment - smin % alignment;
              volumes = m / step;
              // The last volume needs no padding behind it. In 98200 blocks two steps take 65536,
              // and the 32664 left still hold a minimum of 32640, so the count is 3.
              if (m - volumes * step >= smin) ++volumes;
            }
            // Signed, so that more existing logical drives than the limit gives a negative room
            // and a maximum of 0 volumes.
            const int64_t room = int64_t(maxVolumes) - int64_t(ldCount);
            if (room < 0)
              volumes = 0;
            else if (volumes > uint64_t(room))
              volumes = uint64_t(room);
            CapabilityPtr count = NewClass("ATTR_NAME_VOLUMES_TO_CREATE", kBlockType, kOpen);
            Mark(count, Core::Capability::ATTR_NAME_MAXIMUM_VALUE, Common::ToString(volumes));
            Mark(count, Core::Capability::ATTR_NAME_MINIMUM_VALUE, "1");
            Attach(count, NewInstance("1", true));
            Attach(instance, count);
            const char* const modifiers[] = {"ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_TOTAL",
                                             "ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME"};
            Attach(instance, ChoiceClass("ATTR_NAME_USEABLE_BLOCKS_MODIFIER", modifiers, 2, 0));
          }
        }
        // Neither geometry reached its minimum size, so this stripe size is not offered.
        if (!HasChild(sectorsClass)) continue;
        Attach(stripe, sectorsClass);
        Attach(stripes, stripe);
      }
      if (!HasChild(stripes)) continue;
      if (nested) {
        if (groupClass.Get() == nullptr) groupClass = NewClass("ATTR_NAME_PARITY_GROUP_COUNT");
        Attach(groupInstance, stripes);
        Attach(groupClass, groupInstance);
        Attach(raidInstance, groupClass);
      } else {
        Attach(raidInstance, stripes);
      }
      Attach(raidClass, raidInstance);
      if (rapid && parity) {
        const char* const methods[] = {"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT",
                                       "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID"};
        Attach(raidInstance, ChoiceClass("ATTR_NAME_PARITY_INITIALIZATION_METHOD", methods, 2, 0));
      }
      // The table's default stripe size may have been dropped above. If 64, 128 and 256 were
      // listed with 256 as default and 256 did not fit, 128 becomes the default.
      if (!HasDefault(stripes)) MarkLastDefault(stripes);
      if (GetCapabilityMaskExperimental() && parity) {
        const char* const distributions[] = {"ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC",
                                             "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC",
                                             "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC",
                                             "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC"};
        Attach(raidInstance, ChoiceClass("ATTR_NAME_PARITY_DISTRIBUTION", distributions, 4, 0));
        const char* const shifts[] = {"ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE",
                                      "ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES",
                                      "ATTR_VALUE_PARITY_SHIFT_NEVER"};
        Attach(raidInstance, ChoiceClass("ATTR_NAME_PARITY_SHIFT", shifts, 3, 1));
      }
    }
  }
  if (!HasChild(raidClass)) return root;
  Attach(root, raidClass);
  // Levels are created without a default mark, so the last one that survived, in table order,
  // becomes the default.
  MarkLastDefault(raidClass);
  // Either a cache board is present and not disabled by a removed battery, or the named firmware
  // family reports a non-zero size for its other cache.
  const bool cacheUsable =
      (controller->HasAttributeValue("ATTR_NAME_CACHE_BOARD_PRESENT",
                                     "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE") &&
       !controller->HasAttributeValue("ATTR_NAME_CACHE_STATE",
                                      "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED")) ||
      (controller->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                            "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN") &&
       controller->HasAttribute("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC") &&
       !controller->HasAttributeValue("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "0"));
  if (!IsAcceleratedIoPath(*device) && cacheUsable) {
    const char* const accelerator[] = {"ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                                       "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"};
    Attach(root, ChoiceClass("ATTR_NAME_ARRAY_ACCELERATOR", accelerator, 2, 0));
  }
  return root;
}

}  // namespace Operations
