/*
 * Starts drive erases, ends them (by stopping a running one or enabling an erased drive), and
 * decides through three filters which drives may do so. Starting and ending share one path:
 * BuildEraseRequest senses the erase state and builds a block with a single word set, Core::Apply
 * decides whether the write goes ahead, and SendEraseBlock sends it. A logical drive also carries
 * a mark in its configuration, which StartErase sets before the erase block is sent and
 * EndDriveErase clears after it. The filters judge by the attributes in the device tree and keep
 * per-controller lookups in the pass memo, since they run for every drive.
 */
#include "operations/drive/DriveErase.h"

#include <memory>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/TraceLog.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

constexpr char kPatternArgument[] = "ATTR_NAME_ERASE_PATTERN";
// The request sits in the low bits of an erase word. Every code in kPatterns leaves the low three
// bits clear, so a pattern and a request can be joined with OR and neither disturbs the other.
constexpr uint16_t kEraseRequest = 1;
constexpr uint16_t kEndRequest = 2;
// Set only in the word that starts an erase on a logical drive: pattern 2 gives 0x0020 | 0x0001 |
// 0x8000 = 0x8021.
constexpr uint16_t kLogicalDriveFlag = 0x8000;
constexpr uint8_t kEraseMark = 0x02;  // bit 1 of bBIOSDisableFlag

// The first row must stay pattern 1, because TakesPattern accepts it by its index. The order of
// the other rows is free, as ErasePatternCode searches by text.
const struct {
  const char* value;
  uint16_t code;
} kPatterns[] = {
    {"ATTR_VALUE_ERASE_PATTERN_1", 0x00},
    {"ATTR_VALUE_ERASE_PATTERN_2", 0x20},
    {"ATTR_VALUE_ERASE_PATTERN_3", 0x40},
    {"ATTR_VALUE_ERASE_PATTERN_4", 0x60},
    {"ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE", 0x80},
    {"ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE", 0x88},
    {"ATTR_VALUE_ERASE_PATTERN_OVERWRITE", 0x90},
};

// Goes by the type attribute and not by the C++ class. The choice between the logical and the
// physical word array rests on it.
bool IsLogical(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
}

// The patterns the description offers on the drive, the default first.
std::vector<const char*> OfferedPatterns(const Core::Device* device) {
  // These three are offered on any drive. Pattern 2 must stay first, since GetCapabilities marks
  // the first entry as the default; it is also the pattern ErasePatternCode falls back to.
  std::vector<const char*> offered = {"ATTR_VALUE_ERASE_PATTERN_2", "ATTR_VALUE_ERASE_PATTERN_3",
                                      "ATTR_VALUE_ERASE_PATTERN_4"};
  if (device == nullptr) return offered;
  const Core::Device& drive = *device;
  // The sanitize methods need a physical drive that reports sanitize support as a whole, and then
  // each method by itself. A drive with the general attribute but no method still gets just the
  // three patterns above.
  if (!drive.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") ||
      !drive.HasAttributeValue("ATTR_NAME_SANITIZE_ERASE_SUPPORTED",
                               "ATTR_VALUE_SANITIZE_ERASE_SUPPORTED_TRUE"))
    return offered;
  if (drive.HasAttributeValue("ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED",
                              "ATTR_VALUE_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED_TRUE"))
    offered.push_back("ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE");
  if (drive.HasAttributeValue("ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED",
                              "ATTR_VALUE_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED_TRUE"))
    offered.push_back("ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE");
  if (drive.HasAttributeValue("ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED",
                              "ATTR_VALUE_SANITIZE_METHOD_OVERWRITE_SUPPORTED_TRUE"))
    offered.push_back("ATTR_VALUE_ERASE_PATTERN_OVERWRITE");
  return offered;
}

