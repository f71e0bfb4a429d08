/*
 * Fills EMV terminal parameter records from constant per-scheme tables. LoadEmvParameters copies
 * the ten CA keys into the request's reply and then builds one AID record for each entry of
 * kEmvSchemes through LoadEmvAidDefaults. LoadEmvAidDefaults finds the scheme's row in
 * kSchemeDefaults by RID and passes it to FillRecord, together with the terminal capabilities
 * picked from the "EMV CVM" setting. The forms without a parameter set read the merchant settings
 * once per call, so one LoadEmvParameters call gives all five records the same capabilities.
 */
#include "processor/EmvTables.h"

#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "processor/HostText.h"

namespace qel {
namespace {

// The settings that differ by scheme.
struct SchemeDefaults {
  // One row per scheme: FillRecord copies the plain fields to the contact side of the record and
  // the ctls_ fields to its contactless side, field for field.
  const char* rid;
  const char* aid_list;
  const char* tac_default;
  const char* tac_denial;
  const char* tac_online;
  const char* default_tdol;
  const char* ctls_aid_list;
  const char* ctls_tac_default;
  const char* ctls_tac_denial;
  const char* ctls_tac_online;
};

// The default TDOL shared by the MasterCard, Amex, Discover and JCB rows; the Visa row carries the
// text "NotUsed" instead.
constexpr char kStandardTdol[] = "9F02065F2A029A039C0195059F3704";

// Rows are found by comparing rid, not by position, so their order need not match kEmvSchemes; a
// RID with no row here gets no defaults.
constexpr SchemeDefaults kSchemeDefaults[] = {
    {EmvRids::kVisa, "A0000000031010.2.008C.0096.VISA,A0000000032010.2.008C.0096.VISA ELECTRON", "DC4000A800",
     "0010000000", "DC4004F800", "NotUsed", "A0000000031010.6.192,A0000000032010.6.192", "DC4000A800",
     "0010000000", "DC4004F800"},
    {EmvRids::kMasterCard, "A0000000041010.2.0002.0002.MASTERCARD", "FC50B8A000", "0000000000", "FC50B8F800",
     kStandardTdol, "A0000000041010.1.193", "FC50808800", "0000000000", "FC50808800"},
    {EmvRids::kAmex, "A00000002501.2.0001.0001.AMEX", "C800000000", "0000000000", "C800000000", kStandardTdol,
     "A00000002501.2.194", "DC50840000", "0000000000", "C400000000"},
    {EmvRids::kDiscover, "A0000001523010.2.0001.0001.DISCOVER", "DC00002000", "0010000000", "FCE09CF800",
     kStandardTdol, "A0000001523010.13.128,A0000003241010.13.128", "0000000000", "0000000000", "0000000000"},
    {EmvRids::kJcb, "A0000000651010.2.0200.0120.JCB", "FC6024A800", "0010000000", "FC60ACF800", kStandardTdol,
     "A0000000651010.6.192", "0000000000", "0000000000", "0000000000"},
};

// Contact and contactless terminal capabilities by the "EMV CVM" setting.
struct TerminalCapabilities {
  const char* contact;
  const char* contactless;
};
constexpr TerminalCapabilities kSignatureCvm = {"E028C8", "E028C8"};  // EMV CVM 1
constexpr TerminalCapabilities kNoCvm = {"E008C8", "E008C8"};         // EMV CVM 2
constexpr TerminalCapabilities kFullCvm = {"E0F8C8", "E0B8C8"};       // any other value

// Only the exact values 1 and 2 select the reduced sets; every other value, 0 included, gives
// kFullCvm, the only entry whose contact and contactless capabilities differ.
TerminalCapabilities CapabilitiesFor(long long emv_cvm) {
  if (emv_cvm == 1) return kSignatureCvm;
  if (emv_cvm == 2) return kNoCvm;
  return kFullCvm;
}

void FillRecord(CEmvAidRecord& record, const SchemeDefaults& scheme,
                const TerminalCapabilities& capabilities) {
  // Clearing first means that fields not set below start from the record's cleared state, not from
  // an earlier scheme's values.
  record.Clear();
  record.m_RID = scheme.rid;
  record.m_AidList = scheme.aid_list;
  record.m_FloorLimit = "0";
  record.m_RSThreshold = "0";
  record.m_TargetRSPercent = "20";
  record.m_MaxTargetRSPercent = "60";
  record.m_FallBackIndicator = "Y";
  record.m_TACDefault = scheme.tac_default;
  record.m_TACDenial = scheme.tac_denial;
  record.m_TACOnline = scheme.tac_online;
  record.m_DefaultDDOL = "9F3704";
  record.m_DefaultTDOL = scheme.default_tdol;
  record.m_TerminalCapabilities = capabilities.contact;
  record.m_AdditionalCapabilities = "F000F0A001";
  record.m_TerminalRole = "Merchant";
  record.m_CtlsAidList = scheme.ctls_aid_list;
  record.m_CtlsFloorLimit = "000";
  record.m_CtlsTranLimit = "99999998";
  record.m_CtlsCVMLimit = "99999998";
  record.m_CtlsTACDefault = scheme.ctls_tac_default;
  record.m_CtlsTACDenial = scheme.ctls_tac_denial;
  record.m_CtlsTACOnline = scheme.ctls_tac_online;
  record.m_CtlsTerminalCapabilities = capabilities.contactless;
  record.m_CtlsAdditionalCapabilities = "F000F0A001";
}

// Reads the settings afresh on each call, so a changed EMV CVM setting takes effect on the next
// load.
CParamSet CurrentParams() { return g_configStore.GetParamSettings().GetParamSet(); }

}  // namespace

bool LoadEmvAidDefaults(CEmvAidRecord& record, const std::string& rid) {
  return LoadEmvAidDefaults(record, rid, CurrentParams());
}

bool LoadEmvAidDefaults(CEmvAidRecord& record, const std::string& rid, const CParamSet& params) {
  const TerminalCapabilities capabilities = CapabilitiesFor(ParamNumber(params, ParamIndex::kEmvCvm));
  for (const SchemeDefaults& scheme : kSchemeDefaults) {
    if (rid == scheme.rid) {
      FillRecord(record, scheme, capabilities);
      break;
    }
  }
  return true;
}

bool LoadEmvParameters(CRequest& request) { return LoadEmvParameters(request, CurrentParams()); }

bool LoadEmvParameters(CRequest& request, const CParamSet& params) {
  CEmvParameterSet& set = request.m_Reply.m_EmvParameters;
  set.m_CaKeys.assign(EmvCaKeyTable().begin(), EmvCaKeyTable().end());
  set.m_AidRecords.clear();
  for (const EmvScheme& scheme : kEmvSchemes) {
    CEmvAidRecord record;
    LoadEmvAidDefaults(record, scheme.rid, params);
    set.m_AidRecords.push_back(record);
  }
  return true;
}

}  // namespace qel
