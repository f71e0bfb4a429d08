#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The message text of a platform error code, ending in "\r\n" as the system's texts
// do. Codes are the Windows-numbered ones this system reports (socket errors 10004..,
// crypto provider and certificate errors 0x8009.., 0x800B..); any other code is read
// as an errno value and described by strerror. Empty when nothing describes the code.
std::string SystemErrorText(std::uint32_t code);

// strerror's text for an errno value, without a line end, for texts built around it.
std::string ErrnoText(int error);

}  // namespace qel
