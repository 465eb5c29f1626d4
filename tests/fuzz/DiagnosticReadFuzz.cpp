// Fuzz target: the diagnostic reads of a device of the simulated default
// estate, with the device's replies taken from the input. The first byte
// chooses the device; the rest is a stream that fills the data of each
// command the reads send, in order, until it runs out (later commands keep
// the simulator's reply). The device's diagnostic tree (the interpreting
// dumpers, identify interpretation, expansion and erase reads, logical-drive
// configuration and status, SCSI pages, connection names), its SSD cache
// statistics and its drives' configuration data are read, and the tree is
// walked into a report section and rendered as XML, HTML and text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Any.h"
#include "common/Stream.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "diagnostics/ReadConfigurationData.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ReadSSDCacheStats.h"
#include "diagnostics/StructureDictionary.h"
#include "diagnostics/TypeProxy.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "report/ReportGenerator.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "schema/StorageSystem.h"
#include "selk/CacheSwitches.h"
#include "selk/Library.h"

namespace {

// The simulated library, with the data of each data-in command replaced by
// the next bytes of the input while it lasts.
class ReplyingLibrary : public Selk::Library {
 public:
  explicit ReplyingLibrary(Selk::Library& real) : m_real(real) {}
  void Feed(const uint8_t* data, size_t size) {
    m_data = data;
    m_left = size;
  }

  uint32_t InitStatus() override { return m_real.InitStatus(); }
  uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                      void* reserved2) override {
    return m_real.OpenObject(parent, kind, handle, reserved, reserved2);
  }
  uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void* reserved1,
                      void* reserved2) override {
    return m_real.EnumObject(parent, kind, index, child, reserved1, reserved2);
  }
  uint32_t CloseObject(SELK_HANDLE handle) override { return m_real.CloseObject(handle); }
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override {
    return m_real.GetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  uint32_t SetObjectInfo(SELK_HANDLE, uint32_t, uint32_t, void*, uint32_t*) override {
    return 0;  // the estate is read, never changed
  }
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override {
    const bool in = direction == SELK_DIRECTION_IN || direction == SELK_DIRECTION_CONTROLLER_IN;
    if (!in) return 0;  // writes never reach the estate
    const uint32_t status =
        m_real.ControlObject(handle, code, direction, block, length, reserved1, reserved2);
    void* data = nullptr;
    uint32_t size = 0;
    if (code == SELK_CONTROL_BMIC) {
      data = static_cast<SelkBmicBlock*>(block)->data;
      size = static_cast<SelkBmicBlock*>(block)->dataLength;
    } else if (code == SELK_CONTROL_SCSI) {
      data = static_cast<SelkScsiBlock*>(block)->data;
      size = static_cast<SelkScsiBlock*>(block)->dataLength;
    } else if (code == SELK_CONTROL_PASS_THROUGH) {
      data = static_cast<SelkPassThroughBlock*>(block)->data;
      size = static_cast<SelkPassThroughBlock*>(block)->dataLength;
    }
    if (data != nullptr && m_left != 0) {
      const size_t used = size < m_left ? size : m_left;
      std::memcpy(data, m_data, used);
      m_data += used;
      m_left -= used;
    }
    return status;
  }
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) override {
    return m_real.Option(option, value, set);
  }
  uint32_t GetVersion(char* buffer, uint32_t size) override { return m_real.GetVersion(buffer, size); }
  uint32_t SupportsEVs() override { return m_real.SupportsEVs(); }

 private:
  Selk::Library& m_real;
  const uint8_t* m_data = nullptr;
  size_t m_left = 0;
};

typedef Common::shared_ptr<Core::Device> DevicePtr;

std::vector<DevicePtr>& Devices() {
  static std::vector<DevicePtr> devices;
  return devices;
}

ReplyingLibrary* g_library = nullptr;

void Start() {
  ::unsetenv("SELKSIM_SCENARIO");
  ::unsetenv("SELKSIM_STATE");
  EnableStartupOperations(false);
  InitializeStructureDictionary(false);
  RegisterTypeProxies();
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  Core::DeviceFinder finder(root);
  Core::DeviceList all;
  finder.Find(all, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = all.Begin(); it != all.End(); ++it) {
    if (it->Get() != root.Get()) Devices().push_back(*it);
  }
  // Every command reaches the library, so no reply outlives its input.
  CacheModuleSwitches off = {1, 0, 0, 0};
  SetCacheModuleSwitches(&off);
  g_library = new ReplyingLibrary(Selk::ImportedLibrary());
  Selk::InstallLibrary(g_library);
}

void Render(const Common::shared_ptr<KORVCOMMON::Property>& section) {
  for (KORVCOMMON::PellamReportKind kind :
       {KORVCOMMON::kReportXml, KORVCOMMON::kReportHtml, KORVCOMMON::kReportText}) {
    Common::OutputStreamToBuffer out;
    section->Write(out, kind, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    Start();
  }
  if (size < 1 || Devices().empty()) return 0;
  Core::EngineLock lock;
  const DevicePtr device = Devices()[data[0] % Devices().size()];

  g_library->Feed(data + 1, size - 1);
  if (device->HasOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO")) {
    const Core::OperationReturn result =
        device->Perform(device->GetOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"));
    const Core::AttributeValue value = result.GetValue("ATTR_NAME_DIAGNOSTIC_DATA");
    const Common::shared_ptr<Core::AttributeComposite>* found =
        Common::AnyCast<Common::shared_ptr<Core::AttributeComposite>>(value.Box());
    const Common::shared_ptr<Core::AttributeComposite> root =
        found != nullptr ? *found : Common::shared_ptr<Core::AttributeComposite>();
    if (root.Get() != nullptr) {
      KORVCOMMON::CPellamGen generator(Common::string("ZAVO Version"), Common::string("0"));
      generator.currentDevice = device;
      const KORVCOMMON::CPellamGen::PropertyPtr section = generator.MakeNodeProperty(root, true);
      for (auto it = root->AttributesBegin(); it != root->AttributesEnd(); ++it)
        generator.WalkNode(*it, section);
      Render(section);
    }
  }

  g_library->Feed(data + 1, size - 1);
  if (auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get())) {
    Operations::ReadSSDCacheStats statistics;
    statistics.Visit(*drive);
  } else if (auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get())) {
    Operations::ReadConfigurationData configuration;
    configuration.Visit(*controller);
  } else if (auto* system = dynamic_cast<Schema::StorageSystem*>(device.Get())) {
    Operations::ReadConfigurationData configuration;
    configuration.Visit(*system);
  }
  g_library->Feed(nullptr, 0);
  return 0;
}
