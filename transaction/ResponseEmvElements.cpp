/*
 * Renders EMV CA keys and terminal parameter records as flat runs of elements whose names carry a
 * number suffix. Each builder lists name and field-pointer pairs in output order and hands them to
 * NumberedElements, which appends the number to every name. BuildEmvParameterElements numbers the
 * keys and the records separately.
 */
#include "transaction/ResponseEmvElements.h"

#include <utility>

#include "foundation/TextHelpers.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

using NamedValue = std::pair<const char*, const std::string*>;

// The array size is a template parameter, so each table is passed without a separate count. The
// pointers refer to the caller's record and are read during the call only.
template <std::size_t N>
std::string NumberedElements(const NamedValue (&elements)[N], int number) {
  // For example, number 3 turns "PKeyRID" into "PKeyRID3".
  const std::string suffix = IntToText(number);
  std::string text;
  for (const auto& [name, value] : elements) text += BuildXmlElement(name + suffix, *value, false);
  return text;
}

}  // namespace

std::string BuildEmvCaKeyElements(const CEmvCaKey& key, int number) {
  // The order of this array is the order of the output.
  const NamedValue elements[] = {
      {"PKeyRID", &key.m_RID},          {"PKeyINDEX", &key.m_KeyIndex},     {"PKeyEXPONENT", &key.m_Exponent},
      {"PKeyCHECK", &key.m_CheckValue}, {"PKeyEXPDATE", &key.m_ExpiryDate}, {"PKeyMOD", &key.m_Modulus},
  };
  return NumberedElements(elements, number);
}

std::string BuildEmvAidElements(const CEmvAidRecord& record, int number) {
  const NamedValue elements[] = {
      {"EMVParamsRid", &record.m_RID},
      {"AidList", &record.m_AidList},
      {"FloorLimit", &record.m_FloorLimit},
      {"RSThreshold", &record.m_RSThreshold},
      {"TargetRSPercent", &record.m_TargetRSPercent},
      {"MaxTargetRSPercent", &record.m_MaxTargetRSPercent},
      {"FallBackIndicator", &record.m_FallBackIndicator},
      {"TACDefault", &record.m_TACDefault},
      {"TACDenial", &record.m_TACDenial},
      {"TACOnline", &record.m_TACOnline},
      {"DefaultDDOL", &record.m_DefaultDDOL},
      {"DefaultTDOL", &record.m_DefaultTDOL},
      {"TerminalCapabilities", &record.m_TerminalCapabilities},
      {"AdditionalCapabilities", &record.m_AdditionalCapabilities},
      {"CtlsAidList", &record.m_CtlsAidList},
      {"CtlsFloorLimit", &record.m_CtlsFloorLimit},
      {"CtlsTranLimit", &record.m_CtlsTranLimit},
      {"CtlsCVMLimit", &record.m_CtlsCVMLimit},
      {"CtlsTACDefault", &record.m_CtlsTACDefault},
      {"CtlsTACDenial", &record.m_CtlsTACDenial},
      {"CtlsTACOnline", &record.m_CtlsTACOnline},
      {"CtlsTerminalCapabilities", &record.m_CtlsTerminalCapabilities},
      {"CtlsAdditionalCapabilities", &record.m_CtlsAdditionalCapabilities},
  };
  return NumberedElements(elements, number);
}

std::string BuildEmvParameterElements(const CEmvParameterSet& parameters) {
  std::string text;
  int number = 0;
  // Pre-increment makes the first key 1. For example, two keys and one record give PKeyRID1,
  // PKeyRID2 and then EMVParamsRid1.
  for (const CEmvCaKey& key : parameters.m_CaKeys) text += BuildEmvCaKeyElements(key, ++number);
  // The reset lets the records restart at 1 instead of continuing after the last key.
  number = 0;
  for (const CEmvAidRecord& record : parameters.m_AidRecords) {
    text += BuildEmvAidElements(record, ++number);
  }
  return text;
}

}  // namespace qel
