#pragma once

// A pending array that a write attaches below the controlling device to put
// logical drives on. While it is attached its drives show as data drives.
// Unless the write keeps it, it goes again when this goes out of scope: it is
// detached and marked removed, its links from the drives are dropped and the
// drives get back the types they had, so that a refused write leaves the
// tree as it was. Under the engine lock, on the request thread.

#include "common/SharedPtr.h"
#include "core/Device.h"

class PendingArrayTarget {
 public:
  // Attaches the array below the controlling device and marks the drives.
  PendingArrayTarget(const Common::shared_ptr<Core::Device>& controlling,
                     const Common::shared_ptr<Core::Device>& array, const Core::DeviceList& drives);
  ~PendingArrayTarget();
  PendingArrayTarget(const PendingArrayTarget&) = delete;
  PendingArrayTarget& operator=(const PendingArrayTarget&) = delete;

  // The write succeeded: the array and the marking stay.
  void Keep() { m_kept = true; }

  // Reads what the write checks of the array and plans on it (its status,
  // its drives' size). A write re-enumerates it; a preview, which must not
  // read the held tree again, runs the array's own read alone.
  void Read();

 private:
  struct Marked {
    Common::shared_ptr<Core::Device> drive;
    bool typed;
    Common::string type;
  };
  Common::shared_ptr<Core::Device> m_controlling;
  Common::shared_ptr<Core::Device> m_array;
  Common::list<Marked> m_drives;
  bool m_kept = false;
};
