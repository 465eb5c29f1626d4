#pragma once
// The per-user directory that holds named mutexes and pipe sockets.

#include <string>

namespace Platform {

// ZAVO_RUNTIME_DIR, else /run/zavo for root, else $XDG_RUNTIME_DIR/zavo,
// else /tmp/zavo-<uid>. Created with mode 0700 when missing. Accepted only
// when it is a directory (not a symbolic link) owned by the effective user
// and writable by nobody else: anyone who can add or remove files in it
// could make two processes hold one named mutex. Otherwise returns false,
// leaves `directory` empty and, when `problem` is given, sets it to one line
// that names the directory and says why it was refused.
bool RuntimeDirectory(std::string& directory, std::string* problem = nullptr);

}  // namespace Platform
