#pragma once

#include <string>

namespace qel {

// Reads a whole secret file that only its owner may access. Refuses (false, with a
// message naming the path and the fault, never the content) a missing or unreadable
// file, anything but a regular file, one larger than 64 KiB, and one whose mode gives
// group or others any access. Read buffers are wiped; the caller wipes content after
// use. Stateless and thread-safe.
[[nodiscard]] bool ReadOwnerOnlyFile(const std::string& path, std::string& content, std::string& error_text);

}  // namespace qel
