#pragma once

#include "core/Device.h"

namespace Interface {
namespace StorageMod {

// The rescan policy of the start-up set-up and the web front end. From the
// root it finds the top level only: what the root discovers and the
// controllers of each storage system; nothing below an array controller (whose
// children are still expired, so they are dropped). Started below the root,
// every discovery runs.
class DefaultReenumeratePredicate : public Core::Device::ReenumeratePredicate {
 public:
  explicit DefaultReenumeratePredicate(const Common::shared_ptr<Core::Device>& start);

  bool ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                      const Common::string& operation) override;

 private:
  Common::shared_ptr<Core::Device> m_start;
};

}  // namespace StorageMod
}  // namespace Interface

// As its base, and no association operation runs.
class TopLevelReenumeratePredicate : public Interface::StorageMod::DefaultReenumeratePredicate {
 public:
  explicit TopLevelReenumeratePredicate(const Common::shared_ptr<Core::Device>& start);

  bool ShouldAssociate(const Common::shared_ptr<Core::Device>& device,
                       const Common::string& operation) override;
};
