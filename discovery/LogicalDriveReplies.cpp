/*
 * Reads a logical drive's configuration and status, and the layout it is being transformed from.
 * ReadLogicalDriveReplies looks in a memo tied to the controller's handle first and sends the two
 * commands only for a number not found there. ReadOriginalConfiguration uses no memo and expects
 * the configuration those replies hold.
 */
#include "discovery/LogicalDriveReplies.h"

#include <memory>
#include <unordered_map>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "selk/ReplyMemo.h"

namespace Operations {

namespace {

// One entry serves the whole controller. The replies are shared pointers, so a reader's copy stays
// valid after the entry is gone.
struct KeptLogicalDriveReplies : SelkCache::ReplyMemoEntry {
  std::unordered_map<uint16_t, std::shared_ptr<const LogicalDriveReplies>> byNumber;
};

// Only the address matters, as the key of the memo entry; the value is not read.
const char kKeptLogicalDriveRepliesTag = 0;

// Both reads, or null with the failure in result.
std::shared_ptr<const LogicalDriveReplies> ReadBoth(BMICDevice& bmic, uint16_t number,
                                                    Core::OperationReturn& result) {
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number, 0, 0);
  if (!PerformBmicCommandAndReport(config, bmic, result)) return nullptr;
  SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number, 0, 0);
  if (!PerformBmicCommandAndReport(status, bmic, result)) return nullptr;
  auto replies = std::make_shared<LogicalDriveReplies>();
  replies->config = config.WholeBlock();
  replies->status = status.WholeBlock();
  return replies;
}

}  // namespace

std::shared_ptr<const LogicalDriveReplies> ReadLogicalDriveReplies(BMICDevice& bmic, uint16_t number,
                                                                   Core::OperationReturn& result) {
  // After an earlier failure ReadBoth answers zeroed blocks. The null handle keeps those from
  // being stored as this controller's replies.
  const SELK_HANDLE handle = result.IsSuccess() ? CommandHandle(bmic) : nullptr;
  SelkCache::ReplyMemo memo(handle);
  if (!memo.Active()) return ReadBoth(bmic, number, result);
  KeptLogicalDriveReplies* kept = memo.Find<KeptLogicalDriveReplies>(&kKeptLogicalDriveRepliesTag);
  if (kept != nullptr) {
    const auto found = kept->byNumber.find(number);
    if (found != kept->byNumber.end()) return found->second;
  }
  std::shared_ptr<const LogicalDriveReplies> replies = ReadBoth(bmic, number, result);
  // Kept only while every reply kept before is still the one kept.
  if (replies == nullptr || !memo.Unchanged()) return replies;
  // Failed reads have returned above, so only complete pairs are stored and a failed number is
  // read again on the next call.
  if (kept == nullptr) {
    kept = memo.Store(&kKeptLogicalDriveRepliesTag, std::make_unique<KeptLogicalDriveReplies>());
  }
  kept->byNumber[number] = replies;
  return replies;
}

Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> ReadOriginalConfiguration(BMICDevice& bmic, uint16_t number,
                                                                  const _LOGICAL_DRIVE_CONFIG& config,
                                                                  Core::OperationReturn& result) {
  if (!result.IsSuccess() || (config.bConfigurationFlags & kOriginalConfigurationHeld) == 0) return {};
  SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> original(number, 0, 0);
  // Held apart from result, because a refusal is no failure if the transformation has just ended.
  Core::OperationReturn refused;
  if (PerformBmicCommandAndReport(original, bmic, refused)) return original.WholeBlock();
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> again(number, 0, 0);
  // A cached reply could still show the flag as it was before the transformation ended.
  again.SetCacheBypass(1);
  Core::OperationReturn reread;
  // If the second read fails too, the end of the transformation is unproven, so the first failure
  // is reported and the second one dropped.
  if (!PerformBmicCommandAndReport(again, bmic, reread) ||
      (again.Data()->bConfigurationFlags & kOriginalConfigurationHeld) != 0) {
    result = refused;
  }
  return {};
}

}  // namespace Operations
