#pragma once

// The bench of the dumpers that build their nodes by hand: a SCSI target
// that answers from a script (for replies the simulator does not produce)
// and the simulated devices they read (a storage system with host records
// and an access list, an enclosure processor, a controller and its drives),
// discovered by the engine's own tree.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/DeviceInterfaces.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace ScsiDumpTest {

typedef DiscoveryTest::DevicePtr DevicePtr;

// Answers every request with reply(request) cut to the request's length, or
// with CHECK CONDITION (illegal request) when refuse(request) says so.
// Records each CDB.
class ScriptedScsiDevice : public SCSIDevice {
 public:
  bool Send(ScsiRequest& request) override;
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }

  std::function<std::vector<uint8_t>(const ScsiRequest&)> reply;
  std::function<bool(const ScsiRequest&)> refuse;
  std::vector<std::vector<uint8_t>> cdbs;
};

// Bytes 2 to 9 of a 16-byte CDB as text (the access key it carries).
std::string KeyOf(const std::vector<uint8_t>& cdb);

// Loads the estate, enables the start-up operations (once) and discovers
// the whole tree.
void LoadAndDiscover(const nlohmann::json& estate);
// The first device of the type in the tree.
DevicePtr First(const char* type);

// An estate of one storage system reached over fibre, with the hosts given
// (scenario "hosts") and, when not null, the access state (scenario
// "access").
nlohmann::json StorageSystemEstate(const nlohmann::json& hosts, const nlohmann::json& access = nullptr);

// An estate of one local controller with one enclosure of the product and
// firmware, and a drive in its first bay.
nlohmann::json EnclosureEstate(const char* product, const char* firmware);

}  // namespace ScsiDumpTest
