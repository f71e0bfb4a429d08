/*
 * Masks card data for answer documents with 'X' characters.
 */
#include "transaction/ResponseMasking.h"

namespace qel {

std::string MaskAccountNumber(const std::string& account_number) {
  constexpr std::size_t kShown = 4;
  if (account_number.size() <= kShown) return account_number;
  // For example, "4111111111111111" becomes "XXXXXXXXXXXX1111".
  return MaskAll(account_number.substr(0, account_number.size() - kShown)) +
         account_number.substr(account_number.size() - kShown);
}

std::string MaskAll(const std::string& text) { return std::string(text.size(), 'X'); }

}  // namespace qel