// What a request may name: an offered pattern, or pattern 1, which callers
// send although the description never offers it. A sanitize method the
// drive lacks, or any other text, is refused.
bool TakesPattern(const Core::Device& drive, const Common::string& pattern) {
  if (pattern == kPatterns[0].value) return true;
  // Checking against the offered list itself keeps the two in step: a pattern added to
  // OfferedPatterns is accepted here without another change.
  for (const char* offered : OfferedPatterns(&drive)) {
    if (pattern == offered) return true;
  }
  return false;
}

// The configuration block with its extended maps, sent whole.
class SetWholeConfigurationCommand : public LogicalDriveCommand<SetLogicalDriveConfigurationTrait> {
 public:
  // The length is that of the whole block and not of the structure, so the maps behind the
  // structure's fixed part are sent as well.
  SetWholeConfigurationCommand(uint16_t logicalDrive, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<SetLogicalDriveConfigurationTrait>(1, logicalDrive, 0, 0, block.Get(),
                                                               block.ByteSize()) {}

 protected:
  // The conversion is left to this hook, so callers edit the block as it was sensed and must not
  // convert it themselves.
  void PreSend() override { this->ConvertToController(); }
};

// Callers must pass a logical or a physical drive: the 0 returned for another class cannot be told
// apart from drive number 0.
uint16_t NumberOf(Core::Device& drive) {
  if (Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(&drive))
    return logical->GetDriveNumber();
  if (Schema::PhysicalDrive* physical = dynamic_cast<Schema::PhysicalDrive*>(&drive))
    return physical->GetDeviceNumber();
  return 0;
}

// Whether the controller's erase state has a word for the drive.
struct KeptWordCounts : Core::PassMemo::Entry {
  size_t logical = 0;
  size_t physical = 0;
};

// Only the address of this tag matters. Together with the controller's address it forms the memo
// key, and its value is never read.
const char kKeptWordCountsTag = 0;

bool KeepsEraseWord(Core::Device& drive, BMICDevice& bmic) {
  // How many words each array holds depends on the controller alone: while a
  // pass keeps its memos, worked out once per controller, not per drive.
  Core::PassMemo* memo = Core::PassMemo::Current();
  const KeptWordCounts* counts =
      memo != nullptr ? memo->FindFresh<KeptWordCounts>(&bmic, &kKeptWordCountsTag) : nullptr;
  // Holds the counts when no pass keeps memos, so that the pointer has something to refer to until
  // the function returns.
  KeptWordCounts spare;
  if (counts == nullptr) {
    auto made = std::make_unique<KeptWordCounts>();
    // The two maps are built just to learn how many words they have; no drive's word is looked at.
    made->logical = LogicalEraseWords(bmic).BitCount();
    made->physical = PhysicalEraseWords(bmic).BitCount();
    if (memo != nullptr) {
      counts = memo->Store(&bmic, &kKeptWordCountsTag, std::move(made));
    } else {
      spare = *made;
      counts = &spare;
    }
  }
  // A word array has an entry for every number below its count.
  return NumberOf(drive) < (IsLogical(drive) ? counts->logical : counts->physical);
}

// Reads the erase state and builds the Erase Drive block with every word 0
// but the drive's, which is `word`. A reply whose word arrays lie outside it,
// or a controller that keeps no word for the drive, fails (nothing is sent).
bool BuildEraseRequest(Core::Device& drive, BMICDevice& bmic, uint16_t word,
                       Common::copy_ptr<_ERASE_STATE>& block, Core::OperationReturn& result) {
  SenseControllerCommand<SenseDriveEraseProgressTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, bmic, result)) return false;
  block = sense.WholeBlock();
  // New maps rather than ones loaded from the reply: the words of other drives must go out as 0,
  // so that this request concerns one drive alone.
  LogicalEraseWords logicalWords(bmic);
  PhysicalEraseWords physicalWords(bmic);
  // A drive number without a word in its array gives a null address, which has to be caught before
  // the two bytes are written.
  uint8_t* entry = IsLogical(drive) ? logicalWords.EntryAddress(NumberOf(drive))
                                    : physicalWords.EntryAddress(NumberOf(drive));
  if (entry == nullptr) {
    Common::TraceLine("DRIVE ERASE: the controller keeps no erase word for the drive");
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    return false;
  }
  // Low byte first, whatever the host's order: 0x8021 is stored as 21 80.
  entry[0] = uint8_t(word);
  entry[1] = uint8_t(word >> 8);
  // Both arrays are stored although only one holds the request. The block still contains the words
  // the controller reported, and storing the other array overwrites them with zeros.
  if (!physicalWords.Store(block) || !logicalWords.Store(block)) {
    Common::TraceLine("DRIVE ERASE: the erase-state reply places its words outside the block");
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    return false;
  }
  return true;
}

