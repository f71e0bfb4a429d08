/*
 * Tests for the reply parser, which takes the host's reply text from the request and splits it
 * into numbered fields at FS (0x1C) and ETX (0x03). It then writes results into the request's
 * reply block according to m_HostResponseKind. Answered sets up a clear-mode request with a kind,
 * tran code and reply, and HostFields joins field strings with FS but adds no trailing separator.
 * Each test calls ParseHostResponse and checks approval, capture, text, dates, balances or admin
 * totals. Cases cover the credit, debit, EBT, reversal, batch and parameter-download kinds, short
 * replies that leave earlier values in place, and an unknown kind that yields an error response.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "processor/HostReplyParser.h"
#include "tests/processor/BuilderTestSupport.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;
namespace Kind = HostResponseKind;

// A request answered in clear, so that finishing needs no session key.
CRequest Answered(int kind, int tran_code, const std::string& reply) {
  CRequest request;
  request.m_RequestMode = RequestMode::kClear;
  request.m_HostResponseKind = kind;
  request.m_TranCodeNumber = tran_code;
  request.m_Reply.m_HostReplyText = reply;
  return request;
}

// A kind-0 reply with the stamp of 15 March 2026 14:25:30 and the given response code.
std::string CreditReply(const std::string& code, const char* text = "APPROVAL", const char* amount = "") {
  // Field 6 holds the 12-digit stamp followed by the three-character response code. In the field
  // list the text is field 2, the reference number field 4, AVS field 7, auth code field 8 and the
  // approved amount field 9. The acquirer reference is field 11, the CVV result field 13 and the
  // EMV result field 15.
  const std::string stamp = "260315142530" + code;
  return HostFields(
      {"X", text, "", "R123", "", stamp, "Y", "AUTH01", amount, "", "REFDATA", "", "M", "", "EMVRES"});
}

TEST(HostReplyParserTest, SplitsAtFsAndEtx) {
  // Fields are numbered from 1. Two adjacent FS bytes give an empty field, ETX ends the last
  // field, a trailing FS adds no field, and empty input gives no fields at all.
  const HostReplyFields fields = SplitHostReply(
      "a\x1c"
      "b\x1c\x1c"
      "c\x03");
  EXPECT_EQ(fields, (HostReplyFields{{1, "a"}, {2, "b"}, {3, ""}, {4, "c"}}));
  EXPECT_EQ(SplitHostReply("a\x1c"), (HostReplyFields{{1, "a"}}));
  EXPECT_EQ(SplitHostReply("\x1c"
                           "b"),
            (HostReplyFields{{1, ""}, {2, "b"}}));
  EXPECT_TRUE(SplitHostReply("").empty());
}

TEST(HostReplyParserTest, ReplaceControlCharsKeepsPrintableBytes) {
  // Bytes below space and bytes above 0x7F become the replacement character. Printable characters
  // and DEL (0x7F) are kept.
  EXPECT_EQ(ReplaceControlChars("a\x1c b\xe9~\x7f\x03", '_'), "a_ b_~\x7f_");
}

TEST(HostReplyParserTest, CreditApprovalFillsTheReplyBlock) {
  // The text arrives with trailing blanks, which the parser trims.
  CRequest request = Answered(Kind::kCredit, Tran::kEmvSale, CreditReply("000", "APPROVAL  "));
  request.m_PosDataCode = "512100502000";
  request.m_ProcessingCode = "003000";
  ParseHostResponse(request);
  const CRequestReply& reply = request.m_Reply;
  EXPECT_TRUE(reply.m_Approved);
  EXPECT_TRUE(reply.m_Captured);
  EXPECT_EQ(reply.m_TextResponse, "APPROVAL");
  EXPECT_EQ(reply.m_RefNo, "R123");
  EXPECT_EQ(reply.m_AuthCode, "AUTH01");
  EXPECT_EQ(reply.m_TranDate, "03152026");
  EXPECT_EQ(reply.m_TranTime, "142530");
  EXPECT_EQ(reply.m_AVSResult, "Y");
  EXPECT_EQ(reply.m_CVVResult, "M");
  EXPECT_EQ(reply.m_EMVResult, "EMVRES");
  // The acquirer reference data is rebuilt as the host's reference, the request's POS data code,
  // the AVS result, the CVV result and the processing code, joined by '|'. The date is reordered
  // from the stamp's "260315" into "03152026".
  EXPECT_EQ(reply.m_AcqRefData, "REFDATA|512100502000|Y|M|003000");
  // For an approval the response holds an FS, the response code, then STX and ETX.
  EXPECT_EQ(request.GetResponse(), std::string("\x1c"
                                               "000\x02\x03"));
}

TEST(HostReplyParserTest, CreditResponseCodesByTranCode) {
  struct Case {
    int tran_code;
    bool partial;
    const char* code;
    bool approved;
    bool captured;
  };
  // "0NC" and "0NE" approve without capture for returns and voids. They decline sales and adjusts,
  // and also returns when partial approval is allowed. In these rows "010" approves and captures
  // when partial approval is allowed or on an FSA sale. "005" declines, and "000" approves a
  // balance inquiry without capture.
  const Case cases[] = {
      {Tran::kCreditReturn, false, "0NC", true, false}, {Tran::kCreditReturn, false, "0NE", true, false},
      {Tran::kEmvVoidSale, false, "0NC", true, false},  {Tran::kCreditSale, false, "0NC", false, false},
      {Tran::kFsaSale, false, "0NC", false, false},     {Tran::kCreditAdjust, false, "0NE", false, false},
      {Tran::kCreditReturn, true, "0NC", false, false}, {Tran::kCreditSale, false, "010", false, false},
      {Tran::kCreditSale, true, "010", true, true},     {Tran::kFsaSale, false, "010", true, true},
      {Tran::kCreditSale, false, "005", false, false},  {Tran::kCreditBalance, false, "000", true, false},
      {Tran::kCreditSale, false, "000", true, true},
  };
  for (const Case& c : cases) {
    CRequest request = Answered(Kind::kCredit, c.tran_code, CreditReply(c.code, "TEXT", "1000"));
    request.m_PartialAuthAllowed = c.partial;
    request.m_Authorize = "1000";
    ParseHostResponse(request);
    EXPECT_EQ(request.m_Reply.m_Approved, c.approved) << c.tran_code << " " << c.code;
    EXPECT_EQ(request.m_Reply.m_Captured, c.captured) << c.tran_code << " " << c.code;
  }
}

TEST(HostReplyParserTest, PartialApprovalTakesTheApprovedAmount) {
  struct Case {
    const char* approved_amount;
    const char* text;
    const char* authorize;
  };
  // An approved amount of "500" under the requested "1000" turns the text into "PARTIAL AP" and
  // replaces m_Authorize. An equal amount leaves both the host's text and the request amount
  // alone.
  const Case cases[] = {{"500", "PARTIAL AP", "500"}, {"1000", "APPROVAL", "1000"}};
  for (const Case& c : cases) {
    CRequest request =
        Answered(Kind::kCredit, Tran::kCreditSale, CreditReply("010", "APPROVAL", c.approved_amount));
    request.m_PartialAuthAllowed = true;
    request.m_Authorize = "1000";
    ParseHostResponse(request);
    EXPECT_TRUE(request.m_Reply.m_Approved);
    EXPECT_TRUE(request.m_Reply.m_Captured);
    EXPECT_EQ(request.m_Reply.m_TextResponse, c.text);
    EXPECT_EQ(request.m_Authorize, c.authorize);
  }
}

TEST(HostReplyParserTest, PartialApprovalWithoutAmountKeepsTheRequestedAmount) {
  CRequest request = Answered(Kind::kCredit, Tran::kCreditSale,
                              HostFields({"X", "APPROVAL", "", "", "", "260315142530010"}));
  request.m_PartialAuthAllowed = true;
  request.m_Authorize = "1000";
  ParseHostResponse(request);
  EXPECT_TRUE(request.m_Reply.m_Approved);
  EXPECT_EQ(request.m_Reply.m_TextResponse, "PARTIAL AP");
  EXPECT_EQ(request.m_Authorize, "1000");
}

TEST(HostReplyParserTest, ShortCreditReplyKeepsFieldsItDoesNotHold) {
  // With only two fields, the reference number and date keep their earlier values. The approval
  // flag and AVS result are reset, and the acquirer reference data is rebuilt with empty tokens
  // around the request's codes.
  CRequest request = Answered(Kind::kCredit, Tran::kCreditSale, HostFields({"X", "DECLINED   "}));
  request.m_PosDataCode = "212100702000";
  request.m_ProcessingCode = "003000";
  request.m_Reply.m_RefNo = "earlier";
  request.m_Reply.m_TranDate = "01012026";
  request.m_Reply.m_AVSResult = "Z";
  request.m_Reply.m_Approved = true;
  ParseHostResponse(request);
  EXPECT_FALSE(request.m_Reply.m_Approved);
  EXPECT_EQ(request.m_Reply.m_TextResponse, "DECLINED");
  EXPECT_EQ(request.m_Reply.m_RefNo, "earlier");
  EXPECT_EQ(request.m_Reply.m_TranDate, "01012026");
  EXPECT_EQ(request.m_Reply.m_AVSResult, "");
  EXPECT_EQ(request.m_Reply.m_AcqRefData, "|212100702000|||003000");
}

TEST(HostReplyParserTest, DeclineWithoutTextShowsTheRawReply) {
  // The text field is empty, so the text falls back to the whole raw reply. Each FS and the ETX
  // become '_', and the trailing blanks are dropped.
  const std::string reply = HostFields({"X", "", "", "", "", "260315142530005", "N"}) + "\x03  ";
  CRequest request = Answered(Kind::kCredit, Tran::kCreditSale, reply);
  ParseHostResponse(request);
  EXPECT_FALSE(request.m_Reply.m_Approved);
  EXPECT_EQ(request.m_Reply.m_TextResponse, "X_____260315142530005_N_");
}

TEST(HostReplyParserTest, BalanceGroupsAreReadAsTheHostLaysThemOut) {
  const std::string group_02c = "0002840C000000012345";
  struct Case {
    std::string reference;
    const char* card_type;
    const char* balance;
  };
  // Each group is 20 characters, and its last 12 digits give the balance with leading zeros
  // dropped. Changing the eighth character from "C" to "D" rejects the group. A group starting
  // "0005" is read for only one of the two card types. When several groups match, the last one
  // counts.
  const Case cases[] = {
      {"k" + group_02c + "a", "VISA", "12345"},
      {"k0002840D000000012345a", "VISA", ""},
      {"k0005840C000000012345a", "VISA", ""},
      {"k0005840C000000012345a", "AMEX", "12345"},
      {"k0002840C000000000111"
       "0002840C000000000222"
       "a",
       "VISA", "222"},
      // More than 40 characters after the tag: the first 40 are skipped.
      {"k0002840C000000000111"
       "0002840C000000000222"
       "0002840C000000000333"
       "z",
       "VISA", "333"},
      // No lower-case letter: the later AcqRefData tokens are collected too, here making
      // more than 40 characters, so the only group is skipped.
      {"k" + group_02c, "VISA", ""},
      {"noTag", "VISA", ""},
  };
  for (const Case& c : cases) {
    // The reference text goes in field 11, the acquirer reference field, where the parser looks
    // for the "k" tag.
    const std::string reply =
        HostFields({"X", "APPROVAL", "", "", "", "260315142530000", "", "", "", "", c.reference});
    CRequest request = Answered(Kind::kCredit, Tran::kCreditBalance, reply);
    request.m_CardType = c.card_type;
    request.m_PosDataCode = "512100502000";
    request.m_ProcessingCode = "313000";
    ParseHostResponse(request);
    EXPECT_EQ(request.m_Reply.m_CreditBalance, c.balance) << c.reference;
    EXPECT_TRUE(request.m_Reply.m_Approved);
    EXPECT_FALSE(request.m_Reply.m_Captured);
  }
}

TEST(HostReplyParserTest, DebitAndEbtReplies) {
  struct Case {
    int kind;
    int tran_code;
    const char* card_type;
    bool partial;
    const char* code;
    bool approved;
    const char* balance;
    const char* authorize;
    const char* text;
  };
  // For these kinds field 7 is the approved amount, and fields 20 and 21 hold balances.
  // "Foodstamp" reads field 20 and the other card types read field 21, each shown with a decimal
  // point before the last two digits. "0P1" approves an EBT cash sale. On debit, "010" approves at
  // "700" when partial approval is allowed; otherwise it declines and keeps "1000".
  const Case cases[] = {
      {Kind::kEbt, Tran::kFoodstampSale, "Foodstamp", false, "000", true, "12.34", "1000", "APPROVED"},
      {Kind::kEbt, Tran::kCashSale, "Cash", false, "0P1", true, "56.78", "1000", "APPROVED"},
      {Kind::kDebit, Tran::kDebitSale, "DEBIT", true, "010", true, "56.78", "700", "PARTIAL AP"},
      {Kind::kDebit, Tran::kDebitSale, "DEBIT", false, "010", false, "56.78", "1000", "APPROVED"},
  };
  for (const Case& c : cases) {
    const std::string stamp = std::string("260315142530") + c.code;
    const std::string reply =
        HostFields({"X", "APPROVED  ", "", "R9", "", stamp, "700",          "",      "", "", "", "", "",
                    "",  "",           "", "",   "", "",    "000000001234", "005678"});
    CRequest request = Answered(c.kind, c.tran_code, reply);
    request.m_CardType = c.card_type;
    request.m_PartialAuthAllowed = c.partial;
    request.m_Authorize = "1000";
    ParseHostResponse(request);
    EXPECT_EQ(request.m_Reply.m_Approved, c.approved) << c.card_type << c.code;
    EXPECT_EQ(request.m_Reply.m_Captured, c.approved) << c.card_type << c.code;
    EXPECT_EQ(request.m_Reply.m_Balance, c.balance) << c.card_type << c.code;
    EXPECT_EQ(request.m_Authorize, c.authorize) << c.card_type << c.code;
    EXPECT_EQ(request.m_Reply.m_TextResponse, c.text) << c.card_type << c.code;
    EXPECT_EQ(request.m_Reply.m_RefNo, "R9");
    EXPECT_EQ(request.m_Reply.m_TranDate, "03152026");
  }
}

TEST(HostReplyParserTest, EbtBalanceOfZerosAndMissingBalance) {
  // A balance field of all zeros is shown as "0.00". The "Foodstamp" card reads field 20, the last
  // one in this list.
  CRequest zeros = Answered(
      Kind::kEbt, Tran::kEbtBalance,
      HostFields({"X", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "00000000"}));
  zeros.m_CardType = "Foodstamp";
  ParseHostResponse(zeros);
  EXPECT_EQ(zeros.m_Reply.m_Balance, "0.00");

  // A one-field reply keeps the earlier balance and, having no text field, reports the raw reply
  // as its text.
  CRequest missing = Answered(Kind::kDebit, Tran::kDebitSale, "X");
  missing.m_Reply.m_Balance = "9.99";
  ParseHostResponse(missing);
  EXPECT_EQ(missing.m_Reply.m_Balance, "9.99");
  EXPECT_FALSE(missing.m_Reply.m_Approved);
  EXPECT_EQ(missing.m_Reply.m_TextResponse, "X");
}

TEST(HostReplyParserTest, ReversalReplies) {
  struct Case {
    const char* stamp;
    bool approved;
    const char* text;
  };
  // For reversals the stamp is field 3. Codes "006" and "000" approve and capture, and "005"
  // declines. The date stays in the stamp's own order, unlike in the credit reply.
  const Case cases[] = {
      {"260315142530006", true, "REVERSED"},
      {"260315142530000", true, "REVERSED"},
      {"260315142530005", false, "REVERSED"},
  };
  for (const Case& c : cases) {
    CRequest request =
        Answered(Kind::kReversal, Tran::kTimeoutReversal, HostFields({"X", "REVERSED ", c.stamp}));
    ParseHostResponse(request);
    EXPECT_EQ(request.m_Reply.m_Approved, c.approved) << c.stamp;
    EXPECT_EQ(request.m_Reply.m_Captured, c.approved) << c.stamp;
    EXPECT_EQ(request.m_Reply.m_TextResponse, c.text);
    EXPECT_EQ(request.m_Reply.m_TranDate, "260315");
    EXPECT_EQ(request.m_Reply.m_TranTime, "142530");
  }
  // With neither text nor a full stamp, the text is the raw reply with its two FS bytes shown as
  // underscores.
  CRequest bare = Answered(Kind::kReversal, Tran::kEmvChipOverrideSale, HostFields({"", "", "99"}));
  ParseHostResponse(bare);
  EXPECT_FALSE(bare.m_Reply.m_Approved);
  EXPECT_EQ(bare.m_Reply.m_TextResponse, "__99");
}

TEST(HostReplyParserTest, BatchSummaryFillsTheAdminReply) {
  // Field 2 starts with a three-character status and the 12-digit stamp; the rest, with trailing
  // blanks trimmed, is the admin text. Amounts get a decimal point before the last two digits
  // without losing leading zeros, so "000500" gives "0005.00". Counts are read as integers, so
  // "0012" gives "12". Empty fields give "0" and "0.00".
  const std::string reply =
      HostFields({"X", "000260315142530 BATCH OK   ", "0042", "7", "12345", "0012", "000500", "", "", "3",
                  "1500", "99999999999999999999", "-200", "CTRL01   "});
  CRequest request = Answered(Kind::kBatchSummary, Tran::kBatchSummary, reply);
  // Preset so that the test shows a batch reply clearing approval and capture.
  request.m_Reply.m_Approved = true;
  ParseHostResponse(request);
  const CAdminReply& admin = request.m_Reply.m_AdminReply;
  EXPECT_TRUE(request.m_Reply.m_AdminSuccess);
  EXPECT_FALSE(request.m_Reply.m_Approved);
  EXPECT_FALSE(request.m_Reply.m_Captured);
  EXPECT_EQ(admin.m_AdminText, " BATCH OK");
  EXPECT_EQ(admin.m_TranDate, "260315");
  EXPECT_EQ(admin.m_TranTime, "142530");
  EXPECT_EQ(admin.m_BatchNo, "0042");
  EXPECT_EQ(admin.m_BatchItemCount, "7");
  EXPECT_EQ(admin.m_NetBatchTotal, "123.45");
  EXPECT_EQ(admin.m_CreditPurchaseCount, "12");
  EXPECT_EQ(admin.m_CreditPurchaseAmount, "0005.00");
  EXPECT_EQ(admin.m_CreditReturnCount, "0");
  EXPECT_EQ(admin.m_CreditReturnAmount, "0.00");
  EXPECT_EQ(admin.m_DebitPurchaseCount, "3");
  EXPECT_EQ(admin.m_DebitPurchaseAmount, "15.00");
  EXPECT_EQ(admin.m_DebitReturnCount, "2147483647");  // a count never overflows
  EXPECT_EQ(admin.m_DebitReturnAmount, "-2.00");
  EXPECT_EQ(admin.m_ControlNo, "CTRL01");
}

TEST(HostReplyParserTest, ShortBatchCloseIsADeclineWithDefaults) {
  // Status "105" is not a success, so the admin text is the raw reply, though the date still comes
  // from the stamp. Counts and the other amounts fall back to defaults, but the net total and
  // control number keep their earlier values.
  CRequest request = Answered(Kind::kBatchClose, Tran::kBatchClose, HostFields({"X", "105260315142530\x03"}));
  request.m_Reply.m_AdminReply.m_NetBatchTotal = "1.00";
  request.m_Reply.m_AdminReply.m_ControlNo = "C1";
  ParseHostResponse(request);
  const CAdminReply& admin = request.m_Reply.m_AdminReply;
  EXPECT_FALSE(request.m_Reply.m_AdminSuccess);
  EXPECT_EQ(admin.m_AdminText, "X_105260315142530_");
  EXPECT_EQ(admin.m_TranDate, "260315");
  EXPECT_EQ(admin.m_BatchItemCount, "0");
  EXPECT_EQ(admin.m_NetBatchTotal, "1.00");
  EXPECT_EQ(admin.m_CreditPurchaseCount, "0");
  EXPECT_EQ(admin.m_DebitReturnAmount, "0.00");
  EXPECT_EQ(admin.m_ControlNo, "C1");
}

TEST(HostReplyParserTest, BatchStatusShorterThanTheStampKeepsTheAdminText) {
  CRequest request = Answered(Kind::kBatchClose, Tran::kBatchClose, HostFields({"X", "00026031514253", "7"}));
  // A status field of only 14 characters leaves no room for text, so the earlier admin text
  // survives.
  request.m_Reply.m_AdminReply.m_AdminText = "EARLIER";
  ParseHostResponse(request);
  const CAdminReply& admin = request.m_Reply.m_AdminReply;
  EXPECT_TRUE(request.m_Reply.m_AdminSuccess);
  EXPECT_EQ(admin.m_AdminText, "EARLIER");
  // The last 12 of the first 15 characters, of which there are only 14.
  EXPECT_EQ(admin.m_TranDate, "026031");
  EXPECT_EQ(admin.m_TranTime, "514253");
  EXPECT_EQ(admin.m_BatchNo, "7");
}

TEST(HostReplyParserTest, UnknownKindIsAnsweredWith4002) {
  // Kinds 2 and 8 and the unset kind have no parser. The request is set back to clear mode and its
  // status to 4002, and the response carries the error text and no "TranResponse".
  for (const int kind : {2, Kind::kUnset, 8}) {
    CRequest request = Answered(kind, Tran::kCreditSale, CreditReply("000"));
    request.m_RequestMode = RequestMode::kEncrypted;
    ParseHostResponse(request);
    EXPECT_EQ(request.m_StatusCode, 4002);
    EXPECT_EQ(request.m_RequestMode, RequestMode::kClear);
    EXPECT_FALSE(request.m_Reply.m_Approved);
    EXPECT_NE(request.GetResponse().find(
                  "Unable to parse response from VureroDorarurev(Tran Type not distinguishable)."),
              std::string::npos);
    EXPECT_EQ(request.GetResponse().find("TranResponse"), std::string::npos);
  }
}

TEST(HostReplyParserTest, ParamDownloadLoadsTheTablesAndWritesTheReport) {
  // The report is written into a fresh temporary folder, so the test can look for the log file
  // afterwards.
  const TempDirectory temp("qel-replyparser-");
  const std::filesystem::path folder = temp.Path("PARAM_LOADS");
  CRequest request =
      Answered(Kind::kEmvParamDownload, Tran::kEmvParamDownload, HostFields({"ignored", "000"}));
  request.m_MerchantID = "M123";
  EmvReportOptions options;
  options.folder = folder.string();
  ParseHostResponse(request, options);
  EXPECT_TRUE(request.m_Reply.m_AdminSuccess);
  EXPECT_EQ(request.m_Reply.m_AdminReply.m_AdminText, "SUCCESS");
  // The test expects ten CA keys, five AID records and a report file whose name carries the
  // merchant ID.
  EXPECT_EQ(request.m_Reply.m_EmvParameters.m_CaKeys.size(), 10u);
  EXPECT_EQ(request.m_Reply.m_EmvParameters.m_AidRecords.size(), 5u);
  EXPECT_TRUE(std::filesystem::exists(folder / "EMVParam_M123.log"));
}

}  // namespace
}  // namespace qel::test
