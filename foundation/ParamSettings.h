#pragma once

#include <string>
#include <vector>

#include "foundation/ParamSet.h"

namespace qel {

// The merchant configuration: the parameter table plus the version of its compact
// text form ("3"), with the defaults, the compact form ("3;" then each value and ";")
// and its parser, the values the parser refused, and a readable listing. A plain value
// without a lock: copied by value wherever it travels, used by one thread at a time.
class CParamSettings {
 public:
  static constexpr char kVersion[] = "3";
  // What the listing shows in place of a non-empty client/server password.
  static constexpr char kHiddenValue[] = "********";
  // The processor's dial-up authorization number that a new configuration starts with.
  static constexpr char kDefaultAuthorizationPhoneNumber[] = "18005550199";

  // An empty table and version "3".
  CParamSettings();
  CParamSettings(const CParamSettings&) = default;
  CParamSettings& operator=(const CParamSettings&) = default;
  virtual ~CParamSettings() = default;

  // A value of a parsed text that its parameter refused (the value itself is not kept:
  // it may be the password).
  struct RefusedValue {
    unsigned index;
    std::string key;
    std::string reason;  // CFieldType::RefusalText
  };

  // Version "3" and every parameter 0..ParamIndex::kParamCount at its default; no
  // refused values. Always true.
  bool SetDefaults();
  CParamSet GetParamSet() const { return table_; }
  // Replaces the table with a copy of table; no refused values. Always true.
  bool SetParamSet(const CParamSet& table);
  std::string GetVersion() const { return version_; }

  std::string ToCompactString() const;
  // Resets to the defaults, then takes every value of text that its parameter accepts;
  // each one refused keeps its default and is listed in GetRefusedValues. A value
  // missing from a short text is not refused. False, with the defaults kept, when text
  // is empty or of another version.
  [[nodiscard]] bool Parse(const std::string& text);
  // The values the last Parse refused, in parameter order.
  const std::vector<RefusedValue>& GetRefusedValues() const { return refused_; }
  // The last Parse refused the value of the parameter at index.
  bool WasRefused(unsigned index) const;
  // The password rule cannot be followed: its own value was refused (whether a password
  // is wanted is unknown), or it is "Y" but the configured password was refused (no
  // password can match). Every client login is then to be refused rather than let in
  // without a password.
  bool IsClientPasswordUnusable() const;
  // "Param Settings:", the version and one line per parameter; never shows the password.
  std::string Dump() const;

 private:
  CParamSet table_;
  std::string version_;
  std::vector<RefusedValue> refused_;
};

}  // namespace qel
