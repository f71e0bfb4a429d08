#pragma once

#include <string>

#include "transaction/EmvParameterSet.h"

// The EMV parameter elements of an answer: one run of elements without indentation or
// line ends, each name followed by the number of its key or record in the answer, and no
// element for an empty value. Stateless and thread-safe.
namespace qel {

// PKeyRID, PKeyINDEX, PKeyEXPONENT, PKeyCHECK, PKeyEXPDATE and PKeyMOD of one key.
std::string BuildEmvCaKeyElements(const CEmvCaKey& key, int number);

// The 23 elements of one terminal parameter record, EMVParamsRid first; the terminal role
// is not rendered.
std::string BuildEmvAidElements(const CEmvAidRecord& record, int number);

// Every key numbered from 1, then every record numbered from 1 again.
std::string BuildEmvParameterElements(const CEmvParameterSet& parameters);

}  // namespace qel
