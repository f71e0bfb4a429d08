#pragma once

#include <string>

#include "foundation/FieldType.h"

namespace qel {

// One merchant parameter: its key (name), its current value and its data type. The
// record guards its value: SetValue stores only what the type accepts. A plain value
// without a lock: copied freely, used by one thread at a time.
class CParamRecord {
 public:
  // An empty record of type "INV", which accepts no value.
  CParamRecord() = default;
  // Takes the value as given, without validation.
  CParamRecord(CFieldType type, std::string key, std::string value);
  CParamRecord(const CParamRecord&) = default;
  CParamRecord& operator=(const CParamRecord&) = default;
  virtual ~CParamRecord() = default;

  bool IsValidValue(const std::string& value) const { return type_.Validate(value); }
  // Stores value only when the type accepts it; returns whether it did.
  [[nodiscard]] bool SetValue(const std::string& value);

  const std::string& GetKey() const { return key_; }
  const std::string& GetValue() const { return value_; }
  const CFieldType& GetType() const { return type_; }

  // Equal when key, value and type are all equal (texts compared exactly).
  bool operator==(const CParamRecord& other) const = default;

 private:
  std::string key_;
  std::string value_;
  CFieldType type_;
};

}  // namespace qel
