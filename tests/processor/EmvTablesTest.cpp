/*
 * Tests the built-in EMV tables. The CA key table's order, lengths, exponents, expiry dates and
 * SHA-1 check values are checked, the check values recomputed here with OpenSSL. Loading the
 * download fills a request's parameter set with the ten keys and one AID record per scheme, in a
 * fixed order. A separate call fills a single record from a RID, and the EMV CVM parameter selects
 * the terminal capabilities.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ParamIndex.h"
#include "processor/EmvTables.h"
#include "tests/processor/ProcessorTestParams.h"

namespace qel::test {
namespace {

// Reads two hex digits at a time. A trailing odd digit is ignored.
std::vector<unsigned char> HexBytes(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Uppercase hex of the SHA-1 digest. The three-byte buffer holds two digits and the terminating
// NUL.
std::string Sha1Hex(const std::vector<unsigned char>& data) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(data.data(), data.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}

TEST(EmvCaKeyTableTest, EveryCheckValueIsTheSha1OfItsKeyAndLengthsMatchTheTable) {
  struct Expected {
    const char* rid;
    const char* index;
    std::size_t modulus_bytes;
  };
  // Two keys per scheme in table order. Sizes are in bytes, so the hex modulus is twice as long:
  // 176 bytes are 352 hex digits.
  const Expected expected[] = {
      {"A000000003", "08", 176}, {"A000000003", "09", 248}, {"A000000004", "05", 176},
      {"A000000004", "06", 248}, {"A000000025", "0F", 176}, {"A000000025", "10", 248},
      {"A000000152", "04", 176}, {"A000000152", "05", 248}, {"A000000065", "12", 176},
      {"A000000065", "14", 248},
  };
  const auto& keys = EmvCaKeyTable();
  ASSERT_EQ(keys.size(), std::size(expected));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const CEmvCaKey& key = keys[i];
    EXPECT_EQ(key.m_RID, expected[i].rid) << i;
    EXPECT_EQ(key.m_KeyIndex, expected[i].index) << i;
    EXPECT_EQ(key.m_Modulus.size(), expected[i].modulus_bytes * 2) << key.m_RID << " " << key.m_KeyIndex;
    EXPECT_EQ(key.m_Modulus.find_first_not_of("0123456789ABCDEF"), std::string::npos) << i;
    EXPECT_EQ(key.m_Exponent, "03");
    EXPECT_EQ(key.m_ExpiryDate, "311224");
    // The check value is the SHA-1 of the RID, index, modulus and exponent bytes taken end to end.
    const std::vector<unsigned char> data =
        HexBytes(key.m_RID + key.m_KeyIndex + key.m_Modulus + key.m_Exponent);
    EXPECT_EQ(key.m_CheckValue, Sha1Hex(data)) << key.m_RID << " " << key.m_KeyIndex;
  }
}

TEST(EmvTablesTest, DownloadLoadsTenKeysAndFiveSchemeRecordsInOrder) {
  CRequest request;
  // Stale entries are present, and the download runs twice. The result still holds exactly ten
  // keys and five records, so loading replaces the lists rather than appending to them.
  request.m_Reply.m_EmvParameters.m_CaKeys.push_back(CEmvCaKey{"OLD", "", "", "", "", ""});
  request.m_Reply.m_EmvParameters.m_AidRecords.push_back(CEmvAidRecord{});
  for (int round = 0; round < 2; ++round) EXPECT_TRUE(LoadEmvParameters(request, MakeParams({})));

  const CEmvParameterSet& set = request.m_Reply.m_EmvParameters;
  std::vector<std::string> keys;
  for (const CEmvCaKey& key : set.m_CaKeys) keys.push_back(key.m_RID + "/" + key.m_KeyIndex);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "A000000003/08", "A000000003/09", "A000000004/05", "A000000004/06", "A000000025/0F",
                      "A000000025/10", "A000000152/04", "A000000152/05", "A000000065/12", "A000000065/14"}));
  std::vector<std::string> rids;
  for (const CEmvAidRecord& record : set.m_AidRecords) {
    rids.push_back(record.m_RID);
    EXPECT_EQ(record.m_TerminalCapabilities, "E0F8C8");
    EXPECT_EQ(record.m_CtlsTerminalCapabilities, "E0B8C8");
    // Only the VISA record has NotUsed as its default TDOL.
    EXPECT_EQ(record.m_DefaultTDOL == "NotUsed", record.m_RID == EmvRids::kVisa) << record.m_RID;
    // Discover and JCB alone have all contactless TACs set to zeros.
    const bool zero_ctls = record.m_RID == EmvRids::kDiscover || record.m_RID == EmvRids::kJcb;
    EXPECT_EQ(record.m_CtlsTACDefault == "0000000000" && record.m_CtlsTACDenial == "0000000000" &&
                  record.m_CtlsTACOnline == "0000000000",
              zero_ctls)
        << record.m_RID;
  }
  EXPECT_EQ(rids,
            (std::vector<std::string>{"A000000003", "A000000004", "A000000025", "A000000152", "A000000065"}));
}

TEST(EmvTablesTest, EachSchemeCarriesItsOwnSettingsAndTheSharedOnes) {
  const std::string tdol = "9F02065F2A029A039C0195059F3704";
  const std::string zeros = "0000000000";
  // Values follow the aggregate field order of CEmvAidRecord, 24 per record. Each scheme's
  // comment-free layout pairs two fields per line.
  const std::vector<CEmvAidRecord> expected = {
      {"A000000003", "A0000000031010.2.008C.0096.VISA,A0000000032010.2.008C.0096.VISA ELECTRON",
       "0",          "0",
       "20",         "60",
       "Y",          "DC4000A800",
       "0010000000", "DC4004F800",
       "9F3704",     "NotUsed",
       "E0F8C8",     "F000F0A001",
       "Merchant",   "A0000000031010.6.192,A0000000032010.6.192",
       "000",        "99999998",
       "99999998",   "DC4000A800",
       "0010000000", "DC4004F800",
       "E0B8C8",     "F000F0A001"},
      {"A000000004", "A0000000041010.2.0002.0002.MASTERCARD",
       "0",          "0",
       "20",         "60",
       "Y",          "FC50B8A000",
       zeros,        "FC50B8F800",
       "9F3704",     tdol,
       "E0F8C8",     "F000F0A001",
       "Merchant",   "A0000000041010.1.193",
       "000",        "99999998",
       "99999998",   "FC50808800",
       zeros,        "FC50808800",
       "E0B8C8",     "F000F0A001"},
      {"A000000025", "A00000002501.2.0001.0001.AMEX",
       "0",          "0",
       "20",         "60",
       "Y",          "C800000000",
       zeros,        "C800000000",
       "9F3704",     tdol,
       "E0F8C8",     "F000F0A001",
       "Merchant",   "A00000002501.2.194",
       "000",        "99999998",
       "99999998",   "DC50840000",
       zeros,        "C400000000",
       "E0B8C8",     "F000F0A001"},
      {"A000000152", "A0000001523010.2.0001.0001.DISCOVER",
       "0",          "0",
       "20",         "60",
       "Y",          "DC00002000",
       "0010000000", "FCE09CF800",
       "9F3704",     tdol,
       "E0F8C8",     "F000F0A001",
       "Merchant",   "A0000001523010.13.128,A0000003241010.13.128",
       "000",        "99999998",
       "99999998",   zeros,
       zeros,        zeros,
       "E0B8C8",     "F000F0A001"},
      {"A000000065", "A0000000651010.2.0200.0120.JCB",
       "0",          "0",
       "20",         "60",
       "Y",          "FC6024A800",
       "0010000000", "FC60ACF800",
       "9F3704",     tdol,
       "E0F8C8",     "F000F0A001",
       "Merchant",   "A0000000651010.6.192",
       "000",        "99999998",
       "99999998",   zeros,
       zeros,        zeros,
       "E0B8C8",     "F000F0A001"},
  };
  CRequest request;
  LoadEmvParameters(request, MakeParams({}));
  const CEmvAidList& records = request.m_Reply.m_EmvParameters.m_AidRecords;
  // The list is copied into a vector so it can be compared with the expected vector.
  EXPECT_EQ(std::vector<CEmvAidRecord>(records.begin(), records.end()), expected);
  // Filling one record from its RID gives the same record the full download holds.
  for (const CEmvAidRecord& scheme : expected) {
    CEmvAidRecord alone;
    LoadEmvAidDefaults(alone, scheme.m_RID, MakeParams({}));
    EXPECT_EQ(alone, scheme) << scheme.m_RID;
  }
}

TEST(EmvTablesTest, EmvCvmSelectsTheTerminalCapabilities) {
  struct Case {
    std::string emv_cvm;
    std::string contact;
    std::string contactless;
  };
  // CVM 1 and 2 each force one capability value for both contact and contactless. Any other value,
  // including 3, a non-digit and empty, keeps the default pair.
  const Case cases[] = {
      {"0", "E0F8C8", "E0B8C8"}, {"1", "E028C8", "E028C8"}, {"2", "E008C8", "E008C8"},
      {"3", "E0F8C8", "E0B8C8"}, {"x", "E0F8C8", "E0B8C8"}, {"", "E0F8C8", "E0B8C8"},
  };
  for (const Case& c : cases) {
    CRequest request;
    LoadEmvParameters(request, MakeParams({{ParamIndex::kEmvCvm, c.emv_cvm}}));
    for (const CEmvAidRecord& record : request.m_Reply.m_EmvParameters.m_AidRecords) {
      EXPECT_EQ(record.m_TerminalCapabilities, c.contact) << c.emv_cvm;
      EXPECT_EQ(record.m_CtlsTerminalCapabilities, c.contactless) << c.emv_cvm;
    }
  }
}

TEST(EmvTablesTest, AidDefaultsFillOneSchemeAndIgnoreOtherRids) {
  CEmvAidRecord jcb;
  // A stale field is overwritten by the scheme's defaults.
  jcb.m_AidList = "stale";
  EXPECT_TRUE(LoadEmvAidDefaults(jcb, "A000000065", MakeParams({})));
  const CEmvAidRecord expected = {"A000000065", "A0000000651010.2.0200.0120.JCB",
                                  "0",          "0",
                                  "20",         "60",
                                  "Y",          "FC6024A800",
                                  "0010000000", "FC60ACF800",
                                  "9F3704",     "9F02065F2A029A039C0195059F3704",
                                  "E0F8C8",     "F000F0A001",
                                  "Merchant",   "A0000000651010.6.192",
                                  "000",        "99999998",
                                  "99999998",   "0000000000",
                                  "0000000000", "0000000000",
                                  "E0B8C8",     "F000F0A001"};
  EXPECT_EQ(jcb, expected);

  // Unknown, lowercase, too short and empty RIDs still return true but leave the record exactly as
  // it was, whether it was empty or already filled.
  for (const std::string rid : {"A000000099", "a000000003", "A00000000", ""}) {
    CEmvAidRecord fresh;
    EXPECT_TRUE(LoadEmvAidDefaults(fresh, rid, MakeParams({})));
    EXPECT_EQ(fresh, CEmvAidRecord{}) << rid;
    CEmvAidRecord filled = jcb;
    LoadEmvAidDefaults(filled, rid, MakeParams({}));
    EXPECT_EQ(filled, jcb) << rid;
  }
}

}  // namespace
}  // namespace qel::test
