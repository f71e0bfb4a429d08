#pragma once

#include <cstddef>
#include <string>

namespace qel {

// Overwrites secret bytes with zeros in a way the compiler may not remove. Stateless
// and thread-safe.
void SecureWipe(void* data, std::size_t size);

// Wipes the text's characters (its whole capacity) and empties it.
void SecureWipe(std::string& text);

}  // namespace qel
