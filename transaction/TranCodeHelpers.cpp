/*
 * Stateless helpers for tran code names, card brand detection, Discover BIN checks and amount
 * formatting. TranCodeName scans a constant number-to-text table. CardTypeFromAccount and
 * IsExtendedDiscoverBin read leading digits through Prefix and test them against inclusive ranges
 * with InAnyRange. AmountToDigits strips punctuation from an amount text.
 */
#include "transaction/TranCodeHelpers.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/SharedConstants.h"
#include "transaction/RequestCodes.h"

namespace qel {
namespace {

namespace SC = SharedConstants;

constexpr char kInvalidTranCodeName[] = "INVALID";

struct TranCodeText {
  int number;
  const char* text;
};

// Searched linearly by TranCodeName. Several numbers share one text: credit, debit, foodstamp and
// cash sales all yield the same Sale text, so the text alone cannot tell them apart.
constexpr std::array kTranCodeTexts = {
    TranCodeText{TranCodeNumber::kCreditSale, SC::TranCodes::kSale},
    TranCodeText{TranCodeNumber::kCreditReturn, SC::TranCodes::kReturn},
    TranCodeText{TranCodeNumber::kCreditVoidSale, SC::TranCodes::kVoidSale},
    TranCodeText{TranCodeNumber::kCreditVoidReturn, SC::TranCodes::kVoidReturn},
    TranCodeText{TranCodeNumber::kCreditVoiceAuth, SC::TranCodes::kVoiceAuth},
    TranCodeText{TranCodeNumber::kCreditPreAuth, SC::TranCodes::kPreAuth},
    TranCodeText{TranCodeNumber::kCreditAuthOnly, SC::TranCodes::kAuthOnly},
    TranCodeText{TranCodeNumber::kCreditPreAuthCapture, SC::TranCodes::kPreAuthCapture},
    TranCodeText{TranCodeNumber::kCreditAdjust, SC::TranCodes::kAdjust},
    TranCodeText{TranCodeNumber::kCreditBalance, SC::TranCodes::kBalance},
    TranCodeText{TranCodeNumber::kCreditZeroAuth, SC::TranCodes::kZeroAuth},
    TranCodeText{TranCodeNumber::kDebitSale, SC::TranCodes::kSale},
    TranCodeText{TranCodeNumber::kDebitReturn, SC::TranCodes::kReturn},
    TranCodeText{TranCodeNumber::kBatchSummary, SC::AdminTranCodes::kBatchSummary},
    TranCodeText{TranCodeNumber::kBatchClose, SC::AdminTranCodes::kBatchClose},
    TranCodeText{TranCodeNumber::kFoodstampSale, SC::TranCodes::kSale},
    TranCodeText{TranCodeNumber::kFoodstampReturn, SC::TranCodes::kReturn},
    TranCodeText{TranCodeNumber::kCashSale, SC::TranCodes::kSale},
    TranCodeText{TranCodeNumber::kCashReturn, SC::TranCodes::kReturn},
    TranCodeText{TranCodeNumber::kFoodstampVoucher, SC::TranCodes::kVoucher},
    TranCodeText{TranCodeNumber::kFoodstampVoucherReturn, SC::TranCodes::kVoucherReturn},
    TranCodeText{TranCodeNumber::kEbtBalance, SC::TranCodes::kBalance},
    TranCodeText{TranCodeNumber::kFsaSale, SC::TranCodes::kFSASale},
    TranCodeText{TranCodeNumber::kReverseFsaSale, SC::ReversalTranCodes::kReverseFSASale},
    TranCodeText{TranCodeNumber::kEmvParamDownload, SC::AdminTranCodes::kEMVParamDownload},
    TranCodeText{TranCodeNumber::kEmvSale, SC::EmvTranCodes::kEMVSale},
    TranCodeText{TranCodeNumber::kEmvReturn, SC::EmvTranCodes::kEMVReturn},
    TranCodeText{TranCodeNumber::kEmvVoidSale, SC::EmvTranCodes::kEMVVoidSale},
    TranCodeText{TranCodeNumber::kEmvVoidReturn, SC::EmvTranCodes::kEMVVoidReturn},
    TranCodeText{TranCodeNumber::kEmvVoiceAuth, SC::EmvTranCodes::kEMVVoiceAuth},
    TranCodeText{TranCodeNumber::kEmvZeroAuth, SC::EmvTranCodes::kEMVZeroAuth},
    TranCodeText{TranCodeNumber::kEmvOfflineDeclinedSale, SC::EmvTranCodes::kEMVOfflineDeclinedSale},
    TranCodeText{TranCodeNumber::kEmvChipOverrideSale, SC::EmvTranCodes::kEMVChipOverrideSale},
    TranCodeText{TranCodeNumber::kEmvTimeoutReversal, SC::EmvTranCodes::kEMVTimeoutReversal},
    TranCodeText{TranCodeNumber::kServerVersion, SC::AdminTranCodes::kServerVersion},
    TranCodeText{TranCodeNumber::kGetSorvaneParms, SC::AdminTranCodes::kGetSorvaneParms},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number the first `digits` characters give; -1 when the text is shorter or one of
// them is not a digit.
long Prefix(const std::string& account, std::size_t digits) {
  // Every range tested holds only positive values, so the -1 returned for a short or non-digit
  // prefix never matches any of them.
  if (account.size() < digits) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (!IsDigit(account[i])) return -1;
    value = value * 10 + (account[i] - '0');
  }
  return value;
}

// Both ends of each pair are inclusive; the value matches if any pair holds it.
bool InAnyRange(long value, std::initializer_list<std::pair<long, long>> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [value](const auto& range) { return value >= range.first && value <= range.second; });
}

}  // namespace

