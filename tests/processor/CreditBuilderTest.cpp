#include <gtest/gtest.h>

#include <string>

#include "processor/CreditRequestBuilder.h"
#include "processor/HostRequestBuilders.h"
#include "tests/processor/BuilderTestSupport.h"

namespace qel {
namespace {

using test::BuilderParams;
using test::KeyedCard;
using test::kHeader;
using test::kMasterCard;
using test::kVisa;
using test::SwipedCard;

// The six characters after "D1C".
std::string ProcessingCodeOf(const std::string& message) {
  const std::size_t start = message.find("D1C") + 3;
  return message.substr(start, message.find('\x1c', start) - start);
}

TEST(CreditBuilderTest, KeyedVisaSaleOfTheRetailMerchant) {
  CRequest request = KeyedCard(1, "VISA", kVisa);
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "003000\x1c"
                                                   "212100702000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "aY\x1c"
                                                   "\x1c"
                                                   "aR\x1c"
                                                   "\x1c\x1c\x1c"
                                                   "00\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
  EXPECT_EQ(request.m_ProcessingCode, "003000");
  EXPECT_EQ(request.m_PosDataCode, "212100702000");
}

TEST(CreditBuilderTest, SwipedSaleWithAddressGratuityOverrideAndPartialAuth) {
  CRequest request = SwipedCard(1, "M/C", kMasterCard);
  request.m_Gratuity = "200";
  request.m_AddressGiven = true;
  request.m_Zip = "30301";
  request.m_Address = "12 Main Street Apartment 7";
  request.m_DuplicateOverride = true;
  request.m_PartialAuthAllowed = true;
  request.m_CVVGiven = true;
  request.m_CVVData = "123";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "173010\x1c"
                                                   "212100201000\x1c"
                                                   "5454545454545454=2912101\x1c"
                                                   "1000\x1c"
                                                   "200\x1c"
                                                   "\x1c"
                                                   "30301    12 Main Street Apart\x1c"
                                                   "aR\x1c"
                                                   "\x1c\x1c\x1c"
                                                   "\x1c");
  EXPECT_EQ(request.m_Zip, "30301    ");
  EXPECT_EQ(request.m_ProcessingCode, "173010");
  EXPECT_EQ(request.m_PosDataCode, "212100201000");
}

TEST(CreditBuilderTest, ProcessingCodeByTranCodeCardAndDuplicateSettings) {
  struct Case {
    int tran_code;
    std::string card_type;
    bool address;
    bool tax;
    std::string disable_duplicate_check;
    bool override_duplicate;
    std::string expected;
  };
  const Case cases[] = {
      {1, "VISA", false, false, "N", false, "003000"},  {1, "JCB", true, false, "N", false, "179100"},
      {1, "VISA", false, true, "N", false, "004000"},   {1, "JCB", false, true, "N", false, "009100"},
      {1, "VISA", false, false, "Y", true, "003050"},   {1, "VISA", false, false, "N", true, "003010"},
      {1, "VISA", false, false, "y", false, "003000"},  {11, "VISA", false, false, "Y", true, "383000"},
      {11, "VISA", true, false, "N", true, "383000"},   {6, "VISA", false, false, "N", true, "143010"},
      {7, "AMEX", true, false, "Y", false, "143050"},   {2, "VISA", false, false, "N", true, "203010"},
      {5, "VISA", false, false, "N", false, "183000"},  {10, "VISA", false, false, "Y", true, "313000"},
      {101, "VISA", true, false, "N", false, "173000"}, {4, "VISA", false, false, "N", false, "A43000"},
  };
  for (const Case& c : cases) {
    CRequest request = KeyedCard(c.tran_code, c.card_type, kVisa);
    request.m_AddressGiven = c.address;
    request.m_TaxDataGiven = c.tax;
    request.m_DuplicateOverride = c.override_duplicate;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("0", "0", c.disable_duplicate_check)));
    EXPECT_EQ(ProcessingCodeOf(request.m_Reply.m_HostRequestText), c.expected)
        << c.tran_code << " " << c.card_type;
  }
}

