#pragma once

#include <cstddef>
#include <string>

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// The 12-character POS data code that opens the transaction fields of a host request,
// as built from the merchant category, the card entry and the EMV support setting,
// before a builder sets its own partial-authorisation position. Stateless.
namespace qel {

// Position of the partial-authorisation character, set by the builders.
inline constexpr std::size_t kPosDataPartialAuthPosition = 8;

std::string BuildPosDataCode(const CRequest& request, const CParamSet& params);

}  // namespace qel
