#pragma once

// Reads of reply fields held in host order, and the row of a table of such
// fields. Fields need not be aligned, hence the copies.

#include <cstdint>
#include <cstring>

// An attribute whose value is the field at a fixed offset of a reply.
struct NamedField {
  const char* name;
  std::uint32_t offset;
};

inline std::uint32_t ReadHost32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

inline std::uint64_t ReadHost64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}
