/*
 * Keeps the handle or target address that each device object was built with and answers queries
 * from stored values, without any call to the library. The controller device also remembers a
 * transfer size per opcode, which SetTransferSize records and GetTransferSize reads back.
 */
#include "commands/Transports.h"

ConcreteBMICDevice::ConcreteBMICDevice(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives,
                                       uint16_t maxPhysicalDrives)
    : m_handle(handle),
      m_flag(flag),
      m_maxLogicalDrives(maxLogicalDrives),
      m_maxPhysicalDrives(maxPhysicalDrives) {}

uint8_t ConcreteBMICDevice::GetFlag() { return m_flag; }

uint16_t ConcreteBMICDevice::GetMaxLogicalDrives() { return m_maxLogicalDrives; }

uint16_t ConcreteBMICDevice::GetMaxPhysicalDrives() { return m_maxPhysicalDrives; }

// If the request's result fields are still zero, Decide turns this false into kNotDelivered.
bool ConcreteBMICDevice::Send(BmicRequest&) { return false; }

uint32_t ConcreteBMICDevice::GetTransferSize(const uint8_t& opcode) {
  Common::map<uint8_t, uint32_t>::iterator found = m_transferSizes.Find(opcode);
  // 0 stands for an opcode without a recorded size, so callers cannot tell it from a stored size
  // of 0.
  return found != m_transferSizes.End() ? found->second : 0;
}

void ConcreteBMICDevice::SetTransferSize(const uint8_t& opcode, const uint32_t& size) {
  m_transferSizes.Insert(Common::pair<uint8_t, uint32_t>(opcode, size));
}

ConcreteSCSIDevice::ConcreteSCSIDevice(SELK_HANDLE handle) : m_handle(handle) {}

bool ConcreteSCSIDevice::Send(ScsiRequest&) { return false; }

uint32_t ConcreteSCSIDevice::GetMaxTransferLength() { return 0; }

bool ConcreteSCSIDevice::Rescan() { return false; }

ConcretePassThruDevice::ConcretePassThruDevice() {}

ConcretePassThruDevice::ConcretePassThruDevice(const PassThruTarget& target) : m_target(target) {}

bool ConcretePassThruDevice::Send(ScsiRequest&) { return false; }

uint32_t ConcretePassThruDevice::GetMaxTransferLength() { return 0; }

bool ConcretePassThruDevice::Rescan() { return false; }

ConcreteSelkDevice::ConcreteSelkDevice(SELK_HANDLE handle) : m_handle(handle) {}

bool ConcreteSelkDevice::Send(AtaRequest&) { return false; }
