/*
 * Builds the POS data code from a template. Mail and telephone merchants get template B unchanged.
 * Every other merchant starts from template A and has its entry-mode position set from whether
 * track data was given and read contactless. The terminal position is then overwritten with the
 * EMV-capable mark when EMV support is on and the card qualifies.
 */
#include "processor/PosDataCode.h"

#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "processor/HostText.h"
#include "transaction/TranCodeHelpers.h"

namespace qel {
namespace {

namespace Templates = SharedConstants::PosDataCodeTemplates;
namespace EntryChars = SharedConstants::CodeCharsB;
namespace CardTypes = SharedConstants::CardTypes;
namespace TenderTypes = SharedConstants::TenderTypes;

constexpr long kRetailCategory = 0;
constexpr long kMailTelephoneCategory = 3;
constexpr std::size_t kTerminalPosition = 0;
constexpr std::size_t kEntryModePosition = 6;
constexpr char kContactlessTerminal = SharedConstants::CodeCharsA::kPosData4[0];
constexpr char kEmvCapableTerminal = '5';

}  // namespace

std::string BuildPosDataCode(const CRequest& request, const CParamSet& params) {
  const long long category = ParamNumber(params, ParamIndex::kMerchantCategory);
  // This early return means neither the entry mode nor the EMV mark is applied to a mail or
  // telephone code.
  if (category == kMailTelephoneCategory) return Templates::kTemplateB;

  std::string code = Templates::kTemplateA;
  if (request.m_TrackDataGiven) {
    if (request.m_Contactless) {
      code[kEntryModePosition] = EntryChars::k9[0];
      code[kTerminalPosition] = kContactlessTerminal;
    } else {
      code[kEntryModePosition] = EntryChars::k2[0];
    }
  } else {
    const bool retail_visa = request.m_CardType == CardTypes::kVisa && category == kRetailCategory;
    // For keyed entry, a Visa card at a retail merchant gets one entry mark and every other keyed
    // card gets the other. Category 0 counts as retail, and it is also what a missing category
    // reads as.
    code[kEntryModePosition] = retail_visa ? EntryChars::k7[0] : EntryChars::k6[0];
  }
  // Contactless reads, Foodstamp and Cash card types, and extended Discover BINs never get the EMV
  // mark. A contactless code therefore keeps its contactless terminal mark.
  const bool emv_card = !request.m_Contactless && request.m_CardType != TenderTypes::kFoodstamp &&
                        request.m_CardType != TenderTypes::kCash && !IsExtendedDiscoverBin(request.m_AcctNo);
  if (ParamNumber(params, ParamIndex::kEmvSupport) != 0 && emv_card)
    code[kTerminalPosition] = kEmvCapableTerminal;
  return code;
}

}  // namespace qel
