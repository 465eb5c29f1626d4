#pragma once

#include "common/SharedPtr.h"

namespace Core {

class Device;

// Gives the one root of the device tree. Every factory answers the same root:
// made on the first call, held by the running engine (core/EngineState.h)
// for its life, and refreshed once when made.
class DeviceFactory {
 public:
  // Makes a new root object. The device classes install the maker of
  // their root class at start-up.
  typedef Device* (*RootMaker)();

  virtual Common::shared_ptr<Device> GetRootDevice();
  virtual ~DeviceFactory();

  // Installs the maker of the root; until a maker is installed
  // GetRootDevice answers an empty pointer.
  static void SetRootMaker(RootMaker maker);
};

}  // namespace Core
