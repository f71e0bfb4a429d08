#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "processor/HostRequestBuilders.h"
#include "processor/ReversalRequestBuilder.h"
#include "tests/processor/BuilderTestSupport.h"

namespace qel {
namespace {

using test::BuilderParams;
using test::KeyedCard;
using test::kHeader;
using test::kMasterCard;
using test::kVisa;
using test::StoreRequest;
using test::SwipedCard;

CRequest TimeoutReversal(CRequest original) {
  original.m_OriginalTranCode = original.m_TranCodeNumber;
  original.m_TranCodeNumber = 25;
  return original;
}

TEST(BatchReversalBuilderTest, BatchSummaryOfARestaurant) {
  CRequest request = StoreRequest(14);
  request.m_DuplicateOverride = true;
  ASSERT_TRUE(BuildBatchRequest(request, BuilderParams("1", "0", "Y")));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "A30001\x1c"
                                                   "\x1c\x1c"
                                                   "6F******\x1c"
                                                   "SORVANE \x1c"
                                                   "0BA0A00000000");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kBatchSummary);
}

TEST(BatchReversalBuilderTest, BatchCloseSendsTheClientsTotals) {
  CRequest request = StoreRequest(15);
  request.m_BatchTotals = {"123", "7", "3", "4500", "1", "1000", "2", "2500", "0", "0"};
  ASSERT_TRUE(BuildBatchRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "A10001\x1c"
                                                   "\x1c\x1c"
                                                   "6R******\x1c"
                                                   "SORVANE \x1c"
                                                   "3\x1c"
                                                   "4500\x1c"
                                                   "1\x1c"
                                                   "1000\x1c"
                                                   "2\x1c"
                                                   "2500\x1c"
                                                   "0\x1c"
                                                   "0\x1c"
                                                   "0007\x1c"
                                                   "0123\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kBatchClose);
}

TEST(BatchReversalBuilderTest, BatchCategoryLetterAndFourDigitCounts) {
  struct Case {
    std::string category;
    std::string batch_no;
    std::string item_count;
    std::string expected_tail;
  };
  const Case cases[] = {
      {"3", "12345", "",
       "6D******\x1c"
       "SORVANE \x1c"
       "\x1c\x1c\x1c\x1c\x1c\x1c\x1c\x1c"
       "0000\x1c"
       "2345\x1c"},
      {"2", "", "12",
       "6R******\x1c"
       "SORVANE \x1c"
       "\x1c\x1c\x1c\x1c\x1c\x1c\x1c\x1c"
       "0012\x1c"
       "0000\x1c"},
      {"", "9", "1",
       "6R******\x1c"
       "SORVANE \x1c"
       "\x1c\x1c\x1c\x1c\x1c\x1c\x1c\x1c"
       "0001\x1c"
       "0009\x1c"},
  };
  for (const Case& c : cases) {
    CRequest request = StoreRequest(15);
    request.m_BatchTotals.m_BatchNo = c.batch_no;
    request.m_BatchTotals.m_BatchItemCount = c.item_count;
    ASSERT_TRUE(BuildBatchRequest(request, BuilderParams(c.category)));
    EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                     "A10001\x1c"
                                                     "\x1c\x1c" +
                                                     c.expected_tail)
        << c.category;
  }
}

