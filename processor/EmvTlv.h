#pragma once

#include <map>
#include <string>

#include "transaction/Request.h"

// The EMV data element of a host request: the client's EMVData text ("tag:value" pairs
// separated by "|") re-encoded as tag, length and value for a fixed list of tags, in the
// list's order. Values are taken as the client sent them (hexadecimal digits, unchecked).
// Stateless and thread-safe.
namespace qel {

// Tag text to value text; a later pair with the same tag replaces an earlier one.
using EmvTagMap = std::map<std::string, std::string>;

// Splits emv_data at "|"; a token without ':' is dropped, the rest of a token after its
// first ':' is the value (it may hold further ':').
EmvTagMap ParseEmvData(const std::string& emv_data);

// The value stored for tag, or an empty text.
std::string LookupEmvTag(const EmvTagMap& tags, const std::string& tag);

// tag, the value's length in bytes as "%02X" (three digits past 255 bytes) and the value;
// empty when the value is missing, empty or of odd length.
std::string EncodeEmvTag(const EmvTagMap& tags, const std::string& tag);

// The encoded tags of the request's EMVData, in the fixed order; an American Express card
// gets a zero 9F03 amount after 9F02 whatever EMVData holds. Empty when EMVData is empty.
std::string BuildEmvTlvData(const CRequest& request);

}  // namespace qel
