/*
 * Checks the batch and reversal request builders. BuildBatchRequest covers the batch summary and
 * batch close. BuildReversalRequest covers timeout reversals of credit, debit and EBT originals.
 * BuildEmvTimeoutReversal covers EMV timeout reversals. Each test starts from a support-header
 * request, builds with BuilderParams and compares m_Reply.m_HostRequestText with fields joined by
 * HostFields. Most tests also check m_HostResponseKind. Debit and EBT reversals open with
 * kPaddedHeader, while batch and credit messages keep the unpadded kHeader.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "processor/HostRequestBuilders.h"
#include "processor/ReversalRequestBuilder.h"
#include "tests/processor/BuilderTestSupport.h"
#include "transaction/RequestCodes.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

// A debit or EBT reversal carries the merchant id padded to 15 characters.
const std::string kPaddedHeader = HeaderFor("4445550001     ");

// Turns an original into its timeout reversal. The original tran code must be copied before it is
// overwritten; in the other order m_OriginalTranCode would hold kTimeoutReversal.
// BuildReversalRequest chooses the reversal form from that saved code. The request is taken by
// value, so each case's original stays unchanged for the next use.
CRequest TimeoutReversal(CRequest original) {
  original.m_OriginalTranCode = original.m_TranCodeNumber;
  original.m_TranCodeNumber = Tran::kTimeoutReversal;
  return original;
}

// Passes restaurant category "1" with the host duplicate check disabled and overridden. It then
// fixes the whole summary message, which carries none of the request's batch totals.
TEST(BatchReversalBuilderTest, BatchSummaryOfARestaurant) {
  CRequest request = StoreRequest(Tran::kBatchSummary);
  request.m_DuplicateOverride = true;
  ASSERT_TRUE(BuildBatchRequest(request, BuilderParams("1", "0", "Y")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"A30001", "", "", "6F******", "SORVANE ", "0BA0A00000000"}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kBatchSummary);
}

// The ten braced values fill m_BatchTotals in order. The expected text shows the first value is
// the batch number ("123" sent as "0123") and the second is the item count ("7" sent as "0007").
// The other eight follow the "SORVANE " field in their given order. The count and number come
// last, count first.
TEST(BatchReversalBuilderTest, BatchCloseSendsTheClientsTotals) {
  CRequest request = StoreRequest(Tran::kBatchClose);
  request.m_BatchTotals = {"123", "7", "3", "4500", "1", "1000", "2", "2500", "0", "0"};
  ASSERT_TRUE(BuildBatchRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"A10001", "", "", "6R******", "SORVANE ", "3", "4500", "1", "1000", "2",
                                  "2500", "0", "0", "0007", "0123", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kBatchClose);
}

// The category picks the element after "A10001": "3" gives "6D******", while "2" and "" give
// "6R******" (as does the default "0" above, and "1" gave "6F******" for a summary). The item
// count and batch number are left-padded to four digits or cut to their last four. For example,
// "12345" becomes "2345", "9" becomes "0009" and an empty value becomes "0000".
TEST(BatchReversalBuilderTest, BatchCategoryLetterAndFourDigitCounts) {
  struct Case {
    std::string category;
    std::string batch_no;
    std::string item_count;
    std::string expected_tail;
  };
  const Case cases[] = {
      {"3", "12345", "",
       HostFields({"6D******", "SORVANE ", "", "", "", "", "", "", "", "", "0000", "2345", ""})},
      {"2", "", "12",
       HostFields({"6R******", "SORVANE ", "", "", "", "", "", "", "", "", "0012", "0000", ""})},
      {"", "9", "1",
       HostFields({"6R******", "SORVANE ", "", "", "", "", "", "", "", "", "0001", "0009", ""})},
  };
  for (const Case& c : cases) {
    CRequest request = StoreRequest(Tran::kBatchClose);
    request.m_BatchTotals.m_BatchNo = c.batch_no;
    request.m_BatchTotals.m_BatchItemCount = c.item_count;
    ASSERT_TRUE(BuildBatchRequest(request, BuilderParams(c.category)));
    EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader + HostFields({"A10001", "", "", c.expected_tail}))
        << c.category;
  }
}

// Every credit reversal body ends its processing code in "30" where the sale used "00". It sends
// the account and the YYMM expiry "2912" as separate fields and ends with the element "4021". The
// Visa and FSA cases differ only in the POS data code ("…702000" against "…701000") and in "aY"
// against "aYfM".
TEST(BatchReversalBuilderTest, CreditTimeoutReversals) {
  struct Case {
    std::string name;
    CRequest original;
    std::string expected_body;
  };
  CRequest fsa = KeyedCard(Tran::kFsaSale, "VISA", kVisa);
  CRequest jcb = KeyedCard(Tran::kCreditSale, "JCB", "3530111333300000");
  jcb.m_Gratuity = "150";
  // The swiped original also sets the address and the duplicate override. Its expected code still
  // ends in "30", so the override does not alter a reversal's processing code.
  CRequest swiped = SwipedCard(Tran::kCreditSale, "M/C", kMasterCard);
  swiped.m_AddressGiven = true;
  swiped.m_DuplicateOverride = true;
  const Case cases[] = {
      {"keyed Visa sale", KeyedCard(Tran::kCreditSale, "VISA", kVisa),
       HostFields({"003030", "212100702000", "4111111111111111", "2912", "1000", "", "", "aY", "", "", "4021",
                   "", "", ""})},
      {"FSA sale", fsa,
       HostFields({"003030", "212100701000", "4111111111111111", "2912", "1000", "", "", "aYfM", "", "",
                   "4021", "", "", ""})},
      {"JCB sale", jcb,
       HostFields({"009130", "212100602000", "3530111333300000", "2912", "1000", "150", "", "", "", "",
                   "4021", "", "", ""})},
      // A swiped original is reversed with the keyed account form, its code still built as swiped.
      {"swiped sale with address", swiped,
       HostFields({"173030", "212100202000", "5454545454545454", "2912", "1000", "", "", "", "", "", "4021",
                   "", "", ""})},
  };
  for (const Case& c : cases) {
    // Each iteration reverses a fresh copy of the case's original, so no build result carries into
    // the next case.
    CRequest request = TimeoutReversal(c.original);
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams())) << c.name;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader + c.expected_body) << c.name;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal) << c.name;
  }
}

// The reversal's code is chosen only by the original tran code, with the card held constant. For
// example, a credit voice auth maps to "183030" but an EMV voice auth maps to "023030". Voids of
// sales and of returns share "A43030".
TEST(BatchReversalBuilderTest, CreditReversalTypePairFollowsTheOriginal) {
  struct Case {
    int original;
    std::string code;
  };
  const Case cases[] = {{Tran::kCreditReturn, "203030"},
                        {Tran::kCreditVoidSale, "A43030"},
                        {Tran::kCreditVoidReturn, "A43030"},
                        {Tran::kCreditVoiceAuth, "183030"},
                        {Tran::kCreditPreAuth, "143030"},
                        {Tran::kCreditAuthOnly, "143030"},
                        {Tran::kCreditPreAuthCapture, "153030"},
                        {Tran::kCreditAdjust, "023030"},
                        {Tran::kEmvSale, "003030"},
                        {Tran::kEmvReturn, "203030"},
                        {Tran::kEmvVoidSale, "A43030"},
                        {Tran::kEmvVoidReturn, "A43030"},
                        {Tran::kEmvVoiceAuth, "023030"},
                        {Tran::kEmvZeroAuth, "143030"}};
  for (const Case& c : cases) {
    CRequest request = TimeoutReversal(KeyedCard(c.original, "VISA", kVisa));
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams())) << c.original;
    // Comparing seven characters against the code plus an empty field checks that the code is
    // exactly six characters followed by the separator.
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(kHeader.size(), 7), HostFields({c.code, ""}))
        << c.original;
  }
}

TEST(BatchReversalBuilderTest, OriginalsWithoutAReversalFormBuildNothing) {
  // 23 names no tran code.
  for (int original : {Tran::kCreditBalance, Tran::kCreditZeroAuth, Tran::kBatchSummary, Tran::kBatchClose,
                       Tran::kReverseFsaSale, Tran::kEmvParamDownload, Tran::kEmvOfflineApprovedSale,
                       Tran::kEmvOfflineDeclinedSale, Tran::kEmvChipOverrideSale, Tran::kEmvTimeoutReversal,
                       Tran::kTimeoutReversal, Tran::kNone, 23}) {
    // The originals listed have no reversal form: the batch codes, the reversal codes themselves,
    // several EMV codes, kNone and an undefined number. For each one the builder must return
    // false, write no text and leave the response kind alone.
    CRequest request = TimeoutReversal(KeyedCard(original, "VISA", kVisa));
    // The kind is preset to kCredit so that any write by the failing builder would show in the
    // next check.
    request.m_HostResponseKind = HostResponseKind::kCredit;
    EXPECT_FALSE(BuildReversalRequest(request, BuilderParams())) << original;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, "") << original;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit) << original;
  }
}

// A debit reversal uses the 15-character padded merchant id and an 18-character processing code.
// It sends the account from the track without its expiry, then the cash back "500", and ends with
// "4013" instead of the credit "4021".
TEST(BatchReversalBuilderTest, DebitReversalOfADebitSale) {
  CRequest sale = SwipedCard(Tran::kDebitSale, "DEBIT", kVisa);
  sale.m_SelectionCode = "20";
  sale.m_CashBack = "500";
  sale.m_PartialAuthAllowed = true;
  CRequest request = TimeoutReversal(sale);
  ASSERT_TRUE(BuildReversalRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kPaddedHeader + HostFields({"092030000000000000", "212100202000", "4111111111111111", "1000",
                                        "500", "", "4013"}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);
}

// Keyed originals (foodstamp return and both vouchers) add the expiry "2912" after the account and
// use the POS code "212100600000". Only the foodstamp sale expects its cash back in the reversal.
// A "0" or a return leaves the cash back element empty. A voucher return reverses with the same
// code as a voucher.
TEST(BatchReversalBuilderTest, DebitAndEbtReversalsByOriginal) {
  struct Case {
    int original;
    std::string card_type;
    std::string selection;
    std::string cash_back;
    bool keyed;
    std::string code_to_amount;
    std::string cash_back_element;
  };
  const Case cases[] = {
      {Tran::kDebitReturn, "DEBIT", "10", "500", false,
       HostFields({"201030000000000000", "512100202000", "4111111111111111", "1000"}), ""},
      {Tran::kFoodstampSale, "Foodstamp", "98", "500", false,
       HostFields({"099830000000000000", "212100200000", "4111111111111111", "1000"}), "500"},
      {Tran::kCashSale, "Cash", "96", "0", false,
       HostFields({"009630000000000000", "212100200000", "4111111111111111", "1000"}), ""},
      {Tran::kFoodstampReturn, "Foodstamp", "98", "", true,
       HostFields({"209830000000000000", "212100600000", "4111111111111111", "2912", "1000"}), ""},
      {Tran::kCashReturn, "Cash", "96", "", false,
       HostFields({"209630000000000000", "212100200000", "4111111111111111", "1000"}), ""},
      {Tran::kFoodstampVoucher, "Foodstamp", "98", "500", true,
       HostFields({"009830000000000000", "212100600000", "4111111111111111", "2912", "1000"}), ""},
      {Tran::kFoodstampVoucherReturn, "Foodstamp", "98", "", true,
       HostFields({"009830000000000000", "212100600000", "4111111111111111", "2912", "1000"}), ""},
      {Tran::kEbtBalance, "Cash", "96", "", false,
       HostFields({"009630000000000000", "212100200000", "4111111111111111", "1000"}), ""},
  };
  for (const Case& c : cases) {
    CRequest original =
        c.keyed ? KeyedCard(c.original, c.card_type, kVisa) : SwipedCard(c.original, c.card_type, kVisa);
    original.m_SelectionCode = c.selection;
    original.m_CashBack = c.cash_back;
    original.m_PartialAuthAllowed = true;
    CRequest request = TimeoutReversal(original);
    // With EMV support on, only the debit card is marked as a chip card.
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams("0", "1"))) << c.original;
    EXPECT_EQ(request.m_Reply.m_HostRequestText,
              kPaddedHeader + HostFields({c.code_to_amount, c.cash_back_element, "", "4013"}))
        << c.original;
  }
}

TEST(BatchReversalBuilderTest, DebitReversalPadsOrCutsTheMerchantIdToFifteen) {
  // The merchant id is padded with spaces or cut to exactly fifteen characters. An empty id
  // becomes fifteen spaces and a 19-character id keeps its first fifteen. Only the header prefix
  // is compared.
  for (const auto& [merchant, field] :
       {std::pair{"", "               "}, std::pair{"123456789012345", "123456789012345"},
        std::pair{"1234567890123456789", "123456789012345"}}) {
    CRequest sale = SwipedCard(Tran::kDebitSale, "DEBIT", kVisa);
    sale.m_MerchantID = merchant;
    CRequest request = TimeoutReversal(sale);
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams()));
    const std::string expected = HeaderFor(field);
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(0, expected.size()), expected) << merchant;
  }
}

// The EMV builder reads m_AcqRefData split on '|'. The second token becomes the POS data code. The
// processing code is up to the first four characters of the fifth token followed by "30", so
// "003000" gives "003030". The gratuity "100" is carried as in a credit reversal.
TEST(BatchReversalBuilderTest, EmvTimeoutReversalTakesTheOriginalsCodes) {
  CRequest request = KeyedCard(Tran::kEmvTimeoutReversal, "VISA", kVisa);
  request.m_OriginalTranCode = Tran::kEmvSale;
  request.m_AcqRefData = "REF7|512100702000|||003000";
  request.m_Gratuity = "100";
  // Presetting the text to kHeader shows the result is the header plus the body. The builder does
  // not append a second header.
  request.m_Reply.m_HostRequestText = kHeader;  // as the EMV dispatcher leaves it
  ASSERT_TRUE(BuildEmvTimeoutReversal(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            kHeader + HostFields({"003030", "512100702000", "4111111111111111", "2912", "1000", "100", "",
                                  "aY", "", "", "4021", "", "", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);

  // With no m_AcqRefData the code is just "30" and the POS field is empty. Prior text "earlier
  // text" is dropped rather than kept. The builder also succeeds for kEmvOfflineApprovedSale,
  // which BuildReversalRequest refuses.
  CRequest bare = KeyedCard(Tran::kEmvTimeoutReversal, "M/C", kMasterCard);
  bare.m_OriginalTranCode = Tran::kEmvOfflineApprovedSale;
  bare.m_Reply.m_HostRequestText = "earlier text";
  ASSERT_TRUE(BuildEmvTimeoutReversal(bare, BuilderParams()));
  EXPECT_EQ(bare.m_Reply.m_HostRequestText,
            kHeader + HostFields({"30", "", "5454545454545454", "2912", "1000", "", "", "", "", "", "4021",
                                  "", "", ""}));

  CRequest short_code = KeyedCard(Tran::kEmvTimeoutReversal, "M/C", kMasterCard);
  // With a fifth token of only three characters, "003" plus "30" gives the five-character code
  // "00330". The compared six characters are that code and the separator.
  short_code.m_AcqRefData = "||||003";
  ASSERT_TRUE(BuildEmvTimeoutReversal(short_code, BuilderParams()));
  EXPECT_EQ(short_code.m_Reply.m_HostRequestText.substr(kHeader.size(), 6), HostFields({"00330", ""}));
}

}  // namespace
}  // namespace qel::test
