/*
 * Reads a host reply, already split into numbered fields, into the request and its reply for four
 * layouts: credit, debit/EBT, reversal and batch. Each reader copies the text fields it knows and
 * takes the date, time and response code from the layout's stamp field through ReadHostStamp. It
 * then decides approval and capture from that code, the transaction code and the partial-approval
 * flag, and ends with ExplainDecline on failure and a trim of trailing blanks. A credit balance
 * inquiry also goes through ParseBalanceAmounts, which reads the AcqRefData that the credit reader
 * assembled.
 */
#include "processor/HostReplyLayouts.h"

#include <algorithm>

#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostText.h"

namespace qel {
namespace {

namespace Tran = TranCodeNumber;
namespace CardTypes = SharedConstants::CardTypes;
namespace TenderTypes = SharedConstants::TenderTypes;

// Response codes of the host.
constexpr char kApproved[] = "000";
// Only the credit reader accepts the two not-captured codes, and only for some transactions.
constexpr char kApprovedNotCaptured[] = "0NC";
constexpr char kApprovedNotCapturedE[] = "0NE";
constexpr char kPartiallyApproved[] = "010";
constexpr char kDebitApproved[] = "0P1";
constexpr char kReversalAccepted[] = "006";

constexpr char kPartialApprovalText[] = "PARTIAL AP";
// Replaces each control character when the whole reply is shown as the decline text.
constexpr char kVisibleControlChar = '_';
constexpr char kCenturyPrefix[] = "20";
constexpr char kAcqRefDataSeparator[] = "|";

// Positions in the host's date-time-code stamp: YYMMDDhhmmss, then the response code.
constexpr int kStampLength = 12;
constexpr int kDateLength = 6;
constexpr int kTimeLength = 6;
constexpr int kResponseCodeLength = 3;
// The batch status field: response code, YYMMDDhhmmss, then the host's text.
constexpr int kBatchStampEnd = 15;

// Credit balance groups after the tag letter 'k'.
constexpr char kBalanceTag = 'k';
constexpr std::size_t kBalanceSkippedLength = 40;
constexpr std::size_t kBalanceGroupWidth = 20;
constexpr char kBalanceAmountType[] = "02";
constexpr char kAmexBalanceAmountType[] = "05";
constexpr char kCreditSign[] = "C";
constexpr int kBalanceAmountStart = 12;

// kMonthDayCenturyYear turns YYMMDD into MMDD20YY; kAsReceived keeps YYMMDD.
enum class DateOrder { kMonthDayCenturyYear, kAsReceived };

// Reply field numbers, by layout.
namespace CreditField {
// Field numbers are keys of HostReplyFields, not positions in a list; a number absent from the map
// is a field the host did not send.
constexpr std::size_t kText = 2, kRefNo = 4, kStamp = 6, kAvs = 7, kAuthCode = 8, kApprovedAmount = 9,
                      kReferenceData = 11, kCvv = 13, kEmvResult = 15;
}
namespace DebitField {
constexpr std::size_t kText = 2, kRefNo = 4, kStamp = 6, kApprovedAmount = 7, kFoodstampBalance = 20,
                      kBalance = 21;
}
namespace ReversalField {
constexpr std::size_t kText = 2, kStamp = 3;
}
namespace BatchField {
constexpr std::size_t kStatus = 2, kBatchNo = 3, kItemCount = 4, kNetTotal = 5, kCreditPurchaseCount = 6,
                      kCreditPurchaseAmount = 7, kCreditReturnCount = 8, kCreditReturnAmount = 9,
                      kDebitPurchaseCount = 10, kDebitPurchaseAmount = 11, kDebitReturnCount = 12,
                      kDebitReturnAmount = 13, kControlNo = 14;
}

// Returns a pointer into fields, so it is valid only while fields lives; nullptr tells a missing
// field apart from an empty one.
const std::string* FindField(const HostReplyFields& fields, std::size_t number) {
  const auto it = fields.find(number);
  return it == fields.end() ? nullptr : &it->second;
}

// Copies the field into target when the reply holds it.
void TakeField(const HostReplyFields& fields, std::size_t number, std::string& target) {
  if (const std::string* field = FindField(fields, number)) target = *field;
}

// All zeros, or an empty text, give an empty result rather than "0".
std::string WithoutLeadingZeros(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// "%d" of the field's leading integer; "0" for a missing, empty or non-numeric field.
std::string CountText(const HostReplyFields& fields, std::size_t number) {
  return IntToText(LeadingInt32(GetToken(fields, number)));
}

// A declined or failed answer always carries a text: the host's own, or else the whole
// reply with its control characters made visible.
void ExplainDecline(std::string& text, const std::string& reply) {
  // The host's own text is kept when it sent one; HostReplyText must already hold the raw reply
  // for the fallback to show anything.
  if (text.empty()) text = ReplaceControlChars(reply, kVisibleControlChar);
}

// Reads TranDate and TranTime from the stamp field and returns its response code. A
// missing field leaves date and time as they were and gives no code (a decline).
std::string ReadHostStamp(const std::string* stamp, DateOrder order, CRequestReply& reply) {
  if (stamp == nullptr) return {};
  // With stamp "YYMMDDhhmmss000", the time is hhmmss (the last six of the first twelve), the date
  // is YYMMDD and the code returned is "000", the stamp's last three characters; in month-day
  // order the date becomes "MMDD20YY".
  reply.m_TranTime = LastChars(SafeMid(*stamp, 0, kStampLength), kTimeLength);
  const std::string date = SafeMid(*stamp, 0, kDateLength);  // YYMMDD
  reply.m_TranDate = order == DateOrder::kAsReceived
                         ? date
                         : SafeMid(date, 2, 2) + LastChars(date, 2) + kCenturyPrefix + SafeMid(date, 0, 2);
  return LastChars(*stamp, kResponseCodeLength);
}

// A partial approval: approved and captured for the amount the host names; the text
// says so when that amount differs from the one asked for. Without an amount field the
// requested amount stays.
void ApprovePartially(CRequest& request, const std::string* approved_amount) {
  CRequestReply& reply = request.m_Reply;
  reply.m_Approved = true;
  reply.m_Captured = true;
  const std::string amount = approved_amount ? *approved_amount : std::string();
  // A missing amount field compares as empty, so the text says PARTIAL AP whenever an amount was
  // requested.
  if (request.m_Authorize != amount) reply.m_TextResponse = kPartialApprovalText;
  // Authorize is overwritten with the host's amount, so later steps see the approved amount: 20.00
  // asked and 15.00 approved leaves 15.00.
  if (approved_amount) request.m_Authorize = *approved_amount;
}

bool NeverApprovedWithoutCapture(int tran_code) {
  // For these transactions, 0NC and 0NE fall through to the decline branch.
  return tran_code == Tran::kCreditSale || tran_code == Tran::kFsaSale || tran_code == Tran::kCreditAdjust;
}

}  // namespace

void ReadCreditReply(CRequest& request, const HostReplyFields& fields) {
  CRequestReply& reply = request.m_Reply;
  TakeField(fields, CreditField::kText, reply.m_TextResponse);
  TakeField(fields, CreditField::kRefNo, reply.m_RefNo);
  TakeField(fields, CreditField::kAuthCode, reply.m_AuthCode);
  // Fields read with GetToken are overwritten with whatever it returns even when the field is
  // missing, unlike TakeField, which keeps the earlier value.
  reply.m_AVSResult = GetToken(fields, CreditField::kAvs);
  reply.m_AcqRefData = GetToken(fields, CreditField::kReferenceData);
  reply.m_CVVResult = GetToken(fields, CreditField::kCvv);
  reply.m_EMVResult = GetToken(fields, CreditField::kEmvResult);
  // Appends four '|'-separated tokens after the host's reference data, in this order; an empty
  // token still adds its separator.
  for (const std::string* token :
       {&request.m_PosDataCode, &reply.m_AVSResult, &reply.m_CVVResult, &request.m_ProcessingCode}) {
    reply.m_AcqRefData += kAcqRefDataSeparator + *token;
  }

  const std::string code =
      ReadHostStamp(FindField(fields, CreditField::kStamp), DateOrder::kMonthDayCenturyYear, reply);
  const int tran_code = request.m_TranCodeNumber;
  const bool partial_allowed = request.m_PartialAuthAllowed;
  // Approval of a balance inquiry is not captured; its balance is read from the AcqRefData built
  // above, so this step must follow the appends.
  if (code == kApproved) {
    reply.m_Approved = true;
    if (tran_code == Tran::kCreditBalance) {
      ParseBalanceAmounts(request);
    } else {
      reply.m_Captured = true;
    }
  } else if ((code == kApprovedNotCaptured || code == kApprovedNotCapturedE) &&
             !NeverApprovedWithoutCapture(tran_code) && !partial_allowed) {
    // 0NC on a transaction that allows partial approval is not approved here and, not being 010,
    // ends as a decline.
    reply.m_Approved = true;
  } else if ((tran_code == Tran::kFsaSale || partial_allowed) && code == kPartiallyApproved) {
    // An FSA sale takes 010 as a partial approval even without PartialAuthAllowed.
    ApprovePartially(request, FindField(fields, CreditField::kApprovedAmount));
  } else {
    ExplainDecline(reply.m_TextResponse, reply.m_HostReplyText);
  }
  // Runs on every path, including after the decline text has been filled in.
  reply.m_TextResponse = TrimTrailingBlanks(reply.m_TextResponse);
}

void ReadDebitEbtReply(CRequest& request, const HostReplyFields& fields) {
  CRequestReply& reply = request.m_Reply;
  TakeField(fields, DebitField::kText, reply.m_TextResponse);
  TakeField(fields, DebitField::kRefNo, reply.m_RefNo);
  // EBT food stamp balances come from field 20, all other cards' balances from field 21.
  const std::size_t balance_field =
      request.m_CardType == TenderTypes::kFoodstamp ? DebitField::kFoodstampBalance : DebitField::kBalance;
  if (const std::string balance = GetToken(fields, balance_field); !balance.empty()) {
    // Leading zeros are stripped before normalising, so "000001234" is passed on as "1234"; an
    // absent or empty field leaves Balance as it was.
    reply.m_Balance = NormaliseAmount(WithoutLeadingZeros(balance));
  }

  const std::string code =
      ReadHostStamp(FindField(fields, DebitField::kStamp), DateOrder::kMonthDayCenturyYear, reply);
  // Debit has no not-captured codes; 0P1 counts the same as 000.
  if (code == kApproved || code == kDebitApproved) {
    reply.m_Approved = true;
    reply.m_Captured = true;
  } else if (request.m_PartialAuthAllowed && code == kPartiallyApproved) {
    ApprovePartially(request, FindField(fields, DebitField::kApprovedAmount));
  } else {
    ExplainDecline(reply.m_TextResponse, reply.m_HostReplyText);
  }
  reply.m_TextResponse = TrimTrailingBlanks(reply.m_TextResponse);
}

void ReadReversalReply(CRequest& request, const HostReplyFields& fields) {
  CRequestReply& reply = request.m_Reply;
  TakeField(fields, ReversalField::kText, reply.m_TextResponse);
  // Reversal dates are stored as received, YYMMDD, unlike the other layouts.
  const std::string code =
      ReadHostStamp(FindField(fields, ReversalField::kStamp), DateOrder::kAsReceived, reply);
  if (code == kApproved || code == kReversalAccepted) {
    reply.m_Approved = true;
    reply.m_Captured = true;
  } else {
    ExplainDecline(reply.m_TextResponse, reply.m_HostReplyText);
  }
  reply.m_TextResponse = TrimTrailingBlanks(reply.m_TextResponse);
}

void ReadBatchReply(CRequest& request, const HostReplyFields& fields) {
  CAdminReply& admin = request.m_Reply.m_AdminReply;
  std::string code;
  if (const std::string* status = FindField(fields, BatchField::kStatus)) {
    // Status "000YYMMDDhhmmssBATCH OK" gives code "000", date YYMMDD, time hhmmss and admin text
    // "BATCH OK".
    code = SafeMid(*status, 0, kResponseCodeLength);
    // The host's text follows the stamp; a shorter status field leaves the admin text as it was.
    if (status->size() >= static_cast<std::size_t>(kBatchStampEnd)) {
      admin.m_AdminText = SafeMidFrom(*status, kBatchStampEnd);
    }
    const std::string stamp = LastChars(SafeMid(*status, 0, kBatchStampEnd), kStampLength);
    admin.m_TranDate = SafeMid(stamp, 0, kDateLength);
    admin.m_TranTime = LastChars(stamp, kTimeLength);
  }
  TakeField(fields, BatchField::kBatchNo, admin.m_BatchNo);
  const std::string item_count = GetToken(fields, BatchField::kItemCount);
  // An empty or missing item count is reported as "0", whereas the net total is set only when
  // present.
  admin.m_BatchItemCount = item_count.empty() ? "0" : item_count;
  if (const std::string net_total = GetToken(fields, BatchField::kNetTotal); !net_total.empty()) {
    admin.m_NetBatchTotal = NormaliseAmount(net_total);
  }
  admin.m_CreditPurchaseCount = CountText(fields, BatchField::kCreditPurchaseCount);
  // The four amounts are always overwritten with the normalised token, whether or not the field
  // was sent.
  admin.m_CreditPurchaseAmount = NormaliseAmount(GetToken(fields, BatchField::kCreditPurchaseAmount));
  admin.m_CreditReturnCount = CountText(fields, BatchField::kCreditReturnCount);
  admin.m_CreditReturnAmount = NormaliseAmount(GetToken(fields, BatchField::kCreditReturnAmount));
  admin.m_DebitPurchaseCount = CountText(fields, BatchField::kDebitPurchaseCount);
  admin.m_DebitPurchaseAmount = NormaliseAmount(GetToken(fields, BatchField::kDebitPurchaseAmount));
  admin.m_DebitReturnCount = CountText(fields, BatchField::kDebitReturnCount);
  admin.m_DebitReturnAmount = NormaliseAmount(GetToken(fields, BatchField::kDebitReturnAmount));
  if (const std::string* control_no = FindField(fields, BatchField::kControlNo)) {
    admin.m_ControlNo = *control_no;
    // Trailing blanks are trimmed only when the field was sent.
    admin.m_ControlNo = TrimTrailingBlanks(admin.m_ControlNo);
  }

  if (code == kApproved) {
    request.m_Reply.m_AdminSuccess = true;
  } else {
    // A failed batch with no host text after the stamp shows the whole reply instead.
    ExplainDecline(admin.m_AdminText, request.m_Reply.m_HostReplyText);
  }
  admin.m_AdminText = TrimTrailingBlanks(admin.m_AdminText);
}

// The groups are cut as the host's layout has always been read: when more than 40
// characters follow the tag, the first 40 are skipped.
void ParseBalanceAmounts(CRequest& request) {
  // Reads the reference data as ReadCreditReply left it, appended tokens included; nothing is set
  // when it holds no 'k'.
  const std::string& reference = request.m_Reply.m_AcqRefData;
  const std::size_t tag = reference.find(kBalanceTag);
  if (tag == std::string::npos) return;
  // The groups run from just after the first 'k' up to the next lowercase letter or the end of the
  // text.
  const auto group_end = std::find_if(reference.begin() + static_cast<std::ptrdiff_t>(tag) + 1,
                                      reference.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string groups(reference.begin() + static_cast<std::ptrdiff_t>(tag) + 1, group_end);
  // Only a text longer than 40 characters loses its first 40; one of exactly 40 is kept whole and
  // read as two groups.
  if (groups.size() > kBalanceSkippedLength) groups.erase(0, kBalanceSkippedLength);

  const bool amex = request.m_CardType == CardTypes::kAmex;
  // Each 20-character group has its type at offsets 2-3, its sign at offset 7 and its amount from
  // offset 12; the last group may be shorter.
  for (std::size_t start = 0; start < groups.size(); start += kBalanceGroupWidth) {
    const std::string group = groups.substr(start, kBalanceGroupWidth);
    const std::string type = SafeMid(group, 2, 2);
    const bool credit_type = type == kBalanceAmountType || (type == kAmexBalanceAmountType && amex);
    // Only type 02, or 05 for Amex, with sign C counts; a later matching group replaces an earlier
    // balance, and the amount loses its leading zeros.
    if (credit_type && SafeMid(group, 7, 1) == kCreditSign) {
      request.m_Reply.m_CreditBalance = WithoutLeadingZeros(SafeMidFrom(group, kBalanceAmountStart));
    }
  }
}

}  // namespace qel
