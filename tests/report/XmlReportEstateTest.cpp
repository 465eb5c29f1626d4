// The XML report of a whole estate whose device texts hold bytes that are not
// UTF-8 (a storage system's box name, a drive's model and serial number, a
// logical drive's label, a controller's name) or characters XML cannot carry,
// read by a real XML parser (python3's): the document is well-formed and the
// texts read back as Latin-1.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "registry/Startup.h"
#include "report/ReportGenerator.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

json XmlEstateHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return json{{"hex", hex}};
}

// Runs python3 over the file: parses it as XML and prints every attribute
// value that holds a character beyond ASCII, one per line, as JSON strings;
// or says why it failed.
std::string XmlEstateParse(const ZavoTest::TempDir& dir, const std::string& path) {
  const std::string script =
      "import json,sys,xml.etree.ElementTree as E\n"
      "seen=set()\n"
      "for e in E.parse(sys.argv[1]).iter():\n"
      "  seen.update(json.dumps(v) for v in e.attrib.values() if any(ord(c) > 127 for c in v))\n"
      "print('\\n'.join(sorted(seen)))\n";
  const std::string scriptPath = dir.Path() + "/parse.py";
  std::ofstream(scriptPath) << script;
  const std::string command = "python3 '" + scriptPath + "' '" + path + "' 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "python3 did not start";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return status == 0 ? out : "python3 failed: " + out;
}

TEST(XmlReportEstate, TextsThatAreNotUtf8GiveAWellFormedDocument) {
  json estate = DiscoveryTest::ControllerEstate(
      json::array({DiscoveryTest::ArrayOf(
          {0, 1}, json::array({{{"number", 0}, {"raid", "1"}, {"label", XmlEstateHex("Lager \xC4\xFF")}}}))}),
      4);
  json& controller = estate["controllers"][0];
  controller["hardwareName"] = XmlEstateHex("Halle \xB2\x01");
  // "\xFC" "f": a hex escape runs on over the letters that follow it.
  const std::string pruefstand =
      "Pr\xFC"
      "fstand";
  controller["physicalDrives"][1]["model"] = XmlEstateHex(pruefstand + " \xEF\xBF\xBE");
  controller["physicalDrives"][2]["serialNumber"] = XmlEstateHex("Kiste\x93\xEF\xBF\xBF");
  estate["fibreAdapters"] =
      json::array({{{"nodeWwn", "2000001B32A0B0C1"},
                    {"portWwn", "2100001B32A0B0C1"},
                    {"pci", {{"domain", 0}, {"bus", 9}, {"device", 0}, {"function", 0}}}}});
  estate["storageSystems"] = json::array(
      {{{"productId", "KESTREL 2000    "},
        {"chassisSerialNumber", "XML-CHASSIS"},
        {"controllers", json::array({{{"serialNumber", "XML-REMOTE"},
                                      {"hardwareName", XmlEstateHex(pruefstand + " \xEF\xBF\xBF")},
                                      {"paths", json::array({{{"host", "fibre:0"}}})}}})}}});
  DiscoveryTest::Load(estate);
  EnableStartupOperations(false);

  KORVCOMMON::CPellamGen generator("ZAVO Version", "9.9.9");
  const Common::string report = generator.Generate(KORVCOMMON::kReportXml, nullptr, false, Common::string());
  ZavoTest::TempDir dir;
  const std::string path = dir.Path() + "/PellamReport.xml";
  std::ofstream(path, std::ios::binary).write(report.CStr(), static_cast<std::streamsize>(report.Length()));

  // The box name reaches the storage system's name as it is: its Latin-1
  // byte as its character, U+FFFF as U+FFFD. (The report cuts the other
  // texts at their first byte beyond ASCII.)
  EXPECT_EQ(XmlEstateParse(dir, path), "\"Kestrel Storage System in Pr\\u00fcfstand \\ufffd\"\n");
}

}  // namespace
