/*
 * Packs finished reports into zip archives held in memory. BuildPellamArchive streams each
 * rendering through ArchiveEntryStream, which deflates it while counting length and checksum, adds
 * the slot logs of the listed devices, and ends with an entry listing the checksums of those
 * before it. The viewer page is put together on the fly by WritePellamViewerPage, which passes
 * page and report through ReplacingStream. The first entry that fails stops further ones, and no
 * archive is returned. MakeSingleEntryArchive is the short way for one text already in memory.
 */
#include "report/ReportArchive.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "common/TraceLog.h"
#include "common/Zip.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "platform/Locale.h"
#include "report/StdText.h"

namespace KORVCOMMON {

namespace {

// An environment variable's text, or empty when it is unset.
std::string Variable(const char* name) {
  // Unset and set-but-empty look the same to the caller, and SlotLogFolder moves on to its next
  // choice for both.
  const char* text = std::getenv(name);
  return text != nullptr ? std::string(text) : std::string();
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Atomic, so it can be set while another thread builds an archive. Each archive reads it once at
// its start; the initial value is the largest there is.
std::atomic<uint64_t> g_archiveSizeLimit{std::numeric_limits<uint64_t>::max()};

// Passes the bytes written to it on to out with every occurrence of the
// pattern replaced, as a search that goes on after each replacement finds
// them (a replacement is never searched again). Holds back fewer bytes than
// the pattern has, until more come or Finish.
class ReplacingStream : public Common::OutputStream {
 public:
  // Keeps references and views only, so out and both texts must outlive the stream. The pattern
  // must not be empty, since Pass subtracts one from its length.
  ReplacingStream(Common::OutputStream& out, std::string_view pattern, std::string_view replacement)
      : m_out(out), m_pattern(pattern), m_replacement(replacement) {}

  void Write(const void* data, size_t length) override {
    // In pieces, so that a long text is never held twice.
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
      const size_t piece = length < kPiece ? length : kPiece;
      m_pending.append(bytes, piece);
      Pass(false);
      bytes += piece;
      length -= piece;
    }
  }
  // Must be called after the last Write: the destructor does not pass on the bytes still held
  // back.
  void Finish() { Pass(true); }

 private:
  static constexpr size_t kPiece = 65536;

  // With pattern "abc" and replacement "X", writing "xxab" passes "xx" and holds "ab"; writing
  // "cd" then completes the pattern, passes "X" and holds "d", which Finish lets through.
  void Pass(bool all) {
    size_t at = 0;
    for (size_t found = m_pending.find(m_pattern); found != std::string::npos;
         found = m_pending.find(m_pattern, at)) {
      m_out.Write(m_pending.data() + at, found - at);
      m_out.Write(m_replacement.data(), m_replacement.size());
      at = found + m_pattern.size();
    }
    const size_t rest = m_pending.size() - at;
    // An unfinished occurrence can be at most one byte shorter than the pattern, so a longer tail
    // need not wait. The rest is counted from after the last replacement, so replaced bytes are
    // never held.
    const size_t kept = all ? 0 : std::min(rest, m_pattern.size() - 1);
    m_out.Write(m_pending.data() + at, rest - kept);
    m_pending.erase(0, m_pending.size() - kept);
  }

  Common::OutputStream& m_out;
  std::string_view m_pattern;
  std::string_view m_replacement;
  std::string m_pending;
};

// Collects what is written to it.
class ViewerPageCollector : public Common::OutputStream {
 public:
  explicit ViewerPageCollector(std::string& text) : m_text(text) {}
  void Write(const void* data, size_t length) override {
    m_text.append(static_cast<const char*>(data), length);
  }

 private:
  std::string& m_text;
};

// An entry written as it is produced: bytes are gathered and deflated into
// the archive a buffer at a time, and the entry's length and Adler-32 are
// counted on the way. After a failed write the rest is dropped; Finish
// answers the failure.
class ArchiveEntryStream : public Common::OutputStream {
 public:
  // An entry must already be open in zip, and the caller closes it after Finish.
  explicit ArchiveEntryStream(zipFile zip) : m_zip(zip) { m_buffer.reserve(kBuffer); }