TEST(CreditBuilderTest, PreAuthSendsTheSaleFieldsAndRecordsItsCodes) {
  CRequest request = KeyedCard(6, "VISA", kVisa);
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("3")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "143000\x1c"
                                                   "602110611000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "aY\x1c"
                                                   "\x1c"
                                                   "aDck1000\x1c"
                                                   "\x1c\x1c\x1c"
                                                   "00\x1c");
  EXPECT_EQ(request.m_ProcessingCode, "143000");
  EXPECT_EQ(request.m_PosDataCode, "602110611000");
}

TEST(CreditBuilderTest, FsaSaleAlwaysAllowsPartialAuthAndTagsTheCard) {
  CRequest visa = KeyedCard(101, "VISA", kVisa);
  visa.m_Authorize = "1500";
  visa.m_FSAPrescription = "700";
  ASSERT_TRUE(BuildCreditRequest(visa, BuilderParams()));
  EXPECT_EQ(visa.m_Reply.m_HostRequestText, kHeader +
                                                "003000\x1c"
                                                "212100701000\x1c"
                                                "4111111111111111\x1c"
                                                "2912\x1c"
                                                "1500\x1c"
                                                "004S840C000000001500004U840C000000000700\x1c"
                                                "aYfM\x1c"
                                                "\x1c"
                                                "aR\x1c"
                                                "\x1c\x1c\x1c"
                                                "00\x1c");
  EXPECT_EQ(visa.m_PosDataCode, "212100701000");
  EXPECT_EQ(visa.m_ProcessingCode, "003000");

  CRequest master_card = SwipedCard(101, "M/C", kMasterCard);
  ASSERT_TRUE(BuildCreditRequest(master_card, BuilderParams()));
  EXPECT_EQ(master_card.m_Reply.m_HostRequestText, kHeader +
                                                       "003000\x1c"
                                                       "212100201000\x1c"
                                                       "5454545454545454=2912101\x1c"
                                                       "1000\x1c"
                                                       "0010840C000000001000\x1c"
                                                       "fM\x1c"
                                                       "\x1c"
                                                       "aR\x1c"
                                                       "\x1c\x1c\x1c"
                                                       "\x1c");
}

TEST(CreditBuilderTest, ReturnEndsWithItsLastNonEmptyElement) {
  CRequest request = KeyedCard(2, "VISA", kVisa);
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "203000\x1c"
                                                   "212100700000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "\x1c\x1c\x1c"
                                                   "011520103045\x1c"
                                                   "\x1c"
                                                   "aR");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
  EXPECT_EQ(request.m_ProcessingCode, "");
  EXPECT_EQ(request.m_PosDataCode, "");

  // A JCB card has no industry data: the message ends earlier.
  struct Case {
    std::string original_date;
    std::string gratuity;
    std::string tail;
  };
  const Case cases[] = {
      {"01152025", "150",
       "1000\x1c"
       "150\x1c"
       "\x1c\x1c\x1c"
       "011520103045"},
      {"", "150",
       "1000\x1c"
       "150"},
      {"", "", "1000"},
  };
  for (const Case& c : cases) {
    CRequest jcb = KeyedCard(2, "JCB", "3530111333300000");
    jcb.m_OriginalDate = c.original_date;
    jcb.m_OriginalTime = c.original_date.empty() ? "" : "103045";
    jcb.m_Gratuity = c.gratuity;
    ASSERT_TRUE(BuildCreditRequest(jcb, BuilderParams()));
    EXPECT_EQ(jcb.m_Reply.m_HostRequestText, kHeader +
                                                 "209100\x1c"
                                                 "212100600000\x1c"
                                                 "3530111333300000\x1c"
                                                 "2912\x1c" +
                                                 c.tail);
  }
}