// Sends the block at its full sensed size. A failure is reported both by the return value and in
// result.
bool SendEraseBlock(BMICDevice& bmic, const Common::copy_ptr<_ERASE_STATE>& block,
                    Core::OperationReturn& result) {
  SetControllerCommand<EraseDriveTrait> erase(block.Get(), block.ByteSize(), 0, 0);
  return PerformBmicCommandAndReport(erase, bmic, result);
}

// The array's spare maps emptied in the configuration block.
bool EmptySpareMaps(BMICDevice& bmic, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
  // Which places in the block the maps occupy depends on the device passed in. False means that
  // they do not fit into the block, and the caller must then not send it.
  SpareDriveMap spares(bmic);
  spares.ClearAll();
  return spares.Store(config);
}

// True when one of the arrays that use the drive as a data drive passes the test. Associated
// devices that are not arrays are passed over, and a drive without the association gives false.
bool HasDataDriveArray(Core::Device& drive, bool (*test)(const Core::Device& array)) {
  Common::shared_ptr<Core::DeviceAssociation> found = drive.GetAssociation("ASSOCIATION_DATA_DRIVE");
  if (found.Get() == nullptr) return false;
  for (Core::DeviceList::iterator it = found->DevicesBegin(); it != found->DevicesEnd(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY") && test(**it)) return true;
  }
  return false;
}

bool IsBackupArray(const Core::Device& array) {
  return array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE",
                                 "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN") ||
         array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP");
}

// Backup halves of a split mirror and cache arrays. The end filters use IsBackupArray alone, so a
// cache array does not bar ending an erase.
bool IsUnerasableArray(const Core::Device& array) {
  return IsBackupArray(array) ||
         array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE");
}

bool IsInitialisingArray(const Core::Device& array) {
  return array.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE");
}

// Accepts every array, which turns HasDataDriveArray into the plain question whether the drive is
// a data drive of some array.
bool AnyArray(const Core::Device&) { return true; }

// A completed erase counts as well, so an erased drive has to be enabled before it can be erased
// again. After an aborted or failed erase the answer is false, and a new one may be started.
bool ErasingNow(const Core::Device& drive) {
  return drive.HasAttribute("ATTR_NAME_ERASE_STATUS") &&
         !drive.HasAttributeValue("ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ABORTED") &&
         !drive.HasAttributeValue("ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_FAILED");
}

// The array controller below a controlling device, and its command
// interface, which the filter looks up for every drive of the controller:
// kept while the tree keeps its shape.
struct KeptEraseController : Core::PassMemo::Entry {
  // The shared pointer also keeps the object behind the raw bmic pointer alive, so the two have to
  // be copied and kept together.
  Common::shared_ptr<Core::Device> controller;
  BMICDevice* bmic = nullptr;
};

const char kKeptEraseControllerTag = 0;

// A copy: a later look into the memos may drop them.
KeptEraseController EraseControllerOf(const Common::shared_ptr<Core::Device>& device) {
  // The controlling device is the memo key, so all drives below it share one search.
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    if (const KeptEraseController* known =
            memo->Find<KeptEraseController>(controlling.Get(), &kKeptEraseControllerTag))
      return *known;
  }
  // A search without a result is stored too, with both pointers null. The caller therefore has to
  // check them, and the search is not repeated for the next drive.
  auto found = std::make_unique<KeptEraseController>();
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  found->controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  found->bmic = dynamic_cast<BMICDevice*>(found->controller.Get());
  if (memo == nullptr) return *found;
  return *memo->Store(controlling.Get(), &kKeptEraseControllerTag, std::move(found));
}

