/*
 * Builds the host request bodies of credit transactions that follow an earlier approval. Each one
 * chains fields onto the request's host request text through a CHostFieldWriter and then sets
 * HostResponseKind. The void in reversal form, the capture and the adjust read the original's
 * processing code, POS data code, reference and results back out of AcqRefData with
 * SplitAcqRefData. The void and the adjust build a fresh code when those tokens are missing or the
 * wrong length. BuildVoidFromAcqRefData hands over to BuildVoid whenever it cannot send the
 * reversal form.
 */
#include "foundation/SharedConstants.h"
#include "processor/CreditRequestBuilder.h"
#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestElements.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"

// The credit builders of follow-up transactions, which refer to an earlier approval:
// voids (also in reversal form), the capture of a pre-authorisation and the adjust.
namespace qel {
namespace {

namespace CodeChars = SharedConstants::CodeCharsA;

// Lengths a token from AcqRefData must have to be sent as the original's processing code or POS
// data code; a token of any other length makes the builders build their own code.
constexpr std::size_t kProcessingCodeLength = 6;
constexpr std::size_t kPosDataCodeLength = 12;
// Reason field of the reversal form of a void, sent as it stands.
constexpr char kVoidReversalReason[] = "4000";

}  // namespace

// Assembles the processing code from its parts instead of calling BuildProcessingCode, so the
// account type pair and the duplicate check character come from this request.
bool BuildVoid(CRequest& request, const CParamSet& params, const std::string& pos_data_code) {
  // A void never sends track data, so a code built here describes a keyed card.
  request.m_TrackDataGiven = false;
  // The pair is written here: a ReverseFSASale sent as a plain void has none of its own.
  const std::string code = SharedConstants::HostCodesA::kA4 + AccountTypePair(request) +
                           DuplicateCheckChar(request, params) + CodeChars::kSixth0;
  // An empty pos_data_code means the caller had no usable original code. Either way,
  // WithPartialAuthIfAllowed then sets the partial-authorisation position.
  const std::string pos = pos_data_code.empty() ? BuildPosDataCode(request, params) : pos_data_code;
  CHostFieldWriter(request.m_Reply.m_HostRequestText, code)
      .Add(WithPartialAuthIfAllowed(request, pos))
      .Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .AddEmpty()
      .Add(request.m_RefNo)
      .Add(OriginalDateTime(request))
      .AddEmpty(3);
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildVoidFromAcqRefData(CRequest& request, const CParamSet& params) {
  const AcqRefTokens tokens = SplitAcqRefData(request.m_AcqRefData);
  const bool has_pos_data_code = tokens.pos_data_code.size() == kPosDataCodeLength;
  // The reversal form needs both tokens at their exact lengths. A 12-character POS data code with
  // a bad processing code is still passed on, so the void reuses the original's POS data code. For
  // example, a 12-character code with a 5-character processing code gives BuildVoid(request,
  // params, that code).
  if (!has_pos_data_code || tokens.processing_code.size() != kProcessingCodeLength) {
    return BuildVoid(request, params, has_pos_data_code ? tokens.pos_data_code : std::string());
  }
  // The original's POS data code goes out unchanged, with no partial-authorisation edit, next to
  // the processing code as ReversalProcessingCode turns it. The host answer is then parsed as a
  // reversal, not as a credit reply.
  CHostFieldWriter(request.m_Reply.m_HostRequestText, ReversalProcessingCode(tokens.processing_code))
      .Add(tokens.pos_data_code)
      .Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .AddEmpty()
      .Add(request.m_AuthCode)
      .Add(tokens.reference)
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .Add(kVoidReversalReason)
      .AddEmpty(2);
  request.m_HostResponseKind = HostResponseKind::kReversal;
  return true;
}

// Sends the original POS data code, reference and AVS and CVV results from AcqRefData as split,
// with no length check, together with this request's amounts and auth code.
bool BuildPreAuthCapture(CRequest& request, const CParamSet& params) {
  const AcqRefTokens tokens = SplitAcqRefData(request.m_AcqRefData);
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(tokens.pos_data_code)
      .Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .Add(RestaurantAmount(request, params))
      .Add(OriginalDateTime(request))
      .Add(tokens.reference)
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3)
      .Add(request.m_AuthCode)
      .Add(tokens.avs_result)
      .Add(tokens.cvv_result)
      .AddEmpty(3);
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildAdjust(CRequest& request, const CParamSet& params) {
  // An adjust never sends track data, so a code built here describes a keyed card.
  request.m_TrackDataGiven = false;
  const AcqRefTokens tokens = SplitAcqRefData(request.m_AcqRefData);
  // A 12-character POS data code of the original is reused; otherwise a keyed code is built,
  // because the track flag was cleared first.
  const std::string pos = tokens.pos_data_code.size() == kPosDataCodeLength
                              ? tokens.pos_data_code
                              : BuildPosDataCode(request, params);
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(pos)
      .Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .Add(RestaurantAmount(request, params))
      .AddEmpty()
      .Add(request.m_RefNo)
      .AddEmpty()
      .Add(BuildNetworkReference(request))
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3);
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

}  // namespace qel
