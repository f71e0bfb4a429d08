#pragma once

#include <string>

namespace qel {

// Small whole-file operations on local paths. Stateless and thread-safe; the caller
// owns every path it passes, and no function changes any file but the one it names.

// Reads the whole file into content (emptied first). False when it cannot be opened
// or read (missing, a directory, no permission, ...).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& content);

// False only when nothing exists at path; true also when the path cannot be examined,
// so a caller never takes an unreadable file for a missing one.
bool FileExists(const std::string& path);

// Replaces path with content through a new file in the same directory, created with
// exactly the given permission bits (umask does not apply), flushed to disk and
// renamed over path: a reader sees the old file or the new one, never a part of
// it. False (and path left as it was) on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& content,
                                       unsigned permissions);

}  // namespace qel
