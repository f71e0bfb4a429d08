#pragma once

#include <map>
#include <string>

#include "foundation/ParamRecord.h"

namespace qel {

// The table of merchant parameters keyed by parameter index (ParamIndex); each index
// at most once. Copying copies every record. A plain value without a lock: copied
// freely, used by one thread at a time.
class CParamSet {
 public:
  CParamSet() = default;
  CParamSet(const CParamSet&) = default;
  // Empties this table, then copies every record of other.
  CParamSet& operator=(const CParamSet&) = default;
  virtual ~CParamSet() = default;

  // A copy of the value at index; empty when the table has no such index.
  std::string GetValue(unsigned index) const;
  // The record at index, or nullptr; valid until this table changes.
  const CParamRecord* FindRecord(unsigned index) const;
  // Same indexes, and under each the same type, key and value.
  bool IsEqual(const CParamSet& other) const { return records_ == other.records_; }

  // Puts record at index, replacing any record there.
  void SetRecord(unsigned index, const CParamRecord& record) { records_[index] = record; }
  // Offers value to the record at index; false when there is none or it refuses the value.
  [[nodiscard]] bool SetValue(unsigned index, const std::string& value);
  void Clear() { records_.clear(); }

 private:
  std::map<unsigned, CParamRecord> records_;
};

}  // namespace qel