TEST(CreditBuilderTest, VoiceAuthCarriesTheApprovalCode) {
  CRequest request = SwipedCard(5, "VISA", kVisa);
  request.m_AuthCode = "123456";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "183000\x1c"
                                                   "212100200000\x1c"
                                                   "4111111111111111=2912101\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "\x1c"
                                                   "123456\x1c"
                                                   "\x1c\x1c"
                                                   "\x1c"
                                                   "\x1c"
                                                   "aR");
}

TEST(CreditBuilderTest, VoidOfASwipedSaleIsSentKeyed) {
  CRequest request = SwipedCard(3, "VISA", kVisa);
  request.m_RefNo = "000123";
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "A43000\x1c"
                                                   "212100702000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "\x1c"
                                                   "000123\x1c"
                                                   "011520103045\x1c"
                                                   "\x1c\x1c\x1c");
  EXPECT_FALSE(request.m_TrackDataGiven);
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
}

TEST(CreditBuilderTest, VoidFromAcqRefDataInReversalForm) {
  CRequest request = KeyedCard(3, "VISA", kVisa);
  request.m_AcqRefData = "ABC 123|212100702000|Y|M|003000";
  request.m_AuthCode = "A1B2C3";
  request.m_PartialAuthAllowed = true;  // the original's code is sent as it is
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "003030\x1c"
                                                   "212100702000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "\x1c"
                                                   "A1B2C3\x1c"
                                                   "ABC 123\x1c"
                                                   "\x1c"
                                                   "aR\x1c"
                                                   "4000\x1c"
                                                   "\x1c\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);
}

TEST(CreditBuilderTest, VoidFromAcqRefDataFallsBackToAPlainVoid) {
  struct Case {
    int tran_code;
    std::string acq_ref_data;
    bool partial_auth;
    std::string code_and_pos;
    int kind;
  };
  const Case cases[] = {
      {3, "R|212100202000|||00300", false,
       "A43000\x1c"
       "212100202000",
       HostResponseKind::kCredit},
      {3, "R|212100202000|||00300", true,
       "A43000\x1c"
       "212100201000",
       HostResponseKind::kCredit},
      {3, "R|21210020200|||003000", false,
       "A43000\x1c"
       "212100702000",
       HostResponseKind::kCredit},
      {3, "|||", false,
       "A43000\x1c"
       "212100702000",
       HostResponseKind::kCredit},
      {150, "R|212100701000|||173000", false,
       "173030\x1c"
       "212100701000",
       HostResponseKind::kReversal},
      {150, "R|212100701000|||1730000", false,
       "A43000\x1c"
       "212100701000",
       HostResponseKind::kCredit},
      {150, "|||", false,
       "A43000\x1c"
       "212100702000",
       HostResponseKind::kCredit},
      {150, "", false,
       "A43000\x1c"
       "212100702000",
       HostResponseKind::kCredit},
  };
  for (const Case& c : cases) {
    CRequest request = KeyedCard(c.tran_code, "VISA", kVisa);
    request.m_AcqRefData = c.acq_ref_data;
    request.m_PartialAuthAllowed = c.partial_auth;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(0, kHeader.size() + 19), kHeader + c.code_and_pos)
        << c.tran_code << " " << c.acq_ref_data;
    EXPECT_EQ(request.m_HostResponseKind, c.kind) << c.acq_ref_data;
  }
}

