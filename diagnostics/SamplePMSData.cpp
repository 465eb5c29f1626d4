/*
 * Performs the sample command, converts its reply once and then hands out bounded pointers to
 * single records.
 */
#include "diagnostics/SamplePMSData.h"

bool SamplePMSData::Execute(BMICDevice& device, BmicRequest& request) {
  // Both limits are stored first because PostReceive has no device at hand and needs them for the
  // conversion.
  m_maxLogical = device.GetMaxLogicalDrives();
  m_maxPhysical = device.GetMaxPhysicalDrives();
  return SenseControllerCommand<SamplePMSDataTrait>::Execute(device, request);
}

void SamplePMSData::PostReceive() {
  m_layout = ByteOrder::ConvertPerformanceSample(GetData(), GetDataSize(), (m_options & 0x400) != 0,
                                                 m_maxLogical, m_maxPhysical);
}

const uint8_t* SamplePMSData::Record(uint64_t offset, uint32_t size) const {
  const uint8_t* block = m_block.Get();
  // The offset is 64 bits wide, so a large record index cannot wrap around and pass this test.
  if (offset + size > m_block.ByteSize()) return nullptr;
  return block + offset;
}

const uint8_t* SamplePMSData::GetVolumeData(uint16_t index) const {
  return Record(uint64_t(m_layout.firstOffset) + uint64_t(index) * m_layout.firstStride,
                m_layout.firstConvertedLength);
}

const uint8_t* SamplePMSData::GetPhysicalData(uint16_t index) const {
  return Record(uint64_t(m_layout.secondOffset) + uint64_t(index) * m_layout.secondStride,
                m_layout.secondConvertedLength);
}