TEST(BatchReversalBuilderTest, CreditTimeoutReversals) {
  struct Case {
    std::string name;
    CRequest original;
    std::string expected_body;
  };
  CRequest fsa = KeyedCard(101, "VISA", kVisa);
  CRequest jcb = KeyedCard(1, "JCB", "3530111333300000");
  jcb.m_Gratuity = "150";
  CRequest swiped = SwipedCard(1, "M/C", kMasterCard);
  swiped.m_AddressGiven = true;
  swiped.m_DuplicateOverride = true;
  const Case cases[] = {
      {"keyed Visa sale", KeyedCard(1, "VISA", kVisa),
       "003030\x1c"
       "212100702000\x1c"
       "4111111111111111\x1c"
       "2912\x1c"
       "1000\x1c"
       "\x1c"
       "\x1c"
       "aY\x1c"
       "\x1c\x1c"
       "4021\x1c"
       "\x1c\x1c"},
      {"FSA sale", fsa,
       "003030\x1c"
       "212100701000\x1c"
       "4111111111111111\x1c"
       "2912\x1c"
       "1000\x1c"
       "\x1c"
       "\x1c"
       "aYfM\x1c"
       "\x1c\x1c"
       "4021\x1c"
       "\x1c\x1c"},
      {"JCB sale", jcb,
       "009130\x1c"
       "212100602000\x1c"
       "3530111333300000\x1c"
       "2912\x1c"
       "1000\x1c"
       "150\x1c"
       "\x1c"
       "\x1c"
       "\x1c\x1c"
       "4021\x1c"
       "\x1c\x1c"},
      // A swiped original is reversed with the keyed account form, its code still built as swiped.
      {"swiped sale with address", swiped,
       "173030\x1c"
       "212100202000\x1c"
       "5454545454545454\x1c"
       "2912\x1c"
       "1000\x1c"
       "\x1c"
       "\x1c"
       "\x1c"
       "\x1c\x1c"
       "4021\x1c"
       "\x1c\x1c"},
  };
  for (const Case& c : cases) {
    CRequest request = TimeoutReversal(c.original);
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams())) << c.name;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader + c.expected_body) << c.name;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal) << c.name;
  }
}

TEST(BatchReversalBuilderTest, CreditReversalTypePairFollowsTheOriginal) {
  struct Case {
    int original;
    std::string code;
  };
  const Case cases[] = {{2, "203030"},   {3, "A43030"},   {4, "A43030"},   {5, "183030"},   {6, "143030"},
                        {7, "143030"},   {8, "153030"},   {9, "023030"},   {153, "003030"}, {154, "203030"},
                        {155, "A43030"}, {156, "A43030"}, {157, "023030"}, {158, "143030"}};
  for (const Case& c : cases) {
    CRequest request = TimeoutReversal(KeyedCard(c.original, "VISA", kVisa));
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams())) << c.original;
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(kHeader.size(), 7), c.code + "\x1c") << c.original;
  }
}

TEST(BatchReversalBuilderTest, OriginalsWithoutAReversalFormBuildNothing) {
  for (int original : {10, 11, 14, 15, 150, 151, 159, 160, 161, 162, 25, 0, 23}) {
    CRequest request = TimeoutReversal(KeyedCard(original, "VISA", kVisa));
    request.m_HostResponseKind = HostResponseKind::kCredit;
    EXPECT_FALSE(BuildReversalRequest(request, BuilderParams())) << original;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, "") << original;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit) << original;
  }
}

TEST(BatchReversalBuilderTest, DebitReversalOfADebitSale) {
  CRequest sale = SwipedCard(12, "DEBIT", kVisa);
  sale.m_SelectionCode = "20";
  sale.m_CashBack = "500";
  sale.m_PartialAuthAllowed = true;
  CRequest request = TimeoutReversal(sale);
  ASSERT_TRUE(BuildReversalRequest(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText,
            "*02000042000042\x1c"
            "1234564445550001     \x1c"
            "D1C092030000000000000\x1c"
            "212100202000\x1c"
            "4111111111111111\x1c"
            "1000\x1c"
            "500\x1c"
            "\x1c"
            "4013");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);
}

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
      {13, "DEBIT", "10", "500", false,
       "201030000000000000\x1c"
       "512100202000\x1c"
       "4111111111111111\x1c"
       "1000",
       ""},
      {16, "Foodstamp", "98", "500", false,
       "099830000000000000\x1c"
       "212100200000\x1c"
       "4111111111111111\x1c"
       "1000",
       "500"},
      {18, "Cash", "96", "0", false,
       "009630000000000000\x1c"
       "212100200000\x1c"
       "4111111111111111\x1c"
       "1000",
       ""},
      {17, "Foodstamp", "98", "", true,
       "209830000000000000\x1c"
       "212100600000\x1c"
       "4111111111111111\x1c"
       "2912\x1c"
       "1000",
       ""},
      {19, "Cash", "96", "", false,
       "209630000000000000\x1c"
       "212100200000\x1c"
       "4111111111111111\x1c"
       "1000",
       ""},
      {20, "Foodstamp", "98", "500", true,
       "009830000000000000\x1c"
       "212100600000\x1c"
       "4111111111111111\x1c"
       "2912\x1c"
       "1000",
       ""},
      {21, "Foodstamp", "98", "", true,
       "009830000000000000\x1c"
       "212100600000\x1c"
       "4111111111111111\x1c"
       "2912\x1c"
       "1000",
       ""},
      {22, "Cash", "96", "", false,
       "009630000000000000\x1c"
       "212100200000\x1c"
       "4111111111111111\x1c"
       "1000",
       ""},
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
              "*02000042000042\x1c"
              "1234564445550001     \x1c"
              "D1C" +
                  c.code_to_amount + "\x1c" + c.cash_back_element +
                  "\x1c"
                  "\x1c"
                  "4013")
        << c.original;
  }
}

