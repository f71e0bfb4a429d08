/*
 * Drives CRequest's admin, credit, EMV credit, debit and EBT validators over field maps and checks
 * the status code, tran code number and stored fields each one leaves behind. Each test starts
 * from a base field set that passes for its validator. With then applies overrides or removals, so
 * a case differs from a passing request only in the keys it names. Before each test the fixture
 * writes merchant settings into a temporary folder, category "5" by default, and
 * UseMerchantCategory rewrites them mid-test. RunValidator picks the method, and for EMV it chains
 * ReadEmvFields before ValidateEmvCredit.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/transaction/IntakeTestSupport.h"
#include "transaction/Request.h"

namespace qel {
namespace {

using Fields = CRequest::FieldMap;
constexpr char kRemove[] = "\x7F";  // a value that removes the key from the base fields

// Selects both the CRequest method RunValidator calls and the field set BaseFields returns, so
// both switches must list the same enumerators.
enum class Validator { kAdmin, kCredit, kEmv, kDebit, kEbt };

// Returns the validator's verdict, while the request keeps whatever status code and parsed fields
// the validator set. For kEmv, && skips ValidateEmvCredit when ReadEmvFields returns false, so
// such a case ends with the status the read left.
bool RunValidator(CRequest& request, Validator validator, const Fields& fields) {
  switch (validator) {
    case Validator::kAdmin:
      return request.ValidateAdmin(fields);
    case Validator::kCredit:
      return request.ValidateCredit(fields);
    case Validator::kEmv:
      return request.ReadEmvFields(fields) && request.ValidateEmvCredit(fields);
    case Validator::kDebit:
      return request.ValidateDebit(fields);
    case Validator::kEbt:
      return request.ValidateEbt(fields);
  }
  // Reached only for a value outside the enumerators, which then counts as a failure.
  return false;
}

// Gives the smallest field set each validator accepts. The first row for each validator in
// DecisiveChecksOfEveryValidator passes it unchanged and expects status 1000 with a nonzero tran
// code number.
Fields BaseFields(Validator validator) {
  switch (validator) {
    case Validator::kAdmin:
      // A batch close with batch number 7 and item count 3, which BatchCloseKeepsItsTotals expects
      // back in m_BatchTotals.
      return {{"TranCode", "BatchClose"}, {"BatchNo", "7"}, {"BatchItemCount", "3"}};
    case Validator::kCredit:
      // Credit is keyed here: AcctNo and ExpDate with no Track2. The request builds its own track
      // from them, so ExpDate "1226" shows up as "2612" after the account and a 0x1C byte, and
      // m_TrackDataGiven stays false.
      return {{"TranCode", "Sale"}, {"AcctNo", "4111111111111111"},
              {"ExpDate", "1226"},  {"Purchase", "10.00"},
              {"RefNo", "12"},      {"InvoiceNo", "1"}};
    case Validator::kEmv:
      // A keyed sale that also carries EMVEntrySource, which the EMV path requires; removing it
      // gives 100245.
      return {{"TranCode", "EMVSale"}, {"EMVEntrySource", "ChipRead"}, {"AcctNo", "4111111111111111"},
              {"ExpDate", "1226"},     {"Purchase", "10.00"},          {"RefNo", "12"},
              {"InvoiceNo", "1"}};
    case Validator::kDebit:
      // Debit is swiped: the account is the part of Track2 before '='. PINBlock and DervdKey are
      // both needed (missing PIN gives 100213, a 15-character key gives 100214). The 20-character
      // key is stored as its last 16 characters.
      return {{"TranCode", "Sale"},
              {"Track2", "4111111111111111=2612101"},
              {"Purchase", "10.00"},
              {"PINBlock", "0123456789ABCDEF"},
              {"DervdKey", "FFFF9876543210E00001"}};
    case Validator::kEbt:
      // A foodstamp sale. CardType is checked apart from TranCode, and this Track2 has only four
      // characters after '=', so no expiry is taken from it.
      return {{"TranCode", "Sale"},  {"CardType", "Foodstamp"},        {"Track2", "6010561234567890=2612"},
              {"Purchase", "10.00"}, {"PINBlock", "0123456789ABCDEF"}, {"DervdKey", "FFFF9876543210E00001"}};
  }
  return {};
}

using Changes = std::vector<std::pair<std::string, std::string>>;

// Takes the base map by value, so the caller's map is never changed, and returns the edited copy.
// Changes apply in order: a kRemove value erases the key (nothing happens if it is absent), and
// any other value inserts or overwrites. A later change to the same key wins.
Fields With(Fields fields, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (value == kRemove) {
      fields.erase(key);
    } else {
      fields[key] = value;
    }
  }
  return fields;
}

// Gives each test its own settings folder and a helper that runs one validator on the base fields
// plus changes.
class ValidateTest : public ::testing::Test {
 protected:
  // Every test starts under merchant category "5"; the restaurant test shows the validators'
  // results depend on this setting.
  void SetUp() override { UseMerchantCategory("5"); }
  void UseMerchantCategory(const std::string& category) {
    // Writes the settings into this fixture's folder; every call here passes false as the third
    // argument.
    test::LoadMerchantSettings(folder_.Path(), category, false);
  }
  // Builds a fresh request per call and drops the validator's bool, so tests look only at the
  // request's fields and status. A failed validation still returns the partly filled request.
  CRequest Validate(Validator validator, const Changes& changes) {
    CRequest request;
    RunValidator(request, validator, With(BaseFields(validator), changes));
    return request;
  }

  // Holds the settings for the whole test; its name starts with "qel-validate-".
  test::TempDirectory folder_{"qel-validate-"};
};

struct Case {
  const char* name;
  Validator validator;
  Changes changes;
  // Rows pair this with number: passing rows expect 1000 and a nonzero number, failing rows a
  // specific code and 0.
  int status;  // the request's status code afterwards; 1000 (untouched) when it passes
  int number;  // the tran code number; 0 when it fails
};

// Each row changes one or two keys of a passing base and pins which check decides the outcome.
// Several rows show which checks share a code: a Track2 without '=' gives 100204 like a missing
// account. For Visa numbers a bad check digit or a letter gives 4017, while the 601100... number
// skips that test. Balance takes any Purchase text but still needs the key, and ZeroAuth needs
// none.
TEST_F(ValidateTest, DecisiveChecksOfEveryValidator) {
  // 38 characters: 16 digits, '=' and 21 ones. Each card validator refuses this length with
  // 100212.
  const std::string track38 = "4111111111111111=" + std::string(21, '1');
  const Case cases[] = {
      // Credit.
      {"credit sale passes", Validator::kCredit, {}, 1000, 1},
      {"tran code missing", Validator::kCredit, {{"TranCode", kRemove}}, 100219, 0},
      {"tran code of another kind", Validator::kCredit, {{"TranCode", "EMVSale"}}, 100219, 0},
      {"track2 of 38", Validator::kCredit, {{"Track2", track38}}, 100212, 0},
      {"track2 without '='", Validator::kCredit, {{"Track2", "4111111111111111"}}, 100204, 0},
      {"no account", Validator::kCredit, {{"AcctNo", kRemove}}, 100204, 0},
      {"expiry of 3", Validator::kCredit, {{"ExpDate", "126"}}, 100205, 0},
      {"expiry missing", Validator::kCredit, {{"ExpDate", kRemove}}, 100205, 0},
      {"FSA amounts in order", Validator::kCredit, {{"FSAClinical", "x"}, {"FSAVision", "1.0"}}, 100249, 0},
      {"account of 7", Validator::kCredit, {{"AcctNo", " 4111111 "}}, 100204, 0},
      {"tax invalid", Validator::kCredit, {{"Tax", "1.5"}}, 100230, 0},
      {"signed cash back", Validator::kCredit, {{"CashBack", "-5.00"}}, 100209, 0},
      {"signed purchase", Validator::kCredit, {{"Purchase", "-5.00"}}, 100211, 0},
      {"sign inside purchase", Validator::kCredit, {{"Purchase", "1-2.00"}}, 100211, 0},
      {"purchase missing", Validator::kCredit, {{"Purchase", kRemove}}, 100211, 0},
      {"gratuity invalid", Validator::kCredit, {{"Gratuity", "1.5"}}, 100210, 0},
      {"nothing to authorise", Validator::kCredit, {{"Purchase", "0.00"}}, 100208, 0},
      {"preauth without authorize", Validator::kCredit, {{"TranCode", "PreAuth"}}, 100208, 0},
      {"preauth signed authorize",
       Validator::kCredit,
       {{"TranCode", "PreAuth"}, {"Authorize", "-9.00"}},
       100208,
       0},
      {"authonly zero authorize",
       Validator::kCredit,
       {{"TranCode", "AuthOnly"}, {"Authorize", "0.00"}},
       100208,
       0},
      {"authonly passes", Validator::kCredit, {{"TranCode", "AuthOnly"}, {"Authorize", "9.00"}}, 1000, 7},
      {"check digit", Validator::kCredit, {{"AcctNo", "4111111111111112"}}, 4017, 0},
      {"letter in a visa number", Validator::kCredit, {{"AcctNo", "411111111111111A"}}, 4017, 0},
      {"other card skips the check digit", Validator::kCredit, {{"AcctNo", "601100000000001"}}, 1000, 1},
      {"void without auth code", Validator::kCredit, {{"TranCode", "VoidSale"}}, 100206, 0},
      {"void with ref no 0",
       Validator::kCredit,
       {{"TranCode", "VoidSale"}, {"AuthCode", "A1"}, {"RefNo", "0"}},
       100207,
       0},
      {"void with ref no A12",
       Validator::kCredit,
       {{"TranCode", "VoidReturn"}, {"AuthCode", "A1"}, {"RefNo", "A12"}},
       100207,
       0},
      {"void with ref no 12", Validator::kCredit, {{"TranCode", "VoidSale"}, {"AuthCode", "A1"}}, 1000, 3},
      {"reverse FSA needs auth code", Validator::kCredit, {{"TranCode", "ReverseFSASale"}}, 100206, 0},
      {"balance with any purchase",
       Validator::kCredit,
       {{"TranCode", "Balance"}, {"Purchase", "xyz"}},
       1000,
       10},
      {"balance without purchase",
       Validator::kCredit,
       {{"TranCode", "Balance"}, {"Purchase", kRemove}},
       100211,
       0},
      {"zero auth without purchase",
       Validator::kCredit,
       {{"TranCode", "ZeroAuth"}, {"Purchase", kRemove}},
       1000,
       11},
      {"capture needs auth code", Validator::kCredit, {{"TranCode", "PreAuthCapture"}}, 100206, 0},
      // EMVCredit.
      {"emv sale passes", Validator::kEmv, {}, 1000, 153},
      {"emv entry source missing", Validator::kEmv, {{"EMVEntrySource", kRemove}}, 100245, 0},
      {"emv credit code", Validator::kEmv, {{"TranCode", "Sale"}}, 100219, 0},
      {"emv other card", Validator::kEmv, {{"AcctNo", "601100000000001"}}, 4040, 0},
      {"emv check digit", Validator::kEmv, {{"AcctNo", "4111111111111112"}}, 4017, 0},
      {"emv offline decline skips card tests",
       Validator::kEmv,
       {{"TranCode", "EMVOfflineDeclinedSale"}, {"AcctNo", "4111111111111112"}},
       1000,
       160},
      {"emv reversal of offline approved",
       Validator::kEmv,
       {{"TranCode", "EMVTimeoutReversal"}, {"OriginalTranCode", "EMVOfflineApprovedSale"}},
       1000,
       162},
      {"emv reversal of zero auth",
       Validator::kEmv,
       {{"TranCode", "EMVTimeoutReversal"}, {"OriginalTranCode", "EMVZeroAuth"}},
       100246,
       0},
      {"emv reversal without original", Validator::kEmv, {{"TranCode", "EMVTimeoutReversal"}}, 100246, 0},
      {"emv pin block of 15", Validator::kEmv, {{"PINBlock", "0123456789ABCDE"}}, 100213, 0},
      {"emv pin block without key", Validator::kEmv, {{"PINBlock", "0123456789ABCDEF"}}, 100214, 0},
      {"emv key of 21",
       Validator::kEmv,
       {{"PINBlock", "0123456789ABCDEF"}, {"DervdKey", std::string(21, '1')}},
       100214,
       0},
      {"emv zero auth with any purchase",
       Validator::kEmv,
       {{"TranCode", "EMVZeroAuth"}, {"Purchase", "x"}},
       1000,
       158},
      {"emv zero auth without purchase",
       Validator::kEmv,
       {{"TranCode", "EMVZeroAuth"}, {"Purchase", kRemove}},
       100211,
       0},
      {"emv signed purchase", Validator::kEmv, {{"Purchase", "-1.00"}}, 100211, 0},
      {"emv track2 of 38", Validator::kEmv, {{"Track2", track38}}, 100212, 0},
      {"emv track2 without '='", Validator::kEmv, {{"Track2", "4111111111111111"}}, 100204, 0},
      // Debit.
      {"debit sale passes", Validator::kDebit, {}, 1000, 12},
      {"debit return passes", Validator::kDebit, {{"TranCode", "Return"}}, 1000, 13},
      {"debit balance", Validator::kDebit, {{"TranCode", "Balance"}}, 100219, 0},
      {"debit track2 missing",
       Validator::kDebit,
       {{"Track2", kRemove}, {"AcctNo", "4111111111111111"}},
       100212,
       0},
      {"debit track2 of 7", Validator::kDebit, {{"Track2", "4111=26"}}, 100212, 0},
      {"debit track2 of 38", Validator::kDebit, {{"Track2", track38}}, 100212, 0},
      {"debit signed cash back", Validator::kDebit, {{"CashBack", "-1.00"}}, 100209, 0},
      {"debit pin block missing", Validator::kDebit, {{"PINBlock", kRemove}}, 100213, 0},
      {"debit key of 15", Validator::kDebit, {{"DervdKey", std::string(15, '1')}}, 100214, 0},
      // EBT.
      {"foodstamp sale passes", Validator::kEbt, {}, 1000, 16},
      {"ebt tran code missing", Validator::kEbt, {{"TranCode", kRemove}, {"CardType", kRemove}}, 100219, 0},
      {"ebt card type missing", Validator::kEbt, {{"CardType", kRemove}}, 100228, 0},
      {"ebt card type credit", Validator::kEbt, {{"CardType", "Credit"}}, 100228, 0},
      {"cash voucher", Validator::kEbt, {{"CardType", "Cash"}, {"TranCode", "Voucher"}}, 100219, 0},
      {"foodstamp sale with cash back", Validator::kEbt, {{"CashBack", "1.00"}}, 100209, 0},
      {"cash sale with cash back", Validator::kEbt, {{"CardType", "Cash"}, {"CashBack", "1.00"}}, 1000, 18},
      {"cash sale with signed cash back",
       Validator::kEbt,
       {{"CardType", "Cash"}, {"CashBack", "-1.00"}},
       100209,
       0},
      {"voucher without pin",
       Validator::kEbt,
       {{"TranCode", "Voucher"}, {"PINBlock", kRemove}, {"AuthCode", "A1"}, {"VoucherNo", "V1"}},
       1000,
       20},
      {"voucher without voucher no",
       Validator::kEbt,
       {{"TranCode", "VoucherReturn"}, {"AuthCode", "A1"}},
       100229,
       0},
      {"voucher without auth code",
       Validator::kEbt,
       {{"TranCode", "Voucher"}, {"VoucherNo", "V1"}},
       100206,
       0},
      {"balance without purchase",
       Validator::kEbt,
       {{"TranCode", "Balance"}, {"Purchase", kRemove}},
       1000,
       22},
      {"balance without pin", Validator::kEbt, {{"TranCode", "Balance"}, {"PINBlock", kRemove}}, 100213, 0},
      {"ebt keyed without expiry",
       Validator::kEbt,
       {{"Track2", kRemove}, {"AcctNo", "6010561234567890"}},
       1000,
       16},
      {"ebt keyed expiry of 2",
       Validator::kEbt,
       {{"Track2", kRemove}, {"AcctNo", "6010561234567890"}, {"ExpDate", "12"}},
       100205,
       0},
      {"ebt account of 7", Validator::kEbt, {{"Track2", kRemove}, {"AcctNo", "6010561"}}, 100204, 0},
      {"ebt no card", Validator::kEbt, {{"Track2", kRemove}}, 100204, 0},
      {"ebt track2 of 38", Validator::kEbt, {{"Track2", track38}}, 100212, 0},
      {"ebt signed purchase", Validator::kEbt, {{"Purchase", "-1.00"}}, 100211, 0},
      // Admin.
      {"batch close passes", Validator::kAdmin, {}, 1000, 15},
      {"server version", Validator::kAdmin, {{"TranCode", "ServerVersion"}, {"BatchNo", kRemove}}, 1000, 900},
      {"param download", Validator::kAdmin, {{"TranCode", "EMVParamDownload"}}, 1000, 151},
      {"admin unknown", Validator::kAdmin, {{"TranCode", "Sale"}}, 100219, 0},
      {"batch no missing", Validator::kAdmin, {{"BatchNo", kRemove}}, 100222, 0},
      {"batch no empty", Validator::kAdmin, {{"BatchNo", ""}}, 100222, 0},
      {"batch item count missing", Validator::kAdmin, {{"BatchItemCount", kRemove}}, 100223, 0},
  };
  // Each row builds a fresh request. Passing is expected exactly when number is nonzero, so the
  // bool, the status and the tran code number are checked together. The row name is streamed so a
  // failure names its row.
  for (const Case& c : cases) {
    CRequest request;
    const bool passed = RunValidator(request, c.validator, With(BaseFields(c.validator), c.changes));
    EXPECT_EQ(passed, c.number != 0) << c.name;
    EXPECT_EQ(request.m_StatusCode, c.status) << c.name;
    EXPECT_EQ(request.m_TranCodeNumber, c.number) << c.name;
  }
}

TEST_F(ValidateTest, RestaurantRuleDecidesPreAuthAndTheSaleAmount) {
  const CRequest sum =
      Validate(Validator::kCredit, {{"CashBack", "5.00"}, {"Gratuity", "1.50"}, {"Authorize", "20.00"}});
  EXPECT_EQ(sum.m_Authorize, "1650");
  EXPECT_EQ(sum.m_RequestedAuthorize, "2000");

  // Rewrites the settings for the rest of this test, so every later Validate call sees category
  // "0".
  UseMerchantCategory("0");
  const CRequest own =
      Validate(Validator::kCredit, {{"CashBack", "5.00"}, {"Gratuity", "1.50"}, {"Authorize", "20.00"}});
  EXPECT_EQ(own.m_Authorize, "2000");
  const CRequest signed_own =
      Validate(Validator::kCredit, {{"CashBack", "5.00"}, {"Gratuity", "1.50"}, {"Authorize", "-20.00"}});
  EXPECT_EQ(signed_own.m_Authorize, "1650");
  EXPECT_TRUE(signed_own.m_RequestedAuthorize.empty());
  // Refused before any card field is read.
  const CRequest pre_auth = Validate(Validator::kCredit, {{"TranCode", "PreAuth"}, {"AcctNo", kRemove}});
  EXPECT_EQ(pre_auth.m_StatusCode, 4021);
  // Adjust is refused with the same 4021 as PreAuth under this category.
  EXPECT_EQ(Validate(Validator::kCredit, {{"TranCode", "Adjust"}}).m_StatusCode, 4021);
  // An EMV sale never takes the client's own amount.
  EXPECT_EQ(Validate(Validator::kEmv, {{"Authorize", "20.00"}}).m_Authorize, "1000");
}

// PreAuth keeps the client's Authorize ("7.00" becomes "700") instead of adding the 1.00 cash back
// to the purchase. Balance and ZeroAuth store "0" for purchase, gratuity and authorize and clear
// cash back. The debit sale sums 10.00 + 2.00 + 20.00 into "3200", and the EBT cash sale sums
// 10.00 + 5.00 into "1500".
TEST_F(ValidateTest, AmountsBecomeDigitsAndSpecialCodesZeroThem) {
  const CRequest pre_auth =
      Validate(Validator::kCredit, {{"TranCode", "PreAuth"}, {"Authorize", "7.00"}, {"CashBack", "1.00"}});
  EXPECT_EQ(pre_auth.m_Authorize, "700");  // not recomputed
  EXPECT_EQ(pre_auth.m_Purchase, "1000");

  for (const char* tran_code : {"Balance", "ZeroAuth"}) {
    const CRequest zero =
        Validate(Validator::kCredit, {{"TranCode", tran_code}, {"CashBack", "1.00"}, {"Gratuity", "1.00"}});
    // Comparing with true only checks that validation passed with some tran code number.
    EXPECT_EQ(zero.m_TranCodeNumber != 0, true) << tran_code;
    EXPECT_EQ(zero.m_Purchase, "0") << tran_code;
    EXPECT_EQ(zero.m_Gratuity, "0") << tran_code;
    EXPECT_EQ(zero.m_Authorize, "0") << tran_code;
    EXPECT_TRUE(zero.m_CashBack.empty()) << tran_code;
  }
  const CRequest debit = Validate(Validator::kDebit, {{"Gratuity", "2.00"}, {"CashBack", "20.00"}});
  EXPECT_EQ(debit.m_Authorize, "3200");
  const CRequest cash = Validate(Validator::kEbt, {{"CardType", "Cash"}, {"CashBack", "5.00"}});
  EXPECT_EQ(cash.m_Authorize, "1500");
}

// Shows how each validator stores card data. Credit: keyed track form, track taken from a swipe,
// expiry only with more than four characters after '=', and truncated detail fields. Debit:
// selection codes. EBT: keyed, bare-track and swiped forms. EMV: a reversal's original tran code
// and an offline decline.
TEST_F(ValidateTest, CardDataIsStoredInTheHostForms) {
  const CRequest keyed = Validate(Validator::kCredit, {});
  EXPECT_EQ(keyed.m_ExpDate, "1226");
  EXPECT_EQ(keyed.m_Track2,
            "4111111111111111\x1C"
            "2612");
  EXPECT_EQ(keyed.m_CardType, "VISA");
  EXPECT_EQ(keyed.m_TranCodeName, "Sale");
  EXPECT_FALSE(keyed.m_TrackDataGiven);

  // A swipe supplies both the account and the expiry. "2612" after '=' becomes ExpDate "1226",
  // while the track itself is stored as given.
  const CRequest swiped =
      Validate(Validator::kCredit,
               {{"AcctNo", kRemove}, {"ExpDate", kRemove}, {"Track2", "5500000000000004=2612101123"}});
  EXPECT_EQ(swiped.m_AcctNo, "5500000000000004");
  EXPECT_EQ(swiped.m_ExpDate, "1226");
  EXPECT_EQ(swiped.m_Track2, "5500000000000004=2612101123");
  EXPECT_EQ(swiped.m_CardType, "M/C");
  EXPECT_TRUE(swiped.m_TrackDataGiven);
  // Exactly four characters after the '=' are no expiry.
  const CRequest short_track = Validate(
      Validator::kCredit, {{"AcctNo", kRemove}, {"ExpDate", kRemove}, {"Track2", "4111111111111111=2612"}});
  EXPECT_EQ(short_track.m_TranCodeNumber, 1);
  EXPECT_TRUE(short_track.m_ExpDate.empty());
  EXPECT_EQ(Validate(Validator::kCredit, {{"Address", "1 Main St"}}).m_Address, "");  // only read with Zip

  // Fields longer than the stored width are cut. Zip 12 → first 9, Address 25 → 20, RefNo 20 → 16.
  // CustomerCode keeps its trailing 16 of 26 characters. CVVData and either Zip or CustomerCode
  // raise their flags.
  const CRequest details =
      Validate(Validator::kCredit, {{"Zip", "123456789012"},
                                    {"Address", std::string(25, 'a')},
                                    {"CustomerCode", std::string(10, 'x') + "0123456789ABCDEF"},
                                    {"RefNo", std::string(20, '9')},
                                    {"CVVData", "123"}});
  EXPECT_EQ(details.m_Zip, "123456789");
  EXPECT_TRUE(details.m_AddressGiven);
  EXPECT_EQ(details.m_Address, std::string(20, 'a'));
  EXPECT_EQ(details.m_CustomerCode, "0123456789ABCDEF");
  EXPECT_TRUE(details.m_TaxDataGiven);
  EXPECT_EQ(details.m_RefNo, std::string(16, '9'));
  EXPECT_TRUE(details.m_CVVGiven);

  // Selection text maps to a code: Chequing "00", Savings "10", Checking "20". Debit stores no
  // expiry even though its Track2 has "2612101" after '='.
  const CRequest debit = Validate(Validator::kDebit, {{"Selection", "Chequing"}});
  EXPECT_EQ(debit.m_SelectionCode, "00");
  EXPECT_EQ(debit.m_AcctNo, "4111111111111111");
  EXPECT_EQ(debit.m_CardType, "DEBIT");
  EXPECT_EQ(debit.m_DervdKey, "9876543210E00001");
  EXPECT_TRUE(debit.m_ExpDate.empty());
  EXPECT_EQ(Validate(Validator::kDebit, {{"Selection", "Savings"}}).m_SelectionCode, "10");
  EXPECT_EQ(Validate(Validator::kDebit, {{"Selection", "Checking"}}).m_SelectionCode, "20");

  // A keyed EBT card with ExpDate gets the same built track form as keyed credit. CardType "Cash"
  // is kept as text and gives selection "96".
  const CRequest ebt = Validate(
      Validator::kEbt,
      {{"Track2", kRemove}, {"AcctNo", "6010561234567890"}, {"ExpDate", "1226"}, {"CardType", "Cash"}});
  EXPECT_EQ(ebt.m_Track2,
            "6010561234567890\x1C"
            "2612");
  EXPECT_EQ(ebt.m_ExpDate, "1226");
  EXPECT_EQ(ebt.m_CardType, "Cash");
  EXPECT_EQ(ebt.m_SelectionCode, "96");
  // A Track2 without '=' gives the whole value as the account and no expiry. The base CardType
  // Foodstamp gives selection "98".
  const CRequest ebt_track = Validate(Validator::kEbt, {{"Track2", "6010561234567890"}});
  EXPECT_EQ(ebt_track.m_AcctNo, "6010561234567890");
  EXPECT_EQ(ebt_track.m_SelectionCode, "98");
  EXPECT_TRUE(ebt_track.m_ExpDate.empty());
  // Five characters after '=' are enough: "26121" yields ExpDate "1226".
  const CRequest ebt_swiped = Validate(Validator::kEbt, {{"Track2", "6010561234567890=26121"}});
  EXPECT_EQ(ebt_swiped.m_AcctNo, "6010561234567890");
  EXPECT_EQ(ebt_swiped.m_ExpDate, "1226");
  EXPECT_TRUE(Validate(Validator::kEbt, {}).m_ExpDate.empty());  // "=2612": four characters only

  // The original tran code name is stored as its number, 159, while m_TranCodeName keeps the
  // reversal's own name.
  const CRequest reversal = Validate(
      Validator::kEmv, {{"TranCode", "EMVTimeoutReversal"}, {"OriginalTranCode", "EMVOfflineApprovedSale"}});
  EXPECT_EQ(reversal.m_OriginalTranCode, 159);
  EXPECT_EQ(reversal.m_TranCodeName, "EMVTimeoutReversal");
  // An offline decline skips the card tests, so no card type is set.
  const CRequest declined = Validate(Validator::kEmv, {{"TranCode", "EMVOfflineDeclinedSale"}});
  EXPECT_TRUE(declined.m_CardType.empty());
}

// EMV stores EMVData, EMVAppID and PINBlock as given, and keeps the last 16 characters of the
// 20-character DervdKey. Amounts such as Tax become digits: "1.00" → "100".
TEST_F(ValidateTest, EmvFieldsAndTaxData) {
  const CRequest emv = Validate(Validator::kEmv, {{"EMVData", "9F02=000000001000"},
                                                  {"EMVAppID", "A0000000031010"},
                                                  {"PINBlock", "0123456789ABCDEF"},
                                                  {"DervdKey", "FFFF9876543210E00001"}});
  EXPECT_EQ(emv.m_TranCodeNumber, 153);
  EXPECT_EQ(emv.m_EMVEntrySource, "ChipRead");
  EXPECT_EQ(emv.m_EMVData, "9F02=000000001000");
  EXPECT_EQ(emv.m_EMVAppID, "A0000000031010");
  EXPECT_EQ(emv.m_PINBlock, "0123456789ABCDEF");
  EXPECT_EQ(emv.m_DervdKey, "9876543210E00001");
  EXPECT_EQ(emv.m_CardType, "VISA");

  // EMV: CustomerCode is read only with a Tax, and only it sets the tax data flag.
  const CRequest tax_only = Validate(Validator::kEmv, {{"Tax", "1.00"}});
  EXPECT_EQ(tax_only.m_Tax, "100");
  EXPECT_FALSE(tax_only.m_TaxDataGiven);
  const CRequest code_only = Validate(Validator::kEmv, {{"CustomerCode", "C1"}});
  EXPECT_TRUE(code_only.m_CustomerCode.empty());
  EXPECT_FALSE(code_only.m_TaxDataGiven);
  const CRequest both = Validate(Validator::kEmv, {{"Tax", "1.00"}, {"CustomerCode", "C1"}});
  EXPECT_EQ(both.m_CustomerCode, "C1");
  EXPECT_TRUE(both.m_TaxDataGiven);
  // Credit: either one sets it.
  EXPECT_TRUE(Validate(Validator::kCredit, {{"Tax", "1.00"}}).m_TaxDataGiven);
  EXPECT_TRUE(Validate(Validator::kCredit, {{"CustomerCode", "C1"}}).m_TaxDataGiven);
}

// Batch close copies its counts as text and turns its amounts into digits: "12.34" → "1234",
// "1.00" → "100".
TEST_F(ValidateTest, BatchCloseKeepsItsTotals) {
  const CRequest batch = Validate(
      Validator::kAdmin,
      {{"CreditPurchaseCount", "4"}, {"CreditPurchaseAmount", "12.34"}, {"DebitReturnAmount", "1.00"}});
  EXPECT_EQ(batch.m_BatchTotals.m_BatchNo, "7");
  EXPECT_EQ(batch.m_BatchTotals.m_BatchItemCount, "3");
  EXPECT_EQ(batch.m_BatchTotals.m_CreditPurchaseCount, "4");
  EXPECT_EQ(batch.m_BatchTotals.m_CreditPurchaseAmount, "1234");
  EXPECT_EQ(batch.m_BatchTotals.m_DebitReturnAmount, "100");
  EXPECT_EQ(batch.m_TranCodeName, "BatchClose");
}

}  // namespace
}  // namespace qel
