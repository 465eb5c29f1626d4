/*
 * Loads a one-controller estate, has the engine discover it, and gives the transformation tests
 * short ways to find devices, perform operations and describe results. LoadAndDiscover comes
 * first; after that, controllers and drives are found by serial or unique id with a fresh search
 * from the tree's root. PerformWith does not refresh the tree, so Reenumerate must run before a
 * test reads what an operation changed. Missing devices and attributes are turned into null
 * pointers, empty text or zero, which lets the lookups be chained.
 */
#include "tests/operations/transform/support/TransformBench.h"

#include <gtest/gtest.h>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "selksim/Control.h"

namespace TransformTest {

nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount,
                      uint64_t blocks) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", serial, 3);
  nlohmann::json drives = nlohmann::json::array();
  for (unsigned i = 0; i < driveCount; ++i) {
    drives.push_back({{"number", i}, {"blocks", blocks}, {"port", "1I"}, {"box", 1}, {"bay", i + 1}});
  }
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  return DiscoveryTest::OneControllerEstate(controller);
}

void LoadAndDiscover(const nlohmann::json& estate) {
  // The estate has to be in the simulator before the rescan in Reenumerate, or the tree would be
  // built without it.
  DiscoveryTest::Load(estate);
  EnableStartupOperations(false);
  Reenumerate();
}

void Reenumerate() {
  GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
}

DevicePtr Find(const std::string& uniqueId) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

DevicePtr Controller(const std::string& serial) { return Find("AC:" + serial); }

SELK_HANDLE ControllerHandle(const std::string& serial) {
  const DevicePtr controller = Controller(serial);
  Schema::ArrayController* c = dynamic_cast<Schema::ArrayController*>(controller.Get());
  // The qualified name calls that base class's GetHandle directly, without virtual dispatch.
  return c != nullptr ? c->ConcreteBMICDevice::GetHandle() : nullptr;
}

std::vector<DevicePtr> Arrays(const std::string& serial) {
  std::vector<DevicePtr> out;
  Core::DeviceList arrays = FindArrays(Controller(serial));
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) out.push_back(*it);
  return out;
}

std::vector<DevicePtr> LogicalDrives(const DevicePtr& device) {
  std::vector<DevicePtr> out;
  Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) out.push_back(*it);
  return out;
}

DevicePtr LogicalDrive(const std::string& serial, unsigned number) {
  for (const DevicePtr& drive : LogicalDrives(Controller(serial))) {
    // The number is compared as decimal text. A drive without the attribute reads as empty and so
    // cannot match.
    if (Text(drive, "ATTR_NAME_DRIVE_NUMBER") == std::to_string(number)) return drive;
  }
  return DevicePtr();
}

std::string Text(const DevicePtr& device, const char* name) {
  if (device.Get() == nullptr || !device->HasAttribute(name)) return "";
  return device->GetValueString(name).CStr();
}

uint64_t Number(const DevicePtr& device, const char* name) {
  const std::string text = Text(device, name);
  // Zero stands both for a missing attribute and for a real zero. std::stoull reads the leading
  // digits and ignores what follows, so "128 KB" would give 128; text that does not start with a
  // number throws and ends the test.
  return text.empty() ? 0 : std::stoull(text);
}

std::vector<unsigned> DataDrives(const DevicePtr& array) {
  std::vector<unsigned> out;
  Schema::Array* a = dynamic_cast<Schema::Array*>(array.Get());
  if (a == nullptr) return out;
  // MapMembers yields a set, so the numbers come out ascending and without duplicates, whatever
  // order the array was described in: drives given as 3, 0, 1 read back as 0, 1, 3.
  for (unsigned d : DiscoveryTest::MapMembers(a->GetDataDriveMap())) out.push_back(d);
  return out;
}

Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation) {
  // The null check comes first, so the result of a failed Find can be passed straight in.
  // UnavailableReason and PerformWith both depend on this.
  if (device.Get() == nullptr || !device->HasOperation(operation)) {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  return device->GetOperation(operation);
}

std::string UnavailableReason(const DevicePtr& device, const char* operation) {
  const Common::shared_ptr<Core::DeviceOperation> offered = Offered(device, operation);
  // A distinct text is needed here because an empty one means that the operation is available. For
  // an offered operation the filter is applied to the device at the time of the call, so the
  // answer follows its present state.
  if (offered.Get() == nullptr) return "(not offered)";
  Core::FilterReturn result = offered->Filter()->Apply(device);
  if (result.IsAvailable()) return "";
  return result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

Core::OperationReturn PerformWith(const DevicePtr& device, const char* operation,
                                  const Arguments& arguments) {
  const Common::shared_ptr<Core::DeviceOperation> offered = Offered(device, operation);
  if (offered.Get() == nullptr) {
    // The failure is recorded without leaving the test, and the returned status lets the caller's
    // own checks run on.
    ADD_FAILURE() << operation << " is not offered";
    return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
  }
  // The arguments go onto the operation object just obtained, in the order given, and that same
  // object must be the one performed.
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*offered, name.c_str(), value);
  return device->Perform(offered);
}

std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.GetValueString(name).CStr();
}

std::string Describe(const Core::OperationReturn& result) {
  std::string text;
  for (Core::AttributeMap::const_iterator it = result.AttributesBegin(); it != result.AttributesEnd(); ++it) {
    text += std::string(it->first.CStr()) + "=" + it->second.ToString().CStr() + " ";
  }
  // The refusal is read when Describe runs, not when the result was made, so call it before
  // sending further commands to the simulator.
  return text + "(simulator: " + SelkSim::Control::LastRefusal() + ")";
}

bool PauseBackground(const std::string& serial) {
  Schema::ArrayController* c = dynamic_cast<Schema::ArrayController*>(Controller(serial).Get());
  NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(1, 0);
  // The null test comes first, so without a controller nothing is sent. False therefore means
  // either no controller or a failed command; ResumeBackground answers in the same way.
  return c != nullptr && pause.Perform(*c);
}

bool ResumeBackground(const std::string& serial) {
  Schema::ArrayController* c = dynamic_cast<Schema::ArrayController*>(Controller(serial).Get());
  NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(0, 0);
  return c != nullptr && resume.Perform(*c);
}

}  // namespace TransformTest
