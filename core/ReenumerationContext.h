#pragma once

#include <cstdint>

#include "common/Map.h"
#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {

// What the operations of one re-enumeration share: the phase (1 until the
// association pass ends, then 2) and text values. Operations read it only
// while they run; between runs they hold the process-wide default context.
class ReenumerationContext {
 public:
  // The unique id of the device the running re-enumeration started at.
  static constexpr char ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID[] = "ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID";

  explicit ReenumerationContext(int32_t phase = 1);

  // Differs from every other context's made in the process: what one
  // re-enumeration found can be told from what an earlier one did.
  uint64_t Serial() const { return m_serial; }

  void SetPhase(int32_t phase) { m_phase = phase; }
  int32_t Phase() const { return m_phase; }
  // The discovery and association passes of the running re-enumeration are done.
  bool IsLatePhase() const { return m_phase == 2; }

  // Creates or overwrites.
  void SetValue(const Common::string& key, const Common::string& text);
  bool HasValue(const Common::string& key) const;
  // The stored text, or the empty text when the key is absent.
  Common::string GetValue(const Common::string& key) const;

  // The process-wide default context: phase 1, no values. Its reference
  // count is only changed under the engine lock (see core/EngineLock.h).
  static Common::shared_ptr<ReenumerationContext> Default();

 private:
  uint64_t m_serial;
  int32_t m_phase;
  Common::map<Common::string, Common::string> m_values;
};

}  // namespace Core
