/*
 * Reads merchant parameters as numbers or as yes-flags and formats zero-padded number fields, all
 * built on LeadingNumber and LastChars.
 */
#include "processor/HostText.h"

#include <algorithm>
#include <climits>

#include "foundation/TextHelpers.h"

namespace qel {
namespace {

constexpr char kYes[] = "Y";

}  // namespace

long long ParamNumber(const CParamSet& params, unsigned index) {
  return LeadingNumber(params.GetValue(index));
}

std::int32_t LeadingInt32(const std::string& text) {
  // Only the upper bound is clamped, so a leading number of 3000000000 becomes 2147483647.
  return static_cast<std::int32_t>(std::min(LeadingNumber(text), static_cast<long long>(INT32_MAX)));
}

bool ParamIsYes(const CParamSet& params, unsigned index) { return params.GetValue(index) == kYes; }

std::string ZeroPadDigits(const std::string& digits, int width) {
  if (width <= 0) return {};
  // Zero, empty or non-numeric text becomes a single '0', so width 4 gives '0000'. Likewise, '12'
  // at width 4 gives '0012', and '123456' at width 4 keeps its last four characters, '3456'.
  const std::string value = LeadingNumber(digits) == 0 ? "0" : digits;
  return LastChars(std::string(static_cast<std::size_t>(width), '0') + value,
                   static_cast<std::size_t>(width));
}

std::string FormatZeroPadded(std::int32_t value, int width) { return ZeroPadDigits(IntToText(value), width); }

}  // namespace qel
