/*
 * Both operations run through one LockManagement function that differs between them in the request
 * value and in how the reply is read. The controller's reply decides both the operation result and
 * the lock state stored on the storage system. That stored state then feeds the unlock filter, so
 * unlocking becomes available after a lock request has been granted or found already held.
 */
#include "operations/host/StorageSystemLock.h"

#include "commands/ByteOrder.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/Filter.h"
#include "core/WriteRun.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/StorageSystem.h"

namespace {

constexpr char kLockState[] = "ATTR_NAME_LOCK_STATE";
constexpr char kLockedByThis[] = "ATTR_VALUE_LOCK_STATE_LOCKED_BY_THIS";
constexpr char kLockedByOther[] = "ATTR_VALUE_LOCK_STATE_LOCKED_BY_OTHER";
constexpr char kLockedByNone[] = "ATTR_VALUE_LOCK_STATE_LOCKED_BY_NONE";

// Reply 1 confirms whichever request was sent, while reply 8 counts as success for a lock request
// alone.
constexpr uint32_t kGranted = 1;
constexpr uint32_t kHeldByOther = 4;
constexpr uint32_t kAlreadyHeld = 8;

class WriteLockStorageSystemFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override { return Core::FilterReturn(); }
};

// A null device, or a storage system on which no lock state has been recorded yet, is refused with
// the same reason as one locked by another host.
class WriteUnlockStorageSystemFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    if (device.Get() != nullptr && device->HasAttributeValue(kLockState, kLockedByThis)) {
      return Core::FilterReturn();
    }
    return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LOCKED_BY_THIS");
  }
};

// Replaces the success status that LockManagement starts with, so it has to run after the result
// is created.
void Fail(Core::OperationReturn& result, const char* reason) {
  result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_STATUS,
                                      Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE));
  result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
}

// Sends LockManagement with the request's block number, always to the
// controller; records the state the reply code names and answers a reply
// that leaves this host without the lock (or that is not known) as a failure.
Core::OperationReturn LockManagement(Schema::StorageSystem& system, bool lock) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // When Core::Apply declines, the result goes back as it stands, with no command sent and the
  // recorded lock state untouched.
  if (!Core::Apply(result)) return result;
  SenseControllerCommand<LockManagementTrait> command(MakeVersionNumber(0x80, 0, lock ? 0x24 : 0, 0), 0);
  command.SetCacheBypass(1);
  if (!PerformBmicCommandAndReport(command, system, result)) return result;
  // The reply is decoded as little-endian whatever the host's byte order: bytes 08 00 00 00 give
  // 8.
  const uint32_t reply = ByteOrder::ReadLittle32(command.GetData());
  // A reply that leaves the lock elsewhere is the box's answer.
  if (reply != kGranted && !(reply == kAlreadyHeld && lock)) Core::NoteDeviceFailure();
  if (reply == kHeldByOther) {
    system.SetAttribute(Core::Attribute(kLockState, kLockedByOther));
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_LOCKED_BY_ANOTHER_HOST");
  } else if (reply == kGranted) {
    // The same reply means opposite states: after a lock request this host holds the lock, after
    // an unlock request nobody does.
    system.SetAttribute(Core::Attribute(kLockState, lock ? kLockedByThis : kLockedByNone));
  } else if (reply == kAlreadyHeld && lock) {
    system.SetAttribute(Core::Attribute(kLockState, kLockedByThis));
  } else {
    // This branch also takes reply 8 to an unlock request. The recorded lock state keeps its
    // former value, because the reply does not say who holds the lock.
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR");
  }
  return result;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteLockStorageSystem::Visit(Schema::StorageSystem& system) {
  return LockManagement(system, true);
}

Common::shared_ptr<Core::Filter> WriteLockStorageSystem::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteLockStorageSystemFilter());
}

Core::OperationReturn WriteUnlockStorageSystem::Visit(Schema::StorageSystem& system) {
  return LockManagement(system, false);
}

Common::shared_ptr<Core::Filter> WriteUnlockStorageSystem::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteUnlockStorageSystemFilter());
}

}  // namespace Operations
