#pragma once

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// A controller of another family in the server, reached only through the
// library. Its id stands alone: "NONTSC:" and its identity key.
class NonTessarController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      NonTessarController>,
      public ConcreteSelkDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<NonTessarController>,
      public Common::LocalStaticAllocator<NonTessarController, 3, 8> {
 public:
  NonTessarController(SELK_HANDLE handle, const Common::string& key);
  NonTessarController(const NonTessarController& other);
  ~NonTessarController() override;

  // Another such controller with the same key.
  bool IsSameDevice(const Core::Device& other) const override;
  // Found again, its attributes are those found, in place of the ones it
  // had; key, transports and private attributes stay.
  FoundAgain AttributesFoundAgain() const override { return FoundAgain::kReplaceAttributes; }
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_key;
};

// A drive behind another family's controller: "NONTSPD:" and its identity
// key, empty until discovery has read one.
class NonTessarPhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      NonTessarPhysicalDrive>,
      public ConcreteSCSIDevice,
      public ConcreteSelkDevice,
      public DeviceOperationRegistry<NonTessarPhysicalDrive>,
      public Common::LocalStaticAllocator<NonTessarPhysicalDrive, 129, 8> {
 public:
  explicit NonTessarPhysicalDrive(SELK_HANDLE handle);
  NonTessarPhysicalDrive(const NonTessarPhysicalDrive& other);
  ~NonTessarPhysicalDrive() override;

  void SetIdentityKey(const Common::string& key) { m_key = key; }

  bool IsSameDevice(const Core::Device& other) const override;
  // Found again, its attributes and private attributes are those found, in
  // place of the ones it had; key and transports stay.
  FoundAgain AttributesFoundAgain() const override { return FoundAgain::kReplaceAll; }
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_key;
};

}  // namespace Schema
