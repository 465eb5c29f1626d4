/*
 * Resets or erases a drive's MNP statistics, or rewrites them with the predictive-failure mark
 * changed. Visit checks the option before any command is sent and then takes one of two paths.
 * Reset and erase send a single command after Core::Apply. A mark change first reads both
 * statistics sets into local blocks, edits them there, and writes them back after Core::Apply. The
 * helpers share the drive number and the result, and a failure recorded in the result stops their
 * loops.
 */
#include "operations/drive/ReservedInformationSector.h"

#include <cstring>

#include "commands/MnpStatisticsCommands.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveSupport.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/PhysicalDrive.h"
#include "tables/VendorTables.h"

namespace {

constexpr char kOptionArgument[] = "ATTR_NAME_MODIFY_RIS_OPTIONS";
constexpr char kResetAll[] = "ATTR_VALUE_MODIFY_RIS_OPTIONS_RESET_ALL_MNP_STATISTICS";
constexpr char kClearPredictive[] = "ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL";
constexpr char kSetPredictive[] = "ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL";
constexpr char kEraseData[] = "ATTR_VALUE_MODIFY_RIS_OPTIONS_ERASE_MNP_DATA";

constexpr uint8_t kReadStatistics = 2;
constexpr uint8_t kAfterWrite = 8;
constexpr uint8_t kResetAllStatistics = 0x84;
constexpr uint8_t kEraseMnpData = 0x10;

// The device is ignored and no reason for unavailability is set, so this filter excludes no drive.
class WriteClearSmartTripInRISFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override { return Core::FilterReturn(); }
};

// Replaces the whole result instead of adding to it, so details gathered earlier are dropped.
void Fail(Core::OperationReturn& result) {
  result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace

uint16_t GetMNPDriveNumber(Schema::PhysicalDrive& drive) {
  const Common::shared_ptr<Core::Device> controller = FindControllingDevice(drive.GetParent());
  // Device number 5 is addressed as 5 here, and as 133 by the fallback below.
  if (FilterSASControllerFeatures().Apply(controller).IsAvailable()) return drive.GetDeviceNumber();
  return uint16_t(drive.GetDeviceNumber() + 128);
}

namespace Operations {

Core::OperationReturn WriteModifyRIS::Visit(Schema::PhysicalDrive& drive) {
  Core::OperationReturn result;
  if (!HasArgument(kOptionArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kOptionArgument, result);
    return result;
  }
  const Common::string option = GetArgumentString(kOptionArgument);
  const uint16_t number = GetMNPDriveNumber(drive);
  const bool mark = option == kClearPredictive || option == kSetPredictive;
  if (!mark && option != kResetAll && option != kEraseData) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kOptionArgument, result);
    return result;
  }
  // Filled only when a mark is changed; the reset and erase paths never look at it.
  ControllerBlock<512> sets[2];
  // The reads come before Core::Apply so that a failed read is already in the result when Apply
  // gets it, and no set has been written by then.
  if (mark) MarkPredictiveFailure(drive, number, option == kSetPredictive, sets, result);
  if (!Core::Apply(result)) return result;
  if (option == kResetAll) {
    ResetAllMNPStatistics(drive, number, result);
  } else if (option == kEraseData) {
    EraseMNPData(drive, number, result);
  } else {
    WriteStatisticsSets(drive, number, sets, result);
  }
  return result;
}

void WriteModifyRIS::ResetAllMNPStatistics(Schema::PhysicalDrive& drive, uint16_t number,
                                           Core::OperationReturn& result) {
  ControllerBlock<512> block{};
  // The guard text sits at the start of a zeroed block, so the bytes after it go out as 0. memcpy
  // does not check the length, which must stay within the 512 bytes.
  std::memcpy(block.bytes, VendorTables::kMnpResetGuardText, VendorTables::kMnpResetGuardLength);
  ResetMNPStatistics reset(number, 0, kResetAllStatistics, block);
  if (!reset.Perform(static_cast<BMICDevice&>(drive))) Fail(result);
}

void WriteModifyRIS::EraseMNPData(Schema::PhysicalDrive& drive, uint16_t number,
                                  Core::OperationReturn& result) {
  const ControllerBlock<512> block{};
  // Erase uses the same command class as the reset; the option byte differs, and the block carries
  // no guard text.
  ResetMNPStatistics erase(number, 0, kEraseMnpData, block);
  if (!erase.Perform(static_cast<BMICDevice&>(drive))) Fail(result);
}

void WriteModifyRIS::MarkPredictiveFailure(Schema::PhysicalDrive& drive, uint16_t number, bool set,
                                           ControllerBlock<512> (&sets)[2], Core::OperationReturn& result) {
  for (uint8_t statisticsSet = 0; statisticsSet < 2 && result.IsSuccess(); ++statisticsSet) {
    SenseMNPStatistics sense(number, statisticsSet, kReadStatistics);
    sense.Perform(static_cast<BMICDevice&>(drive));
    if (!sense.Perform(static_cast<BMICDevice&>(drive))) {
      Fail(result);
      // Leads back to the loop condition, which sees the failure and ends the loop, so set 1 is
      // not read after set 0 failed.
      continue;
    }
    ControllerBlock<512>& block = sets[statisticsSet];
    // All 512 bytes are kept because the set is later written back whole; only the four mark bytes
    // may differ from what was read.
    std::memcpy(block.bytes, sense.GetData(), sizeof block.bytes);
    const uint32_t mark = set ? 1 : 0;
    // The mark is a 32-bit little-endian value: setting it stores 01 00 00 00, clearing it stores
    // four zero bytes.
    for (size_t i = 0; i < 4; ++i) block.bytes[kMnpPredictiveFailureOffset + i] = uint8_t(mark >> (8 * i));
  }
}

void WriteModifyRIS::WriteStatisticsSets(Schema::PhysicalDrive& drive, uint16_t number,
                                         const ControllerBlock<512> (&sets)[2],
                                         Core::OperationReturn& result) {
  // Set 0 is written before set 1, and a failed write of set 0 leaves set 1 unwritten.
  for (uint8_t statisticsSet = 0; statisticsSet < 2 && result.IsSuccess(); ++statisticsSet) {
    SetMNPStatistics write(number, statisticsSet, kAfterWrite, sets[statisticsSet]);
    if (!write.Perform(static_cast<BMICDevice&>(drive))) Fail(result);
    SenseMNPStatistics sense(number, statisticsSet, kAfterWrite);
    sense.Perform(static_cast<BMICDevice&>(drive));
  }
}

Common::shared_ptr<Core::Capability> WriteModifyRIS::GetCapabilities(Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kOptionArgument);
  for (const char* option : {kResetAll, kClearPredictive, kSetPredictive, kEraseData}) {
    // This compares addresses, not text. It works because the list holds pointers to these same
    // constant arrays; a literal with equal text would not be sure to match. The one flag serves
    // as both default and current, so clearing the mark is shown as current whatever the drive's
    // state.
    const bool isDefault = option == kClearPredictive;
    argument->AddInstance(option, isDefault, isDefault);
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteModifyRIS::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteClearSmartTripInRISFilter());
}

}  // namespace Operations
