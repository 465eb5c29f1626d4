#include "report/ReportText.h"

#include <cstring>

namespace KORVCOMMON {

void PellamReportText::Write(const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const size_t used = m_size % kBlockSize;
    if (used == 0 && m_size / kBlockSize == m_blocks.size()) m_blocks.emplace_back(new char[kBlockSize]);
    const size_t count = length < kBlockSize - used ? length : kBlockSize - used;
    std::memcpy(m_blocks[m_size / kBlockSize].get() + used, bytes, count);
    m_size += count;
    bytes += count;
    length -= count;
  }
}

void PellamReportText::WriteTo(std::ostream& out) const {
  for (size_t at = 0; at < m_size; at += kBlockSize) {
    const size_t count = m_size - at < kBlockSize ? m_size - at : kBlockSize;
    out.write(m_blocks[at / kBlockSize].get(), static_cast<std::streamsize>(count));
  }
}

void PellamReportText::WriteTo(Common::OutputStream& out) const {
  for (size_t at = 0; at < m_size; at += kBlockSize) {
    const size_t count = m_size - at < kBlockSize ? m_size - at : kBlockSize;
    out.Write(m_blocks[at / kBlockSize].get(), count);
  }
}

std::string PellamReportText::ToString() const {
  std::string text;
  text.reserve(m_size);
  for (size_t at = 0; at < m_size; at += kBlockSize) {
    const size_t count = m_size - at < kBlockSize ? m_size - at : kBlockSize;
    text.append(m_blocks[at / kBlockSize].get(), count);
  }
  return text;
}

void PellamReportText::Clear() {
  std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
  m_size = 0;
}

}  // namespace KORVCOMMON
