#pragma once

#include <string>

namespace qel {

// The folder that holds the single-instance lock files and the local query socket, in
// place of the original platform's machine-wide namespace of named mutexes and pipes.
// requested (not empty): that folder, made with mode 0700 when missing. Otherwise
// $XDG_RUNTIME_DIR when it is set to an absolute path, else /tmp/qel-<uid>, made for
// the user with mode 0700; an existing /tmp/qel-<uid> is used only when it is a real
// directory owned by the user and closed to everybody else. False, with a text naming
// the folder and the fault, when the folder cannot be made or used. Stateless.
[[nodiscard]] bool ResolveRuntimeFolder(const std::string& requested, std::string& folder,
                                        std::string& error_text);

// The id of the running process.
int CurrentProcessId();

}  // namespace qel
