/*
 * Appends the connection number zero-padded to four digits: 7 becomes ":0007", while 12345 stays
 * whole.
 */
#include "clients/PeerText.h"

namespace qel {

std::string FormatPeerText(const std::string& address_text, std::uint64_t connection_number) {
  std::string number = std::to_string(connection_number);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return address_text + ":" + number;
}

}  // namespace qel
