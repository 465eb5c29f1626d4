/*
 * Reads a kept report back as one string: ToString hands WriteTo a small stream that appends each
 * block it receives to the string being built.
 */
#include "report/ReportText.h"

namespace KORVCOMMON {

namespace {

class ReportTextCollector : public Common::OutputStream {
 public:
  explicit ReportTextCollector(std::string& text) : m_text(text) {}
  void Write(const void* data, size_t length) override { m_text.append(static_cast<const char*>(data), length); }

 private:
  std::string& m_text;
};

}  // namespace

std::string PellamReportText::ToString() const {
  std::string text;
  text.reserve(Size());
  ReportTextCollector collector(text);
  WriteTo(collector);
  return text;
}

}  // namespace KORVCOMMON
