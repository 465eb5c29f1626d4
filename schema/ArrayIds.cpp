#include "schema/ArrayIds.h"

namespace Schema {

uint32_t ArrayIdSource::TakeArrayId(uint32_t number) {
  const uint32_t id = number < m_next ? m_next : number;
  m_next = id + 1;
  return id;
}

}  // namespace Schema
