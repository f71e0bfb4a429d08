#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The client peer text that names a connection in every log line and request:
// "%s:%04d" of the dotted peer address and the connection's number (decimal, at
// least four digits). The number is unique for the life of the process, so the text
// of a new client never matches one of an earlier client. Pure.
std::string FormatPeerText(const std::string& address_text, std::uint64_t connection_number);

}  // namespace qel
