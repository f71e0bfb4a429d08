/*
 * Builds the host text of a batch request: the common header, then fields in a fixed order through
 * CHostFieldWriter, ending either with a fixed summary tail or with the client's totals. It also
 * records which response kind the reply is to be read as.
 */
#include "foundation/ParamIndex.h"
#include "foundation/TextHelpers.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestFrame.h"
#include "processor/HostText.h"
#include "processor/ProcessingCode.h"

// The two batch messages: BatchSummary asks for the host's totals, BatchClose sends the
// client's totals and closes the batch. Neither carries a POS data code.
namespace qel {
namespace {

constexpr long kRestaurantCategory = 1;
constexpr long kMailTelephoneCategory = 3;
constexpr char kTerminalTypeIntro[] = "6";
constexpr char kRestaurantLetter[] = "F";
constexpr char kMailTelephoneLetter[] = "D";
constexpr char kRetailLetter[] = "R";
constexpr char kTerminalTypeTail[] = "******";
constexpr char kApplicationName[] = "SORVANE ";
constexpr char kSummaryTail[] = "0BA0A00000000";
constexpr char kCountPadding[] = "0000";
constexpr std::size_t kCountWidth = 4;
constexpr int kLeadingEmptyFields = 2;

// Example: merchant category 1 gives F, 3 gives D, and every other value, including one that is
// missing, gives R.
std::string CategoryLetter(const CParamSet& params) {
  switch (ParamNumber(params, ParamIndex::kMerchantCategory)) {
    case kRestaurantCategory:
      return kRestaurantLetter;
    case kMailTelephoneCategory:
      return kMailTelephoneLetter;
    default:
      return kRetailLetter;
  }
}

// Puts kCountPadding before the count so that a short count still has kCountWidth characters for
// LastChars to take.
std::string FourDigits(const std::string& count) { return LastChars(kCountPadding + count, kCountWidth); }

}  // namespace

bool BuildBatchRequest(CRequest& request, const CParamSet& params) {
  // The header goes in first; the fields below are appended after it in the same text.
  WriteHostRequestHeader(request, params);
  CHostFieldWriter fields(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params));
  // Both messages share this start: two empty fields, the terminal type (the intro, the category
  // letter, then the tail) and the application name.
  fields.AddEmpty(kLeadingEmptyFields)
      .Add(kTerminalTypeIntro + CategoryLetter(params) + kTerminalTypeTail)
      .Add(kApplicationName);
  // Every transaction code other than kBatchClose is built as a summary request.
  if (request.m_TranCodeNumber != TranCodeNumber::kBatchClose) {
    fields.End(kSummaryTail);
    request.m_HostResponseKind = HostResponseKind::kBatchSummary;
    return true;
  }
  const CBatchTotals& totals = request.m_BatchTotals;
  // Eight credit and debit counts and amounts go in this fixed order, then the item count and the
  // batch number, each cut or padded to four characters.
  fields.Add(totals.m_CreditPurchaseCount)
      .Add(totals.m_CreditPurchaseAmount)
      .Add(totals.m_CreditReturnCount)
      .Add(totals.m_CreditReturnAmount)
      .Add(totals.m_DebitPurchaseCount)
      .Add(totals.m_DebitPurchaseAmount)
      .Add(totals.m_DebitReturnCount)
      .Add(totals.m_DebitReturnAmount)
      .Add(FourDigits(totals.m_BatchItemCount))
      .Add(FourDigits(totals.m_BatchNo));
  // Tells the reply handling to read the answer as a batch close.
  request.m_HostResponseKind = HostResponseKind::kBatchClose;
  return true;
}

}  // namespace qel
