#pragma once
// The report job's tests: a generator that renders fixed texts and records
// what it was asked, and the entries of an archive read back through the
// unzip side of the zip library.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/String.h"
#include "report/ReportJob.h"

namespace JobTest {

// One Generate call of the fake generator.
struct GenerateCall {
  KORVCOMMON::PellamReportKind kind;
  bool withReporter;
  bool reuse;
  std::string ids;
  std::string label;
  std::string version;
};

// The fake's text for a kind: "<kind N>" unless set.
void SetRendering(KORVCOMMON::PellamReportKind kind, const std::string& text);
// Called inside each Generate (on the job's thread) with the kind and the
// reporter (null for renderings without progress). Without a hook a
// Generate with a reporter reports one step of progress.
using GenerateHook = std::function<void(KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter*)>;
void SetGenerateHook(GenerateHook hook);
// The calls since the fake was installed (copied under the fake's lock).
std::vector<GenerateCall> Calls();

// Installs the fake generator for the life of the scope: clears its texts,
// hook and calls, and restores the report generator afterwards.
class ScopedFakeGenerator {
 public:
  ScopedFakeGenerator();
  ~ScopedFakeGenerator();
  ScopedFakeGenerator(const ScopedFakeGenerator&) = delete;
  ScopedFakeGenerator& operator=(const ScopedFakeGenerator&) = delete;
};

// The archive's entries, in archive order, read back with the unzip API;
// fails the test when the bytes are not a readable archive.
std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& bytes);
std::vector<std::string> EntryNames(const std::vector<std::pair<std::string, std::string>>& entries);

// What the helper writes to a stream, as text.
std::string ZipOf(KORVCOMMON::PellamReportHelper& helper);
std::string ReportTextOf(KORVCOMMON::PellamReportHelper& helper);
std::string ProgressOf(KORVCOMMON::PellamReportHelper& helper);

inline Common::string Text(const std::string& text) { return Common::string(text.data(), text.size()); }

}  // namespace JobTest
