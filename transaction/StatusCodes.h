#pragma once

#include <cstdint>
#include <string>

// The status-code table: every outcome code a request can carry and the text the client
// reads for it. Read-only after static initialisation; any thread may use it.
namespace qel {

// The status codes that the server's own code raises or tests by name. The text of each
// is in the table behind ResolveStatus.
namespace StatusCode {
inline constexpr std::int32_t kNew = 1000;       // a new record; not in the table
inline constexpr std::int32_t kAccepted = 1003;  // the request passed intake and validation
inline constexpr std::int32_t kTimeoutOnResponse = 1007;
inline constexpr std::int32_t kUserAbort = 1010;
inline constexpr std::int32_t kUnparseableReply = 4002;
inline constexpr std::int32_t kHostError = 4003;  // answered with the host error text

// Raised at intake: the frame, the decryption and the common keys of a request.
inline constexpr std::int32_t kWeakEncryption = 4004;
inline constexpr std::int32_t kClearText = 4005;
inline constexpr std::int32_t kOldClient = 4006;
inline constexpr std::int32_t kUnrecognisedFormat = 4010;
inline constexpr std::int32_t kDecryptFailed = 4011;
inline constexpr std::int32_t kBadCheckDigit = 4017;
inline constexpr std::int32_t kMerchantIdMissing = 4018;
inline constexpr std::int32_t kTStreamMissing = 4019;
inline constexpr std::int32_t kEncryptResponseFailed = 4020;
inline constexpr std::int32_t kNotRestaurant = 4021;
inline constexpr std::int32_t kInvoiceNoMissing = 4022;
inline constexpr std::int32_t kRefNoMissing = 4023;
inline constexpr std::int32_t kAuthThreadFailed = 4024;
inline constexpr std::int32_t kShuttingDown = 4027;
inline constexpr std::int32_t kEmvCardTypeOther = 4040;  // "Only Major Credit Cards Accepted."
inline constexpr std::int32_t kClientIdMissing = 4201;   // read by the client as an upgrade request
inline constexpr std::int32_t kUndefined = 8888;         // any code the table does not list

// Field errors: "Invalid Field - " and the label of the field.
inline constexpr std::int32_t kFirstFieldError = 100201;
inline constexpr std::int32_t kInvalidTranType = 100201;
inline constexpr std::int32_t kInvalidAcctNo = 100204;
inline constexpr std::int32_t kInvalidExpDate = 100205;
inline constexpr std::int32_t kInvalidAuthCode = 100206;
inline constexpr std::int32_t kInvalidRefNo = 100207;
inline constexpr std::int32_t kInvalidAuthorize = 100208;
inline constexpr std::int32_t kInvalidCashBack = 100209;
inline constexpr std::int32_t kInvalidGratuity = 100210;
inline constexpr std::int32_t kInvalidPurchase = 100211;
inline constexpr std::int32_t kInvalidTrack2 = 100212;
inline constexpr std::int32_t kInvalidPINBlock = 100213;
inline constexpr std::int32_t kInvalidDervdKey = 100214;
inline constexpr std::int32_t kInvalidTranCode = 100219;
inline constexpr std::int32_t kInvalidMerchantId = 100220;
inline constexpr std::int32_t kInvalidTStream = 100221;
inline constexpr std::int32_t kInvalidBatchNo = 100222;
inline constexpr std::int32_t kInvalidBatchItemCount = 100223;
inline constexpr std::int32_t kInvalidCardType = 100228;
inline constexpr std::int32_t kInvalidVoucherNo = 100229;
inline constexpr std::int32_t kInvalidTax = 100230;
inline constexpr std::int32_t kInvalidEmvEntrySource = 100245;
inline constexpr std::int32_t kInvalidOriginalTranCode = 100246;
inline constexpr std::int32_t kInvalidFSAPrescription = 100248;
inline constexpr std::int32_t kInvalidFSAVision = 100249;
inline constexpr std::int32_t kInvalidFSADental = 100250;
inline constexpr std::int32_t kInvalidFSAClinical = 100251;
inline constexpr std::int32_t kInvalidEncryptedFormat = 100252;
inline constexpr std::int32_t kInvalidEncryptedBlock = 100254;
inline constexpr std::int32_t kInvalidEncryptedKey = 100255;
inline constexpr std::int32_t kLastFieldError = 100255;
}  // namespace StatusCode

// A status code as the client is told it: the code to send and its text.
struct StatusMessage {
  std::int32_t m_Code = StatusCode::kUndefined;
  std::string m_Text;
};

// Looks the code up: a listed code keeps its number and gets its text (4003 gets the
// host error text, a listed field error "Invalid Field - " and its label); any other
// code becomes 8888 with "Error to be defined.".
StatusMessage ResolveStatus(std::int32_t code, const std::string& host_error_text);

}  // namespace qel
