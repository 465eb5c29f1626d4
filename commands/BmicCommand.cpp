/*
 * Performs a command object on a device and turns the outcome into its status. Both Perform
 * methods clear the old status, copy the command's settings into a fresh request, let the derived
 * Execute fill and send it, and hand the result to Decide unless the reply was found invalid. The
 * BMIC form wraps Execute in a retry loop, with one PreSend before and one PostReceive after it.
 * The SCSI form calls Execute once and watches the device's answers through a recorder.
 */
#include "commands/BmicCommand.h"

#include "common/TraceLog.h"
#include "core/WriteRun.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kCheckCondition = 2;
constexpr uint8_t kNotReady = 2;
constexpr uint8_t kIllegalRequest = 5;
constexpr uint8_t kUnitAttention = 6;

// A command that failed is the device's answer: a write that fails after
// its point on it fails as the device did (core/WriteRun.h).
bool Noted(bool performed) {
  if (!performed) Core::NoteDeviceFailure();
  return performed;
}

}  // namespace

BmicCommand::BmicCommand() {}

BmicCommand::~BmicCommand() {}

void BmicCommand::PreSend() {}

void BmicCommand::PostReceive() {}

bool BmicCommand::IsRetryable(const BmicRequest& request) {
  if (request.scsiStatus != kCheckCondition) return false;
  const SenseCodes sense = ReadSense(request);
  return sense.key == kUnitAttention || (sense.key == kNotReady && sense.asc == 4) ||
         (sense.key == kIllegalRequest && sense.asc == 4);
}

bool BmicCommand::Perform(BMICDevice* device) {
  ClearStatus();
  m_invalidReply = false;
  uint8_t sense[kSenseBufferSize];
  BmicRequest request;
  request.timeout = m_timeout;
  request.noStore = m_noStore;
  request.bypass = m_bypass;
  request.merge = m_merge;
  // Stays outside the loop because overrides convert the block in place: a second call before a
  // retry would swap it back on a big-endian host.
  PreSend();
  bool result = false;
  for (uint32_t attempt = 0;; ++attempt) {
    ClearRequestResults(request, sense, kSenseBufferSize);
    result = Execute(*device, request);
    const bool retry = !m_invalidReply && IsRetryable(request);
    // The wait comes before the limit check, so the last attempt waits too: with the default limit
    // of 60, a device that stays busy gets 61 attempts and 61 waits, about 122 s.
    if (retry && m_retryLimit != 0) {
      Common::TraceLine("BMIC COMMAND RETRY");
      Platform::GetClock().SleepMilliseconds(kRetryWaitMilliseconds);
    }
    if (!retry || attempt >= m_retryLimit) break;
  }
  // Runs after a failure too, so an override must cope with a block that no reply filled.
  PostReceive();
  if (m_invalidReply) {
    SetInvalidReply();
    return Noted(false);
  }
  return Noted(Decide(request, request.direction == 1, result));
}

ScsiCommand::ScsiCommand() {}

ScsiCommand::~ScsiCommand() {}

namespace {

// Tells whether any send of an Execute reached a device that answered.
class AnswerRecorder : public SCSIDevice {
 public:
  explicit AnswerRecorder(SCSIDevice& inner) : m_inner(inner) {}
  bool Send(ScsiRequest& request) override {
    const bool sent = m_inner.Send(request);
    // A failed send still counts as answered when it left any status behind. The flag is never
    // reset, so one answer among several sends is enough.
    if (sent || request.libraryStatus != 0 || request.scsiStatus != 0 || request.commandStatus != 0)
      answered = true;
    return sent;
  }
  uint32_t GetMaxTransferLength() override { return m_inner.GetMaxTransferLength(); }
  bool Rescan() override { return m_inner.Rescan(); }
  bool answered = false;

 private:
  SCSIDevice& m_inner;
};

}  // namespace

bool ScsiCommand::Perform(SCSIDevice* device) {
  ClearStatus();
  m_invalidReply = false;
  // Sends made through Target() bypass the recorder and do not count as answers.
  m_target = device;
  uint8_t sense[kSenseBufferSize];
  ScsiRequest request;
  request.timeout = m_timeout;
  request.noStore = m_noStore;
  request.bypass = m_bypass;
  request.merge = m_merge;
  ClearRequestResults(request, sense, kSenseBufferSize);
  AnswerRecorder recorder(*device);
  const bool result = Execute(recorder, request);
  m_target = nullptr;
  // A command that fails on a good exchange found the reply unusable.
  const bool rejected = !result && recorder.answered && request.libraryStatus == 0 &&
                        request.scsiStatus == 0 && request.commandStatus == 0;
  if (m_invalidReply || rejected) {
    SetInvalidReply();
    return Noted(false);
  }
  return Noted(Decide(request, request.mode == 2, result));
}
