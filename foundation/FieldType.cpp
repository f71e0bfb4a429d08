#include "foundation/FieldType.h"

#include <algorithm>
#include <utility>

#include "foundation/SharedConstants.h"

namespace qel {
namespace {

namespace Codes = SharedConstants::ParamTypeCodes;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAlphaNumeric(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

CFieldType::CFieldType(std::string type_code, std::int32_t min_length, std::int32_t max_length)
    : type_code_(std::move(type_code)),
      min_length_(min_length),
      max_length_(max_length),
      length_checked_(type_code_ == Codes::kDigits || type_code_ == Codes::kAlphaNumeric ||
                      type_code_ == Codes::kPrintable) {}

std::string CFieldType::DefaultValue() const {
  if (type_code_ == Codes::kDigits || type_code_ == Codes::kAlphaNumeric) {
    if (!length_checked_) return {};
    return std::string(static_cast<std::size_t>(std::max(min_length_, 1)), '0');
  }
  if (type_code_ == Codes::kPrintable) {
    if (!length_checked_ || min_length_ <= 0) return {};
    return std::string(static_cast<std::size_t>(min_length_), '0');
  }
  if (type_code_ == Codes::kYesNo) return "N";
  return {};
}

bool CFieldType::Validate(const std::string& value) const {
  if (value.find(kParamValueSeparator) != std::string::npos) return false;
  if (type_code_ == Codes::kYesNo) return value == "Y" || value == "N";
  if (type_code_ == Codes::kDigits) return LengthInLimits(value) && AllOf(value, IsDigit);
  if (type_code_ == Codes::kAlphaNumeric) return LengthInLimits(value) && AllOf(value, IsAlphaNumeric);
  if (type_code_ == Codes::kPrintable) return LengthInLimits(value) && AllOf(value, IsPrintable);
  return false;
}

bool CFieldType::LengthInLimits(const std::string& value) const {
  if (!length_checked_) return true;
  const auto length = static_cast<std::int64_t>(value.size());
  return length >= min_length_ && length <= max_length_;
}

}  // namespace qel
