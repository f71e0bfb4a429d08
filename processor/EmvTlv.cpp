/*
 * Turns the client's pipe-separated tag:value EMV text into a map with ParseEmvData.
 * BuildEmvTlvData then concatenates the tag-length-value encoding of each tag in kSentTags,
 * skipping any tag whose value is missing or unusable.
 */
#include "processor/EmvTlv.h"

#include <array>
#include <cstdio>

#include "foundation/SharedConstants.h"

namespace qel {
namespace {

constexpr char kPairSeparator = '|';
constexpr char kTagSeparator = ':';
constexpr char kAmountTag[] = "9F02";
// The other amount (9F03) of an American Express card: always zero.
constexpr char kAmexOtherAmount[] = "9F0306000000000000";

// The tags sent to the host, in the order the host expects them.
constexpr std::array<const char*, 20> kSentTags = {
    "9F41", "9F27", "9F1A", "9A",   "9F26", "82",   "9F36", "9F37", "95",   "9C",
    "5F2A", "9F02", "9F10", "9F33", "5F34", "9F5B", "9F35", "9F34", "9F09", "84",
};

void AddPair(EmvTagMap& tags, const std::string& token) {
  const std::size_t colon = token.find(kTagSeparator);
  if (colon == std::string::npos) return;
  // Everything before the first ':' is the tag, even when that is empty, so ":ABCD" stores ABCD
  // under an empty tag.
  tags[token.substr(0, colon)] = token.substr(colon + 1);
}

}  // namespace

EmvTagMap ParseEmvData(const std::string& emv_data) {
  EmvTagMap tags;
  std::string token;
  for (const char c : emv_data) {
    if (c == kPairSeparator) {
      AddPair(tags, token);
      token.clear();
    } else {
      token += c;
    }
  }
  // Picks up the last pair, which has no '|' after it.
  if (!token.empty()) AddPair(tags, token);
  return tags;
}

std::string LookupEmvTag(const EmvTagMap& tags, const std::string& tag) {
  const auto it = tags.find(tag);
  return it == tags.end() ? std::string() : it->second;
}

std::string EncodeEmvTag(const EmvTagMap& tags, const std::string& tag) {
  const std::string value = LookupEmvTag(tags, tag);
  if (value.empty() || value.size() % 2 != 0) return {};
  char length[24];
  // The length is the value's hex-digit count halved: value "000000001000" has 12 digits, which
  // gives "06" and "9F0206000000001000".
  std::snprintf(length, sizeof length, "%02zX", value.size() / 2);
  return tag + length + value;
}

std::string BuildEmvTlvData(const CRequest& request) {
  if (request.m_EMVData.empty()) return {};
  const EmvTagMap tags = ParseEmvData(request.m_EMVData);
  const bool amex = request.m_CardType == SharedConstants::CardTypes::kAmex;
  std::string element;
  for (const char* tag : kSentTags) {
    element += EncodeEmvTag(tags, tag);
    // Inserted right after the 9F02 slot even when 9F02 itself encoded to nothing.
    if (amex && std::string_view(tag) == kAmountTag) element += kAmexOtherAmount;
  }
  return element;
}

}  // namespace qel
