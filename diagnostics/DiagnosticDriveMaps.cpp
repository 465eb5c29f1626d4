/*
 * A fixed 16-byte drive bit map whose constructors clear all bytes first, so bits past a short
 * source read as 0.
 */
#include "diagnostics/DiagnosticDriveMaps.h"

#include <cstring>

DriveBitMap::DriveBitMap() { std::memset(m_bytes, 0, kBytes); }

DriveBitMap::DriveBitMap(const void* source, const std::size_t& length) {
  std::memset(m_bytes, 0, kBytes);
  if (source != nullptr) std::memcpy(m_bytes, source, length < kBytes ? length : kBytes);
}

bool DriveBitMap::Test(const std::size_t& position) const {
  // Keeps the index inside m_bytes; position 10, for example, reads bit 2 of byte 1.
  if (position >= Size()) return false;
  return (m_bytes[position / 8] >> (position % 8)) & 1;
}

DriveBitMap& DriveBitMap::operator|=(const DriveBitMap& other) {
  for (std::size_t i = 0; i < kBytes; ++i) m_bytes[i] |= other.m_bytes[i];
  return *this;
}
