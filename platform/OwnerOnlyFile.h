#pragma once

#include <string>

#include "platform/Result.h"

namespace qel {

// Reads a whole secret file into content (kept out of the result, so the caller alone
// holds the secret and wipes it) through ReadRegularFile: the open never waits, and a
// missing or unreadable file, anything but a regular file, one whose mode gives group or
// others any access, and one larger than 64 KiB are refused (an error naming the path and
// the fault, never the content, with errno where the system gave one). Read buffers are
// wiped; the caller wipes content after use. Stateless and thread-safe.
Status ReadOwnerOnlyFile(const std::string& path, std::string& content);

}  // namespace qel
