#include "processor/HostRequestFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/ParamIndex.h"
#include "tests/processor/ProcessorTestParams.h"

namespace qel {
namespace {

const std::string kFS(1, '\x1C');

TEST(HostRequestFrameTest, HeaderCarriesStoreIdBinAndMerchantId) {
  struct Case {
    std::int32_t store_id;
    std::string bin;
    std::string expected;
  };
  const Case cases[] = {
      {7, "123456", "*02000007000007" + kFS + "123456" + "4445550001" + kFS + "D1C"},
      {999999, "123456", "*02999999999999" + kFS + "123456" + "4445550001" + kFS + "D1C"},
      {1, "12345", "*02000001000001" + kFS + "012345" + "4445550001" + kFS + "D1C"},
      {1, "", "*02000001000001" + kFS + "000000" + "4445550001" + kFS + "D1C"},
      {1, "98765432", "*02000001000001" + kFS + "765432" + "4445550001" + kFS + "D1C"},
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
            "*02000042000042" + kFS + "123456ID" + std::string(13, ' ') + kFS + "D1C");
}

TEST(HostRequestFrameTest, TranCodesGoToTheirBuilderFamily) {
  using F = HostRequestFamily;
  struct Case {
    int tran_code;
    F family;
  };
  const Case cases[] = {
      {1, F::kCredit},    {11, F::kCredit},    {101, F::kCredit},  {150, F::kCredit}, {12, F::kDebit},
      {13, F::kDebit},    {14, F::kBatch},     {15, F::kBatch},    {16, F::kEbt},     {22, F::kEbt},
      {25, F::kReversal}, {151, F::kEmvParamDownload},              {153, F::kEmv},    {158, F::kEmv},
      {161, F::kEmv},     {162, F::kEmv},      {0, F::kNone},      {-1, F::kNone},    {23, F::kNone},
      {24, F::kNone},     {26, F::kNone},      {100, F::kNone},    {102, F::kNone},   {149, F::kNone},
      {152, F::kNone},    {159, F::kNone},     {160, F::kNone},    {163, F::kNone},   {900, F::kNone},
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
    CRequest request;
    request.m_TranCodeNumber = tran_code;
    request.m_StoreId = 42;
    request.m_MerchantID = "4445550001";
    request.m_Reply.m_HostRequestText = "earlier text";
    EXPECT_TRUE(BuildHostRequest(request, params)) << tran_code;
    EXPECT_EQ(request.m_Reply.m_HostRequestText.rfind(HostRequestHeader(42, "123456", "4445550001"), 0), 0u)
        << tran_code;
  }
}

}  // namespace
}  // namespace qel