// The checks run from the controller down to the drive, and the first that fails gives the reason
// shown. Reordering them changes which reason a user sees, even where the answer stays no.
class WriteEraseDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() == nullptr) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
      return result;
    }
    Core::Device& d = *device;
    if (d.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    // Applied only after the first filter has passed, since the assignment would otherwise
    // overwrite its refusal.
    if (result.IsAvailable()) result = FilterIsVirtualStateCacheEmpty().Apply(device);
    if (!result.IsAvailable()) return result;
    const KeptEraseController kept = EraseControllerOf(device);
    const Common::shared_ptr<Core::Device>& controller = kept.controller;
    if (controller.Get() == nullptr ||
        !controller->HasPrivateAttributeValue("ATTR_NAME_DRIVE_ERASE_SUPPORTED",
                                              "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED");
      return result;
    }
    // A controller that keeps no erase word for the drive (the words come
    // only with large controllers) could only fail the request.
    BMICDevice* bmic = kept.bmic;
    if (bmic == nullptr || !KeepsEraseWord(d, *bmic)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED");
      return result;
    }
    if (IsLogical(d)) return LogicalDriveChecks(device);
    if (d.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
      return PhysicalDriveChecks(d);
    // A device that is neither kind of drive gets no further checks and stays available.
    return result;
  }

  static Core::FilterReturn LogicalDriveChecks(const Common::shared_ptr<Core::Device>& device) {
    Core::Device& d = *device;
    Core::FilterReturn result = FilterIsNotCaching().Apply(device);
    if (!result.IsAvailable()) return result;
    // Comes before the status check because an erase changes the status too: StartErase plans it
    // to become ERASE_COMPLETED, which is not OK. The other way round, an erased drive would be
    // refused for its status instead of for its erase.
    if (ErasingNow(d)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS");
      return result;
    }
    if (!d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      // Parity initialisation, running or queued, gets a reason of its own in place of the general
      // one.
      if (d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS") ||
          d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING");
      }
      return result;
    }
    // The parent may be missing or may not be an array. The array status check is then skipped,
    // but the test for the last logical drive below still refuses the drive.
    const Common::shared_ptr<Core::Device> parent = d.GetParent();
    const bool parentIsArray =
        parent.Get() != nullptr && parent->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
    if (parentIsArray &&
        parent->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
      return result;
    }
    result = FilterIsNotBackupLogicalDevice().Apply(device);
    if (!result.IsAvailable()) return result;
    if (d.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
      return result;
    }
    // Only the logical drive the array names as its last deletable one may be erased. In an array
    // with drives 1, 2 and 3 that names 3, drives 1 and 2 are refused. An array without the
    // attribute refuses all of them.
    const bool lastOfArray = parentIsArray &&
                             parent->HasAttribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") &&
                             parent->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") ==
                                 d.GetValueString("ATTR_NAME_DRIVE_NUMBER");
    if (!FilterDeleteableLogicalDrive().Apply(device).IsAvailable() || !lastOfArray) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_LOGICAL_DRIVE_IN_ARRAY");
    }
    return result;
  }

  static Core::FilterReturn PhysicalDriveChecks(Core::Device& d) {
    Core::FilterReturn result;
    // A drive that is expected to fail or is being rebuilt may still be erased; other states
    // besides OK are refused.
    if (ErasingNow(d) || !(d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
                           d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE") ||
                           d.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING"))) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS");
      return result;
    }
    // The order runs from the narrow tests to the wide one. AnyArray also matches the arrays of
    // the two tests before it, so placed earlier it would hide the reason about initialisation.
    // The drive type is asked as well, which covers a data drive without an association. A spare
    // that is not active passes, and StartErase has its own question for it.
    if (HasDataDriveArray(d, &IsUnerasableArray)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
    } else if (HasDataDriveArray(d, &IsInitialisingArray)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    } else if (HasDataDriveArray(d, &AnyArray) ||
               d.HasAttributeValue("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA") ||
               d.HasAttributeValue("ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE")) {
      // Erasing it would destroy a logical drive's data.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
    }
    return result;
  }
};

