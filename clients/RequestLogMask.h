#pragma once

#include <string>

namespace qel {

// The copy of a request's key=value text that goes to the log: the value of every
// occurrence of every card-data key (AcctNo, Track1, Track2, ExpDate, CVVData,
// PINBlock, DervdKey, EMVData, EncryptedBlock, EncryptedKey) has its characters
// replaced by 'X', except what identifies the card to a person (the last four digits
// of a number, the first six characters of a key serial number, the separators of a
// track). A key is found wherever "Key=" stands in the text, in any mix of upper and
// lower case ("cvvdata=", "EXPDATE="); its value ends at the next FS or at the end of
// the text. A text shaped like a login reply (an RS with a US after it) also has
// everything after its login parts (the US, or the DC2 of a DC1 ... DC2 pair) masked:
// that is where the client/server password stands. Pure and thread-safe.
std::string MaskRequestForLog(const std::string& text);

// The copy of a framed answer that goes to the log: the text of each UserTraceData
// element (client text echoed back) masked as a request, and the card fields of the
// whole frame masked, a value ending at the next FS or '<'. Pure and thread-safe.
std::string MaskAnswerForLog(const std::string& frame);

}  // namespace qel
