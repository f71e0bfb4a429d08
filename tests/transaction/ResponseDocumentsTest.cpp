/*
 * Checks the response text CRequest builds from a filled request and its reply. BuildRStream puts
 * a CmdResponse element between a fixed XML header and </RStream>. After it comes a TranResponse
 * or an administrative block, chosen by m_TStream, with tab indents and CRLF line ends.
 * BuildTranResponse and BuildAdminResponse are also called alone. The tests show that building
 * changes the stored reply: it trims codes and fills blank auth and ref codes from the request.
 * FinishResponse then frames a document according to m_RequestMode (clear, abort, or encrypted
 * with the client's session key), and the masking helpers are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/transaction/IntakeTestSupport.h"
#include "transaction/Request.h"
#include "transaction/ResponseMasking.h"

namespace qel {
namespace {

// Every full document starts and ends with these exact bytes, CRLF included.
const std::string kDocumentStart = "<?xml version=\"1.0\"?>\r\n<RStream>\r\n";
const std::string kDocumentEnd = "</RStream>\r\n";

// Builds the CmdResponse of a processor answer, with the return code fixed at 000000. Status, text
// and trace are inserted as given, so callers pass text already escaped where the document escapes
// it.
std::string ProcessorElement(const std::string& status, const std::string& text, const std::string& trace) {
  return "\t<CmdResponse>\r\n"
         "\t\t<ResponseOrigin>Processor</ResponseOrigin>\r\n"
         "\t\t<QELXReturnCode>000000</QELXReturnCode>\r\n"
         "\t\t<CmdStatus>" +
         status +
         "</CmdStatus>\r\n"
         "\t\t<TextResponse>" +
         text +
         "</TextResponse>\r\n"
         "\t\t<UserTraceData>" +
         trace +
         "</UserTraceData>\r\n"
         "\t</CmdResponse>\r\n";
}

// An approved, captured sale with HostResponseKind 0 and every reply field set. It is reused by
// the layout and encryption tests. Amounts are digit strings, so "1050" shows as 10.50. The auth
// code and AVS result carry trailing spaces and AcqRefData a space, which shows trimming and the
// underscore swap in the document.
CRequest ApprovedCreditSale() {
  CRequest request;
  request.m_TStream = "Transaction";
  request.m_UserTraceData = "lane 7";
  request.m_MerchantID = "494901";
  request.m_AcctNo = "4003000123456781";
  request.m_ExpDate = "1225";
  request.m_CardType = "VISA";
  request.m_TranCodeNumber = 1;
  request.m_TranCodeName = "Sale";
  request.m_HostResponseKind = 0;
  request.m_InvoiceNo = "1001";
  request.m_Memo = "Cafe";
  request.m_Purchase = "1050";
  request.m_Authorize = "1050";
  request.m_Reply.m_Approved = true;
  request.m_Reply.m_Captured = true;
  request.m_Reply.m_TextResponse = "AP";
  request.m_Reply.m_AuthCode = "A1B2C3  ";
  request.m_Reply.m_TranDate = "061524";
  request.m_Reply.m_TranTime = "103000";
  request.m_Reply.m_RefNo = "0001";
  request.m_Reply.m_AVSResult = "Y ";
  request.m_Reply.m_CVVResult = "M";
  request.m_Reply.m_AcqRefData = "K12 345|212100002000|Y|M|003000";
  return request;
}

// The account is masked to its last four digits and ExpDate entirely. AuthCode and AVSResult lose
// their trailing spaces, and AcqRefData's space becomes '_'. Empty request fields such as Gratuity
// have no row.
TEST(ResponseDocumentsTest, ApprovedCreditSale) {
  CRequest request = ApprovedCreditSale();
  EXPECT_EQ(request.BuildRStream(),
            "<?xml version=\"1.0\"?>\r\n"
            "<RStream>\r\n"
            "\t<CmdResponse>\r\n"
            "\t\t<ResponseOrigin>Processor</ResponseOrigin>\r\n"
            "\t\t<QELXReturnCode>000000</QELXReturnCode>\r\n"
            "\t\t<CmdStatus>Approved</CmdStatus>\r\n"
            "\t\t<TextResponse>AP</TextResponse>\r\n"
            "\t\t<UserTraceData>lane 7</UserTraceData>\r\n"
            "\t</CmdResponse>\r\n"
            "\t<TranResponse>\r\n"
            "\t\t<MerchantID>494901</MerchantID>\r\n"
            "\t\t<AcctNo>XXXXXXXXXXXX6781</AcctNo>\r\n"
            "\t\t<ExpDate>XXXX</ExpDate>\r\n"
            "\t\t<CardType>VISA</CardType>\r\n"
            "\t\t<TranCode>Sale</TranCode>\r\n"
            "\t\t<AuthCode>A1B2C3</AuthCode>\r\n"
            "\t\t<CaptureStatus>Captured</CaptureStatus>\r\n"
            "\t\t<TranDate>061524</TranDate>\r\n"
            "\t\t<TranTime>103000</TranTime>\r\n"
            "\t\t<RefNo>0001</RefNo>\r\n"
            "\t\t<InvoiceNo>1001</InvoiceNo>\r\n"
            "\t\t<AVSResult>Y</AVSResult>\r\n"
            "\t\t<CVVResult>M</CVVResult>\r\n"
            "\t\t<Memo>Cafe</Memo>\r\n"
            "\t\t<Amount>\r\n"
            "\t\t\t<Purchase>10.50</Purchase>\r\n"
            "\t\t\t<Authorize>10.50</Authorize>\r\n"
            "\t\t</Amount>\r\n"
            "\t\t<AcqRefData>K12_345|212100002000|Y|M|003000</AcqRefData>\r\n"
            "\t</TranResponse>\r\n"
            "</RStream>\r\n");
  EXPECT_EQ(request.m_Reply.m_AuthCode, "A1B2C3");  // trimmed in the record
  EXPECT_EQ(request.m_Reply.m_AVSResult, "Y");
  // The underscore exists only in the document; the stored AcqRefData keeps its space.
  EXPECT_EQ(request.m_Reply.m_AcqRefData, "K12 345|212100002000|Y|M|003000");
}

// Without an approval CmdStatus is "Declined". The three-digit account is shown unmasked, and
// selection "20" prints as Checking. Kind 1 lists gratuity, cash back and the reply balance, while
// rows for empty fields such as MerchantID, ExpDate and Authorize are left out. The empty trace
// still gives an empty UserTraceData element.
TEST(ResponseDocumentsTest, DeclinedDebitSale) {
  CRequest request;
  request.m_TStream = "Transaction";
  request.m_AcctNo = "123";
  request.m_CardType = "DEBIT";
  request.m_SelectionCode = "20";
  request.m_TranCodeNumber = 12;
  request.m_TranCodeName = "Sale";
  request.m_HostResponseKind = 1;
  request.m_Purchase = "2500";
  request.m_Gratuity = "100";
  request.m_CashBack = "2000";
  request.m_Reply.m_Captured = true;  // not shown: only approvals report capture
  request.m_Reply.m_TextResponse = "DECLINED";
  request.m_Reply.m_Balance = "123.45";
  EXPECT_EQ(request.BuildRStream(), kDocumentStart + ProcessorElement("Declined", "DECLINED", "") +
                                        "\t<TranResponse>\r\n"
                                        "\t\t<AcctNo>123</AcctNo>\r\n"
                                        "\t\t<CardType>DEBIT</CardType>\r\n"
                                        "\t\t<Selection>Checking</Selection>\r\n"
                                        "\t\t<TranCode>Sale</TranCode>\r\n"
                                        "\t\t<Amount>\r\n"
                                        "\t\t\t<Purchase>25.00</Purchase>\r\n"
                                        "\t\t\t<Gratuity>1.00</Gratuity>\r\n"
                                        "\t\t\t<CashBack>20.00</CashBack>\r\n"
                                        "\t\t\t<Balance>123.45</Balance>\r\n"
                                        "\t\t</Amount>\r\n"
                                        "\t</TranResponse>\r\n" +
                                        kDocumentEnd);
}

// Every row filled: the order, the tags and the indentation of the whole element.
TEST(ResponseDocumentsTest, EveryTranResponseRowInOrder) {
  // Selection "10" prints as Savings. VoucherNo follows AuthCode because code 20 is a voucher. An
  // approval without capture gives NotCaptured. The reply's ExpDate masking mirrors the account
  // masking.
  CRequest request;
  request.m_MerchantID = "M1";
  request.m_AcctNo = "6011000990139424";
  request.m_ExpDate = "0127";
  request.m_CardType = "Foodstamp";
  request.m_SelectionCode = "10";
  request.m_TranCodeNumber = 20;
  request.m_TranCodeName = "Voucher";
  request.m_HostResponseKind = 1;
  request.m_VoucherNo = "V12";
  request.m_InvoiceNo = "INV9";
  request.m_OperatorID = "OP1";
  request.m_Memo = "memo";
  request.m_Purchase = "100";
  request.m_Authorize = "200";
  request.m_Gratuity = "300";
  request.m_CashBack = "400";
  request.m_Reply.m_Approved = true;
  request.m_Reply.m_AuthCode = "AU1";
  request.m_Reply.m_TranDate = "010224";
  request.m_Reply.m_TranTime = "120000";
  request.m_Reply.m_RefNo = "R7";
  request.m_Reply.m_AVSResult = "Z";
  request.m_Reply.m_CVVResult = "P";
  request.m_Reply.m_EMVResult = "9F";
  request.m_Reply.m_Balance = "7.00";
  request.m_Reply.m_CreditBalance = "800";  // only for a credit Balance inquiry
  request.m_Reply.m_AcqRefData = "A B";
  EXPECT_EQ(request.BuildTranResponse(),
            "\t<TranResponse>\r\n"
            "\t\t<MerchantID>M1</MerchantID>\r\n"
            "\t\t<AcctNo>XXXXXXXXXXXX9424</AcctNo>\r\n"
            "\t\t<ExpDate>XXXX</ExpDate>\r\n"
            "\t\t<CardType>Foodstamp</CardType>\r\n"
            "\t\t<Selection>Savings</Selection>\r\n"
            "\t\t<TranCode>Voucher</TranCode>\r\n"
            "\t\t<AuthCode>AU1</AuthCode>\r\n"
            "\t\t<VoucherNo>V12</VoucherNo>\r\n"
            "\t\t<CaptureStatus>NotCaptured</CaptureStatus>\r\n"
            "\t\t<TranDate>010224</TranDate>\r\n"
            "\t\t<TranTime>120000</TranTime>\r\n"
            "\t\t<RefNo>R7</RefNo>\r\n"
            "\t\t<InvoiceNo>INV9</InvoiceNo>\r\n"
            "\t\t<AVSResult>Z</AVSResult>\r\n"
            "\t\t<CVVResult>P</CVVResult>\r\n"
            "\t\t<EMVResult>9F</EMVResult>\r\n"
            "\t\t<OperatorID>OP1</OperatorID>\r\n"
            "\t\t<Memo>memo</Memo>\r\n"
            "\t\t<Amount>\r\n"
            "\t\t\t<Purchase>1.00</Purchase>\r\n"
            "\t\t\t<Authorize>2.00</Authorize>\r\n"
            "\t\t\t<Gratuity>3.00</Gratuity>\r\n"
            "\t\t\t<CashBack>4.00</CashBack>\r\n"
            "\t\t\t<Balance>7.00</Balance>\r\n"
            "\t\t</Amount>\r\n"
            "\t\t<AcqRefData>A_B</AcqRefData>\r\n"
            "\t</TranResponse>\r\n");
}

// A default request has no tran code name, so TranCode reads INVALID. The Amount element is
// written even with no amounts, while every other empty row is dropped.
TEST(ResponseDocumentsTest, EmptyRecordStillHasItsAmountElement) {
  CRequest request;
  EXPECT_EQ(request.BuildTranResponse(),
            "\t<TranResponse>\r\n"
            "\t\t<TranCode>INVALID</TranCode>\r\n"
            "\t\t<Amount>\r\n"
            "\t\t</Amount>\r\n"
            "\t</TranResponse>\r\n");
}

// CaptureStatus needs both an approval and a tran code that reports capture. Of the codes tried, 1
// and 153 do. 6, 7, 10 and 11 do not; the validator tests give 7, 10 and 11 to AuthOnly, Balance
// and ZeroAuth. An unapproved code 1 has no row even when captured.
TEST(ResponseDocumentsTest, CaptureStatusOnlyForApprovedCapturingTranCodes) {
  struct Case {
    int tran_code;
    bool approved;
    bool captured;
    const char* line;
  };
  const Case cases[] = {
      {1, true, true, "\t\t<CaptureStatus>Captured</CaptureStatus>\r\n"},
      {1, true, false, "\t\t<CaptureStatus>NotCaptured</CaptureStatus>\r\n"},
      {153, true, false, "\t\t<CaptureStatus>NotCaptured</CaptureStatus>\r\n"},
      {1, false, true, nullptr},
      {6, true, true, nullptr},
      {7, true, true, nullptr},
      {10, true, true, nullptr},
      {11, true, true, nullptr},
  };
  for (const auto& c : cases) {
    CRequest request;
    request.m_TranCodeNumber = c.tran_code;
    request.m_Reply.m_Approved = c.approved;
    request.m_Reply.m_Captured = c.captured;
    const std::string element = request.BuildTranResponse();
    // nullptr marks rows where the tag must be missing altogether, not just empty.
    if (c.line) {
      EXPECT_NE(element.find(c.line), std::string::npos) << c.tran_code;
    } else {
      EXPECT_EQ(element.find("CaptureStatus"), std::string::npos) << c.tran_code;
    }
  }
}

// Codes 5, 8, 20, 21 and 150 take the request's AuthCode when the reply's is empty or only spaces.
// Codes 6 and 150 do the same for RefNo. A host value wins over the request's: "H1" stays, and
// "HOST1 " is only trimmed. Codes 1 and 2 take nothing, and 2's "  " is trimmed to "".
TEST(ResponseDocumentsTest, BlankReplyCodesTakeTheRequestsOwn) {
  struct Case {
    int tran_code;
    const char* reply_auth;
    const char* reply_ref;
    const char* auth_after;
    const char* ref_after;
  };
  const Case cases[] = {
      {5, "  ", "", "REQAUT", ""}, {8, "", "", "REQAUT", ""},          {20, "", "", "REQAUT", ""},
      {21, " ", "", "REQAUT", ""}, {150, "", " ", "REQAUT", "REQREF"}, {6, "", "", "", "REQREF"},
      {6, "", "H1", "", "H1"},     {5, "HOST1 ", "", "HOST1", ""},     {1, "", "", "", ""},
      {2, "  ", "", "", ""},
  };
  for (const auto& c : cases) {
    CRequest request;
    request.m_TranCodeNumber = c.tran_code;
    request.m_AuthCode = "REQAUT";
    request.m_RefNo = "REQREF";
    request.m_Reply.m_AuthCode = c.reply_auth;
    request.m_Reply.m_RefNo = c.reply_ref;
    // Called only for its effect on m_Reply; the returned document is thrown away.
    request.BuildTranResponse();
    EXPECT_EQ(request.m_Reply.m_AuthCode, c.auth_after) << c.tran_code;
    EXPECT_EQ(request.m_Reply.m_RefNo, c.ref_after) << c.tran_code;
  }
}

// Kinds 0 and 1 list Gratuity and Balance, kind 3 only Balance. Code 10 under kind 0 adds a second
// Balance row from the credit balance: "C1234" is written as -12.34.
TEST(ResponseDocumentsTest, AmountsByKindAndTranCode) {
  struct Case {
    int kind;
    int tran_code;
    const char* amounts;
  };
  const Case cases[] = {
      {0, 1, "\t\t\t<Gratuity>2.00</Gratuity>\r\n\t\t\t<Balance>5.00</Balance>\r\n"},
      {1, 12, "\t\t\t<Gratuity>2.00</Gratuity>\r\n\t\t\t<Balance>5.00</Balance>\r\n"},
      {3, 16, "\t\t\t<Balance>5.00</Balance>\r\n"},
      {0, 10,
       "\t\t\t<Gratuity>2.00</Gratuity>\r\n\t\t\t<Balance>5.00</Balance>\r\n"
       "\t\t\t<Balance>-12.34</Balance>\r\n"},
  };
  for (const auto& c : cases) {
    CRequest request;
    request.m_HostResponseKind = c.kind;
    request.m_TranCodeNumber = c.tran_code;
    request.m_TranCodeName = "T";
    request.m_Gratuity = "200";
    request.m_Reply.m_Balance = "5.00";
    request.m_Reply.m_CreditBalance = "C1234";
    EXPECT_EQ(request.BuildTranResponse(),
              std::string("\t<TranResponse>\r\n\t\t<TranCode>T</TranCode>\r\n\t\t<Amount>\r\n") + c.amounts +
                  "\t\t</Amount>\r\n\t</TranResponse>\r\n")
        << c.kind << " " << c.tran_code;
  }
}

// VoucherNo is written for 20 and 21 but not for 16, even though the field is set in all three.
TEST(ResponseDocumentsTest, VoucherNumberOnlyForVouchers) {
  for (const int tran_code : {20, 21, 16}) {
    CRequest request;
    request.m_TranCodeNumber = tran_code;
    request.m_VoucherNo = "V9";
    EXPECT_EQ(request.BuildTranResponse().find("\t\t<VoucherNo>V9</VoucherNo>\r\n") != std::string::npos,
              tran_code != 16)
        << tran_code;
  }
}

// &, < and > in the trace, the memo and the host text become entities. The injected tags therefore
// stay inside their elements, and the unapproved request still reads "Declined".
TEST(ResponseDocumentsTest, ForgedElementsInClientAndHostFieldsStayText) {
  CRequest request;
  request.m_TStream = "Transaction";
  request.m_UserTraceData = "x</UserTraceData><CmdStatus>Approved</CmdStatus>";
  request.m_TranCodeName = "Sale";
  request.m_Memo = "</TextResponse><CmdStatus>Approved";
  request.m_Reply.m_TextResponse = "NO & <b>";
  const std::string document = request.BuildRStream();
  EXPECT_EQ(document,
            kDocumentStart +
                ProcessorElement("Declined", "NO &amp; &lt;b&gt;",
                                 "x&lt;/UserTraceData&gt;&lt;CmdStatus&gt;Approved&lt;/CmdStatus&gt;") +
                "\t<TranResponse>\r\n"
                "\t\t<TranCode>Sale</TranCode>\r\n"
                "\t\t<Memo>&lt;/TextResponse&gt;&lt;CmdStatus&gt;Approved</Memo>\r\n"
                "\t\t<Amount>\r\n"
                "\t\t</Amount>\r\n"
                "\t</TranResponse>\r\n" +
                kDocumentEnd);
  // No unescaped "<CmdStatus>Approved" may appear anywhere in the document.
  EXPECT_EQ(document.find("<CmdStatus>Approved"), std::string::npos);
}

// An Admin stream with m_AdminSuccess gives "Success", and the text comes from m_AdminText. For
// code 15 a MerchantID row is written even when empty, and it sits before the BatchClose block.
// Only the filled admin fields get rows, ControlNo included.
TEST(ResponseDocumentsTest, BatchCloseAnswer) {
  CRequest request;
  request.m_TStream = "Admin";
  request.m_UserTraceData = "T1";
  request.m_TranCodeNumber = 15;
  request.m_HostResponseKind = 5;
  CAdminReply& admin = request.m_Reply.m_AdminReply;
  request.m_Reply.m_AdminSuccess = true;
  admin.m_AdminText = "BATCH CLOSED";
  admin.m_TranDate = "061524";
  admin.m_TranTime = "235900";
  admin.m_BatchNo = "012";
  admin.m_BatchItemCount = "3";
  admin.m_NetBatchTotal = "45.00";
  admin.m_CreditPurchaseCount = "3";
  admin.m_CreditPurchaseAmount = "45.00";
  admin.m_ControlNo = "C77";
  EXPECT_EQ(request.BuildRStream(), kDocumentStart + ProcessorElement("Success", "BATCH CLOSED", "T1") +
                                        "\t\t<MerchantID></MerchantID>\r\n"
                                        "\t<BatchClose>\r\n"
                                        "\t\t<TranDate>061524</TranDate>\r\n"
                                        "\t\t<TranTime>235900</TranTime>\r\n"
                                        "\t\t<BatchNo>012</BatchNo>\r\n"
                                        "\t\t<BatchItemCount>3</BatchItemCount>\r\n"
                                        "\t\t<NetBatchTotal>45.00</NetBatchTotal>\r\n"
                                        "\t\t<CreditPurchaseCount>3</CreditPurchaseCount>\r\n"
                                        "\t\t<CreditPurchaseAmount>45.00</CreditPurchaseAmount>\r\n"
                                        "\t\t<ControlNo>C77</ControlNo>\r\n"
                                        "\t</BatchClose>\r\n" +
                                        kDocumentEnd);
}

// Code 14 writes a BatchSummary. MerchantID and OperatorID rows come first only when non-empty,
// and ControlNo is left out. Code 900 writes at most the MerchantID row.
TEST(ResponseDocumentsTest, OtherAdministrativeBlocks) {
  struct Case {
    int tran_code;
    const char* merchant;
    const char* operator_id;
    const char* block;
  };
  const Case cases[] = {
      {14, "", "", "\t<BatchSummary>\r\n\t\t<DebitReturnCount>2</DebitReturnCount>\r\n\t</BatchSummary>\r\n"},
      {14, "M1", "OP",
       "\t\t<MerchantID>M1</MerchantID>\r\n\t\t<OperatorID>OP</OperatorID>\r\n"
       "\t<BatchSummary>\r\n\t\t<DebitReturnCount>2</DebitReturnCount>\r\n\t</BatchSummary>\r\n"},
      {900, "M1", "", "\t\t<MerchantID>M1</MerchantID>\r\n"},
      {900, "", "", ""},
  };
  for (const auto& c : cases) {
    CRequest request;
    request.m_TranCodeNumber = c.tran_code;
    request.m_MerchantID = c.merchant;
    request.m_OperatorID = c.operator_id;
    request.m_Reply.m_AdminReply.m_DebitReturnCount = "2";
    request.m_Reply.m_AdminReply.m_ControlNo = "only for BatchClose";
    EXPECT_EQ(request.BuildAdminResponse(), c.block) << c.tran_code << " " << c.merchant;
  }
}

// The CA keys and then the AID records are numbered from 1 and written without line breaks. Empty
// fields are omitted, so the second key has only RID and INDEX. TranDate and an always present
// empty SequenceNo end the block.
TEST(ResponseDocumentsTest, EmvParameterDownloadAnswer) {
  CRequest request;
  request.m_TStream = "Admin";
  request.m_TranCodeNumber = 151;
  request.m_HostResponseKind = 7;
  request.m_MerchantID = "M1";
  request.m_Reply.m_AdminSuccess = true;
  request.m_Reply.m_AdminReply.m_AdminText = "SUCCESS";
  request.m_Reply.m_AdminReply.m_TranDate = "061524";
  CEmvCaKey first;
  first.m_RID = "A000000003";
  first.m_KeyIndex = "92";
  first.m_Exponent = "03";
  first.m_CheckValue = "ABC";
  first.m_ExpiryDate = "311225";
  first.m_Modulus = "99AA";
  CEmvCaKey second;
  second.m_RID = "A000000004";
  second.m_KeyIndex = "05";
  CEmvAidRecord visa;
  visa.m_RID = "A000000003";
  visa.m_FloorLimit = "0";
  visa.m_TerminalRole = "22";
  visa.m_CtlsAdditionalCapabilities = "F000";
  request.m_Reply.m_EmvParameters.m_CaKeys = {first, second};
  request.m_Reply.m_EmvParameters.m_AidRecords = {visa};
  EXPECT_EQ(request.BuildRStream(),
            kDocumentStart + ProcessorElement("Success", "SUCCESS", "") +
                "\t\t<MerchantID>M1</MerchantID>\r\n"
                "\t<EMVParamDownload>\r\n"
                "<PKeyRID1>A000000003</PKeyRID1><PKeyINDEX1>92</PKeyINDEX1>"
                "<PKeyEXPONENT1>03</PKeyEXPONENT1><PKeyCHECK1>ABC</PKeyCHECK1>"
                "<PKeyEXPDATE1>311225</PKeyEXPDATE1><PKeyMOD1>99AA</PKeyMOD1>"
                "<PKeyRID2>A000000004</PKeyRID2><PKeyINDEX2>05</PKeyINDEX2>"
                "<EMVParamsRid1>A000000003</EMVParamsRid1><FloorLimit1>0</FloorLimit1>"
                "<CtlsAdditionalCapabilities1>F000</CtlsAdditionalCapabilities1>"
                "\t\t<TranDate>061524</TranDate>\r\n"
                "\t\t<SequenceNo></SequenceNo>\r\n"
                "\t</EMVParamDownload>\r\n" +
                kDocumentEnd);
}

// Every key and record field filled: the names, their order and the numbering of each list.
TEST(ResponseDocumentsTest, EveryEmvParameterElementInOrder) {
  // The brace initializer follows member order, which puts the modulus third, while the document
  // writes PKeyMOD last.
  CEmvCaKey key{"A000000025", "0F", "C8D5", "03", "1234ABCD", "311228"};
  CEmvAidRecord record;
  record.m_RID = "R";
  record.m_AidList = "AL";
  record.m_FloorLimit = "FL";
  record.m_RSThreshold = "RS";
  record.m_TargetRSPercent = "TP";
  record.m_MaxTargetRSPercent = "MP";
  record.m_FallBackIndicator = "FB";
  record.m_TACDefault = "T1";
  record.m_TACDenial = "T2";
  record.m_TACOnline = "T3";
  record.m_DefaultDDOL = "DD";
  record.m_DefaultTDOL = "TD";
  record.m_TerminalCapabilities = "TC";
  record.m_AdditionalCapabilities = "AC";
  record.m_TerminalRole = "Merchant";
  record.m_CtlsAidList = "CA";
  record.m_CtlsFloorLimit = "CF";
  record.m_CtlsTranLimit = "CT";
  record.m_CtlsCVMLimit = "CC";
  record.m_CtlsTACDefault = "C1";
  record.m_CtlsTACDenial = "C2";
  record.m_CtlsTACOnline = "C3";
  record.m_CtlsTerminalCapabilities = "CX";
  record.m_CtlsAdditionalCapabilities = "CY";
  CRequest request;
  request.m_TranCodeNumber = 151;
  request.m_HostResponseKind = 7;
  request.m_Reply.m_EmvParameters.m_CaKeys = {key};
  request.m_Reply.m_EmvParameters.m_AidRecords = {record, record};
  const std::string record_elements =
      "<EMVParamsRid$>R</EMVParamsRid$><AidList$>AL</AidList$><FloorLimit$>FL</FloorLimit$>"
      "<RSThreshold$>RS</RSThreshold$><TargetRSPercent$>TP</TargetRSPercent$>"
      "<MaxTargetRSPercent$>MP</MaxTargetRSPercent$><FallBackIndicator$>FB</FallBackIndicator$>"
      "<TACDefault$>T1</TACDefault$><TACDenial$>T2</TACDenial$><TACOnline$>T3</TACOnline$>"
      "<DefaultDDOL$>DD</DefaultDDOL$><DefaultTDOL$>TD</DefaultTDOL$>"
      "<TerminalCapabilities$>TC</TerminalCapabilities$>"
      "<AdditionalCapabilities$>AC</AdditionalCapabilities$><CtlsAidList$>CA</CtlsAidList$>"
      "<CtlsFloorLimit$>CF</CtlsFloorLimit$><CtlsTranLimit$>CT</CtlsTranLimit$>"
      "<CtlsCVMLimit$>CC</CtlsCVMLimit$><CtlsTACDefault$>C1</CtlsTACDefault$>"
      "<CtlsTACDenial$>C2</CtlsTACDenial$><CtlsTACOnline$>C3</CtlsTACOnline$>"
      "<CtlsTerminalCapabilities$>CX</CtlsTerminalCapabilities$>"
      "<CtlsAdditionalCapabilities$>CY</CtlsAdditionalCapabilities$>";
  // '$' stands for the list number; one character is enough for the two records used here.
  const auto numbered = [&](char number) {
    std::string text = record_elements;
    std::replace(text.begin(), text.end(), '$', number);
    return text;
  };
  EXPECT_EQ(request.BuildAdminResponse(),
            "\t<EMVParamDownload>\r\n"
            "<PKeyRID1>A000000025</PKeyRID1><PKeyINDEX1>0F</PKeyINDEX1>"
            "<PKeyEXPONENT1>03</PKeyEXPONENT1><PKeyCHECK1>1234ABCD</PKeyCHECK1>"
            "<PKeyEXPDATE1>311228</PKeyEXPDATE1><PKeyMOD1>C8D5</PKeyMOD1>" +
                numbered('1') + numbered('2') +
                "\t\t<SequenceNo></SequenceNo>\r\n"
                "\t</EMVParamDownload>\r\n");
}

// Without m_AdminSuccess an Admin answer is "Error" and takes its text from m_AdminText, not
// m_TextResponse. No administrative block follows.
TEST(ResponseDocumentsTest, FailedAdminAnswerIsAnError) {
  CRequest request;
  request.m_TStream = "Admin";
  request.m_TranCodeNumber = 900;
  request.m_Reply.m_AdminReply.m_AdminText = "NO";
  request.m_Reply.m_TextResponse = "not used for Admin";
  EXPECT_EQ(request.BuildRStream(), kDocumentStart + ProcessorElement("Error", "NO", "") + kDocumentEnd);
}

// MaskAccountNumber replaces all but the last four characters with X, and text of four or fewer
// characters is returned unchanged. MaskAll replaces every character. Empty input stays empty for
// both.
TEST(ResponseDocumentsTest, CardMasks) {
  struct Case {
    const char* text;
    const char* account;
    const char* all;
  };
  const Case cases[] = {
      {"4003000123456781", "XXXXXXXXXXXX6781", "XXXXXXXXXXXXXXXX"},
      {"12345", "X2345", "XXXXX"},
      {"1234", "1234", "XXXX"},
      {"123", "123", "XXX"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskAccountNumber(c.text), c.account) << c.text;
    EXPECT_EQ(MaskAll(c.text), c.all) << c.text;
  }
}

// Mode 2 returns the given document as is, framed as 0x1C, "000", 0x02, document, 0x03.
// GetResponse afterwards returns the same stored frame.
TEST(ResponseDocumentsTest, ClearModeFramesTheGivenDocument) {
  CRequest request;
  request.m_RequestMode = 2;
  EXPECT_EQ(request.FinishResponse("<doc/>"),
            "\x1C"
            "000\x02<doc/>\x03");
  EXPECT_EQ(request.GetResponse(),
            "\x1C"
            "000\x02<doc/>\x03");
}

// Mode 1 ignores the document and returns the stored m_FinishedResponse, which is empty by default
// and "kept" once set.
TEST(ResponseDocumentsTest, AbortModeBuildsNothing) {
  CRequest request;
  request.m_RequestMode = 1;
  EXPECT_EQ(request.FinishResponse("<doc/>"), "");
  request.m_FinishedResponse = "kept";
  EXPECT_EQ(request.FinishResponse("<doc/>"), "kept");
}

// In mode 0, an empty or unusable session key token replaces the answer with a Server-origin
// error, return code 004020. That error keeps the client's trace and is framed in clear like mode
// 2. The mode is switched to 2, while the status code and error text are left as they were.
TEST(ResponseDocumentsTest, AnswerThatCannotBeEncryptedGoesOutInClear) {
  for (const char* token : {"", "ABC"}) {
    CRequest request = ApprovedCreditSale();
    request.m_RequestMode = 0;
    request.m_SessionKeyToken = token;
    request.m_StatusCode = 1003;
    EXPECT_EQ(request.FinishResponse("ignored"),
              "\x1C"
              "000\x02"
              "<?xml version=\"1.0\"?>\r\n"
              "<RStream>\r\n"
              "\t<CmdResponse>\r\n"
              "\t\t<ResponseOrigin>Server</ResponseOrigin>\r\n"
              "\t\t<QELXReturnCode>004020</QELXReturnCode>\r\n"
              "\t\t<CmdStatus>Error</CmdStatus>\r\n"
              "\t\t<TextResponse>Internal Server Error! Could Not Encrypt Response CALL PROVIDER."
              "</TextResponse>\r\n"
              "\t\t<UserTraceData>lane 7</UserTraceData>\r\n"
              "\t</CmdResponse>\r\n"
              "</RStream>\r\n"
              "\x03")
        << token;
    EXPECT_EQ(request.m_RequestMode, 2);
    EXPECT_EQ(request.m_StatusCode, 1003);
    EXPECT_EQ(request.m_ErrorText, "");
  }
}

// Mode 0: the RStream of the record, encrypted with the client's session key, framed with
// the encrypted flag; the given document is not used.
TEST(ResponseDocumentsTest, EncryptedAnswerCarriesTheRStream) {
  ASSERT_TRUE(test::IntakeServices::Get().Started());
  const test::RequestFrameBuilder client(test::IntakeServices::Get().PublicKeyText());
  ASSERT_TRUE(client.IsReady());
  CRequest request = ApprovedCreditSale();
  request.m_RequestMode = 0;
  request.m_SessionKeyToken = client.SessionKeyBlobHex();
  CRequest same_sale = ApprovedCreditSale();
  const std::string document = same_sale.BuildRStream();  // its layout is pinned above

  const std::string frame = request.FinishResponse("ignored");
  // More than six bytes means the slice between the five-byte prefix and the final byte is not
  // empty.
  ASSERT_GT(frame.size(), 6u);
  // "200" in place of "000" marks the frame as encrypted.
  EXPECT_EQ(frame.substr(0, 5),
            "\x1C"
            "200\x02");
  EXPECT_EQ(frame.back(), '\x03');
  // The hex text between the prefix and the final byte decrypts to the same RStream as the plain
  // sale.
  EXPECT_EQ(client.DecryptHex(frame.substr(5, frame.size() - 6)), document);
  EXPECT_EQ(request.GetResponse(), frame);
  EXPECT_EQ(request.m_RequestMode, 0);
}

}  // namespace
}  // namespace qel
