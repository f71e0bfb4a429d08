/*
 * Builds the merchant configuration from a fixed definition per parameter index and converts it to
 * and from the compact text. SetDefaults turns each definition into a typed record. Parse calls
 * SetDefaults first, then offers each token to its record, checking with the type before storing
 * so that each refusal can be listed with its reason. ToCompactString and Dump walk indexes 0 to
 * kParamCount in order. SetDefaults and SetParamSet clear refused_, so it lists only what a Parse
 * added since the table was last replaced.
 */
#include "foundation/ParamSettings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"

namespace qel {
namespace {

namespace Codes = SharedConstants::ParamTypeCodes;

// The fixed definition of one parameter: its index, its key, the type code and length bounds
// handed to CFieldType, and its starting value.
struct ParamDefinition {
  unsigned index;
  const char* key;
  const char* type_code;
  std::int32_t min_length;
  std::int32_t max_length;
  const char* value;  // nullptr: the type's default value
};

// SetRecord uses each entry's own index, so the order here does not matter to the table. PARTNER
// NAME starts as one space, which meets its minimum length of 1.
const ParamDefinition kDefinitions[] = {
    {ParamIndex::kNumParms, "NUMPARMS", Codes::kDigits, 1, 2, nullptr},
    {ParamIndex::kAcquirerBin, "ACQUIRER BIN", Codes::kDigits, 6, 6, nullptr},
    {ParamIndex::kMerchantId, "MERCHANT ID", Codes::kDigits, 1, 16, nullptr},
    {ParamIndex::kDisableHostDuplicateCheck, "DISABLE HOST DUPLICATE CHECK", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kMerchantCategory, "MERCHANT CATEGORY", Codes::kDigits, 1, 2, "0"},
    {ParamIndex::kUseClientServerPassword, "USE ZELT CLIENT/SERVER PASSWORD", Codes::kYesNo, 0, 0, nullptr},
    {ParamIndex::kClientServerPassword, "ZELT CLIENT/SERVER PASSWORD", Codes::kPrintable, 0, 12, nullptr},
    {ParamIndex::kUseSecondaryHostUrlFirst, "USE SECONDARY HOST URL FIRST", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kDoNotConnectToHostOnStartup, "DO NOT CONNECT TO HOST ON STARTUP", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kVerifySslCertificate, "VERIFY SSL CERTIFICATE", Codes::kYesNo, 0, 0, "Y"},
    {ParamIndex::kGoToSystemTrayWhenMinimized, "GO TO SYSTEM TRAY WHEN MINIMIZED", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kUseTrustedDbConnection, "USE TRUSTED DB CONNECTION", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kTransportMethod, "TRANSPORT METHOD", Codes::kDigits, 1, 2, "0"},
    {ParamIndex::kModemComPort, "MODEM COM PORT", Codes::kDigits, 1, 3, "1"},
    {ParamIndex::kDialPrefix, "DIAL PREFIX", Codes::kPrintable, 0, 24, nullptr},
    {ParamIndex::kAuthorizationPhoneNumber, "AUTHORIZATION PHONE NUMBER", Codes::kDigits, 1, 11,
     CParamSettings::kDefaultAuthorizationPhoneNumber},
    {ParamIndex::kIpConnectTimeout, "IP CONNECT TIMEOUT", Codes::kDigits, 1, 2, "3"},
    {ParamIndex::kEmvSupport, "EMV SUPPORT", Codes::kDigits, 1, 1, "0"},
    {ParamIndex::kEmvCvm, "EMV CVM", Codes::kDigits, 1, 1, "0"},
    {ParamIndex::kPartnerName, "PARTNER NAME", Codes::kPrintable, 1, 40, " "},
    {ParamIndex::kUseMultipleMerchantIds, "PARM USE MULTIPLE MERCHANT IDS_20", Codes::kYesNo, 0, 0, "N"},
    {ParamIndex::kNumberOfAdditionalMerchantIds, "NUMBER OF ADDITIONAL MERCHANT IDS", Codes::kDigits, 1, 2,
     "0"},
    {ParamIndex::kNumberOfLanes, "NUMBER OF LANES", Codes::kDigits, 1, 2, "1"},
    {ParamIndex::kLaneSpecial, "LANE SPECIAL", Codes::kAlphaNumeric, 2, 6, nullptr},
    {ParamIndex::kLaneIds, "LANE IDS", Codes::kPrintable, 1, 300, nullptr},
};
// Requires 25 entries for indexes 0..24; changing kParamCount without adding or removing a
// definition fails to compile.
static_assert(std::size(kDefinitions) == ParamIndex::kParamCount + 1);

// NUMPARMS always starts as the text of kParamCount, "24", whatever its entry holds. Every other
// parameter takes its entry's value, or the type's default when that value is nullptr.
std::string DefaultOf(const ParamDefinition& definition, const CFieldType& type) {
  if (definition.index == ParamIndex::kNumParms) {
    return IntToText(static_cast<std::int32_t>(ParamIndex::kParamCount));
  }
  return definition.value != nullptr ? definition.value : type.DefaultValue();
}

}  // namespace

// Only the version is set here; table_ stays empty until SetDefaults, SetParamSet or Parse fills
// it.
CParamSettings::CParamSettings() : version_(kVersion) {}

bool CParamSettings::SetDefaults() {
  version_ = kVersion;
  refused_.clear();
  table_.Clear();
  for (const ParamDefinition& definition : kDefinitions) {
    // The type is built first so DefaultOf can ask it for its default value.
    const CFieldType type(definition.type_code, definition.min_length, definition.max_length);
    table_.SetRecord(definition.index, CParamRecord(type, definition.key, DefaultOf(definition, type)));
  }
  return true;
}

// Takes the table as given: records are not checked against kDefinitions, and missing indexes stay
// missing.
bool CParamSettings::SetParamSet(const CParamSet& table) {
  table_ = table;
  refused_.clear();
  return true;
}

// Writes kVersion rather than version_. An index without a record is skipped, not written empty,
// so every later value moves one token earlier. With the defaults the text begins "3;24;".
std::string CParamSettings::ToCompactString() const {
  std::string text = std::string(kVersion) + kParamValueSeparator;
  for (unsigned index = 0; index <= ParamIndex::kParamCount; ++index) {
    if (const CParamRecord* record = table_.FindRecord(index)) {
      text += record->GetValue();
      text += kParamValueSeparator;
    }
  }
  return text;
}

bool CParamSettings::Parse(const std::string& text) {
  TokenMap tokens;
  SplitToMap(kParamValueSeparator, text, tokens);
  // Token 1 is the version and the value of index i is token i + 2, matching what ToCompactString
  // writes.
  const std::string version = GetToken(tokens, 1);
  // The reset comes before the version check, so a rejected text leaves the defaults and an empty
  // refusal list.
  SetDefaults();
  if (version != version_) return false;
  for (unsigned index = 0; index <= ParamIndex::kParamCount; ++index) {
    const auto token = tokens.find(index + 2);
    if (token == tokens.end()) continue;  // a short text: the rest keep their defaults
    // Cannot be null: SetDefaults has just put a record at every index 0..kParamCount.
    const CParamRecord& record = *table_.FindRecord(index);
    // Checks through the type rather than SetValue so the reason can be recorded; the refused text
    // itself is not kept.
    const CFieldType::Refusal refusal = record.GetType().Check(token->second);
    if (refusal != CFieldType::Refusal::kNone) {
      refused_.push_back({index, record.GetKey(), record.GetType().RefusalText(refusal)});
      continue;  // the default stays
    }
    (void)table_.SetValue(index, token->second);  // checked just above
  }
  return true;
}

bool CParamSettings::WasRefused(unsigned index) const {
  return std::any_of(refused_.begin(), refused_.end(),
                     [index](const RefusedValue& refused) { return refused.index == index; });
}

// The flag refused gives true whatever the password. A flag "Y" with the password refused gives
// true, and a flag "N" with the password refused gives false.
bool CParamSettings::IsClientPasswordUnusable() const {
  return WasRefused(ParamIndex::kUseClientServerPassword) ||
         (table_.GetValue(ParamIndex::kUseClientServerPassword) == "Y" &&
          WasRefused(ParamIndex::kClientServerPassword));
}

std::string CParamSettings::Dump() const {
  std::string text = "Param Settings:\nVer=" + version_ + "\n";
  for (unsigned index = 0; index <= ParamIndex::kParamCount; ++index) {
    const CParamRecord* record = table_.FindRecord(index);
    if (record == nullptr) continue;
    const CFieldType& type = record->GetType();
    // An empty password is shown as empty, so the listing still tells that none is set.
    const bool hidden = index == ParamIndex::kClientServerPassword && !record->GetValue().empty();
    text += "No." + IntToText(static_cast<std::int32_t>(index)) + " " + record->GetKey() + "." +
            type.GetTypeCode() + "." + IntToText(type.GetMinLength()) + "." + IntToText(type.GetMaxLength()) +
            "." + (hidden ? kHiddenValue : record->GetValue()) + "\n";
  }
  return text;
}

}  // namespace qel
