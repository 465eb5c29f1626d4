#pragma once
// The re-enumeration policy of a report: every read, association and
// discover runs except the discovers of disk extents, mirror groups, parity
// groups and phys, which the report does not show; write operations are left
// for a later rebuild of their availability. At the discovers and descents of
// top-level devices it calls back into the generator, so that the progress
// record follows the re-enumeration.
//
// Used on the report job's thread inside ReenumerateDevice, which holds the
// engine lock; the callbacks run there too.

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

namespace KORVCOMMON {

// True when the device's unique id occurs in the comma-separated list, or the
// list is empty. Ids are matched whole, never as a part of another id.
bool IsSelectedById(const Common::shared_ptr<Core::Device>& device, const Common::string& idList);

// True when the device has a parent of the "ATTR_NAME_TYPE" text.
bool ParentHasType(const Common::shared_ptr<Core::Device>& device, const char* type);

class ReportTopLevelControllerPredicate : public Core::Device::ReenumeratePredicate {
 public:
  typedef Common::shared_ptr<Core::Device> DevicePtr;
  // userData is handed to every callback, not owned.
  typedef void (*Callback)(const DevicePtr& device, void* userData, const Common::string& idList);

  // idList: the report's comma-separated device ids; empty selects every
  // device.
  ReportTopLevelControllerPredicate(Callback discoverCallback, Callback topLevelCallback,
                                    Callback descendCallback, void* userData, const Common::string& idList);
  ~ReportTopLevelControllerPredicate() override;

  // Calls discoverCallback before the discovers that find a selected
  // top-level device's controllers or enclosures; false for the four
  // discovers the report skips.
  bool ShouldDiscover(const DevicePtr& device, const Common::string& operation) override;
  // Calls descendCallback, and topLevelCallback for a storage system or a
  // controller directly below the root; always true.
  bool ShouldDescend(const DevicePtr& device) override;
  bool ShouldSkipWriteOperations() override;

 private:
  Callback m_discoverCallback;
  Callback m_topLevelCallback;
  Callback m_descendCallback;
  void* m_userData;
  Common::string m_idList;
};

}  // namespace KORVCOMMON
