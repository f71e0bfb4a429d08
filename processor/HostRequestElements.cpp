/*
 * Builds small elements that several host request builders splice into a message, each taken from
 * the request's own fields or from one merchant parameter. Every function reads the request and
 * returns a new string, and none of them writes to the request.
 */
#include "processor/HostRequestElements.h"

#include <utility>

#include "foundation/ControlChars.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostText.h"
#include "processor/PosDataCode.h"

namespace qel {
namespace {

constexpr char kAcqRefDataSeparator = '|';
constexpr long kRestaurantCategory = 1;
constexpr int kYearMonthPart = 2;
constexpr int kOriginalDatePart = 6;
constexpr int kOriginalTimePart = 6;

}  // namespace

AcqRefTokens SplitAcqRefData(const std::string& acq_ref_data) {
  TokenMap tokens;
  SplitToMap(kAcqRefDataSeparator, acq_ref_data, tokens);
  // Tokens are numbered from 1. From 'R|P' this gives reference R, pos_data_code P and three empty
  // tokens.
  return {GetToken(tokens, 1), GetToken(tokens, 2), GetToken(tokens, 3), GetToken(tokens, 4),
          GetToken(tokens, 5)};
}

std::string WithPartialAuthChar(std::string pos_data_code, char value) {
  // The size check keeps the write in bounds, so a code of 8 characters or fewer comes back
  // unchanged.
  if (pos_data_code.size() > kPosDataPartialAuthPosition) pos_data_code[kPosDataPartialAuthPosition] = value;
  return pos_data_code;
}

std::string WithPartialAuthIfAllowed(const CRequest& request, std::string pos_data_code) {
  if (!request.m_PartialAuthAllowed) return pos_data_code;
  return WithPartialAuthChar(std::move(pos_data_code), PartialAuthChars::kAllowed);
}

std::string KeyedAccountForm(const CRequest& request) {
  // ExpDate is MMYY, so its last two characters (the year) go first and then its first two. For
  // example, '1227' becomes '2712'.
  return request.m_AcctNo + ControlChars::kFS + LastChars(request.m_ExpDate, kYearMonthPart) +
         SafeMid(request.m_ExpDate, 0, kYearMonthPart);
}

std::string OriginalDateTime(const CRequest& request) {
  return SafeMid(request.m_OriginalDate, 0, kOriginalDatePart) +
         SafeMid(request.m_OriginalTime, 0, kOriginalTimePart);
}

std::string VisaAndFsaTags(const CRequest& request, bool fsa_sale) {
  std::string tags;
  if (request.m_CardType == SharedConstants::CardTypes::kVisa) tags += SharedConstants::HostFieldTags::kAY;
  if (fsa_sale) tags += SharedConstants::HostFieldTags::kFM;
  return tags;
}

std::string CashBackFor(const CRequest& request, const std::string& transaction_type_pair) {
  // Only the '09' pair carries cash back. Any other pair, such as '00' or '20', gets an empty
  // string.
  return transaction_type_pair == SharedConstants::HostCodesA::k09 ? request.m_CashBack : std::string();
}

std::string RestaurantAmount(const CRequest& request, const CParamSet& params) {
  // Category 1 is the restaurant category. A missing or non-numeric category reads as 0 and gets
  // no amount, and a requested amount whose leading number is 0 or absent also gives empty.
  if (ParamNumber(params, ParamIndex::kMerchantCategory) != kRestaurantCategory) return {};
  return LeadingNumber(request.m_RequestedAuthorize) > 0 ? request.m_RequestedAuthorize : std::string();
}

}  // namespace qel
