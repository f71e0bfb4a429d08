#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Fills buffer with count bytes from OpenSSL's cryptographic generator; false when the
// generator fails (the buffer content is then unspecified). Thread-safe.
[[nodiscard]] bool FillRandom(std::uint8_t* buffer, std::size_t count);

}  // namespace qel
