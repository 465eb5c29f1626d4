#include "report/ReportArchive.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/Zip.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "report/BuiltInPages.h"
#include "report/ReportJob.h"
#include "report/StdText.h"

namespace KORVCOMMON {

namespace {

// An environment variable's text, or empty when it is unset.
std::string Variable(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::string(text) : std::string();
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string MakePellamViewerPage(std::string_view viewerPage, std::string_view htmlReport) {
  std::string page(viewerPage);
  const std::string_view placeholder = kReportViewerPlaceholder;
  const size_t at = page.find(placeholder);
  if (at != std::string::npos) page.replace(at, placeholder.size(), htmlReport);
  // The search goes on after each replacement, so a replacement is never
  // searched again.
  for (size_t at = page.find(kPellamSaveButtonSentence); at != std::string::npos;
       at = page.find(kPellamSaveButtonSentence, at + kPellamXmlEntrySentence.size())) {
    page.replace(at, kPellamSaveButtonSentence.size(), kPellamXmlEntrySentence);
  }
  return page;
}

Common::string UpperHexText32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", unsigned(value >> 24) & 0xFF,
                unsigned(value >> 16) & 0xFF, unsigned(value >> 8) & 0xFF, unsigned(value) & 0xFF);
  return Common::string(text, 8);
}

Common::string ChecksumLine(const Common::string& name, const void* bytes, size_t length) {
  Common::string line(name);
  line += ":";
  line += UpperHexText32(static_cast<uint32_t>(length));
  line += ":";
  line += UpperHexText32(Common::Compression::Checksum(bytes, length));
  line += ";\r\n";
  return line;
}

bool ReadSlotLogFile(const Common::string& folder, const Common::string& name, std::string& buffer) {
  std::ifstream file(ToStd(folder) + ToStd(name), std::ios::binary);
  if (!file) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  buffer.swap(bytes);
  return true;
}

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

bool PellamReportHelper::FindSlotLogFiles(const Common::string& id, Common::string& folder,
                                          Common::string& txtName, Common::string& oldName) {
  folder.Clear();
  Common::string slot;
  {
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

int PellamReportHelper::AddZipEntry(const Common::string& name, const void* bytes, size_t length,
                                    zipFile handle) {
  if (m_building == nullptr || !m_building->IsOpen()) return 0;
  if (handle != nullptr) m_archiveHandle = handle;
  return Common::Compression::AddFileToZip(m_archiveHandle, name, bytes, length);
}

void PellamReportHelper::BuildArchive(PellamReportKind kind, const Common::string& ids,
                                      const std::string& reportText, bool keptReportText,
                                      const PellamRenderer& render, const PellamBuiltInPages& pages) {
  m_building = std::make_unique<Common::Compression::_ZipInMemoryFile>();
  const zipFile handle = Common::Compression::CreateZipInMemory(*m_building);
  m_archiveHandle = handle;
  Common::string checksums;
  auto add = [&](const Common::string& name, std::string_view content) {
    AddZipEntry(name, content.data(), content.size(), handle);
    checksums += ChecksumLine(name, content.data(), content.size());
  };

  if (kind != kReportWearText && kind != kReportWearJson) {
    add("PellamReport.txt", render(kReportText, false, true));
    add("PellamReport.xml", render(kReportXml, false, true));
    Common::string rest(ids);
    Common::string id;
    bool more = !rest.IsEmpty();
    while (more) {
      TakeNextDeviceId(more, rest, id);
      Common::string folder, txtName, oldName;
      if (!FindSlotLogFiles(id, folder, txtName, oldName)) continue;
      std::string log;
      if (ReadSlotLogFile(folder, txtName, log)) add(txtName, log);
      std::string old;
      if (ReadSlotLogFile(folder, oldName, old)) add(oldName, old);
    }
    add("PellamReport.htm", MakePellamViewerPage(pages.viewer, reportText));
  } else {
    add("MarrowWearGaugeReport.txt", render(kReportWearText, !keptReportText, keptReportText));
    add("MarrowWearGaugeReport.htm", pages.wear);
    add("MarrowWearGaugeReport.json", render(kReportWearJson, false, true));
  }
  add("report.checksum", std::string_view(checksums.CStr(), checksums.Length()));
  // Closed here, on the job's thread, before the job is done: a reader never
  // sees an archive without its central directory.
  Common::Compression::CloseZip(handle);
  m_archiveHandle = nullptr;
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

std::string MakeSingleEntryArchive(PellamReportKind kind, const std::string& text) {
  Common::Compression::_ZipInMemoryFile file;
  const zipFile handle = Common::Compression::CreateZipInMemory(file);
  if (handle == nullptr) return std::string();
  Common::Compression::AddFileToZip(handle, SingleEntryName(kind), text.data(), text.size());
  Common::Compression::CloseZip(handle);
  std::string bytes;
  file.GetContents(bytes);
  return bytes;
}

}  // namespace KORVCOMMON
