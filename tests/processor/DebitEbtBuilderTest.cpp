/*
 * Checks BuildDebitRequest and BuildEbtRequest for swiped PIN cards made by DebitCard and for
 * keyed foodstamp vouchers. Each test compares the whole message and the response kind kDebit or
 * kEbt. The processing codes in these tests are a two-digit prefix, then the selection code, then
 * a duplicate suffix. For example, a debit sale with cash back and selection "20" gives "09" +
 * "20" + "00". Neither builder is shown writing m_ProcessingCode or m_PosDataCode back.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "processor/HostRequestBuilders.h"
#include "tests/processor/BuilderTestSupport.h"
#include "transaction/RequestCodes.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

constexpr char kPinBlock[] = "1234567890ABCDEF";
constexpr char kKeySerial[] = "FFFF9876543210E0";

// Builds a swiped Visa-number card with the given card type and selection code, plus the PIN block
// and m_DervdKey. Both of these appear verbatim in the expected messages.
CRequest DebitCard(int tran_code, const std::string& card_type, const std::string& selection) {
  CRequest request = SwipedCard(tran_code, card_type, kVisa);
  request.m_SelectionCode = selection;
  request.m_PINBlock = kPinBlock;
  request.m_DervdKey = kKeySerial;
  return request;
}

// Cash back "500" fills the fifth field and makes the prefix "09". Partial auth makes the ninth
// POS code character "1". The PIN block is the eighth field and the key serial the eleventh.
TEST(DebitEbtBuilderTest, DebitSaleWithCashBackAndPartialAuth) {
  CRequest request = DebitCard(Tran::kDebitSale, "DEBIT", "20");
  request.m_CashBack = "500";
  request.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildDebitRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"092000", "212100201000", "4111111111111111=2912101", "1000", "500", "", "",
                                  "1234567890ABCDEF", "", "aR", "FFFF9876543210E0", "", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kDebit);
  EXPECT_EQ(request.m_ProcessingCode, "");
  EXPECT_EQ(request.m_PosDataCode, "");
}

// A cash back of "0" sends no cash back element and keeps the prefix "00". The override alone
// gives the suffix "10".
TEST(DebitEbtBuilderTest, DebitSaleWithoutCashBackAndDebitReturn) {
  CRequest sale = DebitCard(Tran::kDebitSale, "DEBIT", "00");
  sale.m_CashBack = "0";
  sale.m_DuplicateOverride = true;
  ASSERT_TRUE(BuildDebitRequest(sale, BuilderParams()));
  EXPECT_EQ(sale.m_Reply.m_HostRequestText,
            kHeader + HostFields({"000010", "212100200000", "4111111111111111=2912101", "1000", "", "", "",
                                  "1234567890ABCDEF", "", "aR", "FFFF9876543210E0", "", ""}));

  // A return never sends the cash back nor allows a partial approval.
  CRequest refund = DebitCard(Tran::kDebitReturn, "DEBIT", "10");
  refund.m_CashBack = "500";
  refund.m_PartialAuthAllowed = true;
  ASSERT_TRUE(BuildDebitRequest(refund, BuilderParams("0", "0", "Y")));
  // A return has eighteen fields where a sale has thirteen, and the disable value "Y" gives the
  // suffix "50".
  EXPECT_EQ(
      refund.m_Reply.m_HostRequestText,
      kHeader + HostFields({"201050", "212100200000", "4111111111111111=2912101", "1000", "", "", "", "", "",
                            "", "", "", "1234567890ABCDEF", "", "aR", "FFFF9876543210E0", "", ""}));
  EXPECT_EQ(refund.m_HostResponseKind, HostResponseKind::kDebit);
}

TEST(DebitEbtBuilderTest, EbtSalesSendCashBackOnlyForCashBenefits) {
  struct Case {
    int tran_code;
    std::string card_type;
    std::string selection;
    std::string cash_back;
    std::string code;
    std::string cash_back_element;
  };
  // Only the cash benefit sends cash back: "1000" sets the prefix "09" and the element. The
  // foodstamp "300" is dropped, and a cash back of "0" keeps "00".
  const Case cases[] = {
      {Tran::kFoodstampSale, "Foodstamp", "98", "300", "009800", ""},
      {Tran::kCashSale, "Cash", "96", "1000", "099600", "1000"},
      {Tran::kCashSale, "Cash", "96", "0", "009600", ""},
  };
  for (const Case& c : cases) {
    CRequest request = DebitCard(c.tran_code, c.card_type, c.selection);
    request.m_CashBack = c.cash_back;
    request.m_PartialAuthAllowed = true;
    // EMV support never marks an EBT card as a chip card.
    ASSERT_TRUE(BuildEbtRequest(request, BuilderParams("0", "1")));
    EXPECT_EQ(
        request.m_Reply.m_HostRequestText,
        kHeader + HostFields({c.code, "212100200000", "4111111111111111=2912101", "1000", c.cash_back_element,
                              "", "", "1234567890ABCDEF", "", "aR", "FFFF9876543210E0"}))
        << c.tran_code;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kEbt);
  }
}

TEST(DebitEbtBuilderTest, EbtReturnsHaveEightEmptyElements) {
  for (const auto& [tran_code, card_type, selection] :
       {std::tuple{Tran::kFoodstampReturn, "Foodstamp", "98"}, std::tuple{Tran::kCashReturn, "Cash", "96"}}) {
    // Both returns drop the "500" cash back and build "20" + selection + "00".
    CRequest request = DebitCard(tran_code, card_type, selection);
    request.m_CashBack = "500";
    ASSERT_TRUE(BuildEbtRequest(request, BuilderParams()));
    EXPECT_EQ(request.m_Reply.m_HostRequestText,
              kHeader + HostFields({"20" + std::string(selection) + "00", "212100200000",
                                    "4111111111111111=2912101", "1000", "", "", "", "", "", "", "", "",
                                    "1234567890ABCDEF", "", "aR", "FFFF9876543210E0"}))
        << tran_code;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kEbt);
  }
}

TEST(DebitEbtBuilderTest, VoucherEndsWithIndustryDataAndVoucherNumber) {
  for (const auto& [tran_code, pair] :
       {std::pair{Tran::kFoodstampVoucher, "21"}, std::pair{Tran::kFoodstampVoucherReturn, "22"}}) {
    // The keyed voucher leaves the expiry field empty although an expiry is set. It sends the auth
    // code in the ninth field and ends with "aRc" followed by the voucher number. The prefix is
    // "21" for a voucher and "22" for its return.
    CRequest request = KeyedCard(tran_code, "Foodstamp", "6008750000000001");
    request.m_SelectionCode = "98";
    request.m_AuthCode = "AUTH12";
    request.m_VoucherNo = "V1234567";
    ASSERT_TRUE(BuildEbtRequest(request, BuilderParams()));
    EXPECT_EQ(request.m_Reply.m_HostRequestText,
              kHeader + HostFields({std::string(pair) + "9800", "212100600000", "6008750000000001", "",
                                    "1000", "", "", "", "AUTH12", "", "aRcV1234567"}))
        << tran_code;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kEbt);
  }
}

TEST(DebitEbtBuilderTest, EbtBalanceMarksItselfInThePosDataCode) {
  // The balance inquiry sends "000" as the amount and keeps "319600" despite "Y" and the override.
  // Its POS code has "2" as the ninth character where EBT sales have "0".
  CRequest request = DebitCard(Tran::kEbtBalance, "Cash", "96");
  request.m_DuplicateOverride = true;
  ASSERT_TRUE(BuildEbtRequest(request, BuilderParams("0", "0", "Y")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"319600", "212100202000", "4111111111111111=2912101", "000", "", "", "",
                                  "1234567890ABCDEF", "", "aR", "FFFF9876543210E0"}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kEbt);
}

}  // namespace
}  // namespace qel::test
