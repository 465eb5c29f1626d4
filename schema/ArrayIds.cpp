#include "schema/ArrayIds.h"

#include "core/WriteRun.h"

namespace Schema {

uint32_t ArrayIdSource::TakeArrayId(uint32_t number) {
  const uint32_t id = number < m_next ? m_next : number;
  // An id taken is never given again: a write's checking takes none.
  if (Core::WithholdsChange("takes an array id")) return id;
  m_next = id + 1;
  return id;
}

}  // namespace Schema
