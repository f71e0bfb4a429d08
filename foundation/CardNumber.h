#pragma once

#include <string_view>

namespace qel {

// The mod-10 (Luhn) check of an account number: false when it is empty or holds
// anything but digits. Used by request validation and by the log's card masking.
bool IsLuhnValid(std::string_view account);

}  // namespace qel
