#pragma once
// A rendering of the report kept in memory, written as a stream and read back
// by writing it to another: held in blocks of 64 KiB, so that a text of tens
// of megabytes is never copied to grow, nor held twice to be joined.
//
// Not locked: one thread writes it; once published it is only read, under
// the lock of whoever publishes it.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/Stream.h"

namespace KORVCOMMON {

class PellamReportText : public Common::OutputStream {
 public:
  PellamReportText() = default;
  PellamReportText(PellamReportText&&) noexcept = default;
  PellamReportText& operator=(PellamReportText&&) noexcept = default;
  PellamReportText(const PellamReportText&) = delete;
  PellamReportText& operator=(const PellamReportText&) = delete;

  void Write(const void* data, size_t length) override;
  void WriteTo(std::ostream& out) const;
  void WriteTo(Common::OutputStream& out) const;
  // The text as one string (a copy of it).
  std::string ToString() const;
  size_t Size() const { return m_size; }
  bool IsEmpty() const { return m_size == 0; }
  // Drops the text and frees its blocks.
  void Clear();

 private:
  static constexpr size_t kBlockSize = 65536;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  size_t m_size = 0;
};

}  // namespace KORVCOMMON
