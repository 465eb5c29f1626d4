#pragma once
// How many bytes this end has read from a TCP connection so far, from the
// kernel's count of what came in and what still waits to be read: the
// bytes an HTTP library that owns the socket took, whatever it did with
// them.

#include <cstdint>

namespace Quillon {

// False when the kernel gives no count for `fd` (not a connected TCP
// socket, or a kernel older than 4.1), or none that holds still while it
// is read: bytes keep coming in.
bool BytesTakenFrom(int fd, uint64_t& bytes);

}  // namespace Quillon
