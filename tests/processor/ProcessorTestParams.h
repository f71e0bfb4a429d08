#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/FieldType.h"
#include "foundation/ParamRecord.h"
#include "foundation/ParamSet.h"

namespace qel::test {

// A parameter table holding exactly the given values, taken as they are (unvalidated),
// so a test can also give values the settings would refuse.
inline CParamSet MakeParams(std::initializer_list<std::pair<unsigned, std::string>> values) {
  CParamSet params;
  for (const auto& [index, value] : values) params.SetRecord(index, CParamRecord(CFieldType(), "", value));
  return params;
}

}  // namespace qel::test
