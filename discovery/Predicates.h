#pragma once

// The re-enumerate predicates with which the engine re-enumerates after a
// change, so that a change costs only the discovery it needs. Stateless:
// build one on the stack for one call.

#include "core/Device.h"

// Everything, except SEP and expander discovery on array controllers,
// expander discovery on enclosures, and mirror- or parity-group discovery on
// logical drives whose RAID level cannot have them. The SEPs and expanders
// not looked for stay as they were. Write operations are listed when the
// lists are next read.
class ApplicationReenumeratePredicate : public Core::Device::ReenumeratePredicate {
 public:
  bool ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                      const Common::string& operation) override;
  bool ShouldSkipWriteOperations() override;
  bool ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                         const Common::shared_ptr<Core::Device>& child) override;
};

// The logical configuration below a controller or storage system: arrays and
// initiators are rediscovered (those not found again go, unless their
// discovery failed), arrays and logical drives read and descended into;
// nothing else is read or listed, so the drives keep the roles they were last
// read with.
class LogicalReenumeratePredicate2 : public ApplicationReenumeratePredicate {
 public:
  bool ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                      const Common::string& operation) override;
  bool ShouldRead(const Common::shared_ptr<Core::Device>& device, const Common::string& operation) override;
  bool ShouldDescend(const Common::shared_ptr<Core::Device>& device) override;
  bool ShouldListWriteOperation(const Common::shared_ptr<Core::Device>& device,
                                const Common::string& operation) override;
  bool ShouldExpireChildren(const Common::shared_ptr<Core::Device>& device) override;
  bool ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                         const Common::shared_ptr<Core::Device>& child) override;
  bool ShouldKeepChild(const Common::shared_ptr<Core::Device>& device,
                       const Common::shared_ptr<Core::Device>& child,
                       const std::vector<Common::string>& failed) override;
};

// As LogicalReenumeratePredicate2 without the RAID rule; every visited device
// is read and the write operations are listed at the end.
class LogicalReenumeratePredicate : public Core::Device::ReenumeratePredicate {
 public:
  bool ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                      const Common::string& operation) override;
  bool ShouldDescend(const Common::shared_ptr<Core::Device>& device) override;
  bool ShouldListWriteOperation(const Common::shared_ptr<Core::Device>& device,
                                const Common::string& operation) override;
  bool ShouldExpireChildren(const Common::shared_ptr<Core::Device>& device) override;
  bool ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                         const Common::shared_ptr<Core::Device>& child) override;
  bool ShouldKeepChild(const Common::shared_ptr<Core::Device>& device,
                       const Common::shared_ptr<Core::Device>& child,
                       const std::vector<Common::string>& failed) override;
};
