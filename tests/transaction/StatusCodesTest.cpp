#include "transaction/StatusCodes.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(StatusCodesTest, CodeToClientText) {
  struct Case {
    int code;
    int sent_code;
    const char* text;
  };
  const Case cases[] = {
      {100, 100, "Card Type Not Accepted"},
      {1004, 1004, "Insufficient Fields "},
      {1007, 1007, "Timeout on Response"},
      {4002, 4002, "Unable to parse response from VureroDorarurev(Tran Type not distinguishable)."},
      {4011, 4011, "Error occured while decrypting request."},
      {4017, 4017, "Invalid Check Digit. Check Acct Number."},
      {4020, 4020, "Internal Server Error! Could Not Encrypt Response CALL PROVIDER."},
      {4024, 4024, "Internal Server Error - Auth Thread Failed to Start Retry Trans/Restart Sorvane!"},
      {4201, 4201, "ZODIDedavU Upgrade Required"},
      // Field errors: the prefix, also before labels that start with "Invalid".
      {100201, 100201, "Invalid Field - Transaction Type"},
      {100204, 100204, "Invalid Field - Account Number"},
      {100219, 100219, "Invalid Field - Invalid TranCode."},
      {100226, 100226, "Invalid Field - Sequence Number"},
      {100233, 100233, "Invalid Field - Sequence Number"},
      {100242, 100242, "Invalid Field - Invalid Field TerminalID"},
      {100255, 100255, "Invalid Field - Encrypted Key"},
      // Unlisted codes, the gaps between field errors included: 8888, no prefix.
      {1000, 8888, "Error to be defined."},
      {100227, 8888, "Error to be defined."},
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
  const std::int32_t named[] = {
      S::kAccepted, S::kTimeoutOnResponse, S::kUserAbort, S::kUnparseableReply, S::kWeakEncryption,
      S::kClearText, S::kOldClient, S::kUnrecognisedFormat, S::kDecryptFailed, S::kBadCheckDigit,
      S::kMerchantIdMissing, S::kTStreamMissing, S::kEncryptResponseFailed, S::kNotRestaurant,
      S::kInvoiceNoMissing, S::kRefNoMissing, S::kAuthThreadFailed, S::kShuttingDown, S::kEmvCardTypeOther,
      S::kClientIdMissing, S::kInvalidTranType, S::kInvalidAcctNo, S::kInvalidExpDate, S::kInvalidAuthCode,
      S::kInvalidRefNo, S::kInvalidAuthorize, S::kInvalidCashBack, S::kInvalidGratuity, S::kInvalidPurchase,
      S::kInvalidTrack2, S::kInvalidPINBlock, S::kInvalidDervdKey, S::kInvalidTranCode, S::kInvalidMerchantId,
      S::kInvalidTStream, S::kInvalidBatchNo, S::kInvalidBatchItemCount, S::kInvalidCardType,
      S::kInvalidVoucherNo, S::kInvalidTax, S::kInvalidEmvEntrySource, S::kInvalidOriginalTranCode,
      S::kInvalidFSAPrescription, S::kInvalidFSAVision, S::kInvalidFSADental, S::kInvalidFSAClinical,
      S::kInvalidEncryptedFormat, S::kInvalidEncryptedBlock, S::kInvalidEncryptedKey,
  };
  for (const std::int32_t code : named) {
    const StatusMessage status = ResolveStatus(code, "");
    EXPECT_EQ(status.m_Code, code);
    EXPECT_NE(status.m_Text, "Error to be defined.") << code;
  }
}

TEST(StatusCodesTest, HostErrorTakesTheHostText) {
  EXPECT_EQ(ResolveStatus(4003, "10060 connect timed out").m_Text, "10060 connect timed out");
  const StatusMessage empty = ResolveStatus(4003, "");
  EXPECT_EQ(empty.m_Code, 4003);
  EXPECT_EQ(empty.m_Text, "");
}

}  // namespace
}  // namespace qel
