#include "discovery/LogicalDriveReplies.h"

#include <memory>
#include <unordered_map>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/PassMemo.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "selk/CallCache.h"

namespace Operations {

namespace {

struct KeptLogicalDriveReplies : Core::PassMemo::Entry {
  uint64_t epoch = 0;
  std::unordered_map<uint16_t, LogicalDriveReplies> byNumber;
};

const char kKeptLogicalDriveRepliesTag = 0;

// Both reads, or false with the failure in result.
bool ReadBoth(BMICDevice& bmic, uint16_t number, Core::OperationReturn& result,
              LogicalDriveReplies& replies) {
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number, 0, 0);
  if (!PerformBmicCommandAndReport(config, bmic, result)) return false;
  SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number, 0, 0);
  if (!PerformBmicCommandAndReport(status, bmic, result)) return false;
  replies.config = config.WholeBlock();
  replies.status = status.WholeBlock();
  return true;
}

}  // namespace

const LogicalDriveReplies* ReadLogicalDriveReplies(BMICDevice& bmic, uint16_t number,
                                                   Core::OperationReturn& result,
                                                   LogicalDriveReplies& spare) {
  const SELK_HANDLE handle = result.IsSuccess() ? CommandHandle(bmic) : nullptr;
  Core::PassMemo* memo = handle != nullptr && CacheKeepsReplies(handle) ? Core::PassMemo::Current() : nullptr;
  if (memo == nullptr) {
    return ReadBoth(bmic, number, result, spare) ? &spare : nullptr;
  }
  const uint64_t epoch = CacheReplyEpoch(handle);
  KeptLogicalDriveReplies* kept =
      memo->FindLasting<KeptLogicalDriveReplies>(handle, &kKeptLogicalDriveRepliesTag);
  if (kept != nullptr && kept->epoch == epoch) {
    const auto found = kept->byNumber.find(number);
    if (found != kept->byNumber.end()) return &found->second;
  }
  if (!ReadBoth(bmic, number, result, spare)) return nullptr;
  // Kept only while every reply kept before is still the one kept.
  if (epoch != CacheReplyEpoch(handle)) return &spare;
  if (kept == nullptr) {
    kept =
        memo->StoreLasting(handle, &kKeptLogicalDriveRepliesTag, std::make_unique<KeptLogicalDriveReplies>());
  }
  if (kept->epoch != epoch) {
    kept->byNumber.clear();
    kept->epoch = epoch;
  }
  LogicalDriveReplies& stored = kept->byNumber[number];
  stored = std::move(spare);
  return &stored;
}

}  // namespace Operations
