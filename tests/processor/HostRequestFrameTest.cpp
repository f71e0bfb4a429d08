/*
 * Tests for building a host request frame: the header with store, BIN and merchant fields, the
 * mapping from tran code to builder family, and BuildHostRequest. BuildHostRequest restarts the
 * request text from a fresh header, runs the family's builder and sets the reply kind that the
 * parser reads later. Helpers from the builder test support supply requests and params that build,
 * so each case can check the processing code and POS data code right after the header. Codes
 * without a builder return false and leave the request untouched. A timeout reversal fails for the
 * original code tried here, a balance inquiry.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "foundation/ParamIndex.h"
#include "processor/HostRequestFrame.h"
#include "tests/processor/BuilderTestSupport.h"
#include "tests/processor/ProcessorTestParams.h"
#include "transaction/RequestCodes.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

TEST(HostRequestFrameTest, HeaderCarriesStoreIdBinAndMerchantId) {
  struct Case {
    std::int32_t store_id;
    std::string bin;
    std::string expected;
  };
  // The first field is "*02" followed by the store ID zero-padded to six digits, twice. The second
  // field is the acquirer BIN fitted to six digits, followed by the merchant ID; the BIN is
  // left-padded with zeros or cut to its last six, so "98765432" gives "765432". "D1C" follows as
  // the third field.
  const Case cases[] = {
      {7, "123456", HostFields({"*02000007000007", "1234564445550001", "D1C"})},
      {999999, "123456", HostFields({"*02999999999999", "1234564445550001", "D1C"})},
      {1, "12345", HostFields({"*02000001000001", "0123454445550001", "D1C"})},
      {1, "", HostFields({"*02000001000001", "0000004445550001", "D1C"})},
      {1, "98765432", HostFields({"*02000001000001", "7654324445550001", "D1C"})},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_StoreId = c.store_id;
    request.m_MerchantID = "4445550001";
    request.m_Reply.m_HostRequestText = "earlier text";
    WriteHostRequestHeader(request, MakeParams({{ParamIndex::kAcquirerBin, c.bin}}));
    EXPECT_EQ(request.m_Reply.m_HostRequestText, c.expected);
  }
  // The header function gives the same text as the support helper HeaderFor for a merchant ID with
  // trailing blanks.
  EXPECT_EQ(HostRequestHeader(42, "123456", "ID" + std::string(13, ' ')),
            HeaderFor("ID" + std::string(13, ' ')));
}

TEST(HostRequestFrameTest, TranCodesGoToTheirBuilderFamily) {
  using F = HostRequestFamily;
  struct Case {
    int tran_code;
    F family;
  };
  // FSA codes go to the credit family, and the EMV chip override and EMV timeout reversal go to
  // the EMV family. The plain timeout reversal has a family of its own.
  const Case cases[] = {
      {Tran::kCreditSale, F::kCredit},
      {Tran::kCreditZeroAuth, F::kCredit},
      {Tran::kFsaSale, F::kCredit},
      {Tran::kReverseFsaSale, F::kCredit},
      {Tran::kDebitSale, F::kDebit},
      {Tran::kDebitReturn, F::kDebit},
      {Tran::kBatchSummary, F::kBatch},
      {Tran::kBatchClose, F::kBatch},
      {Tran::kFoodstampSale, F::kEbt},
      {Tran::kEbtBalance, F::kEbt},
      {Tran::kTimeoutReversal, F::kReversal},
      {Tran::kEmvParamDownload, F::kEmvParamDownload},
      {Tran::kEmvSale, F::kEmv},
      {Tran::kEmvZeroAuth, F::kEmv},
      {Tran::kEmvChipOverrideSale, F::kEmv},
      {Tran::kEmvTimeoutReversal, F::kEmv},
      // The codes without a builder; the bare numbers name no tran code.
      {Tran::kNone, F::kNone},
      {-1, F::kNone},
      {23, F::kNone},
      {24, F::kNone},
      {26, F::kNone},
      {100, F::kNone},
      {102, F::kNone},
      {149, F::kNone},
      {152, F::kNone},
      {Tran::kEmvOfflineApprovedSale, F::kNone},
      {Tran::kEmvOfflineDeclinedSale, F::kNone},
      {163, F::kNone},
      {Tran::kServerVersion, F::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HostRequestFamilyOf(c.tran_code), c.family) << c.tran_code;
}

TEST(HostRequestFrameTest, EmvParamDownloadSendsNothingAndUnknownCodesWriteNothing) {
  const CParamSet params = MakeParams({{ParamIndex::kAcquirerBin, "123456"}});
  CRequest download;
  download.m_TranCodeNumber = Tran::kEmvParamDownload;
  // The parameter download builds no text but still returns true and sets the reply kind that the
  // parser reads.
  EXPECT_TRUE(BuildHostRequest(download, params));
  EXPECT_EQ(download.m_HostResponseKind, HostResponseKind::kEmvParamDownload);
  EXPECT_EQ(download.m_Reply.m_HostRequestText, "");

  // 23, 24 and 163 name no tran code.
  for (int tran_code :
       {23, 24, Tran::kEmvOfflineApprovedSale, Tran::kEmvOfflineDeclinedSale, Tran::kNone, 163}) {
    CRequest request;
    request.m_TranCodeNumber = tran_code;
    request.m_Reply.m_HostRequestText = "kept";
    request.m_HostResponseKind = HostResponseKind::kDebit;
    // Codes without a builder return false and leave both the text and the reply kind as they
    // were, so the preset values survive.
    EXPECT_FALSE(BuildHostRequest(request, params)) << tran_code;
    EXPECT_EQ(request.m_Reply.m_HostRequestText, "kept");
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kDebit);
  }
}

TEST(HostRequestFrameTest, BuiltFamiliesStartFromAFreshHeader) {
  const CParamSet params = MakeParams({{ParamIndex::kAcquirerBin, "123456"}});
  for (int tran_code :
       {Tran::kCreditSale, Tran::kDebitSale, Tran::kBatchSummary, Tran::kFoodstampSale, Tran::kEmvSale}) {
    CRequest request = StoreRequest(tran_code);
    request.m_Reply.m_HostRequestText = "earlier text";
    EXPECT_TRUE(BuildHostRequest(request, params)) << tran_code;
    // rfind with position 0 is a prefix test. The earlier text must be gone, and the header for
    // store 42 and the support request's merchant ID must come first.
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
  // Original acquirer data in the parser's form: reference, POS data code, AVS, CVV and processing
  // code, joined by '|'. Voids and reversals that carry it are sent as reversals, with the
  // original's POS code and the reversal form of its processing code ("003000" gives "003030").
  // The pre-auth capture keeps its own code but takes the original's POS code.
  const std::string kOriginal = "R|512100702000|||003000";
  // Without original data, the eleventh character of the POS code varies with the tran code. For
  // example it is "1" for the credit sale, "0" for the credit return and "2" for the adjust and
  // the balance inquiry.
  const Case cases[] = {
      {Tran::kCreditSale, "VISA", "", "003000", "212100701000", Kind::kCredit},
      {Tran::kCreditReturn, "VISA", "", "203000", "212100700000", Kind::kCredit},
      {Tran::kCreditVoidSale, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {Tran::kCreditVoidSale, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {Tran::kCreditVoidReturn, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {Tran::kCreditVoiceAuth, "VISA", "", "183000", "212100700000", Kind::kCredit},
      {Tran::kCreditPreAuth, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {Tran::kCreditAuthOnly, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {Tran::kCreditPreAuthCapture, "VISA", kOriginal, "153000", "512100702000", Kind::kCredit},
      {Tran::kCreditAdjust, "VISA", "", "023000", "212100702000", Kind::kCredit},
      {Tran::kCreditBalance, "VISA", "", "313000", "212100702000", Kind::kCredit},
      {Tran::kCreditZeroAuth, "VISA", "", "383000", "212100701000", Kind::kCredit},
      {Tran::kDebitSale, "DEBIT", "", "002000", "212100601000", Kind::kDebit},
      {Tran::kDebitReturn, "DEBIT", "", "202000", "212100600000", Kind::kDebit},
      {Tran::kFoodstampSale, "Foodstamp", "", "009800", "212100600000", Kind::kEbt},
      {Tran::kFoodstampReturn, "Foodstamp", "", "209800", "212100600000", Kind::kEbt},
      {Tran::kCashSale, "Cash", "", "009600", "212100600000", Kind::kEbt},
      {Tran::kCashReturn, "Cash", "", "209600", "212100600000", Kind::kEbt},
      {Tran::kFoodstampVoucher, "Foodstamp", "", "219800", "212100600000", Kind::kEbt},
      {Tran::kFoodstampVoucherReturn, "Foodstamp", "", "229800", "212100600000", Kind::kEbt},
      {Tran::kEbtBalance, "Cash", "", "319600", "212100602000", Kind::kEbt},
      {Tran::kFsaSale, "VISA", "", "003000", "212100701000", Kind::kCredit},
      {Tran::kReverseFsaSale, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {Tran::kEmvReturn, "VISA", "", "203000", "212100700000", Kind::kCredit},
      {Tran::kEmvVoidSale, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {Tran::kEmvVoidReturn, "VISA", "", "A43000", "212100701000", Kind::kCredit},
      {Tran::kEmvVoiceAuth, "VISA", "", "023000", "212100702000", Kind::kCredit},
      {Tran::kEmvZeroAuth, "VISA", "", "143000", "212100701000", Kind::kCredit},
      {Tran::kEmvChipOverrideSale, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
      {Tran::kEmvTimeoutReversal, "VISA", kOriginal, "003030", "512100702000", Kind::kReversal},
  };
  for (const Case& c : cases) {
    CRequest request = KeyedCard(c.tran_code, c.card_type, kVisa);
    // The selection code must suit the card type, as in the processing-code table: "20" for debit,
    // "96" for the cash card type and "98" otherwise.
    request.m_SelectionCode = c.card_type == "DEBIT" ? "20" : c.card_type == "Cash" ? "96" : "98";
    request.m_AcqRefData = c.acq_ref_data;
    request.m_PartialAuthAllowed = true;
    // Reset so that the kind checked below is the one the build set.
    request.m_HostResponseKind = HostResponseKind::kUnset;
    ASSERT_TRUE(BuildHostRequest(request, BuilderParams())) << c.tran_code;
    const std::string& text = request.m_Reply.m_HostRequestText;
    ASSERT_EQ(text.rfind(kHeader, 0), 0u) << c.tran_code;
    // Twenty characters cover the processing code, an FS, the POS data code and the FS that opens
    // the next field.
    EXPECT_EQ(text.substr(kHeader.size(), 20), HostFields({c.code, c.pos_data_code, ""})) << c.tran_code;
    EXPECT_EQ(request.m_HostResponseKind, c.kind) << c.tran_code;
  }
}

TEST(HostRequestFrameTest, TimeoutReversalAndBatchThroughTheDispatch) {
  CRequest reversal = KeyedCard(Tran::kTimeoutReversal, "VISA", kVisa);
  // The timeout reversal takes its processing code from the original tran code: here the credit
  // sale's "003000" in reversal form.
  reversal.m_OriginalTranCode = Tran::kCreditSale;
  ASSERT_TRUE(BuildHostRequest(reversal, BuilderParams()));
  EXPECT_EQ(reversal.m_Reply.m_HostRequestText.substr(kHeader.size(), 20),
            HostFields({"003030", "212100702000", ""}));
  EXPECT_EQ(reversal.m_HostResponseKind, HostResponseKind::kReversal);

  // With a balance inquiry as the original, building fails, nothing is written and the kind stays
  // unset.
  CRequest balance = KeyedCard(Tran::kTimeoutReversal, "VISA", kVisa);
  balance.m_OriginalTranCode = Tran::kCreditBalance;
  balance.m_HostResponseKind = HostResponseKind::kUnset;
  EXPECT_FALSE(BuildHostRequest(balance, BuilderParams()));
  EXPECT_EQ(balance.m_Reply.m_HostRequestText, "");
  EXPECT_EQ(balance.m_HostResponseKind, HostResponseKind::kUnset);

  for (const auto& [tran_code, kind] : {std::pair{Tran::kBatchSummary, HostResponseKind::kBatchSummary},
                                        std::pair{Tran::kBatchClose, HostResponseKind::kBatchClose}}) {
    CRequest batch = KeyedCard(tran_code, "", "");
    ASSERT_TRUE(BuildHostRequest(batch, BuilderParams()));
    // Batch requests carry "A3" or "A1" followed by "0001", then three empty fields, so nine
    // characters cover the code and its three separators.
    EXPECT_EQ(batch.m_Reply.m_HostRequestText.substr(kHeader.size(), 9),
              HostFields({std::string(tran_code == Tran::kBatchSummary ? "A3" : "A1") + "0001", "", "", ""}));
    EXPECT_EQ(batch.m_HostResponseKind, kind);
  }
}

}  // namespace
}  // namespace qel::test
