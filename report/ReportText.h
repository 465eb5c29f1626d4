#pragma once
// A rendering of the report kept in memory after its job: the HTML report
// the report view shows, or the wear report's JSON. Written as a stream,
// finished, then read back by writing it to another stream. Kept deflated,
// since a large estate's report runs to tens of megabytes and each session
// keeps its last one.
//
// Not locked: one thread writes it; once published it is only read, under
// the lock of whoever publishes it.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/Stream.h"
#include "common/Zip.h"

namespace KORVCOMMON {

class PellamReportText : public Common::OutputStream {
 public:
  PellamReportText() = default;
  PellamReportText(PellamReportText&&) noexcept = default;
  PellamReportText& operator=(PellamReportText&&) noexcept = default;
  PellamReportText(const PellamReportText&) = delete;
  PellamReportText& operator=(const PellamReportText&) = delete;

  // Throws std::bad_alloc when memory runs out.
  void Write(const void* data, size_t length) override { m_bytes.Write(data, length); }
  // Ends the writing; the readers below write nothing before it.
  void Finish() { m_bytes.Finish(); }
  void WriteTo(std::ostream& out) const { m_bytes.WriteTo(out); }
  void WriteTo(Common::OutputStream& out) const { m_bytes.WriteTo(out); }
  // The text as one string (a copy of it).
  std::string ToString() const;
  uint64_t Size() const { return m_bytes.Size(); }
  bool IsEmpty() const { return m_bytes.Size() == 0; }
  // Drops the text; the object takes a new one.
  void Clear() { m_bytes.Clear(); }

 private:
  Common::Compression::DeflatedBytes m_bytes;
};

}  // namespace KORVCOMMON
