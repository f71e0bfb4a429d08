/*
 * Checks BuildCreditRequest across sales, pre-auths, FSA sales, returns, voice auths, voids,
 * captures, adjusts and balance inquiries. Each case starts from a keyed or swiped card, sets the
 * fields its path reads and builds with BuilderParams. It then checks the host message and
 * m_HostResponseKind. Where shown, it also checks the values the builder writes back into the
 * request: m_ProcessingCode, m_PosDataCode, a padded m_Zip and a cleared m_TrackDataGiven. Voids,
 * captures and adjusts read the original's references from the '|'-separated m_AcqRefData. They
 * fall back to built values when its tokens do not have the expected lengths.
 */
#include <gtest/gtest.h>

#include <string>

#include "processor/CreditRequestBuilder.h"
#include "processor/HostRequestBuilders.h"
#include "tests/processor/BuilderTestSupport.h"
#include "transaction/RequestCodes.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

// The six characters after "D1C".
std::string ProcessingCodeOf(const std::string& message) {
  // Takes the text from just after "D1C" up to the next field separator. It relies on HeaderFor
  // putting "D1C" directly before the code. For example, kHeader followed by "003000" and a
  // separator yields "003000".
  const std::size_t start = message.find("D1C") + 3;
  return message.substr(start, message.find('\x1c', start) - start);
}

// The keyed retail sale sends the account and YYMM expiry as separate fields and the retail
// element "aR". The builder stores the processing code and POS data code it sent back into the
// request.
TEST(CreditBuilderTest, KeyedVisaSaleOfTheRetailMerchant) {
  CRequest request = KeyedCard(Tran::kCreditSale, "VISA", kVisa);
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"003000", "212100702000", "4111111111111111", "2912", "1000", "", "aY", "",
                                  "aR", "", "", "", "00", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
  EXPECT_EQ(request.m_ProcessingCode, "003000");
  EXPECT_EQ(request.m_PosDataCode, "212100702000");
}

// A swiped card sends the whole track "…=2912101" with no separate expiry. The address makes the
// code start "17" and the duplicate override makes it end "10", giving "173010". The ZIP is padded
// to nine characters and written back into m_Zip. The street is cut to its first 20 characters, so
// "12 Main Street Apartment 7" becomes "12 Main Street Apart".
TEST(CreditBuilderTest, SwipedSaleWithAddressGratuityOverrideAndPartialAuth) {
  CRequest request = SwipedCard(Tran::kCreditSale, "M/C", kMasterCard);
  request.m_Gratuity = "200";
  request.m_AddressGiven = true;
  request.m_Zip = "30301";
  request.m_Address = "12 Main Street Apartment 7";
  request.m_DuplicateOverride = true;
  request.m_PartialAuthAllowed = true;
  request.m_CVVGiven = true;
  request.m_CVVData = "123";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"173010", "212100201000", "5454545454545454=2912101", "1000", "200", "",
                                  "30301    12 Main Street Apart", "aR", "", "", "", "", ""}));
  EXPECT_EQ(request.m_Zip, "30301    ");
  EXPECT_EQ(request.m_ProcessingCode, "173010");
  EXPECT_EQ(request.m_PosDataCode, "212100201000");
}

// The table shows how the code is formed. An address makes the first two digits "17". Tax data
// turns a Visa's "30" into "40", while JCB uses "91" with or without tax. A disable value of
// exactly "Y" makes the last two digits "50" whatever the override; the lowercase "y" does not. An
// override alone gives "10". Zero auth and balance ignore all these switches.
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
      {Tran::kCreditSale, "VISA", false, false, "N", false, "003000"},
      {Tran::kCreditSale, "JCB", true, false, "N", false, "179100"},
      {Tran::kCreditSale, "VISA", false, true, "N", false, "004000"},
      {Tran::kCreditSale, "JCB", false, true, "N", false, "009100"},
      {Tran::kCreditSale, "VISA", false, false, "Y", true, "003050"},
      {Tran::kCreditSale, "VISA", false, false, "N", true, "003010"},
      {Tran::kCreditSale, "VISA", false, false, "y", false, "003000"},
      {Tran::kCreditZeroAuth, "VISA", false, false, "Y", true, "383000"},
      {Tran::kCreditZeroAuth, "VISA", true, false, "N", true, "383000"},
      {Tran::kCreditPreAuth, "VISA", false, false, "N", true, "143010"},
      {Tran::kCreditAuthOnly, "AMEX", true, false, "Y", false, "143050"},
      {Tran::kCreditReturn, "VISA", false, false, "N", true, "203010"},
      {Tran::kCreditVoiceAuth, "VISA", false, false, "N", false, "183000"},
      {Tran::kCreditBalance, "VISA", false, false, "Y", true, "313000"},
      {Tran::kFsaSale, "VISA", true, false, "N", false, "173000"},
      {Tran::kCreditVoidReturn, "VISA", false, false, "N", false, "A43000"},
  };
  for (const Case& c : cases) {
    // Only the card type string varies here. The account is always the Visa number, so the card
    // type field alone selects the JCB codes.
    CRequest request = KeyedCard(c.tran_code, c.card_type, kVisa);
    request.m_AddressGiven = c.address;
    request.m_TaxDataGiven = c.tax;
    request.m_DuplicateOverride = c.override_duplicate;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("0", "0", c.disable_duplicate_check)));
    EXPECT_EQ(ProcessingCodeOf(request.m_Reply.m_HostRequestText), c.expected)
        << c.tran_code << " " << c.card_type;
  }
}

