#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "foundation/ParamSet.h"
#include "transaction/EmvParameterSet.h"
#include "transaction/Request.h"

// The built-in EMV terminal parameters that an EMVParamDownload answer and the
// offline-decline reply hand to clients: the certification-authority public keys and
// the default terminal settings of each card scheme. The tables are constant; the
// functions fill the caller's records and are safe to call from any thread.
namespace qel {

// The card schemes, in the order every table, document and report lists them.
namespace EmvRids {
inline constexpr char kVisa[] = "A000000003";
inline constexpr char kMasterCard[] = "A000000004";
inline constexpr char kAmex[] = "A000000025";
inline constexpr char kDiscover[] = "A000000152";
inline constexpr char kJcb[] = "A000000065";
}  // namespace EmvRids

struct EmvScheme {
  const char* rid;
  const char* report_name;
};
inline constexpr std::array<EmvScheme, 5> kEmvSchemes = {{
    {EmvRids::kVisa, "CARD ASSOCIATION: VISA"},
    {EmvRids::kMasterCard, "CARD ASSOCIATION: MASTERCARD"},
    {EmvRids::kAmex, "CARD ASSOCIATION: AMERICAN EXPRESS"},
    {EmvRids::kDiscover, "CARD ASSOCIATION: DISCOVER"},
    {EmvRids::kJcb, "CARD ASSOCIATION: JCB"},
}};

inline constexpr std::size_t kEmvCaKeyCount = 10;
inline constexpr char kEmvKeyExpiryDate[] = "311224";

// The ten built-in keys, two per scheme in scheme order, the shorter key first.
const std::array<CEmvCaKey, kEmvCaKeyCount>& EmvCaKeyTable();

// For one of the five RIDs: clears record and fills it with that scheme's defaults, the
// terminal capabilities chosen by the "EMV CVM" setting. Any other RID leaves record as
// it was. Always true. The first form reads the current merchant settings.
bool LoadEmvAidDefaults(CEmvAidRecord& record, const std::string& rid);
bool LoadEmvAidDefaults(CEmvAidRecord& record, const std::string& rid, const CParamSet& params);

// Refills the request's EMV parameter set with the ten keys and the five scheme records,
// in scheme order. Always true. The first form reads the current merchant settings.
bool LoadEmvParameters(CRequest& request);
bool LoadEmvParameters(CRequest& request, const CParamSet& params);

}  // namespace qel
