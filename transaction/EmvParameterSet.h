#pragma once

#include <list>
#include <string>

// The EMV terminal parameters that an EMVParamDownload answer hands to a client: the
// certification-authority public keys and one record of terminal settings per card scheme.
// Plain values: every copy (of a record, a list or a set) is a deep copy, nothing is shared.
// Not synchronised; one thread uses an instance at a time.
namespace qel {

// One certification-authority public key; every field is text as the documents carry it.
struct CEmvCaKey {
  std::string m_RID;         // 10 hex digits
  std::string m_KeyIndex;    // 2 hex digits
  std::string m_Modulus;     // upper-case hex, most significant byte first
  std::string m_Exponent;    // hex digits
  std::string m_CheckValue;  // 40 upper-case hex digits
  std::string m_ExpiryDate;  // DDMMYY

  bool operator==(const CEmvCaKey&) const = default;
};

// The terminal settings of one card scheme, looked up by RID. Amounts are cents without
// a point; hex values are upper case, two digits per byte.
struct CEmvAidRecord {
  // Makes every field empty again, the RID included.
  void Clear();

  std::string m_RID;
  std::string m_AidList;
  std::string m_FloorLimit;
  std::string m_RSThreshold;
  std::string m_TargetRSPercent;
  std::string m_MaxTargetRSPercent;
  std::string m_FallBackIndicator;
  std::string m_TACDefault;
  std::string m_TACDenial;
  std::string m_TACOnline;
  std::string m_DefaultDDOL;
  std::string m_DefaultTDOL;
  std::string m_TerminalCapabilities;
  std::string m_AdditionalCapabilities;
  std::string m_TerminalRole;
  std::string m_CtlsAidList;
  std::string m_CtlsFloorLimit;
  std::string m_CtlsTranLimit;
  std::string m_CtlsCVMLimit;
  std::string m_CtlsTACDefault;
  std::string m_CtlsTACDenial;
  std::string m_CtlsTACOnline;
  std::string m_CtlsTerminalCapabilities;
  std::string m_CtlsAdditionalCapabilities;

  bool operator==(const CEmvAidRecord&) const = default;
};

// Ordered lists, insertion order; the documents and the report list entries in this order.
using CEmvCaKeyList = std::list<CEmvCaKey>;
using CEmvAidList = std::list<CEmvAidRecord>;

// The parameters of one EMVParamDownload answer. Assigning a set replaces both lists of
// the target by copies of the source's keys and records, in the source's order.
struct CEmvParameterSet {
  CEmvCaKeyList m_CaKeys;
  CEmvAidList m_AidRecords;

  bool operator==(const CEmvParameterSet&) const = default;
};

}  // namespace qel