// Lodging category "3" changes the POS data code to "602110611000" and the industry element to
// "aDck1000". The pre-auth code stays "143000" although partial auth is allowed.
TEST(CreditBuilderTest, PreAuthSendsTheSaleFieldsAndRecordsItsCodes) {
  CRequest request = KeyedCard(Tran::kCreditPreAuth, "VISA", kVisa);
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("3")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"143000", "602110611000", "4111111111111111", "2912", "1000", "", "aY", "",
                                  "aDck1000", "", "", "", "00", ""}));
  EXPECT_EQ(request.m_ProcessingCode, "143000");
  EXPECT_EQ(request.m_PosDataCode, "602110611000");
}

// The amount element carries each amount zero-padded to twelve digits: 1500 as "000000001500" and
// the prescription 700 as "000000000700". The Visa gets "aYfM" and the MasterCard only "fM". Both
// POS codes have "1" as the ninth character, as a partial-auth sale does.
TEST(CreditBuilderTest, FsaSaleAlwaysAllowsPartialAuthAndTagsTheCard) {
  CRequest visa = KeyedCard(Tran::kFsaSale, "VISA", kVisa);
  visa.m_Authorize = "1500";
  visa.m_FSAPrescription = "700";
  ASSERT_TRUE(BuildCreditRequest(visa, BuilderParams()));
  EXPECT_EQ(visa.m_Reply.m_HostRequestText,
            kHeader + HostFields({"003000", "212100701000", "4111111111111111", "2912", "1500",
                                  "004S840C000000001500004U840C000000000700", "aYfM", "", "aR", "", "", "",
                                  "00", ""}));
  EXPECT_EQ(visa.m_PosDataCode, "212100701000");
  EXPECT_EQ(visa.m_ProcessingCode, "003000");

  CRequest master_card = SwipedCard(Tran::kFsaSale, "M/C", kMasterCard);
  ASSERT_TRUE(BuildCreditRequest(master_card, BuilderParams()));
  EXPECT_EQ(master_card.m_Reply.m_HostRequestText,
            kHeader + HostFields({"003000", "212100201000", "5454545454545454=2912101", "1000",
                                  "0010840C000000001000", "fM", "", "aR", "", "", "", "", ""}));
}

// The original date "01152025" is cut to "011520" and joined with the time "103045". A return does
// not write m_ProcessingCode or m_PosDataCode.
TEST(CreditBuilderTest, ReturnEndsWithItsLastNonEmptyElement) {
  CRequest request = KeyedCard(Tran::kCreditReturn, "VISA", kVisa);
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"203000", "212100700000", "4111111111111111", "2912", "1000", "", "", "",
                                  "", "011520103045", "", "aR"}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
  EXPECT_EQ(request.m_ProcessingCode, "");
  EXPECT_EQ(request.m_PosDataCode, "");

  // A JCB card has no industry data: the message ends earlier.
  struct Case {
    std::string original_date;
    std::string gratuity;
    std::string tail;
  };
  // A JCB message stops at its last non-empty element. With a date it ends at the date and time.
  // Without one it ends at the gratuity "150". With neither it ends at the amount "1000".
  const Case cases[] = {
      {"01152025", "150", HostFields({"1000", "150", "", "", "", "011520103045"})},
      {"", "150", HostFields({"1000", "150"})},
      {"", "", "1000"},
  };
  for (const Case& c : cases) {
    CRequest jcb = KeyedCard(Tran::kCreditReturn, "JCB", "3530111333300000");
    jcb.m_OriginalDate = c.original_date;
    jcb.m_OriginalTime = c.original_date.empty() ? "" : "103045";
    jcb.m_Gratuity = c.gratuity;
    ASSERT_TRUE(BuildCreditRequest(jcb, BuilderParams()));
    EXPECT_EQ(jcb.m_Reply.m_HostRequestText,
              kHeader + HostFields({"209100", "212100600000", "3530111333300000", "2912", c.tail}));
  }
}

