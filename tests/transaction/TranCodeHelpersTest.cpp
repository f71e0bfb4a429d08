/*
 * Table-driven checks of the transaction text helpers: code names, card type from an account
 * number, the Luhn check, the extended BIN ranges and amount digits. Each table row pairs an input
 * with the expected result, and the input is streamed into the failure message so that a failing
 * row names itself. The helpers are called as plain functions with no setup or shared state, so
 * rows can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "transaction/TranCodeHelpers.h"

namespace qel {
namespace {

// Several numbers can share a name (1 and 12 both give "Sale"). Any number outside the table gives
// "INVALID", including 0, negatives and gaps between known codes such as 25 and 159.
TEST(TranCodeHelpersTest, TranCodeNameGivesTheTextOfKnownNumbersOnly) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{1, "Sale"},
               {9, "Adjust"},
               {12, "Sale"},
               {22, "Balance"},
               {150, "ReverseFSASale"},
               {151, "EMVParamDownload"},
               {160, "EMVOfflineDeclinedSale"},
               {901, "GetSorvaneParms"},
               {0, "INVALID"},
               {25, "INVALID"},
               {159, "INVALID"},
               {-1, "INVALID"}};
  for (const auto& c : cases) EXPECT_EQ(TranCodeName(c.number), c.name) << c.number;
}

// Rows sit on both sides of each range edge, and the result depends on length as well as prefix.
// For example, 2221 and 2720 at 16 digits give "M/C", but 2721 gives "OTHER", and so does a
// 15-digit number starting 2221. The same holds for 6011, which needs 16 or 19 digits.
TEST(TranCodeHelpersTest, CardTypeFromAccountFollowsLengthAndPrefixRanges) {
  const struct {
    const char* account;
    const char* type;
  } cases[] = {
      {"", "OTHER"},
      {"2221000000000009", "M/C"},
      {"2720990000000000", "M/C"},
      {"2721000000000000", "OTHER"},
      {"222100000000000", "OTHER"},  // 15 digits
      {"341111111111111", "AMEX"},
      {"371111111111111", "AMEX"},
      {"351111111111111", "OTHER"},
      {"36111111111111", "DCVR"},  // 14 digits
      {"3528000000000000", "DCVR"},
      {"3099000000000000", "DCVR"},
      {"3100000000000000", "OTHER"},
      {"3800000000000000", "DCVR"},
      {"4111111111111", "VISA"},        // 13
      {"4111111111111111", "VISA"},     // 16
      {"4111111111111111111", "VISA"},  // 19
      {"411111111111111", "OTHER"},     // 15
      {"5011111111111111", "M/C"},      // any second digit
      {"501111111111111", "OTHER"},
      {"6011000000000004", "DCVR"},
      {"601100000000000", "OTHER"},     // 15 digits
      {"6011000000000000000", "DCVR"},  // 19
      {"6221260000000000", "DCVR"},
      {"6221250000000000", "OTHER"},
      {"6288990000000000", "DCVR"},
      {"6289000000000000", "OTHER"},
      {"6500000000000000", "DCVR"},
      {"3X11111111111111", "OTHER"},  // a prefix with a letter matches no range
      {"6011A00000000000", "OTHER"},
      {"7111111111111111", "OTHER"},
  };
  for (const auto& c : cases) EXPECT_EQ(CardTypeFromAccount(c.account), c.type) << c.account;
}

// Only a non-empty string made entirely of digits can pass. "0" is valid because its sum is 0, a
// multiple of 10. A blank, a letter or ':' anywhere rejects the whole number.
TEST(TranCodeHelpersTest, LuhnCheckRefusesEmptyAndNonDigitNumbers) {
  const struct {
    const char* account;
    bool valid;
  } cases[] = {
      {"4111111111111111", true},
      {"4111111111111112", false},
      {"79927398713", true},
      {"0", true},
      {"", false},
      {"4111 1111 1111 1111", false},
      {"411111111111111A", false},
      // Letters whose codes would make the digit sum a multiple of 10 still fail.
      {"4111111111111:", false},
      {"A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLuhnValid(c.account), c.valid) << c.account;
}

// Both bounds are inclusive: 622126 and 622925 are in, 622926 is out, 628899 is in and 628900 is
// out. A 6011 number is not extended. Neither is a number too short to hold the six-digit prefix,
// nor one whose prefix contains a letter.
TEST(TranCodeHelpersTest, ExtendedDiscoverBinsAreInclusiveRanges) {
  const struct {
    const char* account;
    bool extended;
  } cases[] = {{"6221260000000000", true}, {"6229250000000000", true},  {"6229260000000000", false},
               {"6240000000000000", true}, {"6269990000000000", true},  {"6282000000000000", true},
               {"6288990000000000", true}, {"6289000000000000", false}, {"6011000000000004", false},
               {"62212", false},           {"62212X0000000000", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsExtendedDiscoverBin(c.account), c.extended) << c.account;
}

// An empty amount yields "00" rather than an empty text. Leading zeros are not trimmed, so "0.00"
// keeps all three digits. A sign of either kind is dropped rather than kept.
TEST(TranCodeHelpersTest, AmountToDigitsDropsPointsAndSigns) {
  EXPECT_EQ(AmountToDigits(""), "00");
  EXPECT_EQ(AmountToDigits("12.34"), "1234");
  EXPECT_EQ(AmountToDigits("-1.00"), "100");
  EXPECT_EQ(AmountToDigits("+5.00"), "500");
  EXPECT_EQ(AmountToDigits("0.00"), "000");
}

}  // namespace
}  // namespace qel
