#pragma once

#include <string>

#include "platform/Result.h"

namespace qel {

// The folder that holds the single-instance lock files and the local query socket, in
// place of the original platform's machine-wide namespace of named mutexes and pipes.
// requested (not empty): that folder. Otherwise $XDG_RUNTIME_DIR when it is set to an
// absolute path where something exists, else /tmp/qel-<uid>. The folder is made with
// mode 0700 when missing, and whichever it is, it is used only when it is a real
// directory (not a symbolic link) owned by the user and closed to everybody else. The
// folder's path, or an error whose text names the folder and the fault (its owner and
// mode, or errno where the system gave one) when it cannot be made or used. Stateless.
Result<std::string> ResolveRuntimeFolder(const std::string& requested);

// The id of the running process.
int CurrentProcessId();

}  // namespace qel
