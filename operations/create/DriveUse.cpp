/*
 * Judges whether a physical drive may take a place in an array and names the reason when it may
 * not. FactsOf turns a drive's attributes into one plain record, and Refusal tests such a record
 * against a Need, stopping at the first test that fails. DrivesBelow gathers the records under a
 * controlling device and shares them through the current pass's memo, if there is one.
 * WhyNotOffered finds a single drive by its unique id and reads its facts afresh, so it does not
 * depend on that memo.
 */
#include "operations/create/DriveUse.h"

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "schema/PhysicalDrive.h"

namespace DriveUse {

namespace {

// The memo's entry. Holding the list by shared pointer lets a caller go on using it after the memo
// has dropped the entry.
struct KeptDrives : Core::PassMemo::Entry {
  std::shared_ptr<const DriveFactsList> drives;
};

// Only the address matters: it is the key that tells this entry from others kept for the same
// device.
const char kKeptDrivesTag = 0;

bool HasText(const Core::AttributeValue* value, const char* text) {
  return value != nullptr && *value == text;
}

// The states of an erase: queued, running, and its three ends.
const char* const kEraseStatuses[] = {
    "ATTR_VALUE_STATUS_QUEUED_FOR_ERASE", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
    "ATTR_VALUE_STATUS_ERASE_COMPLETED",  "ATTR_VALUE_STATUS_ERASE_FAILED",
    "ATTR_VALUE_STATUS_ERASE_ABORTED",
};

// A missing status gives kOther, which Refusal turns down, so a drive whose status was not read is
// not offered.
State StateOf(const Core::AttributeValue* status) {
  if (status == nullptr) return State::kOther;
  if (*status == "ATTR_VALUE_STATUS_OK") return State::kOk;
  if (*status == "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE") return State::kPredictiveFailure;
  if (*status == "ATTR_VALUE_STATUS_FAILED") return State::kFailed;
  if (*status == "ATTR_VALUE_STATUS_NOT_SUPPORTED") return State::kNotSupported;
  for (const char* erase : kEraseStatuses) {
    if (*status == erase) return State::kErase;
  }
  return State::kOther;
}

uint64_t Decimal(const Core::AttributeValue* value) {
  return value != nullptr ? CreateSupport::ParseDecimal(value->ToString(), UINT64_MAX) : 0;
}

// The return after the switch covers a value outside the enumeration: it weighs 0 and so fails a
// minimum above 0.
uint64_t Weighed(const DriveFacts& drive, Measure measure) {
  switch (measure) {
    case Measure::kUsable:
      return drive.usable;
    case Measure::kTotal:
      return drive.totalBlocks;
    case Measure::kTotalAsSpare:
      return drive.totalBlocksAsSpare;
  }
  return 0;
}

}  // namespace

DriveFacts FactsOf(Core::Device& drive) {
  DriveFacts facts;
  facts.device = &drive;
  facts.physical = dynamic_cast<Schema::PhysicalDrive*>(&drive);
  if (const Core::AttributeValue* value = drive.FindValue("ATTR_NAME_INTERFACE")) {
    facts.hasInterface = true;
    facts.interfaceName = value->ToString();
  }
  facts.uniqueId = drive.GetValueString("ATTR_NAME_UNIQUE_ID");
  const Core::AttributeValue* type = drive.FindValue("ATTR_NAME_DRIVE_TYPE");
  // Both flags stay false for a data drive and for a drive without a type, so Refusal reports
  // either as in use.
  facts.unassigned = HasText(type, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  facts.spare = HasText(type, "ATTR_VALUE_DRIVE_TYPE_SPARE");
  const Core::AttributeValue* status = drive.FindValue("ATTR_NAME_STATUS");
  facts.state = StateOf(status);
  facts.refused = facts.state == State::kErase || facts.state == State::kNotSupported;
  facts.predictiveFailure = facts.state == State::kPredictiveFailure;
  const Core::AttributeValue* total = drive.FindValue("ATTR_NAME_TOTAL_BLOCKS");
  const Core::AttributeValue* reserved = drive.FindValue("ATTR_NAME_RIS_BLOCKS");
  // With 1000 total and 100 reserved blocks, 900 are usable. If the reserved count is missing,
  // usable is 0 while totalBlocks still reads 1000.
  facts.hasBlockCounts = total != nullptr && reserved != nullptr;
  facts.totalBlocks = Decimal(total);
  // Unsigned, wrapping as the controller's counts do.
  facts.usable = facts.hasBlockCounts ? facts.totalBlocks - Decimal(reserved) : 0;
  // Parsed a second time on purpose, with the other converter, because kTotalAsSpare weighs by
  // that reading. Without a total the field keeps its 0.
  if (total != nullptr) Common::StringToUInt64(facts.totalBlocksAsSpare, total->ToString());
  return facts;
}

Core::DeviceList PhysicalDrives(const Common::shared_ptr<Core::Device>& controlling) {
  return FindDescendants(controlling, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
}

std::shared_ptr<const DriveFactsList> DrivesBelow(const Common::shared_ptr<Core::Device>& controlling) {
  // A null controlling device cannot serve as a key, so the memo is left out for it. Without a
  // memo each call walks the tree again.
  Core::PassMemo* memo = controlling.Get() != nullptr ? Core::PassMemo::Current() : nullptr;
  if (memo != nullptr) {
    if (const KeptDrives* known = memo->FindFresh<KeptDrives>(controlling.Get(), &kKeptDrivesTag))
      return known->drives;
  }
  auto drives = std::make_shared<DriveFactsList>();
  Core::DeviceList found = PhysicalDrives(controlling);
  drives->reserve(found.Size());
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it)
    drives->push_back(FactsOf(**it));
  if (memo == nullptr) return drives;
  auto kept = std::make_unique<KeptDrives>();
  kept->drives = drives;
  return memo->Store(controlling.Get(), &kKeptDrivesTag, std::move(kept))->drives;
}

bool PredictiveSpareRebuild(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr &&
         device->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                          "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
}

const char* Refusal(const DriveFacts& drive, const Need& need) {
  // The state is tested before role, interface and size, so a failed drive that is also in use is
  // reported as failed.
  switch (drive.state) {
    case State::kOk:
      break;
    case State::kPredictiveFailure:
      // With need.predictive off, a predicted failure leaves the switch like an OK drive and still
      // has to pass the tests below.
      if (need.predictive) return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_PREDICTED_TO_FAIL";
      break;
    case State::kFailed:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_FAILED";
    case State::kErase:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_ERASE";
    case State::kNotSupported:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_NOT_SUPPORTED";
    case State::kOther:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_STATUS_NOT_OK";
  }
  // A spare drive passes only for Place::kSpare; for Place::kData it counts as in use.
  if (!drive.unassigned && !(need.place == Place::kSpare && drive.spare))
    return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_IN_USE";
  if (need.keepsInterface && !(drive.hasInterface && drive.interfaceName == need.interfaceName))
    return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_INTERFACE_DIFFERS";
  // A drive of exactly the minimum passes, and a minimum of 0 refuses none.
  if (Weighed(drive, need.measure) < need.minimumBlocks)
    return "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL";
  return nullptr;
}

Core::DeviceOperation::Unoffered WhyNotOffered(const Common::shared_ptr<Core::Device>& controlling,
                                               const Common::string& uniqueId, const Need& need) {
  Core::DeviceOperation::Unoffered why;
  // The result stays empty in three cases: no controlling device, no physical drive with that id,
  // or a drive that Refusal lets in.
  if (controlling.Get() == nullptr) return why;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId));
  const Common::shared_ptr<Core::Device> drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (drive.Get() == nullptr) return why;
  const char* reason = Refusal(FactsOf(*drive), need);
  if (reason == nullptr) return why;
  why.reason = reason;
  why.device = uniqueId;
  return why;
}

}  // namespace DriveUse