  void Write(const void* data, size_t length) override {
    // Once a write has failed, length and checksum stop counting too, so both are meaningful only
    // when Finish answers ZIP_OK.
    if (m_result != ZIP_OK) return;
    m_length += length;
    m_adler = Common::Compression::ContinueChecksum(m_adler, data, length);
    // Flushing before appending keeps the buffer within its reserved size: with 60000 bytes held,
    // a write of 10000 would make 70000, so the 60000 go out first.
    if (m_buffer.size() + length > kBuffer) Flush();
    // A large piece skips the buffer and its copy. The order of bytes holds because anything
    // buffered was flushed just above.
    if (length >= kBuffer) {
      if (m_result == ZIP_OK) m_result = Common::Compression::WriteZipEntry(m_zip, data, length);
      return;
    }
    m_buffer.append(static_cast<const char*>(data), length);
  }
  int Finish() {
    Flush();
    return m_result;
  }
  uint64_t Length() const { return m_length; }
  uint32_t Adler() const { return m_adler; }

 private:
  static constexpr size_t kBuffer = 65536;

  void Flush() {
    if (m_result == ZIP_OK && !m_buffer.empty())
      m_result = Common::Compression::WriteZipEntry(m_zip, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }

  zipFile m_zip;
  std::string m_buffer;
  int m_result = ZIP_OK;
  uint64_t m_length = 0;
  // Starts from the checksum of no bytes, the value ContinueChecksum carries on from.
  uint32_t m_adler = Common::Compression::Checksum(nullptr, 0);
};

}  // namespace

// Only the first placeholder is filled. Page and report go through the same ReplacingStream, so
// the sentence is replaced in both, even where it spans the seam. Without a placeholder the page
// is written alone and writeReport is never called.
void WritePellamViewerPage(std::string_view viewerPage,
                           const std::function<void(Common::OutputStream&)>& writeReport,
                           Common::OutputStream& out) {
  ReplacingStream replacing(out, kPellamSaveButtonSentence, kPellamXmlEntrySentence);
  const std::string_view placeholder = kReportViewerPlaceholder;
  const size_t at = viewerPage.find(placeholder);
  if (at == std::string_view::npos) {
    replacing.Write(viewerPage.data(), viewerPage.size());
  } else {
    replacing.Write(viewerPage.data(), at);
    writeReport(replacing);
    const std::string_view rest = viewerPage.substr(at + placeholder.size());
    replacing.Write(rest.data(), rest.size());
  }
  replacing.Finish();
}

std::string MakePellamViewerPage(std::string_view viewerPage, std::string_view htmlReport) {
  std::string page;
  ViewerPageCollector out(page);
  WritePellamViewerPage(
      viewerPage, [&](Common::OutputStream& report) { report.Write(htmlReport.data(), htmlReport.size()); },
      out);
  return page;
}

// When the time has no local form, the entry time is returned as default-constructed.
Common::Compression::ZipEntryTime PellamArchiveTime(int64_t wallSeconds) {
  Platform::LocalTime local{};
  Common::Compression::ZipEntryTime time;
  if (!Platform::ToLocalTime(wallSeconds, local)) return time;
  time.year = local.year;
  time.month = local.month;
  time.day = local.day;
  time.hour = local.hour;
  time.minute = local.minute;
  time.second = local.second;
  return time;
}

void SetPellamArchiveSizeLimit(uint64_t bytes) { g_archiveSizeLimit.store(bytes); }
uint64_t PellamArchiveSizeLimit() { return g_archiveSizeLimit.load(); }

// Two digits per byte, highest byte first, so 0x1A2B gives "00001A2B". The ninth character of the
// buffer is for the terminator.
Common::string UpperHexText32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", unsigned(value >> 24) & 0xFF,
                unsigned(value >> 16) & 0xFF, unsigned(value >> 8) & 0xFF, unsigned(value) & 0xFF);
  return Common::string(text, 8);
}

Common::string ChecksumLine(const Common::string& name, const void* bytes, size_t length) {
  return ChecksumLine(name, length, Common::Compression::Checksum(bytes, length));
}

// A file "a.txt" holding the single byte "a" gives "a.txt:00000001:00620062;" and CR LF. Only the
// low 32 bits of the length are printed.
Common::string ChecksumLine(const Common::string& name, uint64_t length, uint32_t adler) {
  Common::string line(name);
  line += ":";
  line += UpperHexText32(static_cast<uint32_t>(length));
  line += ":";
  line += UpperHexText32(adler);
  line += ";\r\n";
  return line;
}

// The folder must end with a separator, as the name is appended directly. The buffer is replaced
// only on success; binary mode keeps the line ends as they are in the file.
bool ReadSlotLogFile(const Common::string& folder, const Common::string& name, std::string& buffer) {
  std::ifstream file(ToStd(folder) + ToStd(name), std::ios::binary);
  if (!file) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  buffer.swap(bytes);
  return true;
}

