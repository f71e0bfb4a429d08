/*
 * A record keeps its old value whenever its type refuses a new one.
 */
#include "foundation/ParamRecord.h"

#include <utility>

namespace qel {

CParamRecord::CParamRecord(CFieldType type, std::string key, std::string value)
    : key_(std::move(key)), value_(std::move(value)), type_(std::move(type)) {}

bool CParamRecord::SetValue(const std::string& value) {
  if (!IsValidValue(value)) return false;
  value_ = value;
  return true;
}

}  // namespace qel
