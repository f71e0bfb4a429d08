#pragma once

#include <cstddef>
#include <string>

#include "platform/Result.h"

namespace qel {

// Small whole-file operations on local paths. Stateless and thread-safe; the caller
// owns every path it passes, and no function changes any file but the one it names.
// Errors name the path and the fault, with errno where the system gave one; contents
// never go into them.

// A further look at a regular file before ReadRegularFile reads it, given its permission
// bits (rwx for owner, group and others, set-id and sticky): Ok, or the refusal naming path.
using PermissionCheck = Status (*)(const std::string& path, unsigned permissions);

// Reads the whole file at path into content (wiped and emptied first; kept out of the
// result, since it may be a secret the caller wipes). The open never waits (a FIFO without
// a writer, a device), and the file is examined through the descriptor it is read from
// before a byte is read. Refuses, with an error naming path and the fault:
//   - a file that cannot be opened, examined or read (errno);
//   - anything but a regular file: "<path> is not a regular file" (EISDIR for a directory);
//   - a file check refuses (check may be null);
//   - a file larger than max_size bytes: "<path> is too large (over <n> KiB)" (EFBIG), seen
//     before reading or once it has grown past max_size while read; never more than
//     max_size + 1 bytes are read.
// On a refusal content is empty and what was read of it is wiped; read buffers are wiped.
Status ReadRegularFile(const std::string& path, std::size_t max_size, PermissionCheck check,
                       std::string& content);

// The largest file ReadWholeFile reads: far above any configuration file, key or CA
// bundle the server reads (a system bundle is about 200 KiB), far below what would
// strain its memory.
inline constexpr std::size_t kMaxWholeFileSize = 4 * 1024 * 1024;

// ReadRegularFile with kMaxWholeFileSize and no further check: every configuration file
// (merchant.cfg, processor.conf, the CA file) and key store file is read through it.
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
