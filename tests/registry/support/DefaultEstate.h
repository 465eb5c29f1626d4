#pragma once

// The bundled default estate for the tests that read the whole tree the
// engine discovers at start-up.

#include <string>

#include "common/SharedPtr.h"
#include "core/Device.h"

namespace RegistryTest {

// The bundled default estate (SELKSIM_SCENARIO and a state file would replace
// it), loaded once per process with the start-up operations off; every call
// re-enumerates the tree down to every drive (the start-up rescan stops at the
// top-level devices) and answers its root.
Common::shared_ptr<Core::Device> DefaultEstateRoot();

// The device below `root` with the unique id, or null.
Common::shared_ptr<Core::Device> FindById(const Common::shared_ptr<Core::Device>& root,
                                          const std::string& uniqueId);

}  // namespace RegistryTest
