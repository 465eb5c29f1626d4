#pragma once

// Device lookups, argument-error reporting, the capability-mask switches and
// the device-ordering predicates that the device classes and every operation
// subsystem share. Each lookup walks the tree afresh under the callers' locks
// (the host serialises requests), except the counts, which a pass keeps; the
// switches are flags of the running engine (core/EngineState.h) without a
// lock, changed only on the request thread.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeValue.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

// The device that owns the controller interface for the given one: the
// nearest storage system at or above it; failing that, the nearest array
// controller; failing that, the nearest host bus adapter. Empty when there is
// none, for an empty argument, and for a device that is no longer present.
Common::shared_ptr<Core::Device> FindControllingDevice(Common::shared_ptr<Core::Device> device);
// The same device, without a lock or a reference: valid while the caller
// holds the engine lock and the tree keeps its shape. Null for null.
Core::Device* ControllingDeviceOf(Core::Device* device);

// The array controller of the device: the device itself when it is one; else
// the controlling device when that is one; else the first array controller in
// the controlling device's subtree. Empty when there is none.
Common::shared_ptr<Core::Device> FindArrayController(Common::shared_ptr<Core::Device> device);

// Every present device at or below the device whose attribute has the wanted
// text, in walk order (each device before its children). Empty argument: empty
// list.
Core::DeviceList FindDescendants(Common::shared_ptr<Core::Device> device, const Core::Attribute& wanted);
Core::DeviceList FindArrays(Common::shared_ptr<Core::Device> device);
Core::DeviceList FindLogicalDrives(Common::shared_ptr<Core::Device> device);
// The sizes of those two lists, without making them: every array of a
// controller asks for its controller's counts, so while a pass keeps its
// memos (core/PassMemo.h) they are counted once per device until any device
// changes.
size_t CountArrays(const Common::shared_ptr<Core::Device>& device);
size_t CountLogicalDrives(const Common::shared_ptr<Core::Device>& device);

// Writes "ATTR_NAME_STATUS" = status, then "ATTR_NAME_ARGUMENT_NAME" = the
// argument's name, each replacing an attribute of that name; other attributes
// stay. An empty text is not written.
void SetArgumentStatus(const Common::string& status, const Common::string& argumentName,
                       Core::OperationReturn& result);

// The capability-mask switches, all false when an engine starts.
bool GetCapabilityMaskLDAlignment();
bool GetCapabilityMaskExperimental();
bool GetCapabilityMaskZavo();
bool GetCapabilityMaskQuenbyDebug();
bool GetCapabilityMaskOffline();
bool GetCapabilityMaskGenericController();
bool GetCapabilityMaskTollardDebug();

// Applies one argument of the capability-mask operation: name is a switch's
// argument key ("ATTR_NAME_CAPABILITY_MASK_..."), value that key with
// "ATTR_VALUE_" for "ATTR_NAME_" and "_ENABLE" or "_DISABLE" appended. The
// experimental switch sets the LD-alignment switch along with it. Any other
// name or value changes nothing and answers false.
bool SetCapabilityMaskSwitch(const Common::string& name, const Common::string& value);

// The switches as a run of SetCapabilityMaskSwitch calls would leave them,
// worked out on a copy of the switches as they stand: nothing is set until
// Apply.
class CapabilityMaskAfter {
 public:
  CapabilityMaskAfter();
  // As SetCapabilityMaskSwitch(name, value), on the copy.
  bool Set(const Common::string& name, const Common::string& value);
  // Whether the switch of that argument key would then stand otherwise
  // than it does; false for a name that is no switch's.
  bool Turns(const Common::string& name) const;
  // Sets each switch that the copy turns to its value there; false, with
  // nothing set, where the running write withholds its changes (a preview).
  bool Apply() const;

 private:
  bool m_on[7];
};

// Orders devices by the named attribute read as an unsigned 64-bit decimal
// number: with flag 0 a device may stay before its neighbour when its number
// is smaller (ascending), with any other flag when it is greater (descending).
// Meant for Common::Sort, which exchanges equal neighbours.
struct DeviceAttributeLess {
  DeviceAttributeLess(const Common::string& name, int32_t flag);
  bool operator()(const Common::shared_ptr<Core::Device>& a, const Common::shared_ptr<Core::Device>& b) const;

  Common::string name;
  int32_t flag;
};

// The same on the attribute texts compared byte-wise.
struct DeviceAttributeTextLess {
  DeviceAttributeTextLess(const Common::string& name, int32_t flag);
  bool operator()(const Common::shared_ptr<Core::Device>& a, const Common::shared_ptr<Core::Device>& b) const;

  Common::string name;
  int32_t flag;
};
