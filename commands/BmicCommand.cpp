#include "commands/BmicCommand.h"

#include "common/Convert.h"
#include "common/TraceLog.h"
#include "core/OperationReturn.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kCheckCondition = 2;
constexpr uint8_t kSenseNotReady = 2;
constexpr uint8_t kSenseIllegalRequest = 5;
constexpr uint8_t kSenseUnitAttention = 6;
constexpr uint32_t kRetryWaitMilliseconds = 2000;

}  // namespace

BmicCommand::BmicCommand(uint32_t direction, uint8_t opcode, uint32_t blockNumber, uint16_t address,
                         uint32_t extraParameter)
    : m_retryLimit(kDefaultRetryLimit) {
  m_request.direction = direction;
  m_request.opcode = opcode;
  m_request.blockNumber = blockNumber;
  m_request.address = address;
  m_request.extraParameter = extraParameter;
}

BmicCommand::~BmicCommand() {}

void BmicCommand::SetData(void* data, uint32_t length) {
  m_request.data = m_request.direction == 2 ? nullptr : data;
  m_request.length = m_request.direction == 2 ? 0 : length;
}

bool BmicCommand::ShouldRetry() const {
  if (m_request.scsiStatus != kCheckCondition) {
    return false;
  }
  return m_request.senseKey == kSenseUnitAttention ||
         (m_request.senseKey == kSenseNotReady && m_request.asc == 0x04) ||
         (m_request.senseKey == kSenseIllegalRequest && m_request.asc == 0x04);
}

void BmicCommand::Prepare(BMICDevice&) {}

bool BmicCommand::Perform(BMICDevice& device) {
  Prepare(device);
  bool sent = false;
  for (uint32_t attempt = 0; attempt <= m_retryLimit; ++attempt) {
    m_request.libraryStatus = 0;
    m_request.commandStatus = 0;
    m_request.scsiStatus = 0;
    m_request.senseKey = 0;
    m_request.asc = 0;
    m_request.ascq = 0;
    sent = device.Send(m_request);
    if (sent || !ShouldRetry()) {
      break;
    }
    if (m_retryLimit != 0) {
      Common::TraceLine("BMIC COMMAND RETRY");
      Platform::GetClock().SleepMilliseconds(kRetryWaitMilliseconds);
    }
  }
  return sent;
}

SetSSDCacheDestroy::SetSSDCacheDestroy(const LogicalDriveBlock& block, uint16_t cacheLun,
                                       uint32_t destroyType)
    : BmicBlockCommand<SetSSDCacheLUNTrait>(1, (destroyType << 16) | cacheLun, 1, 0) {
  *Data() = block;
}

bool PerformBmicCommandAndReport(BmicCommand& command, BMICDevice& device, Core::OperationReturn& result) {
  if (!result.IsSuccess()) {
    return false;
  }
  if (command.Perform(device)) {
    return true;
  }
  typedef Core::OperationReturn R;
  if (command.GetLibraryStatus() != 0) {
    result.SetAttribute(
        Core::Attribute(R::ATTR_NAME_LOW_LEVEL_STATUS, Common::ToString(command.GetLibraryStatus())));
  } else {
    result.SetAttribute(
        Core::Attribute(R::ATTR_NAME_SCSI_COMMAND_STATUS, Common::ToString(command.GetCommandStatus())));
    result.SetAttribute(Core::Attribute(R::ATTR_NAME_SCSI_STATUS, Common::ToString(command.GetScsiStatus())));
    result.SetAttribute(
        Core::Attribute(R::ATTR_NAME_SCSI_SENSE_KEY, Common::ToString(command.GetSenseKey())));
    result.SetAttribute(Core::Attribute(R::ATTR_NAME_SCSI_ASC, Common::ToString(command.GetAsc())));
    result.SetAttribute(Core::Attribute(R::ATTR_NAME_SCSI_ASCQ, Common::ToString(command.GetAscq())));
  }
  result.SetAttribute(Core::Attribute(R::ATTR_NAME_STATUS, R::ATTR_VALUE_STATUS_FAILURE));
  return false;
}