// Takes the first variable that yields a base: with only SystemDrive set to "C:", the base is
// "C:/Program Files/". With none set, the folder is a fixed path from the root.
Common::string SlotLogFolder() {
  std::string base = Variable("ProgramW6432");
  if (base.empty()) {
    base = Variable("ProgramFiles");
    if (base.empty() && std::getenv("SystemDrive") != nullptr)
      base = Variable("SystemDrive") + "/Program Files/";
  }
  const std::string folder =
      base.empty() ? std::string("/Velka/Pennwick/") : WithSeparator(base) + "Velka/Pennwick/";
  return Common::string(folder.data(), folder.size());
}

// The caller sets more to true for a non-empty list and must go by it alone, because the last id
// stays in idList. "7,9" gives "7" and leaves "9", then gives "9" and clears more. In "7,9," the
// trailing comma also ends the list at "9", while "7,,9" gives an empty id in between.
void TakeNextDeviceId(bool& more, Common::string& idList, Common::string& id) {
  const size_t pos = idList.Find(",");
  if (pos == Common::string::npos) {
    id = idList;
    more = false;
    return;
  }
  id = idList.Substring(0, pos);
  if (pos + 1 < idList.Length()) {
    idList = idList.Substring(pos + 1, Common::string::npos);
  } else {
    more = false;
  }
}

// On failure the folder is empty and the two names are untouched. A true answer says only that the
// device has a slot, not that the files exist.
bool FindSlotLogFiles(const Common::string& id, Common::string& folder, Common::string& txtName,
                      Common::string& oldName) {
  folder.Clear();
  Common::string slot;
  {
    // Declared first in this block, so the device pointers, the finder and the shared text are all
    // released before the lock is. The files are read later, without it.
    Core::EngineLock lock;
    const Common::shared_ptr<Core::Device> root = GetDeviceTreeSnapshot();
    if (root.Get() == nullptr) return false;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id));
    const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (device.Get() == nullptr || !device->HasAttribute("ATTR_NAME_SLOT")) return false;
    // A copy of its own: the device's text is shared under the engine lock.
    const Common::string text = device->GetValueString("ATTR_NAME_SLOT");
    slot = Common::string(text.CStr(), text.Length());
  }
  folder = SlotLogFolder();
  txtName = Common::string("Slot") + slot + ".txt";
  oldName = Common::string("Slot") + slot + ".old";
  return true;
}

namespace {

// The handle of an archive being written, closed when it goes: the
// in-memory file it writes into must not go before it.
class OpenArchive {
 public:
  explicit OpenArchive(zipFile handle) : m_handle(handle) {}
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  ~OpenArchive() {
    if (m_handle != nullptr) Common::Compression::CloseZip(m_handle);
  }
  zipFile Get() const { return m_handle; }
  int Close() {
    const int closed = Common::Compression::CloseZip(m_handle);
    // Keeps the destructor from closing the same handle a second time.
    m_handle = nullptr;
    return closed;
  }

 private:
  zipFile m_handle;
};

}  // namespace

