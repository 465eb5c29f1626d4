#pragma once
// What a write on the root would do to the top-level devices below it. The
// root's writes set what the whole engine goes by: the discovery mask
// decides which controllers and storage systems are shown at all; the
// capability switches what their tasks offer and plan, the bus rescan type
// whether their writes rescan, the call cache how their commands are sent.
// The session arbitration refuses such a write while another session holds
// a device it reaches. Called under the engine lock.

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "discovery/DiscoveryMask.h"
#include "web/RequestItems.h"

namespace ZAVOWEBCORE {

class RootWriteReach {
 public:
  // Reaches nothing.
  RootWriteReach() = default;

  // For an action's items on the device: nothing unless the device is the
  // root of the tree and the items name an operation of it other than a
  // read. The discovery mask reaches the devices whose discovery the mask it
  // sets would change (read from the items as the operation reads its
  // arguments); any other such operation every device.
  static RootWriteReach Of(const Common::shared_ptr<Core::Device>& device, const RequestItems& items);

  bool ReachesAny() const { return m_kind != Kind::kNothing; }
  // Whether the write would hide or change the top-level device.
  bool Reaches(const Core::Device& topLevel) const;

 private:
  enum class Kind { kNothing, kEvery, kMask };
  Kind m_kind = Kind::kNothing;
  Discovery::DiscoveryMask m_mask;
};

}  // namespace ZAVOWEBCORE