TEST(CreditBuilderTest, CaptureResendsTheOriginalsReferences) {
  CRequest request = KeyedCard(8, "VISA", kVisa);
  request.m_Gratuity = "200";
  request.m_RequestedAuthorize = "1200";
  request.m_AcqRefData = "REF9|212100702000|Y|M|143000";
  request.m_AuthCode = "654321";
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("1")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "153000\x1c"
                                                   "212100702000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "200\x1c"
                                                   "1200\x1c"
                                                   "011520103045\x1c"
                                                   "REF9\x1c"
                                                   "aF\x1c"
                                                   "\x1c\x1c\x1c"
                                                   "654321\x1c"
                                                   "Y\x1c"
                                                   "M\x1c"
                                                   "\x1c\x1c\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);

  CRequest bare = KeyedCard(8, "VISA", kVisa);
  bare.m_RequestedAuthorize = "1200";
  bare.m_AuthCode = "654321";
  ASSERT_TRUE(BuildCreditRequest(bare, BuilderParams()));
  EXPECT_EQ(bare.m_Reply.m_HostRequestText, kHeader +
                                                "153000\x1c"
                                                "\x1c"
                                                "4111111111111111\x1c"
                                                "2912\x1c"
                                                "1000\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "aR\x1c"
                                                "\x1c\x1c\x1c"
                                                "654321\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "\x1c\x1c\x1c");
}

TEST(CreditBuilderTest, RestaurantAmountOnlyForARestaurantWithARequestedAmount) {
  struct Case {
    std::string category;
    std::string requested;
    std::string restaurant_element;
  };
  const Case cases[] = {
      {"1", "1200", "1200"}, {"1", "0", ""}, {"1", "", ""}, {"1", "000", ""}, {"0", "1200", ""}};
  for (const Case& c : cases) {
    CRequest request = KeyedCard(8, "VISA", kVisa);
    request.m_RequestedAuthorize = c.requested;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams(c.category)));
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(kHeader.size()),
              "153000\x1c"
              "\x1c"
              "4111111111111111\x1c"
              "2912\x1c"
              "1000\x1c"
              "\x1c" +
                  c.restaurant_element +
                  "\x1c"
                  "\x1c"
                  "\x1c" +
                  (c.category == "1" ? "aF" : "aR") +
                  "\x1c"
                  "\x1c\x1c\x1c"
                  "\x1c\x1c\x1c"
                  "\x1c\x1c\x1c")
        << c.category << " " << c.requested;
  }
}

TEST(CreditBuilderTest, AdjustOfASwipedSale) {
  CRequest request = SwipedCard(9, "VISA", kVisa);
  request.m_Gratuity = "300";
  request.m_RefNo = "000777";
  request.m_AcqRefData = "REF9|212100202000|Y|M|003000";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "023000\x1c"
                                                   "212100202000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "300\x1c"
                                                   "\x1c"
                                                   "\x1c"
                                                   "000777\x1c"
                                                   "\x1c"
                                                   "REF9\x1c"
                                                   "aR\x1c"
                                                   "\x1c\x1c\x1c");
  EXPECT_FALSE(request.m_TrackDataGiven);

  // A token 2 that is not 12 characters long is replaced by a code built for a keyed card.
  for (const std::string token : {"21210020200", "2121002020001"}) {
    CRequest other = SwipedCard(9, "VISA", kVisa);
    other.m_PartialAuthAllowed = true;
    other.m_AcqRefData = "REF9|" + token + "|Y|M|003000";
    ASSERT_TRUE(BuildCreditRequest(other, BuilderParams()));
    EXPECT_EQ(other.m_Reply.m_HostRequestText.substr(kHeader.size(), 19),
              "023000\x1c"
              "212100702000")
        << token;
  }
}

TEST(CreditBuilderTest, BalanceInquirySendsNoAmountAndNoDuplicateCheck) {
  CRequest request = SwipedCard(10, "VISA", kVisa);
  request.m_DuplicateOverride = true;
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("0", "1", "Y")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "313000\x1c"
                                                   "512100202000\x1c"
                                                   "4111111111111111=2912101\x1c"
                                                   "000\x1c"
                                                   "\x1c\x1c\x1c\x1c\x1c\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
}

TEST(CreditBuilderTest, EveryBuildStartsAFreshMessage) {
  CRequest request = KeyedCard(1, "VISA", kVisa);
  request.m_Reply.m_HostRequestText = "text of an earlier dispatch";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  const std::string first = request.m_Reply.m_HostRequestText;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, first);
  EXPECT_EQ(first.rfind(kHeader, 0), 0u);
}

}  // namespace
}  // namespace qel
