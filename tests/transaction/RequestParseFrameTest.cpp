/*
 * Checks CRequest::SetRequest on whole frames as a client sends them: the user trace data, FS, the
 * mode character and what follows it up to STX, then for decrypted modes a session key token
 * between DC1 and DC2 and the hex-encrypted body. RequestFrameBuilder encrypts against the public
 * key of the shared crypto service from IntakeServices. SetUp therefore first requires that
 * service and the client to be ready, then loads merchant settings for each test.
 * EncryptedCardTest sends card data encrypted under the KSN's DUKPT data key by EncryptCardDataHex
 * and follows it through decryption, parsing and the card checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/transaction/IntakeTestSupport.h"
#include "transaction/Request.h"

namespace qel {
namespace {

using test::JoinFields;

const std::string kServerVersion = JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}});

// Frames built by a client against a crypto service started in a temporary folder.
class ParseFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::IntakeServices::Get().Started());
    ASSERT_TRUE(client_.IsReady());
    test::LoadMerchantSettings(folder_.Path(), "5", false);
  }

  // SetRequest works on the raw frame: it splits it, decrypts the body and parses it, as the
  // decrypted text and code numbers below show.
  static CRequest Received(const std::string& frame) {
    CRequest request;
    request.SetRequest(frame);
    return request;
  }

  test::TempDirectory folder_{"qel-frame-"};
  // Built after folder_, in declaration order; the key text comes from the shared service, which
  // Get starts on its first call.
  test::RequestFrameBuilder client_{test::IntakeServices::Get().PublicKeyText()};
};

TEST_F(ParseFrameTest, ModeCharacterDecidesHowTheRequestIsAnswered) {
  // Modes '2', 'M' and 'Z' decrypt and parse (mode 0, status 1003, code 900); 'A' gives mode 1 and
  // 4010; '0', '1' and 'E' give 4005, 4006 and 4004 in the clear mode 2, and an unknown 'X' gives
  // 4010. Only 'Z' sets the marker, and LANE7 is read as trace data in every case.
  const struct {
    char mode;
    int requestMode;
    int status;
    int tranCodeNumber;
  } cases[] = {
      {'2', 0, 1003, 900}, {'M', 0, 1003, 900}, {'Z', 0, 1003, 900}, {'A', 1, 4010, 0},
      {'0', 2, 4005, 0},   {'1', 2, 4006, 0},   {'E', 2, 4004, 0},   {'X', 2, 4010, 0},
  };
  for (const auto& c : cases) {
    const CRequest request = Received(client_.Frame(kServerVersion, c.mode, "LANE7"));
    EXPECT_EQ(request.m_RequestMode, c.requestMode) << c.mode;
    EXPECT_EQ(request.m_StatusCode, c.status) << c.mode;
    EXPECT_EQ(request.m_TranCodeNumber, c.tranCodeNumber) << c.mode;
    EXPECT_EQ(request.m_UserTraceData, "LANE7") << c.mode;
    EXPECT_EQ(request.m_RequestMarker, c.mode == 'Z' ? "Request +>" : "") << c.mode;
  }
  // An abort request is not decrypted.
  const std::string abort = client_.Frame(kServerVersion, 'A');
  EXPECT_EQ(Received(abort).m_RequestText, abort);
}

TEST_F(ParseFrameTest, BrokenFramesAndTokensAreRefused) {
  const std::string body = client_.EncryptToHex(kServerVersion);
  const std::string blob = client_.SessionKeyBlobHex();
  // Without FS or without STX the status is 4010 and the whole text becomes the trace data; once
  // FS is found, the trace data is the part before it. Token faults (DC1 without DC2, no token, an
  // empty or odd-length one, hex that is no key blob) and body faults (odd length, empty) give
  // 4011.
  const struct {
    const char* name;
    std::string frame;
    int status;
    std::string userTraceData;
  } cases[] = {
      {"no FS", "LANE7 2\x02", 4010, "LANE7 2\x02"},
      {"no STX",
       "LANE7\x1C"
       "200",
       4010,
       "LANE7\x1C"
       "200"},
      {"one character after FS", "LANE7\x1C\x02", 4010, "LANE7"},
      {"empty text", "", 4010, ""},
      {"DC1 without DC2",
       "L\x1C"
       "200\x02\x11" +
           blob + body,
       4011, "L"},
      {"no token",
       "L\x1C"
       "200\x02" +
           body,
       4011, "L"},
      {"empty token",
       "L\x1C"
       "200\x02\x11\x12" +
           body,
       4011, "L"},
      {"odd token",
       "L\x1C"
       "200\x02\x11" +
           blob + "0\x12" + body,
       4011, "L"},
      {"token not a key blob",
       "L\x1C"
       "200\x02\x11"
       "0102\x12" +
           body,
       4011, "L"},
      {"odd body",
       "L\x1C"
       "200\x02\x11" +
           blob + "\x12" + body + "0",
       4011, "L"},
      {"empty body",
       "L\x1C"
       "200\x02\x11" +
           blob + "\x12",
       4011, "L"},
  };
  for (const auto& c : cases) {
    const CRequest request = Received(c.frame);
    EXPECT_EQ(request.m_StatusCode, c.status) << c.name;
    EXPECT_EQ(request.m_RequestMode, RequestMode::kClear) << c.name;
    EXPECT_EQ(request.m_UserTraceData, c.userTraceData) << c.name;
    EXPECT_EQ(request.m_TranCodeNumber, 0) << c.name;
  }
  // Without DC2 nothing is taken as the token, even though DC1 and a valid blob are there.
  CRequest no_dc2;
  no_dc2.SetRequest(
      "L\x1C"
      "200\x02\x11" +
      blob + body);
  EXPECT_TRUE(no_dc2.m_SessionKeyToken.empty());
}

TEST_F(ParseFrameTest, DecryptedBodyReplacesTheRequestTextAndTheAnswerGoesBackEncrypted) {
  // The decrypted body replaces the frame in m_RequestText, and the hex token between DC1 and DC2
  // is kept for the answer.
  CRequest request = Received(client_.Frame(kServerVersion));
  ASSERT_EQ(request.m_TranCodeNumber, 900);
  EXPECT_EQ(request.m_RequestText, kServerVersion);
  EXPECT_EQ(request.m_SessionKeyToken, client_.SessionKeyBlobHex());

  std::string hex;
  // The answer is encrypted under the session key in the stored token, so the sending client can
  // decrypt it; a token that is no key blob makes EncryptResponse return false.
  ASSERT_TRUE(request.EncryptResponse("<RStream>ok</RStream>", hex));
  EXPECT_EQ(client_.DecryptHex(hex), "<RStream>ok</RStream>");
  request.m_SessionKeyToken = "ABC";
  EXPECT_FALSE(request.EncryptResponse("<RStream>ok</RStream>", hex));
}

// Card data sent encrypted by a card reader, through the whole intake.
class EncryptedCardTest : public ParseFrameTest {
 protected:
  // 20 hex characters, as the card reader sends them in EncryptedKey.
  static constexpr char kKsn[] = "FFFF9876543210E00009";

  using FieldList = std::vector<std::pair<std::string, std::string>>;

  std::string Request(const std::string& tran_type, const std::string& block, const std::string& ksn,
                      const FieldList& extra = {}) const {
    // A keyed Credit sale with a PIN block; the track data decrypted from EncryptedBlock is
    // expected to replace AcctNo and ExpDate.
    FieldList fields = {{"TStream", "Transaction"},
                        {"MerchantID", "1"},
                        {"ClientID", "C1"},
                        {"TranType", tran_type},
                        {"TranCode", "Sale"},
                        {"InvoiceNo", "1"},
                        {"RefNo", "12"},
                        {"Purchase", "10.00"},
                        {"PINBlock", "0123456789ABCDEF"},
                        {"DervdKey", "FFFF9876543210E00001"},
                        {"AcctNo", "4012888888881881"},
                        {"ExpDate", "1226"},
                        {"EncryptedFormat", "UniMagIIQel"},
                        {"EncryptedBlock", block},
                        {"EncryptedKey", ksn}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return client_.Frame(JoinFields(fields));
  }
};

TEST_F(EncryptedCardTest, TrackDataOfTheBlockReplacesTheCardKeys) {
  // Track 2 between ';' and '?' gives the account before '=' and the expiry after it: "2612"
  // becomes ExpDate "1226", and 4111111111111111 replaces the keyed 4012888888881881.
  const std::string block = test::EncryptCardDataHex("%B41111?;4111111111111111=2612101?\x03\x00\x00", kKsn);
  const CRequest request = Received(Request("Credit", block, kKsn));
  EXPECT_EQ(request.m_StatusCode, 1003);
  EXPECT_EQ(request.m_TranCodeNumber, 1);
  EXPECT_EQ(request.m_AcctNo, "4111111111111111");
  EXPECT_EQ(request.m_ExpDate, "1226");
  EXPECT_EQ(request.m_Track2, "4111111111111111=2612101");
}

TEST_F(EncryptedCardTest, AnEmptyTrackSpanIsTrackDataNotAKeyedCard) {
  // ";?" gives an empty Track2: no ExpDate is asked for, the FSA amounts are checked next,
  // and only then the account length.
  const std::string block = test::EncryptCardDataHex("%B4111111?;?0000", kKsn);
  // The FSA check refuses first with 100248; without FSAPrescription the request reaches the
  // account check, 100204.
  EXPECT_EQ(Received(Request("Credit", block, kKsn, {{"FSAPrescription", "x"}})).m_StatusCode, 100248);
  const CRequest request = Received(Request("Credit", block, kKsn));
  EXPECT_EQ(request.m_StatusCode, 100204);
  EXPECT_TRUE(request.m_TrackDataGiven);
}

TEST_F(EncryptedCardTest, DecryptionErrorsSurfaceAsTheirStatusCodes) {
  const std::string no_track = test::EncryptCardDataHex("no track data at all here", kKsn);
  // The KSN must be exactly 20 characters, and the one named counter 0 is refused (100255); data
  // longer than 200 characters or of odd length gives 100254. 200 characters, empty data or data
  // without track data pass decryption and reach the card checks: 100204 for Credit, 100212 for
  // Debit.
  const struct {
    const char* name;
    std::string tranType;
    std::string block;
    std::string ksn;
    int status;
  } cases[] = {
      {"KSN of 19", "Credit", no_track, std::string(kKsn).substr(0, 19), 100255},
      {"KSN of 21", "Credit", no_track, std::string(kKsn) + "0", 100255},
      {"counter 0", "Credit", no_track, "FFFF9876543210E00000", 100255},
      {"data of 201", "Credit", std::string(201, 'A'), kKsn, 100254},
      {"odd data", "Credit", "ABC", kKsn, 100254},
      {"no track: credit", "Credit", no_track, kKsn, 100204},
      {"no track: debit", "Debit", no_track, kKsn, 100212},
      {"empty data: credit", "Credit", "", kKsn, 100204},
      {"200 characters without track", "Credit", std::string(200, 'A'), kKsn, 100204},
  };
  for (const auto& c : cases) {
    const CRequest request = Received(Request(c.tranType, c.block, c.ksn));
    EXPECT_EQ(request.m_StatusCode, c.status) << c.name;
    // Every refusal, whether in decryption or in the checks after it, leaves the mode clear.
    EXPECT_EQ(request.m_RequestMode, RequestMode::kClear) << c.name;
  }
}

}  // namespace
}  // namespace qel
