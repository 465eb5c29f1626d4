/*
 * Changes the write policy and the command limits of an existing SSD caching pair. Visit senses
 * the logical drive's configuration, carries the pair's present settings over into a zeroed change
 * block, and lays the given arguments over them. Argument errors are collected in the result,
 * which passes through Core::Apply before the single change command is sent. The two groups of
 * offsets belong together: the first is where a setting is read in the configuration, the second
 * where it goes in the change block.
 */
#include "operations/drive/SsdCachingParameters.h"

#include <cstring>

#include "commands/ByteOrder.h"
#include "commands/CacheCommands.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/CacheWritePolicy.h"
#include "operations/read/OperationArguments.h"
#include "schema/LogicalDrive.h"

namespace {

constexpr char kPolicyArgument[] = "ATTR_NAME_CACHE_WRITE_POLICY";
constexpr char kWriteLimitArgument[] = "ATTR_NAME_MAX_LU_WRITE_COMMANDS";
constexpr char kReadLimitArgument[] = "ATTR_NAME_MAX_LU_READ_COMMANDS";
// The "64" published by LimitArgument is a separate text and has to change together with this
// value, or the offered range and the accepted one drift apart.
constexpr uint32_t kMaxCommands = 64;

// The pair's settings in the data drive's LOGICAL_DRIVE_CONFIG.
constexpr size_t kConfigOtherUnit = 271;
constexpr size_t kConfigAlgorithm = 273;
constexpr size_t kConfigWritePolicy = 274;
// Four bytes long, 275 to 278.
constexpr size_t kConfigLineSize = 275;
constexpr size_t kConfigWarmDepth = 299;  // the last byte of bLUCacheAlgorithmDetails

// LU_CACHE_CREATE.
constexpr size_t kAlgorithm = 3;
constexpr size_t kWritePolicy = 4;
// Two bytes, 5 and 6, low byte first.
constexpr size_t kPrimaryLun = 5;
// Four bytes, 7 to 10, ending right before the write limit at 11.
constexpr size_t kLineSize = 7;
constexpr size_t kMaxWrites = 11;
constexpr size_t kMaxReads = 12;
constexpr size_t kWarmDepth = 75;

class WriteManageSSDCachingFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    // The capability mask is tested first, so without it the reason is "not supported" even for a
    // drive that is no caching volume.
    if (!GetCapabilityMaskQuenbyDebug()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    } else if (!device->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                          "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_VOLUME");
    }
    return result;
  }
};

// Decimal digits only, at most the limit; a longer text never wraps into
// range.
bool ParseLimit(const Common::string& text, uint8_t& value) {
  // "64" passes and "65" is refused. The check has to happen on the number as written: 320 cut
  // down to one byte would be 64 and look valid.
  return OperationArguments::ParseNumber(text, uint8_t(0), uint8_t(kMaxCommands), value);
}

Common::shared_ptr<Core::Capability> LimitArgument(const char* name) {
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
      Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE, "0"));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, "64"));
  // 0 is the default and is not marked current, because the present limit is not looked up here.
  argument->AddInstance("0", true, false);
  return argument;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteManageSSDCaching::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  const uint16_t number = logicalDrive.GetDriveNumber();
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  // Offset 299 is the highest one read below, so the reply must hold at least 300 bytes; 299 bytes
  // are refused. A failed command and a short reply both give the same plain FAILED result.
  if (!PerformBmicCommandAndReport(sense, logicalDrive, result) || sense.GetDataSize() <= kConfigWarmDepth) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILED);
  }
  // Points into the sense command's own data, so sense has to stay alive until the other unit's
  // number is read from it for the change command.
  const uint8_t* config = sense.GetData();
  LogicalDriveBlock block{};
  // The line size is copied as raw bytes, so its byte order stays as the controller sent it.
  std::memcpy(block.bytes + kLineSize, config + kConfigLineSize, 4);
  block.bytes[kWarmDepth] = config[kConfigWarmDepth];
  block.bytes[kWritePolicy] = config[kConfigWritePolicy];
  block.bytes[kAlgorithm] = config[kConfigAlgorithm];
  // Drive number 300, which is 0x012C, is stored as 0x2C and then 0x01.
  block.bytes[kPrimaryLun] = uint8_t(number);
  block.bytes[kPrimaryLun + 1] = uint8_t(number >> 8);

  if (HasArgument(kPolicyArgument)) {
    // The code is written straight into the block, over the policy copied from the configuration.
    // Without the argument the present policy goes back unchanged.
    if (!CacheWritePolicyCode(GetArgumentString(kPolicyArgument), block.bytes[kWritePolicy]))
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kPolicyArgument, result);
  }
  const struct {
    const char* argument;
    size_t at;
  } limits[] = {{kWriteLimitArgument, kMaxWrites}, {kReadLimitArgument, kMaxReads}};
  for (const auto& limit : limits) {
    // A limit that is not given leaves its byte at 0 from the zeroed block, the same value the
    // capability offers as default; the present limit is not carried over.
    if (!HasArgument(limit.argument)) continue;
    uint8_t value = 0;
    if (ParseLimit(GetArgumentString(limit.argument), value)) {
      block.bytes[limit.at] = value;
    } else {
      // The loop goes on after an error, so the second limit is still checked when the first is
      // bad.
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, limit.argument, result);
    }
  }
  if (!Core::Apply(result)) return result;
  // The other unit's number is little-endian: bytes 0x05 0x01 give 261.
  SetSSDCacheChangeParameters change(block, ByteOrder::ReadLittle16(config + kConfigOtherUnit));
  PerformBmicCommandAndReport(change, logicalDrive, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageSSDCaching::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> policy = ClosedArgument(kPolicyArgument);
  const bool quenby = GetCapabilityMaskQuenbyDebug();
  const bool raid0 =
      device.Get() != nullptr && device->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0");
  // Five is the largest count the lines below can reach; another policy needs a larger array.
  const char* offered[5];
  size_t count = 0;
  // The Quenby mask adds the write-back policies, and RAID 0 loses the safe one. That makes five
  // choices with the mask, four with it on RAID 0, and three without it.
  if (quenby && !raid0) offered[count++] = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE";
  if (quenby) offered[count++] = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKUNSAFE";
  offered[count++] = "ATTR_VALUE_CACHE_WRITE_POLICY_READONLY";
  offered[count++] = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH";
  offered[count++] = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGHNOLOAD";
  for (size_t i = 0; i < count; ++i) {
    const bool current = device.Get() != nullptr && device->HasAttributeValue(kPolicyArgument, offered[i]);
    // Wrapping one side in a string compares the text; two bare literals would be compared by
    // address, which equal text does not guarantee to match.
    const bool isDefault = Common::string(offered[i]) == "ATTR_VALUE_CACHE_WRITE_POLICY_READONLY";
    policy->AddInstance(offered[i], isDefault, current);
  }
  Core::CapabilityPublisher::Publish(*root, policy);
  // The two limits are offered only while the Zavo mask is off; the policy is offered either way.
  if (!GetCapabilityMaskZavo()) {
    Core::CapabilityPublisher::Publish(*root, LimitArgument(kWriteLimitArgument));
    Core::CapabilityPublisher::Publish(*root, LimitArgument(kReadLimitArgument));
  }
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageSSDCaching::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageSSDCachingFilter());
}

}  // namespace Operations
