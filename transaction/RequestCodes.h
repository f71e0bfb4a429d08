#pragma once

// The value sets of CRequest's integer fields: RequestState, RequestMode, TranCodeNumber
// and HostResponseKind. Read-only constants; any thread may read them.
namespace qel {

// Processing state of a request.
namespace RequestState {
inline constexpr int kNone = 0;              // constructed, not yet queued
inline constexpr int kQueued = 1;            // waiting in a store for the host dispatcher
inline constexpr int kInProcess = 2;         // a host worker is handling it
inline constexpr int kCancelledByAbort = 3;  // cancelled by an abort of the same client
inline constexpr int kSentNoReply = 4;       // sent to the host, no valid reply
inline constexpr int kFailed = 5;            // not sent
inline constexpr int kRejected = 6;          // the host link refused it
inline constexpr int kFinished = 7;          // answered; the entry is to be removed
inline constexpr int kAnsweredIp = 8;        // answered over the network
inline constexpr int kDialPending = 9;       // waiting for the dial-backup line
inline constexpr int kAnsweredDial = 10;     // answered over the dial-backup line
inline constexpr int kDialFailed = 11;       // dial attempt failed (host worker only)
inline constexpr int kDialAnswered = 12;     // dial attempt answered (host worker only)
inline constexpr int kDialSentNoReply = 13;  // sent over the dial line, no valid reply (host worker only)
}  // namespace RequestState

// How a request is answered.
namespace RequestMode {
inline constexpr int kEncrypted = 0;  // decrypted, parsed, valid: answered with an encrypted RStream
inline constexpr int kAbort = 1;      // abort request: never parsed, never answered
inline constexpr int kClear = 2;      // answered at once in clear with an error response
}  // namespace RequestMode

// The internal number of a request's TranCode.
namespace TranCodeNumber {
inline constexpr int kNone = 0;  // not yet validated
inline constexpr int kCreditSale = 1;
inline constexpr int kCreditReturn = 2;
inline constexpr int kCreditVoidSale = 3;
inline constexpr int kCreditVoidReturn = 4;
inline constexpr int kCreditVoiceAuth = 5;
inline constexpr int kCreditPreAuth = 6;
inline constexpr int kCreditAuthOnly = 7;
inline constexpr int kCreditPreAuthCapture = 8;
inline constexpr int kCreditAdjust = 9;
inline constexpr int kCreditBalance = 10;
inline constexpr int kCreditZeroAuth = 11;
inline constexpr int kDebitSale = 12;
inline constexpr int kDebitReturn = 13;
inline constexpr int kBatchSummary = 14;
inline constexpr int kBatchClose = 15;
inline constexpr int kFoodstampSale = 16;
inline constexpr int kFoodstampReturn = 17;
inline constexpr int kCashSale = 18;
inline constexpr int kCashReturn = 19;
inline constexpr int kFoodstampVoucher = 20;
inline constexpr int kFoodstampVoucherReturn = 21;
inline constexpr int kEbtBalance = 22;
inline constexpr int kTimeoutReversal = 25;  // made by the server for a sent, unanswered sale
inline constexpr int kFsaSale = 101;
inline constexpr int kReverseFsaSale = 150;
inline constexpr int kEmvParamDownload = 151;
inline constexpr int kEmvSale = 153;
inline constexpr int kEmvReturn = 154;
inline constexpr int kEmvVoidSale = 155;
inline constexpr int kEmvVoidReturn = 156;
inline constexpr int kEmvVoiceAuth = 157;
inline constexpr int kEmvZeroAuth = 158;
inline constexpr int kEmvOfflineApprovedSale = 159;  // only ever an original tran code
inline constexpr int kEmvOfflineDeclinedSale = 160;
inline constexpr int kEmvChipOverrideSale = 161;
inline constexpr int kEmvTimeoutReversal = 162;
inline constexpr int kServerVersion = 900;
inline constexpr int kGetSorvaneParms = 901;
}  // namespace TranCodeNumber

// The reply layout the host will use, set by the host request builders.
namespace HostResponseKind {
inline constexpr int kUnset = -1;  // no builder has run; no layout uses it
inline constexpr int kCredit = 0;  // credit and EMV
inline constexpr int kDebit = 1;
inline constexpr int kEbt = 3;
inline constexpr int kBatchSummary = 4;
inline constexpr int kBatchClose = 5;
inline constexpr int kReversal = 6;
inline constexpr int kEmvParamDownload = 7;  // no host message is sent
}  // namespace HostResponseKind

}  // namespace qel
