/*
 * Checks how CRequest::Parse turns a clear request body of name=value fields into its members, the
 * status code and the transaction code number. Each request is built by ParsedBody as if it had
 * just been decrypted, against merchant settings loaded in SetUp. kCreditSale is a complete credit
 * sale; the cases trim it with Without and extend it with With. A refusal shows as a status other
 * than 1003, with the request mode switched to clear and a transaction code number of 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/transaction/IntakeTestSupport.h"
#include "transaction/Request.h"

namespace qel {
namespace {

using test::JoinFields;
using test::ParsedBody;
using FieldList = std::vector<std::pair<std::string, std::string>>;

const FieldList kCreditSale = {
    {"TStream", "Transaction"}, {"MerchantID", "123"}, {"ClientID", "C1"}, {"TranType", "Credit"},
    {"TranCode", "Sale"},       {"InvoiceNo", "1"},    {"RefNo", "12"},    {"AcctNo", "4111111111111111"},
    {"ExpDate", "1226"},        {"Purchase", "10.00"}};

// Removes every field whose name is in keys, duplicates included; the list is taken by value, so
// kCreditSale itself stays intact.
FieldList Without(FieldList fields, const std::vector<std::string>& keys) {
  std::erase_if(fields, [&keys](const auto& field) {
    return std::find(keys.begin(), keys.end(), field.first) != keys.end();
  });
  return fields;
}

// Appends at the end, so a name already present appears twice, with the added value last.
FieldList With(FieldList fields, const FieldList& extra) {
  fields.insert(fields.end(), extra.begin(), extra.end());
  return fields;
}

class ParseFieldsTest : public ::testing::Test {
 protected:
  // Category "5" and a single merchant id; the MerchantID test reloads with several ids allowed,
  // which holds only for that test because SetUp loads again.
  void SetUp() override { test::LoadMerchantSettings(folder_.Path(), "5", false); }
  test::TempDirectory folder_{"qel-parse-"};
};

TEST_F(ParseFieldsTest, AdminRequestNeedsNoTransactionKeys) {
  // No TranType, InvoiceNo or RefNo, yet an Admin stream parses: ServerVersion maps to code number
  // 900 and the mode stays encrypted.
  const CRequest request = ParsedBody(JoinFields(
      {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}}));
  EXPECT_EQ(request.m_RequestMode, RequestMode::kEncrypted);
  EXPECT_EQ(request.m_StatusCode, 1003);
  EXPECT_EQ(request.m_TranCodeNumber, 900);
  EXPECT_EQ(request.m_TStream, "Admin");
  EXPECT_EQ(request.m_ClientID, "C1");
}

TEST_F(ParseFieldsTest, MissingCommonKeysAreReportedInCheckOrder) {
  // Each case removes keys from the front of the check order, so the first missing key decides:
  // all six gone reports TStream (4019); TStream put back as "Batch" is the wrong value (100221);
  // then MerchantID 4018, ClientID 4201, TranType 100201, InvoiceNo 4022 and RefNo 4023. CheckAuth
  // and PrePaid as TranType are refused like a missing one, and a missing TranCode gives 100219.
  const struct {
    std::vector<std::string> removed;
    FieldList extra;
    int status;
  } cases[] = {
      {{"TStream", "MerchantID", "ClientID", "TranType", "InvoiceNo", "RefNo"}, {}, 4019},
      {{"TStream"}, {{"TStream", "Batch"}}, 100221},
      {{"MerchantID", "ClientID", "TranType", "InvoiceNo", "RefNo"}, {}, 4018},
      {{"ClientID", "TranType", "InvoiceNo", "RefNo"}, {}, 4201},
      {{"TranType", "InvoiceNo", "RefNo"}, {}, 100201},
      {{"InvoiceNo", "RefNo"}, {}, 4022},
      {{"RefNo"}, {}, 4023},
      {{"TranType"}, {{"TranType", "CheckAuth"}}, 100201},
      {{"TranType"}, {{"TranType", "PrePaid"}}, 100201},
      {{"TranCode"}, {}, 100219},
  };
  for (const auto& c : cases) {
    const CRequest request = ParsedBody(JoinFields(With(Without(kCreditSale, c.removed), c.extra)));
    EXPECT_EQ(request.m_StatusCode, c.status) << c.status;
    EXPECT_EQ(request.m_RequestMode, RequestMode::kClear) << c.status;
    EXPECT_EQ(request.m_TranCodeNumber, 0) << c.status;
  }
}

TEST_F(ParseFieldsTest, FieldsSplitAtTheFirstEqualsAndTheLastDuplicateCounts) {
  // A memo of 53 characters holding an '=': only the first '=' splits name from value, so the
  // value keeps "a=b", and the stored memo is cut to its first 40 characters.
  const std::string memo = "a=b" + std::string(50, 'm');
  const CRequest request =
      ParsedBody(JoinFields(With({{"TStream", "Batch"}},
                                 With(kCreditSale, {{"Memo", memo}, {"TStream", "Transaction"}}))) +
                 "\x1C"
                 "no equals sign\x1C\x1C");
  EXPECT_EQ(request.m_TranCodeNumber, 1);
  EXPECT_EQ(request.m_Memo, memo.substr(0, 40));

  // The reverse order, Transaction then Batch, fails with the wrong-TStream status 100221.
  const CRequest last_wrong = ParsedBody(JoinFields(With(kCreditSale, {{"TStream", "Batch"}})));
  EXPECT_EQ(last_wrong.m_StatusCode, 100221);
}

TEST_F(ParseFieldsTest, CommonOptionalKeysSetTheirFieldsAndFlags) {
  CRequest request;
  // Both flags are expected false after Parse, because a parse resets them and this body gives
  // neither a CVV nor track data.
  request.m_CVVGiven = request.m_TrackDataGiven = true;  // cleared by every parse
  request.m_RequestText = JoinFields(With(kCreditSale, {{"Duplicate", "Override"},
                                                        {"AccountSource", "Contactless"},
                                                        {"PartialAuth", "Allow"},
                                                        {"AcqRefData", "a_b__c"},
                                                        {"OriginalDate", "0101"},
                                                        {"OriginalTime", "1200"}}));
  request.m_RequestMode = RequestMode::kEncrypted;
  request.Parse();
  EXPECT_EQ(request.m_TranCodeNumber, 1);
  EXPECT_TRUE(request.m_DuplicateOverride);
  EXPECT_TRUE(request.m_Contactless);
  EXPECT_TRUE(request.m_PartialAuthAllowed);
  EXPECT_FALSE(request.m_CVVGiven);
  EXPECT_FALSE(request.m_TrackDataGiven);
  // Each underscore becomes one space: "a_b__c" gives "a b  c".
  EXPECT_EQ(request.m_AcqRefData, "a b  c");
  EXPECT_EQ(request.m_OriginalDate, "0101");
  EXPECT_EQ(request.m_OriginalTime, "1200");

  // The values compare case-sensitively: lower-case override and allow leave both flags off.
  const CRequest other =
      ParsedBody(JoinFields(With(kCreditSale, {{"Duplicate", "override"}, {"PartialAuth", "allow"}})));
  EXPECT_FALSE(other.m_DuplicateOverride);
  EXPECT_FALSE(other.m_PartialAuthAllowed);
}

TEST_F(ParseFieldsTest, MerchantIdComesFromTheSettingsUnlessSeveralAreUsed) {
  // With a single merchant id, the sent MerchantID, empty or not, is replaced by the id from the
  // settings file.
  for (const char* sent : {"", "999"}) {
    const CRequest request =
        ParsedBody(JoinFields(With(Without(kCreditSale, {"MerchantID"}), {{"MerchantID", sent}})));
    EXPECT_EQ(request.m_TranCodeNumber, 1);
    EXPECT_EQ(request.m_MerchantID, "4455667788");
  }
  // With several ids allowed the sent id is kept, and it must be 1 to 22 characters long: empty or
  // 23 characters give 100220.
  test::LoadMerchantSettings(folder_.Path(), "5", true);
  const struct {
    std::string sent;
    int status;
  } cases[] = {{"", 100220}, {std::string(22, '7'), 1003}, {std::string(23, '7'), 100220}};
  for (const auto& c : cases) {
    const CRequest request =
        ParsedBody(JoinFields(With(Without(kCreditSale, {"MerchantID"}), {{"MerchantID", c.sent}})));
    EXPECT_EQ(request.m_StatusCode, c.status) << c.sent;
    if (c.status == 1003) {
      EXPECT_EQ(request.m_MerchantID, c.sent);
    }
  }
}

TEST_F(ParseFieldsTest, EncryptedCardKeysAreCheckedBeforeDecryption) {
  const struct {
    FieldList extra;
    int status;
  } cases[] = {
      {{{"EncryptedFormat", "UniMag"}, {"EncryptedBlock", "00"}, {"EncryptedKey", "00"}}, 100252},
      {{{"EncryptedFormat", "UniMagIIQel"}, {"EncryptedKey", "00"}}, 100254},
      {{{"EncryptedFormat", "UniMagSecureMagQel"}, {"EncryptedBlock", "00"}}, 100255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParsedBody(JoinFields(With(kCreditSale, c.extra))).m_StatusCode, c.status) << c.status;
  }
}

}  // namespace
}  // namespace qel