// Shared first checks of the enable and stop filters: backup arrays, remote
// drives, the controller and its virtual state, then whether an erase exists.
Core::FilterReturn EraseEndChecks(const Common::shared_ptr<Core::Device>& device, bool remoteFirst) {
  // remoteFirst is true for enabling and false for stopping. It decides which reason a remote
  // drive in a backup array gets: "not applicable" when enabling, "unsupported drive type" when
  // stopping. The device must not be null, so both callers check that first.
  Core::FilterReturn result;
  Core::Device& d = *device;
  const bool remote = d.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE");
  if (remoteFirst && remote) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
  // When stopping, a logical drive is judged by its own backup filter and a physical one by its
  // arrays. When enabling, both kinds go through the array test below.
  if (IsLogical(d) && !remoteFirst) {
    result = FilterIsNotBackupLogicalDevice().Apply(device);
    if (!result.IsAvailable()) return result;
  }
  if ((remoteFirst || d.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) &&
      HasDataDriveArray(d, &IsBackupArray)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
    return result;
  }
  if (!remoteFirst && remote) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
  result = FilterControllerStatus().Apply(device);
  if (result.IsAvailable()) result = FilterIsVirtualStateCacheEmpty().Apply(device);
  if (!result.IsAvailable()) return result;
  // Any erase status is enough here, an aborted or failed one included; the callers narrow it down
  // further.
  if (!d.HasAttribute("ATTR_NAME_ERASE_STATUS")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_RUNNING");
  }
  return result;
}

class WriteEnableErasedDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    if (device.Get() == nullptr)
      return Core::FilterReturn(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
    Core::FilterReturn result = EraseEndChecks(device, true);
    // Enabling needs a completed erase, the counterpart of the stop filter, which refuses exactly
    // that state.
    if (result.IsAvailable() &&
        !device->HasAttributeValue("ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_YET_COMPLETED");
    }
    return result;
  }
};

class WriteStopDriveEraseFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    if (device.Get() == nullptr)
      return Core::FilterReturn(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
    Core::FilterReturn result = EraseEndChecks(device, false);
    if (!result.IsAvailable()) return result;
    // A completed erase is ended by enabling the drive. Of the unfinished ones, the sanitize
    // patterns on a physical drive cannot be stopped; logical drives need no such test, since
    // OfferedPatterns gives them none of these patterns.
    if (device->HasAttributeValue("ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_COMPLETED");
    } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") &&
               (device->HasAttributeValue("ATTR_NAME_ERASE_PATTERN",
                                          "ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE") ||
                device->HasAttributeValue("ATTR_NAME_ERASE_PATTERN",
                                          "ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE") ||
                device->HasAttributeValue("ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_OVERWRITE"))) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_CANNOT_BE_STOPPED");
    }
    return result;
  }
};

