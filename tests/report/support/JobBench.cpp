/*
 * A fake generator is put behind the job's generator factory, and every instance shares one
 * process-wide state guarded by a mutex. Constructing ScopedFakeGenerator clears that state, so
 * texts and hooks must be set after it, and the calls read before the scope ends. The remaining
 * functions turn what a report helper writes into strings and unpack archives for comparison.
 */
#include "tests/report/support/JobBench.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "common/List.h"
#include "common/Zip.h"
#include "tests/support/TempDir.h"

namespace JobTest {

namespace {

// The mutex guards the other three members, since Generate can run on the job's thread while a
// test sets or reads them.
struct FakeState {
  std::mutex mutex;
  std::map<KORVCOMMON::PellamReportKind, std::string> texts;
  GenerateHook hook;
  std::vector<GenerateCall> calls;
};

FakeState& State() {
  // The state is never deleted, so a generator still running at process exit finds it intact.
  static FakeState* state = new FakeState();
  return *state;
}

// The length is passed along, so a zero byte inside the text does not cut it short.
std::string Std(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

class FakeGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  FakeGenerator(const Common::string& label, const Common::string& version)
      : m_label(Std(label)), m_version(Std(version)) {}

  void Generate(KORVCOMMON::PellamReportKind kind, KORVCOMMON::PellamStateReporter* reporter, bool reuse,
                const Common::string& idList, Common::OutputStream& out) override {
    // Hook and text are copied under the lock and used after its release. A hook may therefore
    // block, or call Calls or SetRendering, without a deadlock on the non-recursive mutex.
    GenerateHook hook;
    std::string text;
    {
      FakeState& state = State();
      std::lock_guard<std::mutex> lock(state.mutex);
      // The call is recorded before the hook runs, so a test that waits on the hook already sees
      // it in Calls.
      state.calls.push_back({kind, reporter != nullptr, reuse, Std(idList), m_label, m_version});
      hook = state.hook;
      const auto found = state.texts.find(kind);
      text = found != state.texts.end() ? found->second : "<kind " + std::to_string(kind) + ">";
    }
    // A hook replaces the default progress step and also runs when the reporter is null, so it
    // must check the pointer before using it.
    if (hook) {
      hook(kind, reporter);
    } else if (reporter != nullptr) {
      reporter->UpdateProgress(1, 0, 1, "controller", 1, 2, "drive", "", "");
    }
    out.Write(text.data(), text.size());
  }

 private:
  std::string m_label;
  std::string m_version;
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeFake(const Common::string& label,
                                                         const Common::string& version) {
  return std::make_unique<FakeGenerator>(label, version);
}

void Reset() {
  FakeState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.texts.clear();
  state.hook = nullptr;
  state.calls.clear();
}

}  // namespace

void SetRendering(KORVCOMMON::PellamReportKind kind, const std::string& text) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().texts[kind] = text;
}

void SetGenerateHook(GenerateHook hook) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().hook = std::move(hook);
}

std::vector<GenerateCall> Calls() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().calls;
}

ScopedFakeGenerator::ScopedFakeGenerator() {
  Reset();
  KORVCOMMON::SetPellamJobGeneratorFactory(&MakeFake);
}

ScopedFakeGenerator::~ScopedFakeGenerator() {
  // The factory is put back before the state is cleared, so no new fake starts out on emptied
  // settings.
  KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);
  Reset();
}

std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> entries;
  ZavoTest::TempDir dir;
  const std::string path = dir.Path() + "/archive.zip";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened as an archive.
  std::ofstream(path, std::ios::binary) << bytes;
  unzFile unzip = Common::Compression::OpenZipFile(Common::string(path.c_str()));
  EXPECT_NE(unzip, nullptr) << "not an archive";
  // gtest's fatal assertions need a void function, so the failure is recorded above and an empty
  // list is returned here.
  if (unzip == nullptr) return entries;
  Common::list<Common::string> names;
  // Reaching the end of the list is the success result here; any other code means the listing
  // broke off early.
  EXPECT_EQ(Common::Compression::ListZipFiles(unzip, names), UNZ_END_OF_LIST_OF_FILE);
  for (auto it = names.Begin(); it != names.End(); ++it) {
    uint64_t size = 0;
    EXPECT_TRUE(Common::Compression::GetZipFileSize(unzip, *it, size));
    // The buffer takes the size the archive states, and the read must answer exactly that count.
    // An empty entry therefore expects 0.
    std::string content(size, '\0');
    EXPECT_EQ(Common::Compression::ReadZipFile(unzip, *it, content.data(), content.size()),
              static_cast<int64_t>(size));
    entries.emplace_back(Std(*it), content);
  }
  Common::Compression::CloseUnzip(unzip);
  return entries;
}

std::vector<std::string> EntryNames(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

std::string ZipOf(KORVCOMMON::PellamReportHelper& helper) {
  std::ostringstream out;
  helper.GetZipContents(out);
  return out.str();
}

std::string ReportTextOf(KORVCOMMON::PellamReportHelper& helper) {
  std::ostringstream out;
  helper.GetReportText(out);
  return out.str();
}

std::string ProgressOf(KORVCOMMON::PellamReportHelper& helper) {
  std::ostringstream out;
  helper.GetProgressText(out);
  return out.str();
}

}  // namespace JobTest
