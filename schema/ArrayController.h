#pragma once

#include <cstdint>
#include <vector>

#include "commands/ControllerStructures.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/ArrayIds.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// One RAID controller: local (under the root) or of a storage system. Its own
// transports talk to the controller; the devices below forward to it. Its
// children are kept with the arrays last, each group in the order added.
class ArrayController : public Common::CloneableInherit<Core::DeviceComposite,
                                                        Common::shared_ptr<Core::Device>, ArrayController>,
                        public ConcreteBMICDevice,
                        public ConcreteSCSIDevice,
                        public DeviceOperationRegistry<ArrayController>,
                        public ArrayIdSource,
                        public Common::LocalStaticAllocator<ArrayController, 3, 8> {
 public:
  // Both transports over the handle; RAID 5 supported, every other feature
  // flag clear until SetFeatureFlags.
  ArrayController(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives,
                  const Common::string& key);
  ArrayController(const ArrayController& other);
  ~ArrayController() override;

  // Sets the seven feature flags from the controller's identify block.
  void SetFeatureFlags(const _IDENTIFY_CONTROLLER& identify);

  bool SupportsRaid5() const { return m_supportsRaid5; }
  bool SupportsTripleMirror() const { return m_supportsTripleMirror; }
  bool SupportsExtendedDriveMap() const { return m_supportsExtendedDriveMap; }
  bool SupportsLargeLogicalDrives() const { return m_supportsLargeLogicalDrives; }
  bool SupportsSasFeatures() const { return m_supportsSasFeatures; }
  bool IsSmallDriveMapController() const { return m_isSmallDriveMapController; }
  bool SupportsMirrorDrivePairInfo() const { return m_supportsMirrorDrivePairInfo; }

  // "ATTR_NAME_STATUS" = "ATTR_VALUE_STATUS_NOT_OK" and
  // "ATTR_NAME_CONTROLLER_STATE" = the state text.
  void SetFailedState(const Common::string& state);

  // Another controller with the same key text.
  bool IsSameDevice(const Core::Device& other) const override;
  // Empties the attribute set (the engine then copies in the new ones) and
  // takes over the feature flags.
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  // Arrays go last; any other child before the first array. Always true.
  bool AddChild(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;
  // When its array discovery succeeded: gives its arrays their ids
  // (schema/ArrayIds.h).
  void Rediscovered(const std::vector<Common::string>& succeeded) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_key;
  bool m_supportsRaid5;
  bool m_supportsTripleMirror;
  bool m_supportsExtendedDriveMap;
  bool m_supportsLargeLogicalDrives;
  bool m_supportsSasFeatures;
  bool m_isSmallDriveMapController;
  bool m_supportsMirrorDrivePairInfo;
};

}  // namespace Schema

// Attribute value texts of controller codes; a code without a row gives the
// function's default.
Common::string CacheDisableCodeName(uint16_t code);
Common::string DevicePathSelectionMethodName(uint8_t code);
Common::string ExpandPriorityName(uint16_t enabled, uint8_t priority);
Common::string RebuildPriorityName(uint16_t enabled, uint8_t priority);
Common::string ForcedTransferModeName(uint8_t code);
Common::string ForcedTransferWidthName(uint8_t code);
Common::string KelpieDriveSupportName(uint8_t code);
Common::string RedundancyFailReasonName(uint8_t code);
// count: the number of configured logical drives.
Common::string SurfaceAnalysisPriorityName(uint16_t count, uint32_t value, uint16_t priority);