// The approval code goes in the seventh field. The swiped track is sent whole.
TEST(CreditBuilderTest, VoiceAuthCarriesTheApprovalCode) {
  CRequest request = SwipedCard(Tran::kCreditVoiceAuth, "VISA", kVisa);
  request.m_AuthCode = "123456";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"183000", "212100200000", "4111111111111111=2912101", "1000", "", "",
                                  "123456", "", "", "", "", "aR"}));
}

// A void of a swiped sale is rebuilt as keyed: separate account and expiry, the keyed POS code
// "212100702000", and m_TrackDataGiven cleared in the request. The reference number and the cut
// date and time follow.
TEST(CreditBuilderTest, VoidOfASwipedSaleIsSentKeyed) {
  CRequest request = SwipedCard(Tran::kCreditVoidSale, "VISA", kVisa);
  request.m_RefNo = "000123";
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"A43000", "212100702000", "4111111111111111", "2912", "1000", "", "",
                                  "000123", "011520103045", "", "", "", ""}));
  EXPECT_FALSE(request.m_TrackDataGiven);
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
}

// When m_AcqRefData is complete, the void is sent in reversal form. The fifth token "003000"
// becomes "003030" and the kind becomes kReversal. The first token "ABC 123" is the reference and
// the second token is the POS code.
TEST(CreditBuilderTest, VoidFromAcqRefDataInReversalForm) {
  CRequest request = KeyedCard(Tran::kCreditVoidSale, "VISA", kVisa);
  request.m_AcqRefData = "ABC 123|212100702000|Y|M|003000";
  request.m_AuthCode = "A1B2C3";
  request.m_PartialAuthAllowed = true;  // the original's code is sent as it is
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"003030", "212100702000", "4111111111111111", "2912", "1000", "", "A1B2C3",
                                  "ABC 123", "", "aR", "4000", "", "", ""}));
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
  // The reversal form needs both a 12-character second token and a 6-character fifth token. A
  // 5-character or 7-character fifth token gives the plain void "A43000" but keeps the taken POS
  // code. An 11-character second token, "|||" or an empty string gives a built keyed POS code.
  // With partial auth, the ninth character of the taken code changes from "2" to "1".
  const Case cases[] = {
      {Tran::kCreditVoidSale, "R|212100202000|||00300", false, HostFields({"A43000", "212100202000"}),
       HostResponseKind::kCredit},
      {Tran::kCreditVoidSale, "R|212100202000|||00300", true, HostFields({"A43000", "212100201000"}),
       HostResponseKind::kCredit},
      {Tran::kCreditVoidSale, "R|21210020200|||003000", false, HostFields({"A43000", "212100702000"}),
       HostResponseKind::kCredit},
      {Tran::kCreditVoidSale, "|||", false, HostFields({"A43000", "212100702000"}),
       HostResponseKind::kCredit},
      {Tran::kReverseFsaSale, "R|212100701000|||173000", false, HostFields({"173030", "212100701000"}),
       HostResponseKind::kReversal},
      {Tran::kReverseFsaSale, "R|212100701000|||1730000", false, HostFields({"A43000", "212100701000"}),
       HostResponseKind::kCredit},
      {Tran::kReverseFsaSale, "|||", false, HostFields({"A43000", "212100702000"}),
       HostResponseKind::kCredit},
      {Tran::kReverseFsaSale, "", false, HostFields({"A43000", "212100702000"}), HostResponseKind::kCredit},
  };
  for (const Case& c : cases) {
    CRequest request = KeyedCard(c.tran_code, "VISA", kVisa);
    request.m_AcqRefData = c.acq_ref_data;
    request.m_PartialAuthAllowed = c.partial_auth;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
    // The 19 characters after the header are the six-character code, a separator and the
    // twelve-character POS code.
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(0, kHeader.size() + 19), kHeader + c.code_and_pos)
        << c.tran_code << " " << c.acq_ref_data;
    EXPECT_EQ(request.m_HostResponseKind, c.kind) << c.acq_ref_data;
  }
}

