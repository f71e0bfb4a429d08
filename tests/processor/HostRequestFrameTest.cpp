#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "foundation/ParamIndex.h"
#include "processor/HostRequestFrame.h"
#include "tests/processor/BuilderTestSupport.h"
#include "tests/processor/ProcessorTestParams.h"

namespace qel {
namespace {

TEST(HostRequestFrameTest, HeaderCarriesStoreIdBinAndMerchantId) {
  struct Case {
    std::int32_t store_id;
    std::string bin;
    std::string expected;
  };
  const Case cases[] = {
      {7, "123456", test::HostFields({"*02000007000007", "1234564445550001", "D1C"})},
      {999999, "123456", test::HostFields({"*02999999999999", "1234564445550001", "D1C"})},
      {1, "12345", test::HostFields({"*02000001000001", "0123454445550001", "D1C"})},
      {1, "", test::HostFields({"*02000001000001", "0000004445550001", "D1C"})},
      {1, "98765432", test::HostFields({"*02000001000001", "7654324445550001", "D1C"})},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_StoreId = c.store_id;
    request.m_MerchantID = "4445550001";
    request.m_Reply.m_HostRequestText = "earlier text";
    WriteHostRequestHeader(request, test::MakeParams({{ParamIndex::kAcquirerBin, c.bin}}));
    EXPECT_EQ(request.m_Reply.m_HostRequestText, c.expected);
  }
  EXPECT_EQ(HostRequestHeader(42, "123456", "ID" + std::string(13, ' ')),
            test::HeaderFor("ID" + std::string(13, ' ')));
}

TEST(HostRequestFrameTest, TranCodesGoToTheirBuilderFamily) {
  using F = HostRequestFamily;
  struct Case {
    int tran_code;
    F family;
  };
  const Case cases[] = {
      {1, F::kCredit}, {11, F::kCredit}, {101, F::kCredit},  {150, F::kCredit},
      {12, F::kDebit}, {13, F::kDebit},  {14, F::kBatch},    {15, F::kBatch},
      {16, F::kEbt},   {22, F::kEbt},    {25, F::kReversal}, {151, F::kEmvParamDownload},
      {153, F::kEmv},  {158, F::kEmv},   {161, F::kEmv},     {162, F::kEmv},
      {0, F::kNone},   {-1, F::kNone},   {23, F::kNone},     {24, F::kNone},
      {26, F::kNone},  {100, F::kNone},  {102, F::kNone},    {149, F::kNone},
      {152, F::kNone}, {159, F::kNone},  {160, F::kNone},    {163, F::kNone},
      {900, F::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HostRequestFamilyOf(c.tran_code), c.family) << c.tran_code;
}

TEST(HostRequestFrameTest, EmvParamDownloadSendsNothingAndUnknownCodesWriteNothing) {
  const CParamSet params = test::MakeParams({{ParamIndex::kAcquirerBin, "123456"}});
  CRequest download;
  download.m_TranCodeNumber = 151;
  EXPECT_TRUE(BuildHostRequest(download, params));
  EXPECT_EQ(download.m_HostResponseKind, HostResponseKind::kEmvParamDownload);
  EXPECT_EQ(download.m_Reply.m_HostRequestText, "");

  for (int tran_code : {23, 24, 159, 160, 0, 163}) {
    CRequest request;
    request.m_TranCodeNumber = tran_code;
    request.m_Reply.m_HostRequestText = "kept";
    request.m_HostResponseKind = HostResponseKind::kDebit;
    EXPECT_FALSE(BuildHostRequest(request, params)) << tran_code;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, "kept");
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kDebit);
  }
}

TEST(HostRequestFrameTest, BuiltFamiliesStartFromAFreshHeader) {
  const CParamSet params = test::MakeParams({{ParamIndex::kAcquirerBin, "123456"}});
  for (int tran_code : {1, 12, 14, 16, 153}) {
    CRequest request = test::StoreRequest(tran_code);
    request.m_Reply.m_HostRequestText = "earlier text";
    EXPECT_TRUE(BuildHostRequest(request, params)) << tran_code;
    EXPECT_EQ(request.m_Reply.m_HostRequestText.rfind(HostRequestHeader(42, "123456", "4445550001"), 0), 0u)
        << tran_code;
  }
}

// Every tran code with a builder, sent through the dispatch: the processing code after
// "D1C", the POS data code the builder chose (partial approval allowed in every request)
// and the reply kind it leaves for the reply parser.
TEST(HostRequestFrameTest, EveryBuiltTranCodeSetsItsCodesAndReplyKind) {
  struct Case {
    int tran_code;
    std::string card_type;
    std::string acq_ref_data;
    std::string code;
    std::string pos_data_code;
    int kind;
  };
  namespace Kind = HostResponseKind;
  const std::string kOriginal = "R|512100702000|||003000";
  const Case cases[] = {
      {1, "VISA", "", "003000", "212100701000", Kind::kCredit},
      {2, "VISA", "", "203000", "212100700000", Kind::kCredit},
      {3, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {3, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {4, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {5, "VISA", "", "183000", "212100700000", Kind::kCredit},
      {6, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {7, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {8, "VISA", kOriginal, "153000", "512100702000", Kind::kCredit},
      {9, "VISA", "", "023000", "212100702000", Kind::kCredit},
      {10, "VISA", "", "313000", "212100702000", Kind::kCredit},
      {11, "VISA", "", "383000", "212100701000", Kind::kCredit},
      {12, "DEBIT", "", "002000", "212100601000", Kind::kDebit},
      {13, "DEBIT", "", "202000", "212100600000", Kind::kDebit},
      {16, "Foodstamp", "", "009800", "212100600000", Kind::kEbt},
      {17, "Foodstamp", "", "209800", "212100600000", Kind::kEbt},
      {18, "Cash", "", "009600", "212100600000", Kind::kEbt},
      {19, "Cash", "", "209600", "212100600000", Kind::kEbt},
      {20, "Foodstamp", "", "219800", "212100600000", Kind::kEbt},
      {21, "Foodstamp", "", "229800", "212100600000", Kind::kEbt},
      {22, "Cash", "", "319600", "212100602000", Kind::kEbt},
      {101, "VISA", "", "003000", "212100701000", Kind::kCredit},
      {150, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {154, "VISA", "", "203000", "212100700000", Kind::kCredit},
      {155, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {156, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {157, "VISA", "", "023000", "212100702000", Kind::kCredit},
      {158, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {161, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {162, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
  };
  for (const Case& c : cases) {
    CRequest request = test::KeyedCard(c.tran_code, c.card_type, test::kVisa);
    request.m_SelectionCode = c.card_type == "DEBIT" ? "20" : c.card_type == "Cash" ? "96" : "98";
    request.m_AcqRefData = c.acq_ref_data;
    request.m_PartialAuthAllowed = true;
    request.m_HostResponseKind = -1;
    ASSERT_TRUE(BuildHostRequest(request, test::BuilderParams())) << c.tran_code;
    const std::string& text = request.m_Reply.m_HostRequestText;
    ASSERT_EQ(text.rfind(test::kHeader, 0), 0u) << c.tran_code;
    EXPECT_EQ(text.substr(test::kHeader.size(), 20), test::HostFields({c.code, c.pos_data_code, ""}))
        << c.tran_code;
    EXPECT_EQ(request.m_HostResponseKind, c.kind) << c.tran_code;
  }
}

TEST(HostRequestFrameTest, TimeoutReversalAndBatchThroughTheDispatch) {
  CRequest reversal = test::KeyedCard(25, "VISA", test::kVisa);
  reversal.m_OriginalTranCode = 1;
  ASSERT_TRUE(BuildHostRequest(reversal, test::BuilderParams()));
  EXPECT_EQ(reversal.m_Reply.m_HostRequestText.substr(test::kHeader.size(), 20),
            test::HostFields({"003030", "212100702000", ""}));
  EXPECT_EQ(reversal.m_HostResponseKind, HostResponseKind::kReversal);

  CRequest balance = test::KeyedCard(25, "VISA", test::kVisa);
  balance.m_OriginalTranCode = 10;
  balance.m_HostResponseKind = -1;
  EXPECT_FALSE(BuildHostRequest(balance, test::BuilderParams()));
  EXPECT_EQ(balance.m_Reply.m_HostRequestText, "");
  EXPECT_EQ(balance.m_HostResponseKind, -1);

  for (const auto& [tran_code, kind] :
       {std::pair{14, HostResponseKind::kBatchSummary}, std::pair{15, HostResponseKind::kBatchClose}}) {
    CRequest batch = test::KeyedCard(tran_code, "", "");
    ASSERT_TRUE(BuildHostRequest(batch, test::BuilderParams()));
    EXPECT_EQ(batch.m_Reply.m_HostRequestText.substr(test::kHeader.size(), 9),
              test::HostFields({std::string(tran_code == 14 ? "A3" : "A1") + "0001", "", "", ""}));
    EXPECT_EQ(batch.m_HostResponseKind, kind);
  }
}

}  // namespace
}  // namespace qel
