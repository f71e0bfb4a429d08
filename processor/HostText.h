#pragma once

#include <cstdint>
#include <string>

#include "foundation/ParamSet.h"

// Small text and number helpers of the host message builders: merchant parameters read
// as numbers or as "Y", and zero-padded digit fields. Stateless and thread-safe.
namespace qel {

// A merchant parameter read as a number; 0 when it is absent or not a number.
long long ParamNumber(const CParamSet& params, unsigned index);

// True only when the parameter's whole value is "Y".
bool ParamIsYes(const CParamSet& params, unsigned index);

// LeadingNumber of text as a 32-bit value: INT32_MAX when it is larger.
std::int32_t LeadingInt32(const std::string& text);

// "0" when the leading integer of digits is 0, else digits; then left-padded with "0"
// and cut to its last width characters.
std::string ZeroPadDigits(const std::string& digits, int width);

// ZeroPadDigits of the "%d" text of value.
std::string FormatZeroPadded(std::int32_t value, int width);

}  // namespace qel
