// The fake host's replies, built on their own, against the server's request builders
// and reply parser: the host tells every kind of request the builders make, and the
// parser reads each reply layout as the behaviour meant it.
#include <gtest/gtest.h>

#include <string>

#include "processor/HostReplyParser.h"
#include "processor/HostRequestFrame.h"
#include "tests/processor/BuilderTestSupport.h"
#include "tests/support/FakeHostMessages.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

// Keyed as the card number of every built request.
constexpr char kVisa[] = "4111111111111111";

// A request of the tran code with what its builder reads: a keyed Visa card, or the
// card type and selection of a debit or EBT card; a reference of an earlier approval
// for the follow-ups.
CRequest BuiltRequest(int tran_code, int original = Tran::kNone) {
  // A follow-up such as a timeout reversal takes its card type from the original's code. For
  // example, kTimeoutReversal with original kDebitSale gives "DEBIT" and selection "20".
  const int family_code = original != Tran::kNone ? original : tran_code;
  const bool debit = family_code == Tran::kDebitSale || family_code == Tran::kDebitReturn;
  // Every code from kFoodstampSale to kEbtBalance inclusive is treated as EBT.
  const bool ebt = family_code >= Tran::kFoodstampSale && family_code <= Tran::kEbtBalance;
  CRequest request = KeyedCard(tran_code, debit ? "DEBIT" : ebt ? "Foodstamp" : "VISA", kVisa);
  request.m_OriginalTranCode = original;
  request.m_SelectionCode = debit ? "20" : ebt ? "98" : "";
  request.m_AcqRefData = "REF000007|212100702000|Y|M|003000";
  request.m_RequestMode = RequestMode::kClear;
  // EXPECT rather than ASSERT, because the function returns a value; a failed build is reported
  // with its tran code.
  EXPECT_TRUE(BuildHostRequest(request, BuilderParams())) << tran_code;
  return request;
}

// The request with the fake host's reply to it, parsed by the server.
CRequest Parsed(CRequest request, const HostBehaviour& behaviour) {
  // The fake host answers the exact text the builder left in m_HostRequestText, and
  // ParseHostResponse then fills m_Reply from that answer.
  request.m_Reply.m_HostReplyText = BuildHostReply(request.m_Reply.m_HostRequestText, behaviour);
  ParseHostResponse(request);
  return request;
}

// Batch summary and batch close report success through m_AdminSuccess; every other kind reports it
// through m_Approved.
bool Succeeded(const CRequest& request) {
  const int kind = request.m_HostResponseKind;
  return kind == HostResponseKind::kBatchSummary || kind == HostResponseKind::kBatchClose
             ? request.m_Reply.m_AdminSuccess
             : request.m_Reply.m_Approved;
}

// The cases are every code from kCreditSale to kEbtBalance, ten FSA and EMV codes, and six timeout
// reversals, each over a different original.
TEST(FakeHostRepliesTest, EveryBuiltRequestIsAnsweredInItsLayout) {
  struct Case {
    int tran_code;
    int original;
  };
  std::vector<Case> cases;
  for (int code = Tran::kCreditSale; code <= Tran::kEbtBalance; ++code) cases.push_back({code, Tran::kNone});
  for (const int code : {Tran::kFsaSale, Tran::kReverseFsaSale, Tran::kEmvSale, Tran::kEmvReturn,
                         Tran::kEmvVoidSale, Tran::kEmvVoidReturn, Tran::kEmvVoiceAuth, Tran::kEmvZeroAuth,
                         Tran::kEmvChipOverrideSale, Tran::kEmvTimeoutReversal}) {
    cases.push_back({code, Tran::kNone});
  }
  for (const int original : {Tran::kCreditSale, Tran::kFsaSale, Tran::kCreditReturn, Tran::kDebitSale,
                             Tran::kCashSale, Tran::kFoodstampVoucher}) {
    cases.push_back({Tran::kTimeoutReversal, original});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tran code " << c.tran_code << " original " << c.original);
    const CRequest request = BuiltRequest(c.tran_code, c.original);
    // The layout the fake host reads from the request text must match the response kind the
    // builder set.
    EXPECT_EQ(static_cast<int>(KindOfHostRequest(request.m_Reply.m_HostRequestText).layout),
              request.m_HostResponseKind)
        << request.m_Reply.m_HostRequestText;
    const CRequest approved = Parsed(request, HostBehaviour::Answer());
    EXPECT_TRUE(Succeeded(approved)) << approved.m_Reply.m_HostReplyText;
    // Compared against the status code the request had before the approval was parsed.
    EXPECT_EQ(approved.m_StatusCode, request.m_StatusCode);  // a layout the parser knows
    EXPECT_FALSE(Succeeded(Parsed(request, HostBehaviour::Decline())));
  }
}

