/*
 * Builds individual text fields of host requests from a CRequest and the merchant parameters,
 * choosing the content by card type and, for two fields, by the merchant category setting. Helpers
 * in the anonymous namespace hold the per-scheme code tables and the padding rules, so the CVV and
 * healthcare fields differ between schemes only in the table passed. The upper-casing done by
 * BuildIndustryData and the Zip padding done by BuildAddressVerification stay in the record for
 * anything that reads it afterwards.
 */
#include "processor/HostFieldBuilders.h"

#include <algorithm>
#include <cctype>

#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostText.h"

namespace qel {
namespace {

namespace CardTypes = SharedConstants::CardTypes;
namespace TenderTypes = SharedConstants::TenderTypes;
namespace CvvValues = SharedConstants::TranCodes;

constexpr char kAcqRefDataSeparator = '|';
constexpr long kRetailCategory = 0;
constexpr long kRestaurantCategory = 1;
constexpr long kMailTelephoneCategory = 3;
constexpr std::size_t kZipWidth = 9;
constexpr int kAddressWidth = 20;
constexpr std::size_t kInvoiceTail = 6;
constexpr std::size_t kMailOrderInvoiceTail = 25;
constexpr int kCvvWidth = 4;
constexpr int kHealthcareAmountWidth = 12;

// Field codes of the card-verification field, per card scheme.
struct CvvCodes {
  const char* not_given;
  const char* not_present;  // CVVData "None"
  const char* illegible;    // CVVData "Illegible"
  const char* present;      // digits follow
  const char* other;
};
// Visa codes are two characters, so with four CVV characters the present case is six long;
// Discover's present code "1 " keeps the same width.
constexpr CvvCodes kVisaCvv = {"00", "90", "20", "11", "00"};
constexpr CvvCodes kDiscoverCvv = {"0", "9", "2", "1 ", "0"};

// Amount-type groups of the healthcare field: total, then prescription.
struct HealthcareCodes {
  const char* total;
  const char* prescription;
};
constexpr HealthcareCodes kVisaHealthcare = {"004S840C", "004U840C"};
constexpr HealthcareCodes kMasterCardHealthcare = {"0010840C", "0011840C"};

void ToUpper(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

bool IsAllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string RightAlignedCvv(const std::string& cvv) {
  // Left-pads to four with blanks: "123" becomes " 123".
  return LastChars(std::string(kCvvWidth, ' ') + cvv, kCvvWidth);
}

std::string SchemeCvv(const CRequest& request, const CvvCodes& codes) {
  // The checks run in this order, so a CVV text equal to kNone or kIllegible never reaches the
  // digit test.
  if (!request.m_CVVGiven) return codes.not_given;
  if (request.m_CVVData == CvvValues::kNone) return codes.not_present;
  if (request.m_CVVData == CvvValues::kIllegible) return codes.illegible;
  if (IsAllDigits(request.m_CVVData)) return codes.present + RightAlignedCvv(request.m_CVVData);
  return codes.other;
}

std::string HealthcareAmount(const std::string& digits) {
  // The leading integer of the text, zero-padded to twelve: "1250" becomes "000000001250".
  return FormatZeroPadded(LeadingInt32(digits), kHealthcareAmountWidth);
}

std::string HealthcareGroups(const CRequest& request, const HealthcareCodes& codes) {
  std::string field = codes.total + HealthcareAmount(request.m_Authorize);
  // The total group is always present; the prescription group is added only when FSAPrescription
  // is non-empty.
  if (!request.m_FSAPrescription.empty())
    field += codes.prescription + HealthcareAmount(request.m_FSAPrescription);
  return field;
}

bool IsOneOf(const std::string& card_type, std::initializer_list<const char*> types) {
  return std::any_of(types.begin(), types.end(), [&](const char* type) { return card_type == type; });
}

}  // namespace

std::string BuildSecondAmount(const CRequest& request, const CParamSet& params) {
  if (!request.m_Gratuity.empty()) return request.m_Gratuity;
  // With no gratuity, a retail merchant (category 0) with tax data sends Tax, while a restaurant
  // (category 1) sends nothing.
  if (ParamNumber(params, ParamIndex::kMerchantCategory) != kRestaurantCategory && request.m_TaxDataGiven) {
    return request.m_Tax;
  }
  return {};
}

std::string BuildNetworkReference(const CRequest& request) {
  TokenMap tokens;
  SplitToMap(kAcqRefDataSeparator, request.m_AcqRefData, tokens);
  // Token 1 as GetToken numbers it, after AcqRefData is split at '|'.
  const std::string reference = GetToken(tokens, 1);
  if (request.m_CardType == CardTypes::kVisa)
    return reference.empty() ? SharedConstants::HostFieldTags::kAY : reference;
  if (IsOneOf(request.m_CardType, {CardTypes::kMasterCard, CardTypes::kAmex, CardTypes::kDiscover}))
    return reference;
  return {};
}

std::string BuildAddressVerification(CRequest& request) {
  if (!request.m_AddressGiven) return {};
  // Only pads; a Zip longer than nine characters stays whole in the record and is cut only in the
  // returned text.
  if (request.m_Zip.size() < kZipWidth) request.m_Zip.append(kZipWidth - request.m_Zip.size(), ' ');
  return request.m_Zip.substr(0, kZipWidth) + SafeMid(request.m_Address, 0, kAddressWidth);
}

std::string BuildIndustryData(CRequest& request, const CParamSet& params) {
  // Upper-cased before use, so the invoice tail and customer code that are sent are upper case,
  // and the record keeps the change.
  ToUpper(request.m_InvoiceNo);
  ToUpper(request.m_CustomerCode);
  // The customer code, prefixed with 'm', is appended only when tax data was given and a code is
  // present: "ab1" gives "mAB1".
  const std::string customer = request.m_TaxDataGiven && !request.m_CustomerCode.empty()
                                   ? "m" + request.m_CustomerCode
                                   : std::string();
  const std::string& card = request.m_CardType;
  const std::string invoice_tail = LastChars(request.m_InvoiceNo, kInvoiceTail);
  switch (ParamNumber(params, ParamIndex::kMerchantCategory)) {
    case kRetailCategory:
      // Amex always gets its invoice tail instead of a customer code: in retail, invoice
      // "inv0012345" gives "aRd012345".
      if (card == CardTypes::kAmex) return "aRd" + invoice_tail;
      if (IsOneOf(card, {CardTypes::kVisa, CardTypes::kMasterCard, CardTypes::kDiscover, CardTypes::kDebit,
                         TenderTypes::kFoodstamp, TenderTypes::kCash})) {
        return "aR" + customer;
      }
      return {};
    case kRestaurantCategory:
      if (card == CardTypes::kAmex) return "aFd" + invoice_tail;
      if (IsOneOf(card,
                  {CardTypes::kVisa, CardTypes::kMasterCard, CardTypes::kDiscover, CardTypes::kDebit})) {
        return "aF" + customer;
      }
      return {};
    case kMailTelephoneCategory:
      if (card == CardTypes::kAmex) return "aDd" + invoice_tail;
      if (IsOneOf(card, {CardTypes::kVisa, CardTypes::kDiscover})) {
        // Mail order for Visa and Discover carries up to 25 invoice characters, then 'k' and the
        // authorized amount: invoice "A1" with amount "500" and no customer code gives
        // "aDcA1k500".
        return "aDc" + LastChars(request.m_InvoiceNo, kMailOrderInvoiceTail) + "k" + request.m_Authorize +
               customer;
      }
      if (card == CardTypes::kMasterCard) return "aDk" + request.m_Authorize + customer;
      return {};
    // Any other merchant category sends no industry data.
    default:
      return {};
  }
}

std::string BuildCvvField(const CRequest& request) {
  // A transaction with track data gives no CVV field at all.
  if (request.m_TrackDataGiven) return {};
  if (request.m_CardType == CardTypes::kVisa) return SchemeCvv(request, kVisaCvv);
  if (request.m_CardType == CardTypes::kDiscover) return SchemeCvv(request, kDiscoverCvv);
  // Amex and M/C send a field only for given, all-digit CVV data: two blanks and the right-aligned
  // value, such as "  1234".
  if (IsOneOf(request.m_CardType, {CardTypes::kAmex, CardTypes::kMasterCard}) && request.m_CVVGiven &&
      IsAllDigits(request.m_CVVData)) {
    return "  " + RightAlignedCvv(request.m_CVVData);
  }
  return {};
}

std::string BuildHealthcareAmounts(const CRequest& request) {
  if (request.m_CardType == CardTypes::kVisa) return HealthcareGroups(request, kVisaHealthcare);
  if (request.m_CardType == CardTypes::kMasterCard) return HealthcareGroups(request, kMasterCardHealthcare);
  return {};
}

}  // namespace qel
