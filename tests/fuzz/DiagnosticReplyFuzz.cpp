// Fuzz target: controller replies as the diagnostics read them. The first
// bytes choose a structure and the controller's drive limits; the rest is
// the reply, dumped through the dictionary (however short), read through
// every diagnostic drive map and array, and answered to the logged-in read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diagnostics/DiagnosticDriveMaps.h"
#include "diagnostics/LoggedInDevices.h"
#include "diagnostics/SamplePMSData.h"
#include "diagnostics/SerialOutputText.h"
#include "diagnostics/StructureDictionary.h"
#include "diagnostics/StructureDump.h"
#include "diagnostics/TypeProxy.h"
#include "tables/StructureRows.h"

namespace {

// A controller whose drive limits come from the input and whose replies are
// the input's bytes.
class Controller : public BMICDevice {
 public:
  // The reply is referenced, not copied, so the input buffer must outlive the controller.
  Controller(uint16_t logical, uint16_t physical, const uint8_t* reply, size_t size)
      : m_logical(logical), m_physical(physical), m_reply(reply), m_size(size) {}
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return m_logical; }
  uint16_t GetMaxPhysicalDrives() override { return m_physical; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
  // Every request succeeds and is answered from the start of the same reply. A 10-byte reply to a
  // 64-byte request fills the first 10 bytes and leaves the rest as the caller had them.
  bool Send(BmicRequest& request) override {
    std::memcpy(request.data, m_reply, m_size < request.length ? m_size : request.length);
    return true;
  }

 private:
  uint16_t m_logical;
  uint16_t m_physical;
  const uint8_t* m_reply;
  size_t m_size;
};

template <class S>
Common::copy_ptr<S> Block(const uint8_t* data, size_t size) {
  // Rounds up to whole structures and adds one: 10 bytes of an 8-byte structure give 3 elements,
  // and an empty reply still gives one.
  const size_t elements = (size + sizeof(S) - 1) / sizeof(S) + 1;
  S* block = new S[elements]();
  std::memcpy(static_cast<void*>(block), data, size);
  // The pointer is given the reply's size, not the larger allocated one, so its length tells how
  // much was received.
  return Common::copy_ptr<S>(block, size);
}

// The map itself sets the range of the loop. The answers are discarded, since the reads are what
// is being exercised.
template <class Map, class Pointer>
void ReadAll(BMICDevice& controller, const Pointer& block) {
  Map map(controller, block);
  for (size_t i = 0; i < map.BitCount(); ++i) {
    (void)map.Test(i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    InitializeStructureDictionary(false);
    RegisterTypeProxies();
  }
  // One byte for the structure and two for each drive limit; exactly 5 bytes leave an empty reply,
  // which is still run.
  if (size < 5) return 0;
  const char* structure = StructureRows::kStructureRows[data[0] % StructureRows::kStructureRowCount].name;
  // Low byte first, reduced to 0 to 1024: bytes 01 04 make 1025, which wraps to 0. The physical
  // limit is reduced to 0 to 4096 in the same way.
  const uint16_t logical = uint16_t(data[1] | (data[2] << 8)) % 1025;
  const uint16_t physical = uint16_t(data[3] | (data[4] << 8)) % 4097;
  const uint8_t* reply = data + 5;
  const size_t length = size - 5;

  Common::shared_ptr<Core::AttributeComposite> node(new Core::AttributeComposite());
  DumpStructure(structure, reply, length, node);
  // Searches the node the dump has just filled, so it has to follow the dump.
  FindMemberByName(node, "dwTotalStructureLength");

  Controller controller(logical, physical, reply, length);
  const BusParametersBlock bus = Block<_SENSE_BUS_PARAMETERS>(reply, length);
  ReadAll<InstalledDriveMap>(controller, bus);
  ReadAll<BusDriveMap>(controller, bus);
  ReadAll<CacheDisabledDriveMap>(controller, Block<_CACHE_CONFIG_STATUS>(reply, length));
  ReadAll<ThresholdViolationFlagsArray>(controller, Block<SenseMNPViolationsTrait::Structure>(reply, length));
  const SurfaceStatusBlock surface = Block<SenseSurfaceStatusTrait::Structure>(reply, length);
  ReadAll<SurfaceAnalysisStatusArray>(controller, surface);
  ReadAll<SurfaceAnalysisPassTimeArray>(controller, surface);
  ReadAll<SurfaceAnalysisPassCountArray>(controller, surface);
  ReadAll<ControllerResetsArray>(controller, surface);
  ReadAll<BlocksReassignedArray>(controller, surface);
  ReadAll<InconsistentBlockArray>(controller, surface);
  ReadAll<CurrentBlockArray>(controller, surface);
  // The drive asked for stays 127 however short the reply is, so small replies are asked about a
  // high drive number.
  if (length >= 4) {
    const DriveBitMap bits(reply, length);
    (void)bits.Test(127);
  }

  GetLoggedInDevices loggedIn(data[0] & 1);
  // The controller repeats the same bytes for every request, so a retry would bring nothing new.
  loggedIn.SetRetryLimit(0);
  loggedIn.Perform(controller);

  // A performance sample: its records wherever the reply's version and
  // offsets put them.
  SamplePMSData sample(SamplePMSData::kBaseOptions | (data[0] & 0x4 ? SamplePMSData::kRawCounts : 0));
  sample.SetRetryLimit(0);
  if (sample.Perform(controller)) {
    for (uint32_t i = 0; i < logical; ++i) {
      const uint8_t* record = sample.GetVolumeData(uint16_t(i));
      // Reading a record's last byte touches the far end of the range the sample reports: byte 15
      // of a 16-byte record. The size check keeps a size of 0 from wrapping when 1 is subtracted.
      if (record != nullptr && sample.GetVolumeDataSize() != 0) (void)record[sample.GetVolumeDataSize() - 1];
    }
    for (uint32_t i = 0; i < physical; ++i) {
      const uint8_t* record = sample.GetPhysicalData(uint16_t(i));
      if (record != nullptr && sample.GetPhysicalDataSize() != 0)
        (void)record[sample.GetPhysicalDataSize() - 1];
    }
  }

  // A serial output buffer as received.
  Common::string text;
  // The reply goes in directly, not through the controller, so its exact length is passed, 0
  // included.
  UnrollSerialOutput(reply, uint32_t(length), text);
  return 0;
}
