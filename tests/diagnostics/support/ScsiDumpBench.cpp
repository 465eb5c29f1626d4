/*
 * Gives dump tests two sources of SCSI data: a device that answers through callbacks, and
 * simulated estates described in JSON. For the latter a test builds an estate, hands it to
 * LoadAndDiscover and then fetches devices with First. The device tree is global, so loading one
 * estate discards the devices of the previous one.
 */
#include "tests/diagnostics/support/ScsiDumpBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"

using nlohmann::json;

namespace ScsiDumpTest {

bool ScriptedScsiDevice::Send(ScsiRequest& request) {
  // Takes 16 bytes whatever the command's length, and does so before the refusal check, so refused
  // commands are listed too.
  cdbs.emplace_back(request.cdb, request.cdb + 16);
  if (refuse && refuse(request)) {
    request.scsiStatus = 2;
    request.senseKey = 5;
    request.asc = 0x24;
    // A refusal still returns true: the request was delivered, and the failure is reported only
    // through the status and sense fields.
    return true;
  }
  request.scsiStatus = 0;
  if (request.data != nullptr && request.length != 0) {
    std::memset(request.data, 0, request.length);
    // With no reply callback set, the request succeeds with the zeros written above.
    if (reply) {
      const std::vector<uint8_t> bytes = reply(request);
      std::memcpy(request.data, bytes.data(), std::min<size_t>(bytes.size(), request.length));
    }
  }
  return true;
}

std::string KeyOf(const std::vector<uint8_t>& cdb) {
  // Always 8 characters, zero bytes included. The CDB must hold at least 10 bytes, which the
  // recorded ones do.
  return std::string(reinterpret_cast<const char*>(cdb.data() + 2), 8);
}

void LoadAndDiscover(const json& estate) {
  // The boxes of the estate before go first, so that no device keeps a
  // handle of the old estate.
  DiscoveryTest::Load(json::object());
  EnableStartupOperations(false);
  Core::Device::ReenumeratePredicate everything;
  GetDeviceTreeRoot();
  RescanDeviceTree(false, everything);
  DiscoveryTest::Load(estate);
  RescanDeviceTree(false, everything);
}

DevicePtr First(const char* type) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

json StorageSystemEstate(const json& hosts, const json& access) {
  json controller = {{"serialNumber", "SS-DIAG"},
                     {"paths", json::array({{{"host", "fibre:0"}, {"port", 0}}})}};
  json drives = json::array();
  for (unsigned i = 0; i < 2; ++i) drives.push_back({{"number", i}, {"blocks", 100000000}, {"bay", i + 1}});
  // The trailing blank brings the product id to 16 characters, the width of that field in SCSI
  // inquiry data.
  json system = {{"productId", "TALLIS SAS 6000 "},
                 {"chassisSerialNumber", "CHASSIS-D"},
                 {"physicalDrives", drives},
                 {"hosts", hosts},
                 {"controllers", json::array({controller})}};
  // A null access leaves the key out of the estate instead of storing a JSON null under it.
  if (!access.is_null()) system["access"] = access;
  return {
      {"storageSystems", json::array({system})},
      {"fibreAdapters", json::array({{{"nodeWwn", "20000090FA0A0B01"}, {"portWwn", "10000090FA0A0B01"}}})}};
}

json EnclosureEstate(const char* product, const char* firmware) {
  json controller = DiscoveryTest::Controller("PENRITH", "SEPDIAG-1", 3);
  // Port "1I" and box 1 match the enclosure below, which puts the drive in the first of its 12
  // bays.
  controller["physicalDrives"] = json::array({{{"number", 0}, {"port", "1I"}, {"box", 1}, {"bay", 1}}});
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 12},
                                           {"vendor", "VELKA"},
                                           {"product", product},
                                           {"firmware", firmware},
                                           {"serialNumber", "ENC-D"}}});
  return DiscoveryTest::OneControllerEstate(controller);
}

}  // namespace ScsiDumpTest