std::string TranCodeName(int tran_code_number) {
  const auto* found = std::find_if(
      kTranCodeTexts.begin(), kTranCodeTexts.end(),
      [tran_code_number](const TranCodeText& entry) { return entry.number == tran_code_number; });
  // The first matching row wins; a number absent from the table gets "INVALID" rather than an
  // empty text.
  return found == kTranCodeTexts.end() ? kInvalidTranCodeName : found->text;
}

std::string CardTypeFromAccount(const std::string& account) {
  const std::size_t n = account.size();
  if (n == 0) return SC::CardTypes::kOther;
  switch (account[0]) {
    case '2':
      // The 2-series MasterCard range applies only to 16-character numbers; a 16-character number
      // starting with 2 outside 222100..272099 becomes OTHER.
      if (n == 16 && InAnyRange(Prefix(account, 6), {{222100, 272099}})) return SC::CardTypes::kMasterCard;
      break;
    case '3': {
      const long prefix2 = Prefix(account, 2);
      if (n == 15 && (prefix2 == 34 || prefix2 == 37)) return SC::CardTypes::kAmex;
      // 36 with 14 characters counts as Discover, while 34 or 37 needs 15 characters for AMEX; a
      // 15-character number starting 36 falls through to OTHER.
      if (n == 14 && prefix2 == 36) return SC::CardTypes::kDiscover;
      if (n == 16 && InAnyRange(Prefix(account, 4), {{3000, 3099}, {3528, 3589}, {3800, 3999}})) {
        return SC::CardTypes::kDiscover;
      }
      break;
    }
    case '4':
      // Only the first character and the length are checked here, so any 13-, 16- or 19-character
      // text starting with 4 is VISA.
      if (n == 13 || n == 16 || n == 19) return SC::CardTypes::kVisa;
      break;
    case '5':
      if (n == 16) return SC::CardTypes::kMasterCard;
      break;
    case '6':
      // Lengths 16 through 19 qualify. For example, a 16-character number starting 601150 is DCVR,
      // while one starting 601200 is OTHER.
      if (n >= 16 && n <= 19 &&
          InAnyRange(
              Prefix(account, 6),
              {{601100, 601199}, {640000, 659999}, {622126, 622925}, {624000, 626999}, {628200, 628899}})) {
        return SC::CardTypes::kDiscover;
      }
      break;
    default:
      break;
  }
  return SC::CardTypes::kOther;
}

// Uses the same three ranges as the 6-series Discover test, but with no length check, so a
// six-digit prefix in range is enough.
bool IsExtendedDiscoverBin(const std::string& account) {
  return InAnyRange(Prefix(account, 6), {{622126, 622925}, {624000, 626999}, {628200, 628899}});
}

std::string AmountToDigits(const std::string& amount) {
  // An empty amount becomes "00" rather than an empty digit string.
  if (amount.empty()) return "00";
  std::string digits = amount;
  // Sign and decimal point are dropped without reformatting: "12.50" gives "1250", "-3.00" gives
  // "300", and "5" stays "5" since nothing is padded.
  std::erase_if(digits, [](char c) { return c == '.' || c == '-' || c == '+'; });
  return digits;
}

}  // namespace qel
