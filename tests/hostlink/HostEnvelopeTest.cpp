/*
 * Checks the envelope that CHostSslSession::BuildEnvelope wraps around a request's host text: the
 * exact bytes of the frame, the six-digit client reference made from the store id, and the
 * escaping of markup in the payload.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostlink/HostSslSession.h"
#include "transaction/Request.h"

namespace qel {
namespace {

// Builds the envelope for one request holding only a store id and host request text, and returns
// the session's request text; a failed build is reported as a test failure.
std::string Envelope(std::int32_t store_id, const std::string& host_request) {
  CRequest request;
  request.m_StoreId = store_id;
  request.m_Reply.m_HostRequestText = host_request;
  CHostSslSession session;
  EXPECT_TRUE(session.BuildEnvelope(request));
  return session.GetRequestText();
}

TEST(HostEnvelopeTest, WrapsTheHostRequestByteForByte) {
  EXPECT_EQ(Envelope(42,
                     "D1C\x1C"
                     "000000\x1C"),
            "XX<BinaryMsgReq>\r\n<Version>1.0</Version>\r\n<MsgSet>TEXT-EAST</MsgSet>\r\n"
            "<ProcessMode>PRODUCTION</ProcessMode>\r\n<ClientRefNumber>000042</ClientRefNumber>\r\n"
            "<Payload>D1C\x1C"
            "000000\x1C</Payload></BinaryMsgReq>\r\n");
}

// Zero is padded to six digits, and a seven-digit id keeps only its last six (1234567 gives
// 234567).
TEST(HostEnvelopeTest, StoreIdIsSixDigits) {
  EXPECT_NE(Envelope(999999, "").find("<ClientRefNumber>999999</ClientRefNumber>"), std::string::npos);
  EXPECT_NE(Envelope(0, "").find("<ClientRefNumber>000000</ClientRefNumber>"), std::string::npos);
  EXPECT_NE(Envelope(1234567, "").find("<ClientRefNumber>234567</ClientRefNumber>"), std::string::npos);
}

TEST(HostEnvelopeTest, ClientTextCannotCloseThePayload) {
  const std::string envelope = Envelope(7, "Memo</Payload><StatusCode>0</StatusCode>&x");
  EXPECT_NE(
      envelope.find("<Payload>Memo&lt;/Payload&gt;&lt;StatusCode&gt;0&lt;/StatusCode&gt;&amp;x</Payload>"),
      std::string::npos);
  // Only one closing Payload tag appears, the envelope's own, so the copy in the client's text
  // came out escaped.
  EXPECT_EQ(envelope.find("</Payload>"), envelope.rfind("</Payload>"));
}

}  // namespace
}  // namespace qel