TEST(BatchReversalBuilderTest, DebitReversalPadsOrCutsTheMerchantIdToFifteen) {
  for (const auto& [merchant, field] :
       {std::pair{"", "               "}, std::pair{"123456789012345", "123456789012345"},
        std::pair{"1234567890123456789", "123456789012345"}}) {
    CRequest sale = SwipedCard(12, "DEBIT", kVisa);
    sale.m_MerchantID = merchant;
    CRequest request = TimeoutReversal(sale);
    ASSERT_TRUE(BuildReversalRequest(request, BuilderParams()));
    const std::string expected = std::string(
                                     "*02000042000042\x1c"
                                     "123456") +
                                 field +
                                 "\x1c"
                                 "D1C";
    EXPECT_EQ(request.m_Reply.m_HostRequestText.substr(0, expected.size()), expected) << merchant;
  }
}

TEST(BatchReversalBuilderTest, EmvTimeoutReversalTakesTheOriginalsCodes) {
  CRequest request = KeyedCard(162, "VISA", kVisa);
  request.m_OriginalTranCode = 153;
  request.m_AcqRefData = "REF7|512100702000|||003000";
  request.m_Gratuity = "100";
  request.m_Reply.m_HostRequestText = kHeader;  // as the EMV dispatcher leaves it
  ASSERT_TRUE(BuildEmvTimeoutReversal(request, BuilderParams()));
  EXPECT_EQ(request.m_Reply.m_HostRequestText, kHeader +
                                                   "003030\x1c"
                                                   "512100702000\x1c"
                                                   "4111111111111111\x1c"
                                                   "2912\x1c"
                                                   "1000\x1c"
                                                   "100\x1c"
                                                   "\x1c"
                                                   "aY\x1c"
                                                   "\x1c\x1c"
                                                   "4021\x1c"
                                                   "\x1c\x1c");
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);

  CRequest bare = KeyedCard(162, "M/C", kMasterCard);
  bare.m_OriginalTranCode = 159;
  bare.m_Reply.m_HostRequestText = "earlier text";
  ASSERT_TRUE(BuildEmvTimeoutReversal(bare, BuilderParams()));
  EXPECT_EQ(bare.m_Reply.m_HostRequestText, kHeader +
                                                "30\x1c"
                                                "\x1c"
                                                "5454545454545454\x1c"
                                                "2912\x1c"
                                                "1000\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "\x1c"
                                                "\x1c\x1c"
                                                "4021\x1c"
                                                "\x1c\x1c");

  CRequest short_code = KeyedCard(162, "M/C", kMasterCard);
  short_code.m_AcqRefData = "||||003";
  ASSERT_TRUE(BuildEmvTimeoutReversal(short_code, BuilderParams()));
  EXPECT_EQ(short_code.m_Reply.m_HostRequestText.substr(kHeader.size(), 6), "00330\x1c");
}

}  // namespace
}  // namespace qel
