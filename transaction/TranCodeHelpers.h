#pragma once

#include <string>

#include "foundation/CardNumber.h"

// Free functions on tran code numbers, account numbers and amounts that the request
// validators and the host request builders share. Stateless and thread-safe; none of
// them throws on any input.
namespace qel {

// The TranCode text of a tran code number; "INVALID" for a number without one (0, 25
// and 159 included).
std::string TranCodeName(int tran_code_number);

// "M/C", "AMEX", "DCVR", "VISA" or "OTHER" by the number's length and leading digits.
// A prefix that holds a character other than a digit matches no range.
std::string CardTypeFromAccount(const std::string& account);

// True when the first six characters are digits whose number lies in 622126-622925,
// 624000-626999 or 628200-628899.
bool IsExtendedDiscoverBin(const std::string& account);

// The amount with every '.', '-' and '+' removed; "00" for an empty text.
std::string AmountToDigits(const std::string& amount);

}  // namespace qel
