#pragma once
// The per-user directory that holds named mutexes and pipe sockets.

#include <string>

namespace Platform {

// ZAVO_RUNTIME_DIR, else /run/zavo for root, else $XDG_RUNTIME_DIR/zavo,
// else /tmp/zavo-<uid>. Created with mode 0700 when missing. Returns false
// (and leaves `directory` empty) when it cannot be created, is not a
// directory, is a symbolic link or belongs to another user.
bool RuntimeDirectory(std::string& directory);

}  // namespace Platform
