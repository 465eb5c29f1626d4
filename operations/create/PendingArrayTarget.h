#pragma once

// A pending array that a write plans logical drives on. Before the write's
// point (core/WriteRun.h) it is only linked below the controlling device
// (Core::Device::LinkBelow): it reaches the controller as an array does, but
// the tree does not hold it, nothing finds it and it takes no id, so the
// write's checks and its preview change nothing. A write that puts logical
// drives on it keeps it (Keep): it then joins the tree below the
// controlling device, and its drives show as data drives. Otherwise the
// link goes when this goes out of scope. Under the engine lock, on the
// request thread.

#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/Device.h"

class PendingArrayTarget {
 public:
  // Links the array below the controlling device; the drives are the
  // array's data drives.
  PendingArrayTarget(const Common::shared_ptr<Core::Device>& controlling,
                     const Common::shared_ptr<Core::Device>& array, const Core::DeviceList& drives);
  ~PendingArrayTarget();
  PendingArrayTarget(const PendingArrayTarget&) = delete;
  PendingArrayTarget& operator=(const PendingArrayTarget&) = delete;

  // After the write's point, once its logical drives are written on it:
  // the array joins the tree and its drives show as data drives.
  void Keep();

  // Reads what the write checks of the array and plans on it (its status,
  // its drives' size): the array's own read alone, which reads neither the
  // held tree again nor the array's id.
  void Read();

 private:
  Common::shared_ptr<Core::Device> m_controlling;
  Common::shared_ptr<Core::Device> m_array;
  Core::DeviceList m_drives;
  bool m_kept = false;
};
