#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// The root of the device tree. It owns itself through its self handle: every
// shared pointer GetSelf hands out counts in one cell, so the object lives
// while any of them does and is deleted with the last one. The device factory
// keeps the first for the life of the process.
class DezOraz
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, DezOraz>,
      public DeviceOperationRegistry<DezOraz>,
      public Common::LocalStaticAllocator<DezOraz, 1, 8> {
 public:
  // Takes the next value of the process-wide root counter for its id
  // ("MR:" and the value) and sets the type, the id and the framework version.
  DezOraz();
  // The same id, type and version; the counter is not touched; a handle of
  // its own.
  DezOraz(const DezOraz& other);
  ~DezOraz() override;

  // Another root with the same id text.
  bool IsSameDevice(const Core::Device& other) const override;
  // A shared pointer counting in the self handle's cell.
  Common::shared_ptr<Core::Device> GetSelf() override;
  // A copy owned through its own self handle.
  Common::shared_ptr<Core::Device> Clone() const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

  // Makes the device factory build this class as the root. Called once at
  // start-up, before the first GetRootDevice.
  static void InstallAsRoot();

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_uniqueId;
  // The self handle's count cell: made by the first GetSelf, freed with the
  // last pointer made from it.
  int32_t* m_selfCount;
};

}  // namespace Schema