// Everything is read, checked and built before Core::Apply, so a failure up to there leaves the
// controller as it was. Only then do the writes follow, first the configuration and then the erase
// block.
Core::OperationReturn StartErase(Core::Device& drive, BMICDevice& bmic,
                                 const Core::DeviceOperation& operation) {
  Core::OperationReturn result;
  if (!operation.HasArgument(kPatternArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kPatternArgument, result);
    return result;
  }
  const Common::string pattern = operation.GetArgumentString(kPatternArgument);
  // Has to come before ErasePatternCode, which turns unknown text into pattern 2 instead of
  // failing; a misspelt pattern would otherwise start a real erase.
  if (!TakesPattern(drive, pattern)) {
    OperationArguments::Refuse(kPatternArgument, result);
    return result;
  }
  // An overwrite on a physical drive gives 0x90 | 0x01 = 0x91.
  uint16_t word = uint16_t(ErasePatternCode(pattern) | kEraseRequest);
  // A logical drive is marked in its configuration, without spares, before
  // its erase starts.
  Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(&drive);
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config;
  if (logical != nullptr) {
    word |= kLogicalDriveFlag;
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(logical->GetDriveNumber(), 0, 0);
    if (!PerformBmicCommandAndReport(sense, *logical, result)) return result;
    config = sense.WholeBlock();
    // Set with OR, as the other bits of the byte belong to the configuration and must go back
    // unchanged.
    config.Get()->bBIOSDisableFlag |= kEraseMark;
    StampConfigurationVersion(bmic, config, config.Get()->bConfigModMajorVer == 15);
    // The spare maps are laid out with the array's command interface if there is one above the
    // drive, else with the drive's own.
    const Common::shared_ptr<Core::Device> array = ArrayAbove(drive.GetSelf());
    BMICDevice* arrayBmic = dynamic_cast<BMICDevice*>(array.Get());
    if (!EmptySpareMaps(arrayBmic != nullptr ? *arrayBmic : bmic, config)) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      return result;
    }
  }
  Common::copy_ptr<_ERASE_STATE> request;
  // The configuration is still unsent here, so a controller without an erase word for the drive
  // does not end up with a marked logical drive.
  if (!BuildEraseRequest(drive, bmic, word, request, result)) return result;
  // The plan: the drive's data is destroyed, and the drive stays erased
  // until it is deleted or enabled again.
  Core::PlanErases(drive);
  // The plan shows the state after the erase has finished, although the command only starts it.
  Core::PlanChangeTo(drive, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_COMPLETED");
  Core::PlanChangeTo(drive, "ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED");
  const Common::string role = drive.GetValueString("ATTR_NAME_DRIVE_TYPE");
  // The question depends on what would be lost. A logical drive is recognised first, then a
  // physical drive by its role as spare or data drive; any other role gets the question for
  // unassigned drives.
  Core::PlanAsk(logical != nullptr                         ? "STR_WARNING_ERASE_LD"
                : role == "ATTR_VALUE_DRIVE_TYPE_SPARE" ? "STR_WARNING_ERASE_SPD"
                : role == "ATTR_VALUE_DRIVE_TYPE_DATA"  ? "STR_WARNING_ERASE_APD"
                                                        : "STR_WARNING_ERASE_UPD",
                &drive);
  if (!Core::Apply(result)) return result;
  if (logical != nullptr) {
    SetWholeConfigurationCommand set(logical->GetDriveNumber(), config);
    // If the mark cannot be written, the erase is not started.
    if (!PerformBmicCommandAndReport(set, *logical, result)) return result;
  }
  // The return value is not needed, because a failure is already in result.
  SendEraseBlock(bmic, request, result);
  return result;
}

}  // namespace

// Unknown text gives the code of pattern 2. Callers that must refuse such text have to check it
// beforehand, as StartErase does.
uint16_t ErasePatternCode(const Common::string& pattern) {
  for (const auto& row : kPatterns) {
    if (pattern == row.value) return row.code;
  }
  return 0x20;
}

