/*
 * Sums the digits from the right, doubling every second one, and accepts a total divisible by ten.
 */
#include "foundation/CardNumber.h"

#include <algorithm>

namespace qel {

bool IsLuhnValid(std::string_view account) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (account.empty() || !std::all_of(account.begin(), account.end(), is_digit)) return false;
  int sum = 0;
  std::size_t position = 0;
  for (auto it = account.rbegin(); it != account.rend(); ++it, ++position) {
    int value = *it - '0';
    if (position % 2 == 1) value *= 2;
    // A doubled 7 gives 14, which counts as 5 (1 + 4).
    sum += value > 9 ? value - 9 : value;
  }
  return sum % 10 == 0;
}

}  // namespace qel
