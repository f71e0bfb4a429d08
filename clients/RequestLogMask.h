#pragma once

#include <string>

namespace qel {

// The copy of a request's key=value text that goes to the log: the value of every
// occurrence of every card-data key (AcctNo, Track1, Track2, ExpDate, CVVData,
// PINBlock, DervdKey, EMVData, EncryptedBlock, EncryptedKey) has its characters
// replaced by 'X', except what identifies the card to a person (the last four digits
// of a number, the first six characters of a key serial number, the separators of a
// track). A key is found wherever "Key=" stands in the text; its value ends at the next
// FS or at the end of the text. Pure and thread-safe.
std::string MaskRequestForLog(const std::string& text);

}  // namespace qel