TEST(FakeHostRepliesTest, PartialApprovalsAndBalances) {
  CRequest sale = BuiltRequest(Tran::kCreditSale);
  sale.m_PartialAuthAllowed = true;
  // With partial authorisation allowed, a partial approval of "400" still counts as approved;
  // m_Authorize carries the amount, and the text is "PARTIAL AP".
  const CRequest partial = Parsed(sale, HostBehaviour::PartialApproval("400"));
  EXPECT_TRUE(partial.m_Reply.m_Approved);
  EXPECT_EQ(partial.m_Reply.m_TextResponse, "PARTIAL AP");
  EXPECT_EQ(partial.m_Authorize, "400");

  CRequest debit = BuiltRequest(Tran::kDebitSale);
  debit.m_PartialAuthAllowed = true;
  EXPECT_EQ(Parsed(debit, HostBehaviour::PartialApproval("250")).m_Authorize, "250");

  // The credit balance is expected as "12345" and the EBT balance as "123.45"; both requests must
  // read as balance inquiries.
  const CRequest credit_balance = Parsed(BuiltRequest(Tran::kCreditBalance), HostBehaviour::Answer());
  EXPECT_TRUE(KindOfHostRequest(credit_balance.m_Reply.m_HostRequestText).balance_inquiry);
  EXPECT_EQ(credit_balance.m_Reply.m_CreditBalance, "12345");
  const CRequest ebt_balance = Parsed(BuiltRequest(Tran::kEbtBalance), HostBehaviour::Answer());
  EXPECT_TRUE(KindOfHostRequest(ebt_balance.m_Reply.m_HostRequestText).balance_inquiry);
  EXPECT_EQ(ebt_balance.m_Reply.m_Balance, "123.45");
}

// Totals are sent in cents and come back as dollars: 4500 becomes "45.00" and 500 becomes "5.00",
// the net is 45.00 - 5.00 = "40.00", and item count and batch number are padded to four digits.
TEST(FakeHostRepliesTest, BatchCloseRepeatsTheTotalsSent) {
  CRequest close = KeyedCard(Tran::kBatchClose, "", "");
  close.m_RequestMode = RequestMode::kClear;
  close.m_BatchTotals.m_CreditPurchaseCount = "3";
  close.m_BatchTotals.m_CreditPurchaseAmount = "4500";
  close.m_BatchTotals.m_CreditReturnCount = "1";
  close.m_BatchTotals.m_CreditReturnAmount = "500";
  close.m_BatchTotals.m_BatchItemCount = "4";
  close.m_BatchTotals.m_BatchNo = "17";
  ASSERT_TRUE(BuildHostRequest(close, BuilderParams()));
  const CAdminReply admin = Parsed(close, HostBehaviour::Answer()).m_Reply.m_AdminReply;
  EXPECT_EQ(admin.m_CreditPurchaseCount, "3");
  EXPECT_EQ(admin.m_CreditPurchaseAmount, "45.00");
  EXPECT_EQ(admin.m_CreditReturnAmount, "5.00");
  EXPECT_EQ(admin.m_BatchItemCount, "0004");
  EXPECT_EQ(admin.m_BatchNo, "0017");
  EXPECT_EQ(admin.m_NetBatchTotal, "40.00");
  EXPECT_EQ(admin.m_AdminText, " BATCH OK");
}

TEST(FakeHostRepliesTest, EnvelopesCarryTheirLengthAndFindTheirElements) {
  const std::string request = BuildRequestEnvelope("000042",
                                                   "A\x1c"
                                                   "B");
  // The first two bytes hold the whole envelope's length, high byte first, including those two
  // bytes.
  EXPECT_EQ(static_cast<unsigned char>(request[0]) * 256u + static_cast<unsigned char>(request[1]),
            request.size());
  EXPECT_EQ(request.substr(2, 14), "<BinaryMsgReq>");
  EXPECT_EQ(XmlElementValue(request, "ClientRefNumber"), "000042");
  EXPECT_EQ(XmlElementValue(request, "Payload"),
            "A\x1c"
            "B");
  const std::string reply = BuildReplyEnvelope("a<b", 0, "OK");
  EXPECT_EQ(static_cast<unsigned char>(reply[0]) * 256u + static_cast<unsigned char>(reply[1]), reply.size());
  // The payload is XML-escaped by default; passing true as the fourth argument leaves it raw.
  EXPECT_EQ(XmlElementValue(reply, "Payload"), "a&lt;b");
  EXPECT_EQ(XmlElementValue(BuildReplyEnvelope("a<b", 0, "OK", true), "Payload"), "a<b");
  // An element with no closing tag yields an empty value.
  EXPECT_EQ(XmlElementValue("<x>1", "x"), "");
}

}  // namespace
}  // namespace qel::test
