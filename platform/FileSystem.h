#pragma once

#include <string>

#include "platform/Result.h"

namespace qel {

// Small whole-file operations on local paths. Stateless and thread-safe; the caller
// owns every path it passes, and no function changes any file but the one it names.
// Errors name the path and the fault, with errno where the system gave one; contents
// never go into them.

// Reads the whole file into content (emptied first; kept out of the result, since it
// may be a secret the caller wipes). An error when it cannot be opened or read
// (missing, a directory, no permission, ...); content is then empty and what was read
// of it is wiped.
Status ReadWholeFile(const std::string& path, std::string& content);

// False only when nothing exists at path; true also when the path cannot be examined,
// so a caller never takes an unreadable file for a missing one.
bool FileExists(const std::string& path);

// Makes the folder path with exactly the given permission bits (rwx for owner, group
// and others), whatever the umask, unless something exists there. An existing directory
// (or a symbolic link to one) is used; when the user owns it, every permission bit beyond
// the given ones is taken away, so a folder an earlier start made under a looser umask is
// closed too (set-id and sticky bits stay). An error when it cannot be made, examined or
// narrowed, or is not a directory (ENOTDIR).
Status MakeFolder(const std::string& path, unsigned permissions);

// Replaces path with content through a new file in the same directory, created with
// exactly the given permission bits (umask does not apply), flushed to disk and
// renamed over path: a reader sees the old file or the new one, never a part of
// it. An error (and path left as it was) on any failure.
Status WriteFileAtomically(const std::string& path, const std::string& content, unsigned permissions);

}  // namespace qel
