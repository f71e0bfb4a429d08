#pragma once

#include <cstdint>
#include <string>

namespace qel {

// Separator of the settings' compact text form; no parameter value may hold it.
inline constexpr char kParamValueSeparator = ';';

// The data type of one merchant parameter: its type code (SharedConstants::ParamTypeCodes,
// or "INV" for none), its length limits in bytes, and the rule that checks a value
// against them. A plain value without a lock: copied freely, used by one thread at a time.
class CFieldType {
 public:
  static constexpr char kInvalidTypeCode[] = "INV";

  // The type that accepts no value: "INV", 0, 0.
  CFieldType();
  // Length checking follows from the code: on for "NS1", "AN1" and "AN2", off otherwise.
  CFieldType(std::string type_code, std::int32_t min_length, std::int32_t max_length);
  CFieldType(const CFieldType&) = default;
  CFieldType& operator=(const CFieldType&) = default;
  virtual ~CFieldType() = default;

  // Why a value does not fit the type (kNone: it fits), in the order checked.
  enum class Refusal {
    kNone,
    kHoldsSeparator,  // the compact form's separator, whatever the type
    kNotYesNo,
    kNoType,  // "INV", or a code this type does not know
    kTooShort,
    kTooLong,
    kWrongCharacter,
  };

  // The value a parameter of this type starts with when its table gives none.
  std::string DefaultValue() const;
  // Whether value fits the type's characters and length limits. A value holding the
  // compact form's separator is refused whatever the type.
  bool Validate(const std::string& value) const { return Check(value) == Refusal::kNone; }
  [[nodiscard]] Refusal Check(const std::string& value) const;
  // The reason in words, for a log line about the parameter ("longer than 12
  // characters"); it never quotes the value. Empty for kNone.
  std::string RefusalText(Refusal refusal) const;

  const std::string& GetTypeCode() const { return type_code_; }
  std::int32_t GetMinLength() const { return min_length_; }
  std::int32_t GetMaxLength() const { return max_length_; }
  bool IsLengthChecked() const { return length_checked_; }

  // Equal when code, both limits and the length-checked flag are equal.
  bool operator==(const CFieldType& other) const = default;

 private:
  // kTooShort, kTooLong or kNone.
  Refusal CheckLength(const std::string& value) const;

  std::string type_code_;
  std::int32_t min_length_;
  std::int32_t max_length_;
  bool length_checked_;
};

}  // namespace qel
