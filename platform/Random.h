#pragma once
// Unpredictable bytes from the system's CSPRNG, for secrets such as session
// keys. Thread-safe.

#include <cstddef>

namespace Platform {

// Fills the buffer; false (buffer unspecified) when the system cannot give
// enough entropy.
bool RandomBytes(void* buffer, size_t length);

}  // namespace Platform
