/*
 * Builds the EMV host request bodies after the shared header: sales with chip POS data codes and
 * TLV data, chip override reversals, and the EMV tran codes that reuse credit builders. An EMV
 * sale's POS data code comes from a fixed table, by entry source and by contact or contactless
 * read. Contact reads update a per-merchant fallback state in g_keyValueList, so one sale's code
 * depends on the merchant's earlier sales. Sources missing from the table fall back to
 * BuildPosDataCode.
 */
#include "processor/EmvRequestBuilder.h"

#include <array>
#include <string_view>

#include "foundation/KeyValueList.h"
#include "foundation/SharedConstants.h"
#include "processor/CreditRequestBuilder.h"
#include "processor/EmvTlv.h"
#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestElements.h"
#include "processor/HostRequestFrame.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"
#include "processor/ReversalRequestBuilder.h"

namespace qel {
namespace {

namespace Tran = TranCodeNumber;
namespace Sources = SharedConstants::EmvEntrySources;

constexpr char kChipOverrideReason[] = "4002";

// The merchant's EMV fallback state and the position of the POS data code that reports it.
constexpr char kStateChipRead[] = "0";
constexpr char kStateFallback[] = "2";
// Index into the 12-character code. The contact ChipFallBackMag code "512100B02000" has '0' there
// and is sent as "512100B02100" on a first fallback.
constexpr std::size_t kFallbackPosition = 9;
constexpr char kFirstFallback = '1';
constexpr char kRepeatedFallback = '2';
constexpr char kNoFallback = '0';

// The fixed POS data codes of the EMV entry sources, for a contact and a contactless read.
struct EmvEntryCodes {
  const char* source;
  const char* contact;
  const char* contactless;
};
constexpr std::array<EmvEntryCodes, 5> kEmvEntryCodes = {{
    {Sources::kChipRead, "512100502000", "512100A02000"},
    {Sources::kChipFallBackMag, "512100B02000", "412100902000"},
    {Sources::kMagStripe, "512100202000", "412100902000"},
    {Sources::kChipFallBackMagStripeFallBackMan, "512100C02000", "412100602000"},
    {Sources::kMagStripeFallBackMan, "512100602000", "412100602000"},
}};

// Position 9 of a contact chip-to-stripe fallback: the first fallback since the last chip
// read is '1', a repeated one '2'.
char NextFallbackChar(const std::string& merchant_id) {
  // A stored "2" is left in place, so every fallback after the first returns '2' until a contact
  // chip read stores "0". Any other stored value gives '1' and moves the state to "2". A chip read
  // followed by two fallbacks sends '0', '1', '2'.
  if (g_keyValueList.Get(merchant_id).m_Value == kStateFallback) return kRepeatedFallback;
  g_keyValueList.Set(CKeyValue(merchant_id, kStateFallback));
  return kFirstFallback;
}

// The POS data code by entry source and read, moving the merchant's fallback state on
// contact reads; before the partial-authorisation position is set.
std::string EmvPosDataCode(const CRequest& request, const CParamSet& params) {
  const std::string_view source = request.m_EMVEntrySource;
  for (const EmvEntryCodes& entry : kEmvEntryCodes) {
    if (source != entry.source) continue;
    // Contactless reads return the table code untouched and leave the merchant's state alone.
    if (request.m_Contactless) return entry.contactless;
    std::string code = entry.contact;
    if (source == Sources::kChipRead) {
      // A contact chip read resets the state, so the next fallback counts as first again; the
      // other contact sources keep their table code and state.
      g_keyValueList.Set(CKeyValue(request.m_MerchantID, kStateChipRead));
      code[kFallbackPosition] = kNoFallback;
    } else if (source == Sources::kChipFallBackMag) {
      code[kFallbackPosition] = NextFallbackChar(request.m_MerchantID);
    }
    return code;
  }
  // A source missing from the table gets the general credit code, and the fallback state is left
  // unchanged.
  return BuildPosDataCode(request, params);
}

}  // namespace

bool BuildEmvRequest(CRequest& request, const CParamSet& params) {
  WriteHostRequestHeader(request, params);
  switch (request.m_TranCodeNumber) {
    case Tran::kEmvReturn:
      return BuildReturn(request, params);
    case Tran::kEmvVoidSale:
    case Tran::kEmvVoidReturn:
      return BuildVoid(request, params, {});
    case Tran::kEmvVoiceAuth:
      // EMVVoiceAuth is built as an adjust, including its use of AcqRefData and the cleared track
      // flag.
      return BuildAdjust(request, params);
    case Tran::kEmvZeroAuth:
      return BuildPreAuth(request, params);
    case Tran::kEmvChipOverrideSale:
      // The only builder here that takes no params.
      return BuildEmvChipOverride(request);
    case Tran::kEmvTimeoutReversal:
      return BuildEmvTimeoutReversal(request, params);
    default:
      return BuildEmvSale(request, params);
  }
}

bool BuildEmvSale(CRequest& request, const CParamSet& params) {
  const std::string code = BuildProcessingCode(request, params);
  const std::string pos = WithPartialAuthIfAllowed(request, EmvPosDataCode(request, params));
  CHostFieldWriter fields = WriteSaleElements(request, params, code, pos);
  fields.AddEmpty().Add(BuildEmvTlvData(request));
  // The PIN block and derived key are appended together, and only when a PIN block is present;
  // otherwise the TLV field ends the message.
  if (!request.m_PINBlock.empty()) fields.Add(request.m_PINBlock).Add(request.m_DervdKey);
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildEmvChipOverride(CRequest& request) {
  // Reuses the original's processing and POS data codes from AcqRefData without the length checks
  // of BuildVoidFromAcqRefData.
  const AcqRefTokens original = SplitAcqRefData(request.m_AcqRefData);
  const bool visa = request.m_CardType == SharedConstants::CardTypes::kVisa;
  CHostFieldWriter(request.m_Reply.m_HostRequestText, ReversalProcessingCode(original.processing_code))
      .Add(original.pos_data_code)
      .Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .AddEmpty()
      .Add(request.m_AuthCode)
      .Add(original.reference.empty() ? VisaAndFsaTags(request, false) : original.reference)
      .AddEmpty(2)
      .Add(kChipOverrideReason)
      .Add(visa ? BuildEmvTlvData(request) : std::string())
      .AddEmpty();
  request.m_HostResponseKind = HostResponseKind::kReversal;
  return true;
}

}  // namespace qel