// Answers null when the archive cannot be created, an entry fails or the closing fails. A missing
// device or log file is not a failure; its entries are just left out.
std::unique_ptr<Common::Compression::_ZipInMemoryFile> BuildPellamArchive(
    PellamReportKind kind, const Common::string& ids, const PellamReportText& reportText, bool keptReportText,
    const PellamRenderer& render, const PellamBuiltInPages& pages, int64_t reportTime) {
  namespace Zip = Common::Compression;
  auto file = std::make_unique<Zip::_ZipInMemoryFile>();
  file->SetSizeLimit(PellamArchiveSizeLimit());
  const Zip::ZipEntryTime time = PellamArchiveTime(reportTime);
  // Declared after file and so destroyed before it on every way out, including an exception thrown
  // by a renderer.
  OpenArchive archive(Zip::CreateZipInMemory(*file));
  const zipFile handle = archive.Get();
  if (handle == nullptr) {
    Common::TraceLine("The report archive could not be created.");
    return nullptr;
  }
  Common::string checksums;
  // Entries go in one after another until one fails: the archive is then
  // dropped, so that no half archive is ever served.
  bool written = true;
  auto failed = [&](const Common::string& name, int result) {
    Common::Trace("The report archive could not take the entry %s (zip error %d).", name.CStr(), result);
    written = false;
  };
  // The checksum line is added only once the entry is in, so the list names exactly the entries
  // written, in their order.
  auto add = [&](const Common::string& name, std::string_view content) {
    if (!written) return;
    const int result = Zip::AddFileToZip(handle, name, content.data(), content.size(), &time);
    if (result != ZIP_OK) return failed(name, result);
    checksums += ChecksumLine(name, content.data(), content.size());
  };
  // For content produced piece by piece, whose length and checksum are known only at the end and
  // come from the entry stream.
  auto stream = [&](const Common::string& name, const std::function<void(Common::OutputStream&)>& produce) {
    if (!written) return;
    int result = Zip::OpenZipEntry(handle, name, &time);
    if (result != ZIP_OK) return failed(name, result);
    ArchiveEntryStream entry(handle);
    produce(entry);
    result = entry.Finish();
    // An opened entry is closed even when its content failed; the content's error is the one
    // reported, being the earlier.
    const int closed = Zip::CloseZipEntry(handle);
    if (result == ZIP_OK) result = closed;
    if (result != ZIP_OK) return failed(name, result);
    checksums += ChecksumLine(name, entry.Length(), entry.Adler());
  };
  auto rendering = [&](PellamReportKind entryKind, bool reportProgress, bool reuse) {
    return [&render, entryKind, reportProgress, reuse](Common::OutputStream& out) {
      render(entryKind, reportProgress, reuse, out);
    };
  };

  // Any kind other than the two wear kinds gets the full set of entries, so the kind does not
  // choose among the text, XML and HTML renderings here.
  if (kind != kReportWearText && kind != kReportWearJson) {
    stream("PellamReport.txt", rendering(kReportText, false, true));
    stream("PellamReport.xml", rendering(kReportXml, false, true));
    Common::string rest(ids);
    Common::string id;
    bool more = !rest.IsEmpty();
    while (more && written) {
      TakeNextDeviceId(more, rest, id);
      Common::string folder, txtName, oldName;
      // Skipping is fine here because TakeNextDeviceId has already moved on, so the loop still
      // ends.
      if (!FindSlotLogFiles(id, folder, txtName, oldName)) continue;
      std::string log;
      if (ReadSlotLogFile(folder, txtName, log)) add(txtName, log);
      // Swapping with an empty string gives the memory back, which clear need not do; the two logs
      // are thus not held at the same time.
      std::string().swap(log);
      if (ReadSlotLogFile(folder, oldName, log)) add(oldName, log);
    }
    // The HTML report is taken from reportText and set into the viewer page, not rendered again.
    stream("PellamReport.htm", [&](Common::OutputStream& out) {
      WritePellamViewerPage(
          pages.viewer, [&](Common::OutputStream& report) { reportText.WriteTo(report); }, out);
    });
  } else {
    // Exactly one of the two flags is true: a kept text is reused without progress, otherwise it
    // is rendered afresh with progress.
    stream("MarrowWearGaugeReport.txt", rendering(kReportWearText, !keptReportText, keptReportText));
    add("MarrowWearGaugeReport.htm", pages.wear);
    stream("MarrowWearGaugeReport.json", rendering(kReportWearJson, false, true));
  }
  // The content is a view of checksums itself. That works because add appends this entry's own
  // line only after the content has been written and summed, so the list does not name itself.
  add("report.checksum", std::string_view(checksums.CStr(), checksums.Length()));
  // Closed here, on the job's thread, before the job is done: a reader never
  // sees an archive without its central directory.
  const int closed = archive.Close();
  // After a failed entry the result of closing is ignored, since that failure has already been
  // traced.
  if (written && closed != ZIP_OK) failed("directory", closed);
  if (!written) return nullptr;
  return file;
}

const char* SingleEntryName(PellamReportKind kind) {
  switch (kind) {
    case kReportXmlCompact:
    case kReportXml:
      return "PellamReport.xml";
    case kReportHtml:
      return "PellamReport.htm";
    case kReportText:
    case kReportWearText:
      return "PellamReport.txt";
    default:
      return "MarrowWearGaugeReport.json";
  }
}

// Answers an empty string on any failure. The handle is closed even when adding failed, and the
// contents are taken only afterwards, since closing writes the central directory.
std::string MakeSingleEntryArchive(PellamReportKind kind, const std::string& text,
                                   const Common::Compression::ZipEntryTime* time) {
  Common::Compression::_ZipInMemoryFile file;
  file.SetSizeLimit(PellamArchiveSizeLimit());
  const zipFile handle = Common::Compression::CreateZipInMemory(file);
  if (handle == nullptr) return std::string();
  const int added =
      Common::Compression::AddFileToZip(handle, SingleEntryName(kind), text.data(), text.size(), time);
  const int closed = Common::Compression::CloseZip(handle);
  std::string bytes;
  if (added == ZIP_OK && closed == ZIP_OK) file.GetContents(bytes);
  return bytes;
}

}  // namespace KORVCOMMON
