#include "clients/RequestLogMask.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "foundation/ControlChars.h"
#include "foundation/SharedConstants.h"

namespace qel {
namespace {

constexpr char kMaskChar = 'X';
constexpr std::size_t kShownDigits = 4;       // the last digits of a card number
constexpr std::size_t kShownKeyChars = 6;     // the key set id of a key serial number
constexpr std::size_t kShownTrack1Chars = 7;  // format code, start sentinel and the first digits

enum class MaskRule {
  kWhole,           // every character
  kKeepLastDigits,  // all but the last four
  kKeepKeyId,       // all but the first six
  kTrack2,          // all but the four before the first '=', and every '='
  kTrack1,          // from the eighth on, all but the four before the first '^' and the '^'
};

struct CardField {
  const char* key;
  MaskRule rule;
};

namespace Names = SharedConstants::XmlFieldNames;
namespace Encrypted = SharedConstants::EncryptedFieldNames;
constexpr char kTrack1[] = "Track1";

constexpr std::array<CardField, 10> kCardFields = {{
    {Names::kTrack2, MaskRule::kTrack2},
    {kTrack1, MaskRule::kTrack1},
    {Names::kAcctNo, MaskRule::kKeepLastDigits},
    {Names::kExpDate, MaskRule::kWhole},
    {Names::kCVVData, MaskRule::kWhole},
    {Names::kPINBlock, MaskRule::kWhole},
    {Names::kDervdKey, MaskRule::kKeepKeyId},
    {Names::kEMVData, MaskRule::kWhole},
    {Encrypted::kEncryptedBlock, MaskRule::kWhole},
    {Encrypted::kEncryptedKey, MaskRule::kKeepKeyId},
}};

// Masks [from, to) of masked except the positions keep() accepts.
template <typename Keep>
void MaskRange(std::string& masked, std::size_t from, std::size_t to, Keep keep) {
  for (std::size_t i = from; i < to; ++i) {
    if (!keep(i)) masked[i] = kMaskChar;
  }
}

// The value of text in [start, end) masked into masked (same positions) by the rule.
void MaskValue(const std::string& text, std::size_t start, std::size_t end, MaskRule rule,
               std::string& masked) {
  const std::size_t length = end - start;
  switch (rule) {
    case MaskRule::kWhole:
      MaskRange(masked, start, end, [](std::size_t) { return false; });
      break;
    case MaskRule::kKeepLastDigits: {
      const std::size_t shown_from = end - std::min(length, kShownDigits);
      MaskRange(masked, start, end, [&](std::size_t i) { return i >= shown_from; });
      break;
    }
    case MaskRule::kKeepKeyId: {
      const std::size_t shown_to = start + std::min(length, kShownKeyChars);
      MaskRange(masked, start, end, [&](std::size_t i) { return i < shown_to; });
      break;
    }
    case MaskRule::kTrack2: {
      const std::size_t separator = std::min(text.find('=', start), end);
      const std::size_t shown_from = separator - std::min(separator - start, kShownDigits);
      MaskRange(masked, start, end,
                [&](std::size_t i) { return text[i] == '=' || (i >= shown_from && i < separator); });
      break;
    }
    case MaskRule::kTrack1: {
      const std::size_t from = start + std::min(length, kShownTrack1Chars);
      // Shown: the four characters before the first '^' from there on (wherever it
      // stands) and the '^' itself; with no '^' at all, the four before the FS that ends
      // the track; nothing when neither exists.
      std::size_t shown_from = from;
      std::size_t shown_to = from;
      if (const std::size_t caret = text.find('^', from); caret != std::string::npos) {
        shown_from = caret - std::min(caret, kShownDigits);
        shown_to = caret + 1;
      } else if (end < text.size()) {
        shown_from = end - std::min(end - from, kShownDigits);
        shown_to = end;
      }
      MaskRange(masked, from, end, [&](std::size_t i) { return i >= shown_from && i < shown_to; });
      break;
    }
  }
}

// The text with the letters A-Z made lower case; every other byte stays.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// Every card field of text masked in place, its key found without regard to case; a
// value ends at the first of value_ends after its start, or at the end of the text.
void MaskCardFields(std::string& masked, std::string_view value_ends) {
  const std::string text = masked;
  const std::string lower_text = LowerCase(text);
  for (const CardField& field : kCardFields) {
    const std::string key = LowerCase(field.key) + '=';
    for (std::size_t at = lower_text.find(key); at != std::string::npos; at = lower_text.find(key, at + 1)) {
      const std::size_t start = at + key.size();
      const std::size_t end = std::min(text.find_first_of(value_ends, start), text.size());
      MaskValue(text, start, end, field.rule, masked);
    }
  }
}

// A login reply (an RS with a US after it) ends with the client/server password: every
// character after its login parts (the US, or the DC2 of a DC1 ... DC2 pair after the RS)
// is masked.
void MaskLoginPassword(std::string& masked) {
  const std::size_t rs = masked.find(ControlChars::kRS);
  if (rs == std::string::npos) return;
  std::size_t parts_end = masked.find(ControlChars::kUS, rs);
  if (parts_end == std::string::npos) return;
  if (const std::size_t dc1 = masked.find(ControlChars::kDC1); dc1 != std::string::npos) {
    if (const std::size_t dc2 = masked.find(ControlChars::kDC2, dc1); dc2 != std::string::npos) {
      parts_end = std::max(parts_end, dc2);
    }
  }
  MaskRange(masked, parts_end + 1, masked.size(), [](std::size_t) { return false; });
}

constexpr std::string_view kTraceOpen = "<UserTraceData>";

std::string MaskRequestForLog(const std::string& text) {
  std::string masked = text;
  MaskCardFields(masked, std::string_view(&ControlChars::kFS, 1));
  MaskLoginPassword(masked);
  return masked;
}

std::string MaskAnswerForLog(const std::string& frame) {
  std::string masked = frame;
  // The echoed client text is escaped, so the element's text ends at the next '<'.
  for (std::size_t at = masked.find(kTraceOpen); at != std::string::npos;
       at = masked.find(kTraceOpen, at + 1)) {
    const std::size_t start = at + kTraceOpen.size();
    const std::size_t end = std::min(masked.find('<', start), masked.size());
    masked.replace(start, end - start, MaskRequestForLog(masked.substr(start, end - start)));
  }
  const char value_ends[] = {ControlChars::kFS, '<'};
  MaskCardFields(masked, std::string_view(value_ends, sizeof value_ends));
  return masked;
}

}  // namespace qel