// Stopping and enabling send the same request and differ only in their question and in their
// filter. The drive's state is not checked here, so that duty lies with the filters. The word is
// plain 2, without a pattern and without the logical drive flag.
Core::OperationReturn EndDriveErase(Core::Device& drive, BMICDevice& bmic, const char* question) {
  Core::OperationReturn result;
  Common::copy_ptr<_ERASE_STATE> request;
  if (!BuildEraseRequest(drive, bmic, kEndRequest, request, result)) return result;
  Core::PlanAsk(question, &drive);
  if (!Core::Apply(result)) return result;
  // If the end request fails, the configuration keeps its mark, in step with an erase that has not
  // ended.
  if (!SendEraseBlock(bmic, request, result)) return result;
  Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(&drive);
  // A physical drive has no configuration mark and is finished here.
  if (logical == nullptr || !IsLogical(drive)) return result;
  // The configuration mark goes with the erase; a failure here is the
  // operation's failure, since the drive stays marked.
  Core::OperationReturn followUp;
  const uint16_t number = logical->GetDriveNumber();
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  // The configuration is sensed only now, after the erase has ended, so what is written back is
  // based on the state after that command.
  if (PerformBmicCommandAndReport(sense, *logical, followUp)) {
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config = sense.WholeBlock();
    // Without the mark there is nothing to undo, so no configuration is sent and the operation
    // succeeds.
    if ((config.Get()->bBIOSDisableFlag & kEraseMark) != 0) {
      // The mask is 0xFD, which clears bit 1 alone: 0x83 becomes 0x81.
      config.Get()->bBIOSDisableFlag &= uint8_t(~kEraseMark);
      const Common::shared_ptr<Core::Device> array = ArrayAbove(drive.GetSelf());
      BMICDevice* arrayBmic = dynamic_cast<BMICDevice*>(array.Get());
      bool stored = true;
      // With other logical drives on the array the spare maps go out empty. A logical drive alone
      // on its array sends them back as sensed.
      if (array.Get() != nullptr && FindLogicalDrives(array).Size() > 1) {
        stored = EmptySpareMaps(arrayBmic != nullptr ? *arrayBmic : bmic, config);
      }
      if (!stored) {
        // The controller's reply holds its spare map outside the block.
        Core::NoteDeviceFailure();
        followUp = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      } else {
        SetWholeConfigurationCommand set(number, config);
        PerformBmicCommandAndReport(set, *logical, followUp);
      }
    }
  }
  // Kept apart from result until here, so that a failed follow-up replaces the success of the end
  // request.
  if (!followUp.IsSuccess()) result = followUp;
  return result;
}

namespace Operations {

// The drive is passed twice, as the device to erase and as the interface its commands go through.
Core::OperationReturn WriteEraseDrive::Visit(Schema::LogicalDrive& drive) {
  return StartErase(drive, drive, *this);
}

Core::OperationReturn WriteEraseDrive::Visit(Schema::PhysicalDrive& drive) {
  return StartErase(drive, drive, *this);
}

// Offers the same list that TakesPattern checks against. A null device gets the three patterns
// common to all drives.
Common::shared_ptr<Core::Capability> WriteEraseDrive::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kPatternArgument);
  bool first = true;
  // The first pattern alone is flagged as the default, which is why the order in OfferedPatterns
  // matters.
  for (const char* pattern : OfferedPatterns(device.Get())) {
    argument->AddInstance(pattern, first, false);
    first = false;
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteEraseDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteEraseDriveFilter());
}

Core::OperationReturn WriteEnableErasedDrive::Visit(Schema::LogicalDrive& drive) {
  return EndDriveErase(drive, drive, "STR_WARNING_ERASE_ENABLE_ERASED_DRIVE");
}

Core::OperationReturn WriteEnableErasedDrive::Visit(Schema::PhysicalDrive& drive) {
  return EndDriveErase(drive, drive, "STR_WARNING_ERASE_ENABLE_ERASED_DRIVE");
}

Common::shared_ptr<Core::Filter> WriteEnableErasedDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteEnableErasedDriveFilter());
}

// Sends what enabling sends; the stop filter is what limits it to erases that have not completed.
Core::OperationReturn WriteStopDriveErase::Visit(Schema::LogicalDrive& drive) {
  return EndDriveErase(drive, drive, "STR_WARNING_ERASE_STOP_DRIVE");
}

Core::OperationReturn WriteStopDriveErase::Visit(Schema::PhysicalDrive& drive) {
  return EndDriveErase(drive, drive, "STR_WARNING_ERASE_STOP_DRIVE");
}

Common::shared_ptr<Core::Filter> WriteStopDriveErase::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteStopDriveEraseFilter());
}

}  // namespace Operations
