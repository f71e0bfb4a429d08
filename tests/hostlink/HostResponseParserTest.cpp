/*
 * Checks how the host reply parser turns a length-prefixed XML reply into a result, status code,
 * status message and payload, using a table of replies. It also checks that Reset clears the read
 * values but keeps the request-sent flag. GetXmlElement's own test pins down its plain text
 * search: the first opening tag, the next closing tag after it, no attributes and no entity
 * decoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostlink/HostResponseParser.h"

namespace qel {
namespace {

// A reply as the host sends it: two length bytes (the whole length) and the XML.
std::string Reply(const std::string& xml) {
  // The length counts its own two bytes and goes out high byte first: 40 bytes of XML give 42,
  // sent as 0 and 42.
  const std::size_t length = xml.size() + 2;
  return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + xml;
}

// One reply and every value the parser must give for it; parsed is what Parse returns.
struct ReplyCase {
  const char* name;
  std::string bytes;
  bool parsed;
  std::int32_t status_code;
  std::string status_msg;
  std::string payload;
};

// In this table Parse returns true only with status 0 and a non-empty payload, and then the
// message reads -1 NO PAYLOAD whatever StatusMsg says. A missing or digitless code reads 0, and
// leading blanks and a sign are taken. Without the two length bytes, the first two characters are
// skipped, so the StatusCode tag is not found.
TEST(HostResponseParserTest, ReadsTheReplyCases) {
  const ReplyCase cases[] = {
      {"approved",
       Reply("<BinaryMsgResp><StatusCode>0</StatusCode><StatusMsg>OK</StatusMsg>"
             "<Payload>A\x1C"
             "B</Payload></BinaryMsgResp>"),
       true, 0, "-1 NO PAYLOAD",
       "A\x1C"
       "B"},
      {"status 0 without payload",
       Reply("<StatusCode>0</StatusCode><StatusMsg>EMPTY</StatusMsg><Payload></Payload>"), false, 0, "EMPTY",
       ""},
      {"gateway error",
       Reply("<StatusCode>-2</StatusCode><StatusMsg>Bad merchant</StatusMsg><Payload>X</Payload>"), false, -2,
       "Bad merchant", "X"},
      {"signed code with blanks", Reply("<StatusCode>  +17x</StatusCode><Payload>X</Payload>"), false, 17, "",
       "X"},
      {"no status code", Reply("<Payload>X</Payload><StatusMsg>none</StatusMsg>"), false, 0, "none", "X"},
      {"code without digits reads 0", Reply("<StatusCode>abc</StatusCode><Payload>X</Payload>"), true, 0,
       "-1 NO PAYLOAD", "X"},
      {"two bytes", std::string("\0\x02", 2), false, 0, "NO PAYLOAD", ""},
      {"one byte", std::string("\x01", 1), false, 0, "NO PAYLOAD", ""},
      {"unclosed payload", Reply("<StatusCode>0</StatusCode><Payload>X"), false, 0, "", ""},
      {"the length bytes are not searched", "<StatusCode>0</StatusCode><Payload>X</Payload>", false, 0, "",
       "X"},
      {"case matters", Reply("<statuscode>0</statuscode><Payload>X</Payload>"), false, 0, "", "X"},
      {"escaped payload decoded once",
       Reply("<StatusCode>0</StatusCode><Payload>A &amp; B &lt;C&gt; &amp;amp; D &amp E</Payload>"), true, 0,
       "-1 NO PAYLOAD", "A & B <C> &amp; D &amp E"},
      {"escaped message decoded once",
       Reply("<StatusCode>3</StatusCode><StatusMsg>&quot;Busy&quot; &amp; &apos;later&apos;</StatusMsg>"
             "<Payload>&lt;X&gt;</Payload>"),
       false, 3, "\"Busy\" & 'later'", "<X>"},
  };
  // SCOPED_TRACE names the failing case, and a fresh parser for each case keeps values from
  // carrying over.
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHostResponseParser parser;
    EXPECT_EQ(parser.Parse(c.bytes.data(), c.bytes.size()), c.parsed);
    EXPECT_EQ(parser.GetStatusCode(), c.status_code);
    EXPECT_EQ(parser.GetStatusMsg(), c.status_msg);
    EXPECT_EQ(parser.GetPayload(), c.payload);
  }
}

// Parse fails on status 5. Reset then clears code, message and payload, but the request-sent flag
// set after parsing survives.
TEST(HostResponseParserTest, ResetKeepsTheRequestSentFlag) {
  CHostResponseParser parser;
  const std::string bytes = Reply("<StatusCode>5</StatusCode><StatusMsg>no</StatusMsg><Payload>P</Payload>");
  EXPECT_FALSE(parser.Parse(bytes.data(), bytes.size()));
  parser.SetRequestSent(true);
  parser.Reset();
  EXPECT_EQ(parser.GetStatusCode(), 0);
  EXPECT_EQ(parser.GetStatusMsg(), "");
  EXPECT_EQ(parser.GetPayload(), "");
  EXPECT_TRUE(parser.IsRequestSent());
}

// Each line pins one rule: the first element wins, and a closing tag before the opening one is
// skipped. An unclosed or unopened element, or one with attributes, gives empty, and the content
// comes back undecoded.
TEST(GetXmlElementTest, FindsTheFirstElementByPlainSearch) {
  EXPECT_EQ(GetXmlElement("<a>1</a><a>2</a>", "a"), "1");
  EXPECT_EQ(GetXmlElement("</a><a>x</a>", "a"), "x");
  EXPECT_EQ(GetXmlElement("<a>x", "a"), "");
  EXPECT_EQ(GetXmlElement("x</a>", "a"), "");
  EXPECT_EQ(GetXmlElement("<a></a>", "a"), "");
  EXPECT_EQ(GetXmlElement("<a>&lt;b&gt;</a>", "a"), "&lt;b&gt;");
  EXPECT_EQ(GetXmlElement("<a attr=\"1\">x</a>", "a"), "");
}

}  // namespace
}  // namespace qel
