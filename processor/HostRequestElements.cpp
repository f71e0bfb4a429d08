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

AcqRefTokens SplitAcqRefData(const std::string& acqRefData) {
  TokenMap tokens;
  SplitToMap(kAcqRefDataSeparator, acqRefData, tokens);
  return {GetToken(tokens, 1), GetToken(tokens, 2), GetToken(tokens, 3), GetToken(tokens, 4),
          GetToken(tokens, 5)};
}

std::string WithPartialAuthChar(std::string posDataCode, char value) {
  if (posDataCode.size() > kPosDataPartialAuthPosition) posDataCode[kPosDataPartialAuthPosition] = value;
  return posDataCode;
}

std::string WithPartialAuthIfAllowed(const CRequest& request, std::string posDataCode) {
  if (!request.m_PartialAuthAllowed) return posDataCode;
  return WithPartialAuthChar(std::move(posDataCode), PartialAuthChars::kAllowed);
}

std::string KeyedAccountForm(const CRequest& request) {
  return request.m_AcctNo + ControlChars::kFS + LastChars(request.m_ExpDate, kYearMonthPart) +
         SafeMid(request.m_ExpDate, 0, kYearMonthPart);
}

std::string OriginalDateTime(const CRequest& request) {
  return SafeMid(request.m_OriginalDate, 0, kOriginalDatePart) +
         SafeMid(request.m_OriginalTime, 0, kOriginalTimePart);
}

std::string VisaAndFsaTags(const CRequest& request, bool fsaSale) {
  std::string tags;
  if (request.m_CardType == SharedConstants::CardTypes::kVisa) tags += SharedConstants::HostFieldTags::kAY;
  if (fsaSale) tags += SharedConstants::HostFieldTags::kFM;
  return tags;
}

std::string CashBackFor(const CRequest& request, const std::string& transactionTypePair) {
  return transactionTypePair == SharedConstants::HostCodesA::k09 ? request.m_CashBack : std::string();
}

std::string RestaurantAmount(const CRequest& request, const CParamSet& params) {
  if (ParamNumber(params, ParamIndex::kMerchantCategory) != kRestaurantCategory) return {};
  return LeadingNumber(request.m_RequestedAuthorize) > 0 ? request.m_RequestedAuthorize : std::string();
}

}  // namespace qel
