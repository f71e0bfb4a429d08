/*
 * Checks ResolveStatus, which maps a status code and a host error text to the code and text a
 * client receives. Listed codes keep their number and their table text. Codes 100201 to 100255 get
 * the "Invalid Field - " prefix, and codes missing from the table become 8888 with a generic text.
 * Code 4003 takes the host text instead of table text. A second test ties the named StatusCode
 * constants to the table, so a constant added without a table entry fails here.
 */
#include <gtest/gtest.h>

#include "transaction/StatusCodes.h"

namespace qel {
namespace {

// Each entry passes "host text" to ResolveStatus. Apart from 4003, which has no entry in this
// table, the table text always wins over the host text. The prefix is added even when a label
// already starts with "Invalid", as with 100219.
TEST(StatusCodesTest, CodeToClientText) {
  struct Case {
    int code;
    int sent_code;
    const char* text;
  };
  // The whole table as the client reads it.
  const Case cases[] = {
      {100, 100, "Card Type Not Accepted"},
      {1001, 1001, "General Failure."},
      {1003, 1003, "Invalid Command Format."},
      {1004, 1004, "Insufficient Fields "},
      {1006, 1006, "VureroDorarurev API Not Initialized."},
      {1007, 1007, "Timeout on Response"},
      {1010, 1010, "User Abort."},
      {1011, 1011, "Empty command string."},
      {4001, 4001, "VureroDorarurev Response Length Error(too short)."},
      {4002, 4002, "Unable to parse response from VureroDorarurev(Tran Type not distinguishable)."},
      {4004, 4004, "Weak Encryption Request NOT supported."},
      {4005, 4005, "Clear Text Request NOT supported."},
      {4006, 4006, "Old Client NOT Supported"},
      {4010, 4010, "Unrecognized Request Format."},
      {4011, 4011, "Error occured while decrypting request."},
      {4017, 4017, "Invalid Check Digit. Check Acct Number."},
      {4018, 4018, "Merchant ID Missing."},
      {4019, 4019, "TStream Type Missing."},
      {4020, 4020, "Internal Server Error! Could Not Encrypt Response CALL PROVIDER."},
      {4021, 4021, "Merchant Category MUST BE restaurant to process this request."},
      {4022, 4022, "Invoice Number Missing."},
      {4023, 4023, "Reference Number Missing."},
      {4024, 4024, "Internal Server Error - Auth Thread Failed to Start Retry Trans/Restart Sorvane!"},
      {4027, 4027, "Sorvane is Being Requested to ShutDown Restart Sorvane!"},
      {4038, 4038, "Data MUST BE MICR ID."},
      {4039, 4039, "Merchant Category does not support this Transaction!"},
      {4040, 4040, "Only Major Credit Cards Accepted."},
      {4101, 4101, "This TranType MUST BE sent to Port 9000."},
      {4102, 4102, "This TranType MUST BE sent to Port 9100."},
      {4201, 4201, "ZODIDedavU Upgrade Required"},
      // Field errors: the prefix, also before labels that start with "Invalid".
      {100201, 100201, "Invalid Field - Transaction Type"},
      {100202, 100202, "Invalid Field - Operator Id"},
      {100203, 100203, "Invalid Field - Memo"},
      {100204, 100204, "Invalid Field - Account Number"},
      {100205, 100205, "Invalid Field - Expiration Date"},
      {100206, 100206, "Invalid Field - Auth Code"},
      {100207, 100207, "Invalid Field - Reference Number"},
      {100208, 100208, "Invalid Field - Auth Amount"},
      {100209, 100209, "Invalid Field - Cash Back Amount"},
      {100210, 100210, "Invalid Field - Gratuity Amount"},
      {100211, 100211, "Invalid Field - Purchase Amount"},
      {100212, 100212, "Invalid Field - Mag Stripe"},
      {100213, 100213, "Invalid Field - Pin Block"},
      {100214, 100214, "Invalid Field - DervdKey"},
      {100215, 100215, "Invalid Field - State Code"},
      {100216, 100216, "Invalid Field - Date of Birth"},
      {100217, 100217, "Invalid Field - CheckType"},
      {100218, 100218, "Invalid Field - Routing #"},
      {100219, 100219, "Invalid Field - Invalid TranCode."},
      {100220, 100220, "Invalid Field - Merchant ID."},
      {100221, 100221, "Invalid Field - TStream Type."},
      {100222, 100222, "Invalid Field - Batch Number"},
      {100223, 100223, "Invalid Field - Batch Item Count."},
      {100224, 100224, "Invalid Field - MICR Input Type"},
      {100225, 100225, "Invalid Field - Driver's License"},
      {100226, 100226, "Invalid Field - Sequence Number"},
      {100228, 100228, "Invalid Field - Card Type"},
      {100229, 100229, "Invalid Field - Voucher No"},
      {100230, 100230, "Invalid Field - Tax Amount"},
      {100231, 100231, "Invalid Field - MAC Value"},
      {100232, 100232, "Invalid Field - Account Selection"},
      {100233, 100233, "Invalid Field - Sequence Number"},
      {100239, 100239, "Invalid Field - Item Code"},
      {100240, 100240, "Invalid Field - Item Quantity"},
      {100241, 100241, "Invalid Field - Unit Cost"},
      {100242, 100242, "Invalid Field - Invalid Field TerminalID"},
      {100243, 100243, "Invalid Field - Pin Pad Serial Number"},
      {100244, 100244, "Invalid Field - Total Item Cost"},
      {100245, 100245, "Invalid Field - EMV Entry Data Source"},
      {100246, 100246, "Invalid Field - Invalid Original TranCode."},
      {100248, 100248, "Invalid Field - Prescription Amount"},
      {100249, 100249, "Invalid Field - Vision Amount"},
      {100250, 100250, "Invalid Field - Dental Amount"},
      {100251, 100251, "Invalid Field - Clinical/Other Amount"},
      {100252, 100252, "Invalid Field - Encrypted Format"},
      {100253, 100253, "Invalid Field - Account Source"},
      {100254, 100254, "Invalid Field - Encrypted Block"},
      {100255, 100255, "Invalid Field - Encrypted Key"},
      // Unlisted codes, the gaps between field errors included: 8888, no prefix.
      {1000, 8888, "Error to be defined."},
      {1002, 8888, "Error to be defined."},
      {100227, 8888, "Error to be defined."},
      {100234, 8888, "Error to be defined."},
      {100238, 8888, "Error to be defined."},
      {100247, 8888, "Error to be defined."},
      {100200, 8888, "Error to be defined."},
      {100256, 8888, "Error to be defined."},
      {8888, 8888, "Error to be defined."},
      {0, 8888, "Error to be defined."},
      {-4017, 8888, "Error to be defined."},
  };
  for (const auto& c : cases) {
    const StatusMessage status = ResolveStatus(c.code, "host text");
    EXPECT_EQ(status.m_Code, c.sent_code) << c.code;
    EXPECT_EQ(status.m_Text, c.text) << c.code;
  }
}

// A named code that the table did not list would reach the client as 8888.
TEST(StatusCodesTest, EveryNamedCodeIsListed) {
  namespace S = StatusCode;
  // Each named constant must resolve to its own number with text other than "Error to be
  // defined.", which is what the table returns for an unlisted code. The list includes kAccepted
  // as well as the error codes.
  const std::int32_t named[] = {
      S::kAccepted,
      S::kTimeoutOnResponse,
      S::kUserAbort,
      S::kUnparseableReply,
      S::kWeakEncryption,
      S::kClearText,
      S::kOldClient,
      S::kUnrecognisedFormat,
      S::kDecryptFailed,
      S::kBadCheckDigit,
      S::kMerchantIdMissing,
      S::kTStreamMissing,
      S::kEncryptResponseFailed,
      S::kNotRestaurant,
      S::kInvoiceNoMissing,
      S::kRefNoMissing,
      S::kAuthThreadFailed,
      S::kShuttingDown,
      S::kEmvCardTypeOther,
      S::kClientIdMissing,
      S::kInvalidTranType,
      S::kInvalidAcctNo,
      S::kInvalidExpDate,
      S::kInvalidAuthCode,
      S::kInvalidRefNo,
      S::kInvalidAuthorize,
      S::kInvalidCashBack,
      S::kInvalidGratuity,
      S::kInvalidPurchase,
      S::kInvalidTrack2,
      S::kInvalidPINBlock,
      S::kInvalidDervdKey,
      S::kInvalidTranCode,
      S::kInvalidMerchantId,
      S::kInvalidTStream,
      S::kInvalidBatchNo,
      S::kInvalidBatchItemCount,
      S::kInvalidCardType,
      S::kInvalidVoucherNo,
      S::kInvalidTax,
      S::kInvalidEmvEntrySource,
      S::kInvalidOriginalTranCode,
      S::kInvalidFSAPrescription,
      S::kInvalidFSAVision,
      S::kInvalidFSADental,
      S::kInvalidFSAClinical,
      S::kInvalidEncryptedFormat,
      S::kInvalidEncryptedBlock,
      S::kInvalidEncryptedKey,
  };
  for (const std::int32_t code : named) {
    const StatusMessage status = ResolveStatus(code, "");
    EXPECT_EQ(status.m_Code, code);
    EXPECT_NE(status.m_Text, "Error to be defined.") << code;
  }
}

// Code 4003 passes the host text through unchanged. With an empty host text the message keeps code
// 4003 and its text stays empty; it does not fall back to 8888 or to table text.
TEST(StatusCodesTest, HostErrorTakesTheHostText) {
  EXPECT_EQ(ResolveStatus(4003, "10060 connect timed out").m_Text, "10060 connect timed out");
  const StatusMessage empty = ResolveStatus(4003, "");
  EXPECT_EQ(empty.m_Code, 4003);
  EXPECT_EQ(empty.m_Text, "");
}

}  // namespace
}  // namespace qel
