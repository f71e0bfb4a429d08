#pragma once

#include <string>

// How card data appears in an answer document. Stateless and thread-safe.
namespace qel {

// Every character but the last four becomes 'X'; four characters or fewer stay as they are.
std::string MaskAccountNumber(const std::string& account_number);

// As many 'X' as the text has characters.
std::string MaskAll(const std::string& text);

}  // namespace qel
