/*
 * Implements the parameter type checks. The constructor turns length checking on for the three
 * character-class codes. Check tries the refusals in their enum order and stops at the first, and
 * RefusalText words the result for a log line. DefaultValue gives zero-filled text for the
 * length-checked codes, "N" for yes/no and empty text otherwise.
 */
#include "foundation/FieldType.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/SharedConstants.h"

namespace qel {
namespace {

namespace Codes = SharedConstants::ParamTypeCodes;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAlphaNumeric(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes 0x20 through 0x7F count; a byte with its high bit set does not, since it is read unsigned.
bool IsPrintable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7F;
}

template <typename Predicate>
bool AllOf(const std::string& value, Predicate predicate) {
  return std::all_of(value.begin(), value.end(), predicate);
}

}  // namespace

CFieldType::CFieldType() : CFieldType(kInvalidTypeCode, 0, 0) {}

// length_checked_ reads type_code_ after the move, which works because type_code_ is declared, and
// so initialised, before it.
CFieldType::CFieldType(std::string type_code, std::int32_t min_length, std::int32_t max_length)
    : type_code_(std::move(type_code)),
      min_length_(min_length),
      max_length_(max_length),
      length_checked_(type_code_ == Codes::kDigits || type_code_ == Codes::kAlphaNumeric ||
                      type_code_ == Codes::kPrintable) {}

std::string CFieldType::DefaultValue() const {
  if (type_code_ == Codes::kDigits || type_code_ == Codes::kAlphaNumeric) {
    if (!length_checked_) return {};
    // At least one character even when the minimum is 0 or negative: a minimum of 0 gives "0", a
    // minimum of 3 gives "000".
    return std::string(static_cast<std::size_t>(std::max(min_length_, 1)), '0');
  }
  if (type_code_ == Codes::kPrintable) {
    if (!length_checked_ || min_length_ <= 0) return {};
    return std::string(static_cast<std::size_t>(min_length_), '0');
  }
  if (type_code_ == Codes::kYesNo) return "N";
  return {};
}

CFieldType::Refusal CFieldType::Check(const std::string& value) const {
  // Checked first, so a yes/no or untyped value holding the separator gets kHoldsSeparator, not
  // its own refusal.
  if (value.find(kParamValueSeparator) != std::string::npos) return Refusal::kHoldsSeparator;
  if (type_code_ == Codes::kYesNo) return value == "Y" || value == "N" ? Refusal::kNone : Refusal::kNotYesNo;
  bool (*fits)(char) = nullptr;
  if (type_code_ == Codes::kDigits) fits = IsDigit;
  if (type_code_ == Codes::kAlphaNumeric) fits = IsAlphaNumeric;
  if (type_code_ == Codes::kPrintable) fits = IsPrintable;
  // Any code other than yes/no and the three character classes, "INV" included, ends here.
  if (fits == nullptr) return Refusal::kNoType;
  // Length comes before characters: "12a" against digits with a maximum of 2 is too long, not a
  // wrong character.
  if (const Refusal length = CheckLength(value); length != Refusal::kNone) return length;
  return AllOf(value, fits) ? Refusal::kNone : Refusal::kWrongCharacter;
}

std::string CFieldType::RefusalText(Refusal refusal) const {
  const auto characters = [](std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " character" : " characters");
  };
  switch (refusal) {
    case Refusal::kNone:
      return {};
    case Refusal::kHoldsSeparator:
      return std::string("holds '") + kParamValueSeparator + "'";
    case Refusal::kNotYesNo:
      return "neither Y nor N";
    case Refusal::kNoType:
      return "type " + type_code_ + " takes no value";
    case Refusal::kTooShort:
      return "shorter than " + characters(min_length_);
    case Refusal::kTooLong:
      return "longer than " + characters(max_length_);
    case Refusal::kWrongCharacter:
      if (type_code_ == Codes::kDigits) return "holds a character other than a digit";
      if (type_code_ == Codes::kAlphaNumeric) return "holds a character other than a letter or a digit";
      return "holds a character that is not printable";
  }
  return {};
}

CFieldType::Refusal CFieldType::CheckLength(const std::string& value) const {
  if (!length_checked_) return Refusal::kNone;
  // Widened to 64 bits so that a size beyond the int32 range still compares correctly with the
  // limits.
  const auto length = static_cast<std::int64_t>(value.size());
  if (length < min_length_) return Refusal::kTooShort;
  return length > max_length_ ? Refusal::kTooLong : Refusal::kNone;
}

}  // namespace qel
