/*
 * Looks up records in the index-keyed map; a missing index reads as an empty value or nullptr.
 * SetValue leaves validation to the record.
 */
#include "foundation/ParamSet.h"

namespace qel {

std::string CParamSet::GetValue(unsigned index) const {
  const CParamRecord* record = FindRecord(index);
  return record == nullptr ? std::string() : record->GetValue();
}

const CParamRecord* CParamSet::FindRecord(unsigned index) const {
  const auto it = records_.find(index);
  return it == records_.end() ? nullptr : &it->second;
}

bool CParamSet::SetValue(unsigned index, const std::string& value) {
  const auto it = records_.find(index);
  return it != records_.end() && it->second.SetValue(value);
}

}  // namespace qel
