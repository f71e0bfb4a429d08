/*
 * Table-driven tests for the functions that turn a request and its parameter set into the
 * fixed-width text fields of a host request. They cover the zero-padding and integer-reading
 * helpers, the six-character processing code and its reversal form, and the twelve-character POS
 * data code. They also cover the CVV, industry data, second amount, network reference, address and
 * healthcare fields. Each test fills only the request members and parameters the function reads,
 * builds params through MakeParams, and compares the returned string. Two builders also rewrite
 * request members in place, and the tests check those members after the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ParamIndex.h"
#include "processor/HostFieldBuilders.h"
#include "processor/HostText.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"
#include "tests/processor/ProcessorTestParams.h"
#include "transaction/RequestCodes.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

TEST(HostTextTest, ZeroPadding) {
  struct Case {
    std::string digits;
    int width;
    std::string expected;
  };
  // ZeroPadDigits keeps the rightmost width characters and left-pads with zeros. "0012" at width
  // 12 gains eight zeros, "123456" at width 4 drops its first two digits to "3456", width 0 gives
  // "", and "abc" comes out as all zeros.
  const Case cases[] = {
      {"0", 12, "000000000000"}, {"0012", 12, "000000000012"}, {"abc", 4, "0000"},
      {"123456", 4, "3456"},     {"1500", 12, "000000001500"}, {"7", 0, ""},
  };
  // The input digits are streamed into the failure message so that a failing row can be told apart
  // from the others.
  for (const Case& c : cases) EXPECT_EQ(ZeroPadDigits(c.digits, c.width), c.expected) << c.digits;
  EXPECT_EQ(FormatZeroPadded(1500, 12), "000000001500");
  EXPECT_EQ(FormatZeroPadded(0, 3), "000");
}

TEST(HostTextTest, LeadingInt32StopsAtTheLargestInt32) {
  // Empty input gives 0 and reading stops at the first non-digit, so "0012ab" gives 12. A leading
  // minus sign gives 0, and any value past 2147483647 is clamped to it rather than wrapping.
  EXPECT_EQ(LeadingInt32(""), 0);
  EXPECT_EQ(LeadingInt32("0012ab"), 12);
  EXPECT_EQ(LeadingInt32("-5"), 0);
  EXPECT_EQ(LeadingInt32("2147483647"), 2147483647);
  EXPECT_EQ(LeadingInt32("2147483648"), 2147483647);
  EXPECT_EQ(LeadingInt32("99999999999999999999"), 2147483647);
}

// One row of the processing-code table. The defaulted members let rows name only the settings that
// differ. disable_duplicate_check is the raw parameter text, so case matters: "y" does not act
// like "Y".
struct ProcessingCase {
  int tran_code;
  std::string card_type;
  bool address = false;
  bool tax = false;
  bool duplicate_override = false;
  std::string disable_duplicate_check = "N";
  std::string selection;
  std::string cash_back;
  std::string expected;
};

TEST(ProcessingCodeTest, ByTranCodeCardAndSettings) {
  // Expected codes read as three pairs. From the base credit sale "003000", an address turns the
  // first pair into "17", tax turns the middle pair into "40", and a duplicate override sets the
  // last pair to "10", or to "50" when the check is disabled with "Y". For debit and EBT rows the
  // middle pair is the selection code, and non-zero cash back on some sales makes the first pair
  // "09": "500" gives "092000" but "0" gives "002000". Every void row gives "A43000", and the
  // batch summary ignores the duplicate flags in its row.
  const ProcessingCase cases[] = {
      {Tran::kCreditSale, "VISA", false, false, false, "N", "", "", "003000"},
      {Tran::kCreditSale, "VISA", true, false, false, "N", "", "", "173000"},
      {Tran::kCreditSale, "JCB", true, false, false, "N", "", "", "179100"},
      {Tran::kCreditSale, "VISA", false, true, false, "N", "", "", "004000"},
      {Tran::kCreditSale, "VISA", false, false, true, "N", "", "", "003010"},
      {Tran::kCreditSale, "VISA", false, false, true, "Y", "", "", "003050"},
      {Tran::kCreditSale, "VISA", false, false, false, "y", "", "", "003000"},
      {Tran::kCreditZeroAuth, "VISA", true, false, true, "Y", "", "", "383000"},
      {Tran::kCreditBalance, "VISA", false, false, true, "Y", "", "", "313000"},
      {Tran::kCreditReturn, "M/C", false, false, false, "N", "", "", "203000"},
      {Tran::kEmvReturn, "M/C", false, false, true, "N", "", "", "203010"},
      {Tran::kCreditVoidSale, "VISA", false, false, false, "N", "", "", "A43000"},
      {Tran::kCreditVoidReturn, "VISA", false, false, false, "N", "", "", "A43000"},
      {Tran::kEmvVoidSale, "VISA", false, false, false, "N", "", "", "A43000"},
      {Tran::kEmvVoidReturn, "VISA", false, false, false, "N", "", "", "A43000"},
      {Tran::kCreditVoiceAuth, "AMEX", false, false, false, "N", "", "", "183000"},
      {Tran::kCreditPreAuth, "VISA", false, false, false, "N", "", "", "143000"},
      {Tran::kCreditAuthOnly, "VISA", false, false, false, "N", "", "", "143000"},
      {Tran::kEmvZeroAuth, "VISA", false, false, false, "N", "", "", "143000"},
      {Tran::kCreditPreAuthCapture, "VISA", false, false, false, "N", "", "", "153000"},
      {Tran::kCreditAdjust, "VISA", false, false, false, "N", "", "", "023000"},
      {Tran::kEmvVoiceAuth, "VISA", false, false, false, "N", "", "", "023000"},
      {Tran::kFsaSale, "VISA", true, false, false, "N", "", "", "173000"},
      {Tran::kEmvSale, "DCVR", false, false, false, "Y", "", "", "003050"},
      {Tran::kDebitSale, "DEBIT", false, false, false, "N", "20", "500", "092000"},
      {Tran::kDebitSale, "DEBIT", false, false, false, "N", "20", "0", "002000"},
      {Tran::kDebitSale, "DEBIT", false, false, true, "N", "10", "", "001010"},
      {Tran::kDebitReturn, "DEBIT", false, false, false, "N", "10", "500", "201000"},
      {Tran::kFoodstampSale, "Foodstamp", false, false, false, "N", "98", "1000", "009800"},
      {Tran::kFoodstampReturn, "Foodstamp", false, false, false, "N", "98", "", "209800"},
      {Tran::kCashSale, "Cash", false, false, false, "N", "96", "1000", "099600"},
      {Tran::kCashReturn, "Cash", false, false, false, "N", "96", "", "209600"},
      {Tran::kFoodstampVoucher, "Foodstamp", false, false, false, "N", "98", "", "219800"},
      {Tran::kFoodstampVoucherReturn, "Foodstamp", false, false, false, "N", "98", "", "229800"},
      {Tran::kEbtBalance, "Cash", false, false, true, "Y", "96", "", "319600"},
      {Tran::kBatchSummary, "", false, false, true, "Y", "", "", "A30001"},
      {Tran::kBatchClose, "", false, false, false, "N", "", "", "A10001"},
  };
  for (const ProcessingCase& c : cases) {
    CRequest request;
    request.m_TranCodeNumber = c.tran_code;
    request.m_CardType = c.card_type;
    request.m_AddressGiven = c.address;
    request.m_TaxDataGiven = c.tax;
    request.m_DuplicateOverride = c.duplicate_override;
    request.m_SelectionCode = c.selection;
    request.m_CashBack = c.cash_back;
    // The duplicate-check setting comes from the parameter set rather than the request, so each
    // row builds its own params.
    const CParamSet params =
        MakeParams({{ParamIndex::kDisableHostDuplicateCheck, c.disable_duplicate_check}});
    EXPECT_EQ(BuildProcessingCode(request, params), c.expected) << "tran code " << c.tran_code;
  }
}

TEST(ProcessingCodeTest, ReversalFormTakesThePairsOfTheOriginal) {
  // ReversalProcessingCode keeps up to the first four characters of the original code and appends
  // "30". "173000" becomes "173030", a two-character "17" becomes "1730", and an empty code gives
  // just "30".
  EXPECT_EQ(ReversalProcessingCode("173000"), "173030");
  EXPECT_EQ(ReversalProcessingCode("17"), "1730");
  EXPECT_EQ(ReversalProcessingCode(""), "30");
  // With a default request, TransactionTypePair gives an empty pair for the reversal-type codes,
  // for an unknown number and for kNone.
  CRequest request;
  // 23 names no tran code.
  for (int tran_code : {Tran::kTimeoutReversal, Tran::kReverseFsaSale, Tran::kEmvChipOverrideSale,
                        Tran::kEmvTimeoutReversal, 23, Tran::kNone})
    EXPECT_EQ(TransactionTypePair(request, tran_code), "") << tran_code;
}

struct PosCase {
  std::string category;
  bool track;
  bool contactless;
  std::string card_type;
  std::string account;
  std::string emv_support;
  std::string expected;
};

TEST(PosDataCodeTest, ByCategoryEntryAndEmvSupport) {
  // In these rows the seventh character follows the entry: "9" for contactless with track, "2" for
  // track, and "7" or "6" when keyed, depending on category and card type. The first character is
  // "4" for contactless, and "5" only where EMV support is "1" and the card type and account allow
  // it; two accounts of one card type give "2" and "5". Category "3" gives one code for every
  // entry tried, and an EMV support of "x", or empty settings, act like "0".
  const PosCase cases[] = {
      {"3", true, false, "VISA", "4111111111111111", "1", "602110612000"},
      {"3", false, false, "VISA", "4111111111111111", "0", "602110612000"},
      {"3", true, true, "VISA", "4111111111111111", "1", "602110612000"},
      {"0", true, true, "VISA", "4111111111111111", "1", "412100902000"},
      {"0", true, false, "VISA", "4111111111111111", "0", "212100202000"},
      {"0", true, false, "M/C", "5454545454545454", "1", "512100202000"},
      {"0", false, false, "VISA", "4111111111111111", "0", "212100702000"},
      {"0", false, false, "VISA", "4111111111111111", "1", "512100702000"},
      {"1", false, false, "VISA", "4111111111111111", "0", "212100602000"},
      {"1", false, false, "VISA", "4111111111111111", "1", "512100602000"},
      {"0", false, false, "M/C", "5454545454545454", "0", "212100602000"},
      {"0", false, false, "Foodstamp", "5077000000000000", "1", "212100602000"},
      {"0", true, false, "Cash", "5077000000000000", "1", "212100202000"},
      {"0", false, false, "DCVR", "6221260000000000", "1", "212100602000"},
      {"0", false, false, "DCVR", "6011000000000004", "1", "512100602000"},
      {"0", false, false, "VISA", "4111111111111111", "x", "212100702000"},
      {"", false, false, "VISA", "4111111111111111", "", "212100702000"},
  };
  // Each row's params hold both the merchant category and the EMV support setting, since the code
  // depends on both.
  for (const PosCase& c : cases) {
    CRequest request;
    request.m_TrackDataGiven = c.track;
    request.m_Contactless = c.contactless;
    request.m_CardType = c.card_type;
    request.m_AcctNo = c.account;
    const CParamSet params =
        MakeParams({{ParamIndex::kMerchantCategory, c.category}, {ParamIndex::kEmvSupport, c.emv_support}});
    EXPECT_EQ(BuildPosDataCode(request, params), c.expected)
        << c.category << " " << c.card_type << " track " << c.track << " ctls " << c.contactless;
  }
}

TEST(HostFieldBuildersTest, CvvField) {
  struct Case {
    std::string card_type;
    bool track;
    bool given;
    std::string cvv;
    std::string expected;
  };
  // The expected strings show three layouts. One is a two-character indicator plus the value
  // right-aligned in four ("11 123"), another a one-character indicator plus the value in five ("1
  // 123"), and the last the value alone right-aligned in six. "None" and "Illegible" map to their
  // own indicators ("90" and "20", or "9" and "2"), except in the six-wide layout, where "None"
  // gives "". Lowercase "none", a non-digit value or no value fall back to the not-given
  // indicator. Track data, or the last card type, gives "".
  const Case cases[] = {
      {"VISA", true, true, "123", ""},        {"VISA", false, false, "", "00"},
      {"VISA", false, true, "None", "90"},    {"VISA", false, true, "Illegible", "20"},
      {"VISA", false, true, "123", "11 123"}, {"VISA", false, true, "12345", "112345"},
      {"VISA", false, true, "12a", "00"},     {"VISA", false, true, "none", "00"},
      {"DCVR", false, true, "123", "1  123"}, {"DCVR", false, false, "", "0"},
      {"DCVR", false, true, "None", "9"},     {"DCVR", false, true, "Illegible", "2"},
      {"DCVR", false, true, "x", "0"},        {"AMEX", false, true, "1234", "  1234"},
      {"AMEX", false, true, "None", ""},      {"AMEX", false, false, "", ""},
      {"M/C", false, true, "123", "   123"},  {"M/C", true, true, "123", ""},
      {"JCB", false, true, "123", ""},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_CardType = c.card_type;
    request.m_TrackDataGiven = c.track;
    request.m_CVVGiven = c.given;
    request.m_CVVData = c.cvv;
    EXPECT_EQ(BuildCvvField(request), c.expected) << c.card_type << " [" << c.cvv << "]";
  }
}

TEST(HostFieldBuildersTest, IndustryDataUpperCasesInvoiceAndCustomerCodeInPlace) {
  struct Case {
    std::string category;
    std::string card_type;
    std::string invoice;
    std::string customer;
    bool tax;
    std::string expected;
  };
  // The category picks the prefix: "aR" for "0", "aF" for "1", "aD" for "3" and nothing for "2".
  // Tagged pieces follow: "d" with the last six characters of the upper-cased invoice, "c" with
  // its last 25 (the 30-character invoice loses "abcde"), "k" with the authorize amount, and "m"
  // with the customer code only when tax data is given. Which pieces appear, and whether the field
  // is empty at all, depends on the card type within each category.
  const Case cases[] = {
      {"0", "AMEX", "ab12", "", false, "aRdAB12"},
      {"0", "AMEX", "inv1234567", "", false, "aRd234567"},
      {"0", "VISA", "", "po7", true, "aRmPO7"},
      {"0", "VISA", "", "po7", false, "aR"},
      {"0", "M/C", "", "", true, "aR"},
      {"0", "DEBIT", "", "", false, "aR"},
      {"0", "Foodstamp", "", "", false, "aR"},
      {"0", "Cash", "", "", false, "aR"},
      {"0", "JCB", "ab12", "po7", true, ""},
      {"1", "AMEX", "ab12", "", false, "aFdAB12"},
      {"1", "DCVR", "", "po7", true, "aFmPO7"},
      {"1", "Foodstamp", "", "", false, ""},
      {"3", "VISA", "inv1", "", false, "aDcINV1k1000"},
      {"3", "DCVR", "inv1", "c1", true, "aDcINV1k1000mC1"},
      {"3", "VISA", "abcdefghij1234567890klmnopqrst", "", false, "aDcFGHIJ1234567890KLMNOPQRSTk1000"},
      {"3", "M/C", "inv1", "c1", true, "aDk1000mC1"},
      {"3", "AMEX", "inv1234567", "", false, "aDd234567"},
      {"3", "DEBIT", "inv1", "", false, ""},
      {"2", "VISA", "inv1", "c1", true, ""},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_CardType = c.card_type;
    request.m_InvoiceNo = c.invoice;
    request.m_CustomerCode = c.customer;
    request.m_TaxDataGiven = c.tax;
    // Every row uses the same authorize amount, so the "k" piece always reads "k1000".
    request.m_Authorize = "1000";
    EXPECT_EQ(BuildIndustryData(request, MakeParams({{ParamIndex::kMerchantCategory, c.category}})),
              c.expected)
        << c.category << " " << c.card_type;
  }
  // The builder upper-cases both invoice and customer code in the request even when the customer
  // code is not written out, as here with tax data not given.
  CRequest request;
  request.m_CardType = "AMEX";
  request.m_InvoiceNo = "ab12";
  request.m_CustomerCode = "po7";
  BuildIndustryData(request, MakeParams({{ParamIndex::kMerchantCategory, "0"}}));
  EXPECT_EQ(request.m_InvoiceNo, "AB12");
  EXPECT_EQ(request.m_CustomerCode, "PO7");
}

TEST(HostFieldBuildersTest, SecondAmount) {
  struct Case {
    std::string gratuity;
    std::string tax;
    bool tax_given;
    std::string category;
    std::string expected;
  };
  // A non-empty gratuity is returned as is, even "0", and wins over tax. Otherwise these rows
  // return the tax for categories "0" and "3" when tax data is given, but not for category "1" or
  // when tax data is not given.
  const Case cases[] = {
      {"0", "", false, "0", "0"},  {"", "150", true, "0", "150"},    {"", "150", true, "1", ""},
      {"", "150", false, "0", ""}, {"200", "150", true, "0", "200"}, {"", "150", true, "3", "150"},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_Gratuity = c.gratuity;
    request.m_Tax = c.tax;
    request.m_TaxDataGiven = c.tax_given;
    EXPECT_EQ(BuildSecondAmount(request, MakeParams({{ParamIndex::kMerchantCategory, c.category}})),
              c.expected);
  }
}

TEST(HostFieldBuildersTest, NetworkReference) {
  struct Case {
    std::string card_type;
    std::string acq_ref_data;
    std::string expected;
  };
  // The reference is the text before the first '|' of the acquirer reference data. For the first
  // card type an empty token falls back to "aY", while for the next one it stays empty. The last
  // two card types get "" even when data is present.
  const Case cases[] = {
      {"VISA", "", "aY"},           {"VISA", "ref1|212100702000|Y|M|003000", "ref1"},
      {"VISA", "|x", "aY"},         {"M/C", "", ""},
      {"M/C", "mref|x", "mref"},    {"AMEX", "aref", "aref"},
      {"DCVR", "dref|x|y", "dref"}, {"JCB", "jref|x", ""},
      {"OTHER", "oref", ""},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_CardType = c.card_type;
    request.m_AcqRefData = c.acq_ref_data;
    EXPECT_EQ(BuildNetworkReference(request), c.expected) << c.card_type << " " << c.acq_ref_data;
  }
}

TEST(HostFieldBuildersTest, AddressVerificationPadsZipInPlace) {
  struct Case {
    bool given;
    std::string zip;
    std::string address;
    std::string expected;
    std::string zip_after;
  };
  // When address data is given, the zip is right-padded with spaces to nine characters in the
  // request itself, the address is cut to its first 20 characters, and the two are joined. With no
  // address data the result is empty and the zip is untouched. Empty inputs give nine spaces,
  // because only the zip part is padded.
  const Case cases[] = {
      {false, "1234", "Main St", "", "1234"},
      {true, "1234", "Main St", "1234     Main St", "1234     "},
      {true, "123456789", "123456789012345678901234", "12345678912345678901234567890", "123456789"},
      {true, "", "", "         ", "         "},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_AddressGiven = c.given;
    request.m_Zip = c.zip;
    request.m_Address = c.address;
    EXPECT_EQ(BuildAddressVerification(request), c.expected);
    EXPECT_EQ(request.m_Zip, c.zip_after);
  }
}

TEST(HostFieldBuildersTest, HealthcareAmounts) {
  struct Case {
    std::string card_type;
    std::string authorize;
    std::string prescription;
    std::string expected;
  };
  // Each amount becomes a 20-character group whose last 12 characters are the amount zero-padded,
  // so "1500" gives "000000001500". The prescription group is appended only when that amount is
  // non-empty, and an empty authorize gives zeros. The group prefixes differ between the first two
  // card types, and the last two card types get "".
  const Case cases[] = {
      {"VISA", "1500", "700", "004S840C000000001500004U840C000000000700"},
      {"VISA", "1500", "", "004S840C000000001500"},
      {"VISA", "", "", "004S840C000000000000"},
      {"M/C", "1500", "700", "0010840C0000000015000011840C000000000700"},
      {"DCVR", "1500", "700", ""},
      {"AMEX", "1500", "700", ""},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_CardType = c.card_type;
    request.m_Authorize = c.authorize;
    request.m_FSAPrescription = c.prescription;
    EXPECT_EQ(BuildHealthcareAmounts(request), c.expected) << c.card_type;
  }
}

}  // namespace
}  // namespace qel::test