// Restaurant category "1" sends the requested amount "1200" after the gratuity, and "aF" in place
// of "aR". The first token "REF9" becomes the reference field. The second becomes the POS code,
// and the third and fourth ("Y", "M") follow the auth code. The message has twenty fields.
TEST(CreditBuilderTest, CaptureResendsTheOriginalsReferences) {
  CRequest request = KeyedCard(Tran::kCreditPreAuthCapture, "VISA", kVisa);
  request.m_Gratuity = "200";
  request.m_RequestedAuthorize = "1200";
  request.m_AcqRefData = "REF9|212100702000|Y|M|143000";
  request.m_AuthCode = "654321";
  request.m_OriginalDate = "01152025";
  request.m_OriginalTime = "103045";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("1")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader + HostFields({"153000",
                                                                     "212100702000",
                                                                     "4111111111111111",
                                                                     "2912",
                                                                     "1000",
                                                                     "200",
                                                                     "1200",
                                                                     "011520103045",
                                                                     "REF9",
                                                                     "aF",
                                                                     "",
                                                                     "",
                                                                     "",
                                                                     "654321",
                                                                     "Y",
                                                                     "M",
                                                                     "",
                                                                     "",
                                                                     "",
                                                                     ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);

  // Without m_AcqRefData the POS field stays empty. For the retail default, the requested amount
  // is left out.
  CRequest bare = KeyedCard(Tran::kCreditPreAuthCapture, "VISA", kVisa);
  bare.m_RequestedAuthorize = "1200";
  bare.m_AuthCode = "654321";
  ASSERT_TRUE(BuildCreditRequest(bare, BuilderParams()));
  EXPECT_EQ(bare.m_Reply.m_HostRequestText,
            kHeader + HostFields({"153000", "", "4111111111111111", "2912", "1000", "", "", "", "", "aR", "",
                                  "",       "", "654321",           "",     "",     "", "", "", ""}));
}

TEST(CreditBuilderTest, RestaurantAmountOnlyForARestaurantWithARequestedAmount) {
  struct Case {
    std::string category;
    std::string requested;
    std::string restaurant_element;
  };
  // The restaurant amount is sent only for category "1" with a requested amount that has a nonzero
  // digit. "0", "000" and "" leave it empty, and so does retail "0" with "1200".
  const Case cases[] = {
      {"1", "1200", "1200"}, {"1", "0", ""}, {"1", "", ""}, {"1", "000", ""}, {"0", "1200", ""}};
  for (const Case& c : cases) {
    CRequest request = KeyedCard(Tran::kCreditPreAuthCapture, "VISA", kVisa);
    request.m_RequestedAuthorize = c.requested;
    ASSERT_TRUE(BuildCreditRequest(request, BuilderParams(c.category)));
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(kHeader.size()),
              HostFields({"153000",
                          "",
                          "4111111111111111",
                          "2912",
                          "1000",
                          "",
                          c.restaurant_element,
                          "",
                          "",
                          c.category == "1" ? "aF" : "aR",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          ""}))
        << c.category << " " << c.requested;
  }
}

// An adjust of a swiped sale is sent keyed and clears m_TrackDataGiven. It takes the POS code and
// the "REF9" reference from m_AcqRefData but sends its own code "023000", not the fifth token's
// "003000".
TEST(CreditBuilderTest, AdjustOfASwipedSale) {
  CRequest request = SwipedCard(Tran::kCreditAdjust, "VISA", kVisa);
  request.m_Gratuity = "300";
  request.m_RefNo = "000777";
  request.m_AcqRefData = "REF9|212100202000|Y|M|003000";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"023000", "212100202000", "4111111111111111", "2912", "1000", "300", "", "",
                                  "000777", "", "REF9", "aR", "", "", "", ""}));
  EXPECT_FALSE(request.m_TrackDataGiven);

  // A token 2 that is not 12 characters long is replaced by a code built for a keyed card.
  for (const std::string token : {"21210020200", "2121002020001"}) {
    CRequest other = SwipedCard(Tran::kCreditAdjust, "VISA", kVisa);
    other.m_PartialAuthAllowed = true;
    other.m_AcqRefData = "REF9|" + token + "|Y|M|003000";
    ASSERT_TRUE(BuildCreditRequest(other, BuilderParams()));
    // Partial auth is allowed here, yet the built code keeps "2" as its ninth character.
    EXPECT_EQ(other.m_Reply.m_HostRequestText.substr(kHeader.size(), 19),
              HostFields({"023000", "212100702000"}))
        << token;
  }
}

// A balance inquiry sends "000" as the amount and keeps "313000" despite the override and "Y".
// With EMV support on, the swiped Visa's POS code starts with "5" instead of "2".
TEST(CreditBuilderTest, BalanceInquirySendsNoAmountAndNoDuplicateCheck) {
  CRequest request = SwipedCard(Tran::kCreditBalance, "VISA", kVisa);
  request.m_DuplicateOverride = true;
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams("0", "1", "Y")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"313000", "512100202000", "4111111111111111=2912101", "000", "", "", "", "",
                                  "", "", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
}

TEST(CreditBuilderTest, EveryBuildStartsAFreshMessage) {
  CRequest request = KeyedCard(Tran::kCreditSale, "VISA", kVisa);
  request.m_Reply.m_HostRequestText = "text of an earlier dispatch";
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  const std::string first = request.m_Reply.m_HostRequestText;
  ASSERT_TRUE(BuildCreditRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, first);
  // rfind with position 0 only matches at the start, so this checks that the message opens with
  // kHeader.
  EXPECT_EQ(first.rfind(kHeader, 0), 0u);
}

}  // namespace
}  // namespace qel::test
